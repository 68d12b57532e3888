// An 8,192-sample oscilloscope capture over the virtual COM link on the sample rig, the
// program wired as it runs and iox7sim playing the card on a pseudo-terminal:
//   scope-8192-ms       the slowest of three, from the last byte of the stream (the collector
//   completes) through
//                       BuildData, the results table, the graph and the trace repainted;
//   scope-stall-max-ms  the longest the event loop went without running during a capture,
//                       from the command out to the data in the table.
#include "app/rigwindows.h"
#include "app/ui/master.h"
#include "app/ui/startup.h"
#include "diagram/results.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "logging/graph.h"
#include "logging/table.h"
#include "platform/serial/comport.h"
#include "tools/oscilloscope/oscilloscope.h"
#include "tools/oscilloscope/scopecontroller.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace tessary;

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void scopeCapture(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString link = dir.filePath(QStringLiteral("com5"));
    QProcess sim;
    sim.start(QStringLiteral(IOX7SIM_PATH),
              {QStringLiteral("--master"), link, QStringLiteral("--model"), QStringLiteral("IOX5"),
               QStringLiteral("--rig"), QStringLiteral("heatex")});
    if (!sim.waitForReadyRead(10000)) {
        state.SkipWithError("iox7sim did not start");
        return;
    }
    qputenv("TESSARY_PORTS", QByteArray("5=") + link.toLocal8Bit());
    TAvailablePorts::start();
    CommandLine commandLine;
    commandLine.rigFolder = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");
    commandLine.exercise = 1;
    commandLine.comM = 5;
    RigWindows windows;
    TApplicationObjects app;
    RunStartup(app, commandLine, QStringLiteral("/opt/rig/tessary"),
               rigStartupWindows(windows, commandLine));
    TKwIOX* device = windows.Diagram ? windows.Diagram->Device() : nullptr;
    auto* scope = app.Master ? app.Master->findChild<TScopeController*>() : nullptr;
    if (device == nullptr || scope == nullptr) {
        state.SkipWithError("the sample rig has no oscilloscope");
        return;
    }
    // After the start-up's silent reconnect, "Connect to IOX" choosing COM5.
    QCoreApplication::processEvents();
    setPortPrompt([](const QList<int>&, int) { return 5; });
    app.Master->action(Cmd::ConnectIOX)->trigger();
    if (!waitFor([device] { return device->vcomIOActive(); }, 10000)) {
        state.SkipWithError("the link did not come up");
        return;
    }
    app.Master->action(Cmd::Oscilloscope)->trigger();
    auto* window = app.Master->findChild<TFormOscilloscope*>();

    TScopeSettings s;
    s.FAIChannelOne = 0;
    s.FAIChannelTwo = 1;
    s.FNumberOfSamples = 8192;
    s.FSampleInterval = 0; // 255 us: a 2.1 s scan
    scope->setSettings(s);

    qint64 lastByteNs = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(device, &TKwIOX::hsDataRetrieved, [&] { lastByteNs = clock.nsecsElapsed(); });
    double worstStall = 0.0, worstMs = 0.0;
    for (auto _ : state) {
        lastByteNs = 0;
        qint64 lastTick = clock.nsecsElapsed();
        double stall = 0.0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, (now - lastTick) / 1e6);
            lastTick = now;
        });
        ticker.start();
        scope->Capture();
        while (scope->FIsCaptureRunning || windows.Graph->drawPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The repaints the capture asked for.
        windows.Graph->repaint();
        window->repaint();
        const qint64 endNs = clock.nsecsElapsed();
        ticker.stop();
        if (!scope->FHasCapturedData || scope->capturedSamples() != 8192 || lastByteNs == 0) {
            state.SkipWithError("the capture returned no data");
            break;
        }
        state.SetIterationTime((endNs - lastByteNs) / 1e9);
        worstMs = std::max(worstMs, (endNs - lastByteNs) / 1e6);
        worstStall = std::max(worstStall, stall);
    }
    state.counters["scope-8192-ms"] = worstMs;
    state.counters["scope-stall-max-ms"] = worstStall;
    if (windows.Table)
        windows.Table->DiscardJournal();
    app.Master.reset();
    TAvailablePorts::stop();
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace

BENCHMARK(scopeCapture)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
