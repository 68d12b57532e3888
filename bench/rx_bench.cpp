// Received bytes per second on the virtual COM link, delivered in 64-byte pieces as a
// serial read hands them over. The goal for each figure is 1000 links at 38,400 baud, 10
// bits a byte (3.84 MB/s), so the receive path never lags a card.
//   rx-log-bytes-per-s: an IOX7 read cycle's replies (16 "IA" records, DI1, DI3) through
//     trigger matching, receive buffers, log lines, their queue and TKwIOX's handling;
//   rx-scope-bytes-per-s: an 8,192-sample two-input scan through the high-speed
//     collector and BuildData.

#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "rig/rigcfg.h"
#include "rx_port.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessary;

constexpr qsizetype Piece = 64;
constexpr int Cycles = 100;
constexpr int ScanSamples = 8192;

// A reading as the simulator sends it: signed counts, "+"/"-" only where the card puts it.
QByteArray reading(int i) {
    return QByteArray::number((i * 389) % 4096 - 2048);
}

QByteArray readCycles() {
    QByteArray stream;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        for (int input = 0; input < 16; ++input)
            stream += reading(cycle * 16 + input) + "\x86\r";
        stream += QByteArray::number(cycle % 64 * 4) + "\x85\r";
        stream += QByteArray::number(cycle % 256) + "\x9f\r";
    }
    return stream;
}

QByteArray scanStream(int ch1, int ch2) {
    QByteArray stream;
    for (int sample = 0; sample < ScanSamples; ++sample) {
        for (const int input : {ch1, ch2})
            stream += reading(2 * sample + input) + char(0x87 + input) + '\r';
    }
    return stream;
}

void deliverInPieces(TApdComPort& port, const QByteArray& stream) {
    for (qsizetype at = 0; at < stream.size(); at += Piece)
        port.deliver(stream.mid(at, Piece));
}

void receiveLogging(benchmark::State& state) {
    TRigConfig config;
    TKwIOX iox(config, nullptr);
    iox.MainChannelInUse.fill(true);
    TAvailablePorts::RegisterLogDataInMeth([&iox](const QString& line) { iox.LogDataIn(line); },
                                           &iox);
    test::LoggingPort master(QStringLiteral("ms"), true, TIOXInputMode::SE);

    const QByteArray stream = readCycles();
    int lines = 0;
    for (auto _ : state) {
        deliverInPieces(master.port, stream);
        // The dispatcher's passes, all at once: a queue left to grow would be measured too.
        lines = TAvailablePorts::queuedIn();
        while (TAvailablePorts::queuedIn() > 0)
            TAvailablePorts::dispatchOnce();
    }
    TAvailablePorts::unregister(&iox);
    if (lines != 3 * Cycles || iox.MainChannelValue[0] == 0)
        state.SkipWithError("the replies did not arrive as log lines");
    state.counters["rx-log-bytes-per-s"] =
        benchmark::Counter(double(stream.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(receiveLogging)->Name("rx-log");

void receiveScan(benchmark::State& state) {
    TScopeCnfg scan;
    scan.CH1 = 0;
    scan.CH2 = 3;
    scan.NOS = ScanSamples;
    THS_data_SerialConnector collector;
    int collected = 0;
    collector.setCompleted([&collected](int samples) { collected = samples; });
    TApdComPortEx port(nullptr, QStringLiteral("ms"));
    test::collectInto(port, collector);

    const QByteArray stream = scanStream(scan.CH1, scan.CH2);
    bool built = false;
    for (auto _ : state) {
        collector.clear();
        collector.setConfig(scan);
        deliverInPieces(port, stream);
        built = collector.BuildData(collected);
    }
    if (!built || collector.fStrippedDataCh1.size() != ScanSamples) {
        const std::string why = collector.FErrorReport.toStdString();
        state.SkipWithError(why.c_str());
    }
    state.counters["rx-scope-bytes-per-s"] =
        benchmark::Counter(double(stream.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(receiveScan)->Name("rx-scope")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Log lines are queued only while the dispatcher runs; its passes are driven here by
    // hand, since this thread never hands over to the dispatcher thread.
    TAvailablePorts::start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TAvailablePorts::stop();
    return 0;
}
