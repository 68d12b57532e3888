// One read cycle of the device driver on the simulated main and expansion cards, as the
// logger's tick runs it on the sample rig (inputs 0..9 on the main card, four expansion
// inputs, both cards' digital inputs). Figures are counters named "<figure>-<unit>".

#include "iox/iox.h"
#include "platform/services/clock.h"
#include "rig/rigcfg.h"
#include "sim/cards/simulatedcards.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tessary;

void sampleNow(benchmark::State& state) {
    TRigConfig config;
    config.Using_IOX = true;
    config.Using_EXP = true;
    config.UsingSingleEndedChannels = true;
    auto cards = std::make_unique<sim::SimulatedCards>(std::make_shared<sim::RigModel>());
    cards->setClock(&tessary::clock());
    TKwIOX iox(config, std::move(cards));
    for (int ch = 0; ch < 10; ++ch)
        iox.RegisterChannel(ch, 0);
    for (int ch = 100; ch < 104; ++ch)
        iox.RegisterChannel(ch, 0);
    iox.OpenPorts();
    if (!iox.PortsOpen)
        state.SkipWithError("simulated cards did not open");

    long sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        iox.SampleNow();
        sink += iox.DataForChannel(0);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(sink);
    state.counters["sample-now-us"] =
        elapsed.count() * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(sampleNow)->Name("sample-now");

} // namespace

BENCHMARK_MAIN();
