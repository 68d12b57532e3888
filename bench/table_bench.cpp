// One WriteRow into a results sheet that already holds many rows, with the view's model attached.
#include "logging/table.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using tessary::TTableForm;

namespace {

void writeRow(benchmark::State& state, int rows, const char* figure) {
    int argc = 1;
    char arg0[] = "bench_table";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    wb::Workbook run;
    wb::Sheet& s = run.sheet(1);
    s.setMaxCol(40);
    s.setMaxRow(3);
    for (int c = 1; c <= 40; ++c)
        s.setText(1, c, QStringLiteral("Column %1").arg(c));
    for (int c = 21; c <= 40; ++c)
        s.setFormula(2, c, QStringLiteral("=A2*%1+B2").arg(c));
    const QString path = dir.filePath(QStringLiteral("run.vts"));
    wb::writeWorkbook(run, path, wb::FileType::Vts3, nullptr);
    TTableForm table;
    table.Initialise(path);
    wb::Sheet& live = table.RunBook().book().sheet(1);
    int n = 0;
    auto sample = [&] {
        ++n;
        for (int c = 1; c <= 20; ++c)
            live.setNumber(2, c, n * 0.01 + c);
        table.WriteRow(table.RunBook().book(), n, 2);
    };
    while (n < rows)
        sample();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        sample();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    state.counters[figure] = spent.count() / static_cast<double>(state.iterations());
}

void BM_WriteRow500(benchmark::State& state) {
    writeRow(state, 500, "writerow-500-us");
}
void BM_WriteRow50k(benchmark::State& state) {
    writeRow(state, 50000, "writerow-50k-us");
}

} // namespace

BENCHMARK(BM_WriteRow500)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_WriteRow50k)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_MAIN();
