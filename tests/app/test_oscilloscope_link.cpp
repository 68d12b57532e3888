// The oscilloscope on the sample heat exchanger over the virtual COM link: iox7sim plays the
// card on a pseudo-terminal linked as COM5 and the program is wired as it runs. A capture
// reaches the results table and the trace; one whose data never come ends after the capture
// time-out, and one whose cable is pulled ends at once; both give logging back and reopen
// the command gate.

#include "app/rigwindows.h"
#include "app/ui/master.h"
#include "app/ui/startup.h"
#include "diagram/results.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "platform/serial/comport.h"
#include "pty_pair.h"
#include "test_ui_support.h"
#include "tools/oscilloscope/oscilloscope.h"
#include "tools/oscilloscope/scopecontroller.h"
#include "tools/oscilloscope/scopeview.h"

#include <QAction>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace tessary::test {
namespace {

using namespace Qt::StringLiterals;

const QString kRig = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");
constexpr int WaitMs = 15000;

class ScopeLinkTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString link = dir.filePath(u"com5"_s);
        sim.start(QStringLiteral(IOX7SIM_PATH),
                  {u"--master"_s, link, u"--model"_s, u"IOX5"_s, u"--rig"_s, u"heatex"_s});
        ASSERT_TRUE(sim.waitForStarted(WaitMs));
        ASSERT_TRUE(sim.waitForReadyRead(WaitMs));
        ASSERT_EQ(sim.readLine().trimmed(), QByteArray("ready"));
        qputenv("TESSARY_PORTS", onlyPorts({{5, link}}));
        TAvailablePorts::start();
        commandLine.rigFolder = kRig;
        commandLine.exercise = 1;
        commandLine.comM = 5;
        RunStartup(app, commandLine, QStringLiteral("/opt/rig/tessary"),
                   rigStartupWindows(windows, commandLine));
        ASSERT_NE(windows.Diagram, nullptr);
        device = windows.Diagram->Device();
        ASSERT_NE(device, nullptr);
        // No port is remembered yet: the start-up's silent reconnect takes COM5 from the
        // command line, without asking.
        ASSERT_TRUE(QTest::qWaitFor([this] { return device->vcomIOActive(); }, WaitMs))
            << messages->texts().join(u'|').toStdString() << " / "
            << app.Master->panelText(3).toStdString();
        scope = app.Master->findChild<TScopeController*>();
        window = app.Master->findChild<TFormOscilloscope*>();
        ASSERT_NE(scope, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(app.Master->action(Cmd::Oscilloscope)->isEnabled());
        app.Master->action(Cmd::Oscilloscope)->trigger();
        ASSERT_TRUE(window->isVisible());
    }
    void TearDown() override {
        if (windows.Table)
            windows.Table->DiscardJournal();
        app.Master.reset();
        TAvailablePorts::stop();
        setPortPrompt({});
        qunsetenv("TESSARY_PORTS");
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            (void)sim.waitForFinished(WaitMs);
        }
    }

    // T1 and T2 at 1 ms; a long one never ends within a test.
    void capture(int samples, int intervalUs = 1000) {
        TScopeSettings s;
        s.FAIChannelOne = 0;
        s.FAIChannelTwo = 1;
        s.FNumberOfSamples = samples;
        s.FSampleInterval = intervalUs - TScopeSettings::IntervalOffsetUs;
        scope->setSettings(s);
        scope->Capture();
        ASSERT_TRUE(scope->FIsCaptureRunning);
        EXPECT_FALSE(device->commandGateOpen());
        EXPECT_FALSE(logger().LogTimer.isActive());
        EXPECT_EQ(app.Master->featurePanelText(u"oscilloscope"_s), u"scope: running capture.."_s);
    }
    bool ended() {
        return QTest::qWaitFor([this] { return !scope->FIsCaptureRunning; }, WaitMs);
    }
    void loggingIsBack() {
        EXPECT_TRUE(device->commandGateOpen());
        EXPECT_TRUE(logger().LogTimer.isActive());
        EXPECT_FALSE(device->GettingBurst);
    }
    TKwLoggerPanel& logger() { return windows.Diagram->Logger(); }

    QTemporaryDir dir;
    QProcess sim;
    CommandLine commandLine;
    RigWindows windows;
    TApplicationObjects app;
    TKwIOX* device = nullptr;
    TScopeController* scope = nullptr;
    TFormOscilloscope* window = nullptr;
};

TEST_F(ScopeLinkTest, CaptureReachesTheTableAndTheTrace) {
    capture(500);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'|').toStdString();
    ASSERT_TRUE(scope->FHasCapturedData);
    EXPECT_EQ(scope->capturedSamples(), 500);
    // The heat exchanger's hot inlet reads well above 0 V.
    EXPECT_GT(scope->FVectorHSSScanCH1.front(), 100);
    loggingIsBack();
    TResultsBook& book = windows.Table->Book();
    EXPECT_EQ(book.FNumberLastScanSamples, 500);
    EXPECT_EQ(book.GetRowCount(book.GetSheetCount()), 501);
    EXPECT_EQ(window->view()->one().size(), 500u);
    EXPECT_NEAR(window->view()->spanMs(), 499.0, 1e-9);
    EXPECT_TRUE(window->cursorReadout().startsWith(u"Δt = 249.000 ms"_s))
        << window->cursorReadout().toStdString();
    EXPECT_EQ(app.Master->featurePanelText(u"oscilloscope"_s),
              u"scope: active configuration loaded - data available: 500"_s);
    // Readings go on after the capture.
    const qint64 before = device->readingsReceived();
    EXPECT_TRUE(QTest::qWaitFor([&] { return device->readingsReceived() > before; }, WaitMs));
}

// The readings are parsed in one event and written to the table in the next: an abort
// between the two must not throw them away nor end the capture twice.
TEST_F(ScopeLinkTest, AbortOnceTheReadingsAreInHandKeepsThem) {
    QObject::connect(app.Master.get(), &TMaster::hsDataRetrieved, scope,
                     [this] { scope->AbortScan(); });
    capture(500);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(scope->FHasCapturedData);
    TResultsBook& book = windows.Table->Book();
    EXPECT_EQ(book.GetRowCount(book.GetSheetCount()), 501);
    EXPECT_EQ(window->view()->one().size(), 500u);
    loggingIsBack();
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(ScopeLinkTest, NoDataEndsAfterTheTimeOut) {
    scope->setCaptureTimeout(300);
    capture(8192, 30000); // the card would scan for four minutes
    ASSERT_TRUE(ended());
    EXPECT_EQ(messages->texts(), QStringList{u"No data returned from interface."_s});
    EXPECT_FALSE(scope->FHasCapturedData);
    loggingIsBack();
    EXPECT_TRUE(window->statusText().endsWith(u"No data returned from interface."_s));
}

TEST_F(ScopeLinkTest, PulledCableEndsTheCaptureAtOnce) {
    capture(8192, 30000);
    ::kill(pid_t(sim.processId()), SIGUSR1);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(window->statusText().endsWith(
        u"The capture stopped: the connection to the interface was lost."_s))
        << window->statusText().toStdString();
    EXPECT_FALSE(scope->FHasCapturedData);
    loggingIsBack();
}

TEST_F(ScopeLinkTest, AbortGivesLoggingBack) {
    capture(8192, 30000);
    scope->AbortScan();
    EXPECT_FALSE(scope->FIsCaptureRunning);
    loggingIsBack();
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'|').toStdString();
}

} // namespace
} // namespace tessary::test
