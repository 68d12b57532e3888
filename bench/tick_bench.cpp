// One logger tick on the sample rig: device read on the simulated cards, every source's
// update and display on the diagram (shown offscreen, painted), recalculation of the live
// row and one sample into a results sheet already holding many rows.
#include "diagram/results.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "platform/services/clock.h"
#include "rig/rigcfg.h"
#include "sim/cards/simulatedcards.h"

#include <QApplication>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Simulated time moves one sample interval per tick, so every tick takes a sample.
class StepClock : public tessary::Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(m_ms); }
    qint64 monotonicMs() const override { return m_ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    QDateTime m_start{QDate(2024, 3, 1), QTime(9, 0)};
    qint64 m_ms = 0;
};

void tick(benchmark::State& state, int rows, const char* figure) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "bench_tick";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    auto owned = std::make_unique<StepClock>();
    StepClock& clock = *owned;
    // Stays installed: the simulated cards keep reading it until the process ends.
    tessary::setClock(std::move(owned));

    tessary::TRigConfig config;
    config.PresetExercise = 1;
    if (!config.Initialise(QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex"))) {
        state.SkipWithError("the sample rig could not be read");
        return;
    }
    tessary::TTableForm table;
    tessary::TResultsMDI::Options options;
    options.cardDriver = [] { return tessary::sim::simulatedRigCards(u"heatex"); };
    options.startLogger = false;
    tessary::TResultsMDI diagram(config, table, options);
    if (!diagram.ok()) {
        state.SkipWithError("the diagram could not be created");
        return;
    }
    diagram.resize(1000, 700);
    diagram.show();
    tessary::TKwLoggerPanel& logger = diagram.Logger();
    constexpr int kInterval = 1000;
    logger.ApplyConfiguration(false, true, kInterval, 3600);
    logger.SampleNow();
    logger.Tick();
    // Fill the sheet directly: the rows only need to be there.
    for (int n = 2; n <= rows; ++n)
        table.WriteRow(table.RunBook().book(), n, 2);
    logger.Sample_Transfer_Count = rows;
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        clock.advance(kInterval);
        logger.Tick();
        QApplication::processEvents(); // the repaint of the changed frames
    }
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    state.counters[figure] = spent.count() / static_cast<double>(state.iterations());
}

void BM_Tick500(benchmark::State& state) {
    tick(state, 500, "tick-500-ms");
}
void BM_Tick50k(benchmark::State& state) {
    tick(state, 50000, "tick-50k-ms");
}

} // namespace

BENCHMARK(BM_Tick500)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_Tick50k)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK_MAIN();
