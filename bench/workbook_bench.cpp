// Workbook engine figures: the live row of a rig (written every tick, formulas read back)
// and a results sheet filled by copying the live row once per sample.

#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace {

// Figures are reported as counters named "<figure>-<unit>", the form bench/run prints.

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Formula j of a live row whose inputs start in column 1: the five shapes of a rig's
// derived columns over inputs x..x+4.
QString liveFormula(int j, int inputs) {
    const int x = j % (inputs - 4) + 1;
    const auto name = [](int col) { return wb::cellName(1, col); };
    switch (j % 5) {
    case 0:
        return u'=' + name(x) + u'*' + name(x + 1) + u'+' + name(x + 2);
    case 1:
        return QStringLiteral("=LN(%1)").arg(name(x));
    case 2:
        return QStringLiteral("=EXP(%1/100)").arg(name(x));
    case 3:
        return QStringLiteral("=SQRT(%1)").arg(name(x));
    default:
        return QStringLiteral("=AVERAGE(%1:%2)").arg(name(x), name(x + 4));
    }
}

// Row 1 of `sheet`: `inputs` numbers (1 + c*0.1), then `formulas` formulas.
void buildLiveRow(wb::Sheet& sheet, int inputs, int formulas) {
    for (int c = 0; c < inputs; ++c)
        sheet.setNumber(1, c + 1, 1 + c * 0.1);
    for (int j = 0; j < formulas; ++j)
        sheet.setFormula(1, inputs + j + 1, liveFormula(j, inputs));
}

// CPU seconds of the calling thread: a save's own work, without the packing thread's.
double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void liveRow(benchmark::State& state) {
    constexpr int inputs = 30, formulas = 20;
    wb::Workbook book;
    wb::Sheet& s = book.sheet(1);
    buildLiveRow(s, inputs, formulas);
    long it = 0;
    double sink = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int c = 0; c < inputs; ++c)
            s.setNumber(1, c + 1, 1 + static_cast<double>((it + c) % 97) * 0.01);
        for (int j = 0; j < formulas; ++j)
            sink += s.number(1, inputs + j + 1);
        ++it;
    }
    const double seconds = secondsSince(t0);
    benchmark::DoNotOptimize(sink);
    state.counters["live-row-us"] = seconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(liveRow)->Name("live-row");

// Fills rows 2..rows+1 of `results` (sheet 1) as a results table does: per sample the live
// row's inputs change and the whole row (values, formulas, formats) is copied below.
void logRows(wb::Workbook& results, int rows) {
    constexpr int inputs = 20, formulas = 20;
    wb::Workbook live;
    wb::Sheet& s = live.sheet(1);
    buildLiveRow(s, inputs, formulas);
    wb::CellStyle fixed;
    fixed.numberFormat = QStringLiteral("0.000");
    s.setStyle(wb::Range{1, inputs + 1, 1, inputs + formulas}, fixed);
    const wb::Range row{1, 1, 1, inputs + formulas};
    for (int n = 0; n < rows; ++n) {
        for (int c = 0; c < inputs; ++c)
            s.setNumber(1, c + 1, 1 + static_cast<double>((n + c) % 97) * 0.01);
        results.copyRange(live, 1, row, 1, n + 2, 1);
    }
}

void log100k(benchmark::State& state) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        wb::Workbook results;
        logRows(results, 100000);
        seconds = secondsSince(t0);
        benchmark::DoNotOptimize(results.sheet(1).lastRow());
    }
    state.counters["log-100k-s"] = seconds;
    state.counters["log-100k-mb"] = peakRssMb();
}
BENCHMARK(log100k)->Name("log-100k")->Iterations(1)->Unit(benchmark::kMillisecond);

// Saves the 100,000-row results sheet as .vts and opens it again.
void saveOpen100k(benchmark::State& state) {
    wb::Workbook results;
    logRows(results, 100000);
    const QString path = QDir::temp().filePath(QStringLiteral("tessary-bench-100k.vts"));
    double save = 0.0, saveCpu = 0.0, open = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuSeconds();
        if (!wb::writeWorkbook(results, path, wb::FileType::Vts3, nullptr))
            state.SkipWithError("save failed");
        save = secondsSince(t0);
        saveCpu = threadCpuSeconds() - cpu0;
        t0 = std::chrono::steady_clock::now();
        wb::Workbook back;
        if (!wb::readWorkbook(path, back).ok)
            state.SkipWithError("open failed");
        open = secondsSince(t0);
        benchmark::DoNotOptimize(back.sheet(1).lastRow());
    }
    state.counters["save-100k-s"] = save;
    state.counters["save-100k-cpu-s"] = saveCpu;
    state.counters["open-100k-s"] = open;
    state.counters["save-100k-mb"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
    QFile::remove(path);
}
BENCHMARK(saveOpen100k)->Name("save-open-100k")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
