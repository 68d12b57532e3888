// Graph window figures, offscreen: a full DrawGraph including the chart's own painting,
// and the cost of one live sample on curves that already hold many points.
// Figures are counters named "<figure>-<unit>"; "-cpu-ms" figures count this thread's
// processor time only, which other work on a shared machine does not inflate.

#include "graph_fixture.h"
#include "logging/graph.h"

#include <QtCharts/QChartView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

namespace {

using namespace tessary;
using tessary::test::FakeGraphData;
using Clock = std::chrono::steady_clock;

int argc = 1;
char arg0[] = "bench_graph";
char* argv[] = {arg0, nullptr};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// `runs` sheets of `rows` samples: column 1 is X, columns 2.. are `curves` drawn Y columns.
FakeGraphData table(int runs, int curves, int rows, std::vector<TColumnStatus>& columns) {
    FakeGraphData data;
    columns.assign(1, TColumnStatus{});
    TColumnStatus x;
    x.plot_on_X_Axis = x.DefPlot = true;
    columns.push_back(x);
    data.titles[1] = QStringLiteral("Elapsed (s)");
    for (int c = 0; c < curves; ++c) {
        TColumnStatus y;
        y.plot_on_Y_Axis = y.DefPlot = true;
        columns.push_back(y);
        data.titles[c + 2] = QStringLiteral("T%1 [C]").arg(c + 1);
    }
    for (int r = 1; r <= runs; ++r) {
        data.sheets.push_back({QStringLiteral("Run %1").arg(r), {}});
        auto& cols = data.sheets.back().columns;
        for (int i = 1; i <= rows; ++i) {
            cols[1].push_back(i * 0.5);
            for (int c = 0; c < curves; ++c)
                cols[c + 2].push_back(20.0 + c + r + (i % 97) * 0.1);
        }
    }
    return data;
}

void drawGraph(benchmark::State& state, int runs, int curves, int rows, const std::string& figure) {
    tessary::test::ensureApplication();
    std::vector<TColumnStatus> columns;
    const FakeGraphData data = table(runs, curves, rows, columns);
    TGraphForm graph;
    graph.resize(1280, 800);
    graph.setData(&data, &columns);
    graph.Initialise();
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        graph.DrawGraph();
        const QPixmap painted = graph.chartView()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        cpu += threadCpuMs() - c0;
        total += msSince(t0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters[figure + "-ms"] = total / n;
    state.counters[figure + "-cpu-ms"] = cpu / n;
}

void drawgraph20x4x5k(benchmark::State& state) {
    drawGraph(state, 20, 4, 5000, "drawgraph-20x4x5k");
}
BENCHMARK(drawgraph20x4x5k)->Name("drawgraph-20x4x5k")->Unit(benchmark::kMillisecond);

void drawgraph100k(benchmark::State& state) {
    drawGraph(state, 1, 1, 100000, "drawgraph-100k");
}
BENCHMARK(drawgraph100k)->Name("drawgraph-100k")->Unit(benchmark::kMillisecond);

// One sample added to 8 drawn curves of 50,000 points; the chart catches up on the
// coalesced redraw, measured separately.
void addSample(benchmark::State& state) {
    tessary::test::ensureApplication();
    std::vector<TColumnStatus> columns;
    FakeGraphData data = table(1, 8, 50000, columns);
    TGraphForm graph;
    graph.resize(1280, 800);
    graph.setData(&data, &columns);
    graph.Initialise();
    int sample = 50000;
    std::map<int, double> row;
    double total = 0;
    for (auto _ : state) {
        ++sample;
        row[1] = sample * 0.5;
        for (int c = 2; c <= 9; ++c)
            row[c] = 20.0 + c;
        data.addRow(row);
        const auto t0 = Clock::now();
        graph.DataHasChanged(sample);
        total += msSince(t0);
    }
    state.counters["graph-add-sample-ms"] = total / static_cast<double>(state.iterations());

    const auto t0 = Clock::now();
    constexpr int flushes = 20;
    for (int i = 0; i < flushes; ++i) {
        data.addRow(row);
        graph.DataHasChanged(++sample);
        graph.Flush();
    }
    state.counters["graph-redraw-8x50k-ms"] = msSince(t0) / flushes;
}
BENCHMARK(addSample)->Name("graph-add-sample");

} // namespace

BENCHMARK_MAIN();
