// The main window's commands that reach the graph, on the sample heat exchanger rig started
// as the program starts it (simulated cards, offscreen): View > Graph, Print with the graph
// active, the configuration dialog's Help, and an oscilloscope capture handed to the graph.

#include "app/rigwindows.h"
#include "app/ui/master.h"
#include "app/ui/startup.h"
#include "diagram/results.h"
#include "graph_fixture.h"
#include "logging/graph.h"
#include "logging/grphconf.h"
#include "logging/table.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sources/analogue.h"
#include "sources/datalist.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessary;

namespace {

// TESSARY_BINARY_DIR has to expand to a string literal, because the compiler joins it to the path
// inside QStringLiteral.
const QString kRig = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");

// GoogleTest builds a new fixture for each test, so the whole program is started again every time.
// SetUp runs the startup and picks the graph out of the main window; the tests then trigger the
// main window's actions and look at the graph, the table or the recorded messages.
class GraphCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tessary::test::ensureApplication(); }
    void SetUp() override {
        // This must come before RunStartup. On Unix, QSettings objects made after this call read
        // and write the temporary folder, which keeps the user's own settings out of the test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        commandLine.rigFolder = kRig;
        commandLine.exercise = 1;
        commandLine.simulate = true;
        RunStartup(app, commandLine, QStringLiteral("/opt/rig/tessary"),
                   rigStartupWindows(windows, commandLine));
        ASSERT_NE(app.Master, nullptr);
        master().activateWindow();
        graph = qobject_cast<TGraphForm*>(master().child(TMaster::FormGraph));
        ASSERT_NE(graph, nullptr);
    }
    // Samples left in the journal would be offered back at the next start.
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and the table may not exist
        // then.
        if (windows.Table)
            windows.Table->DiscardJournal();
    }
    TMaster& master() { return *app.Master; }
    // A disabled QAction ignores trigger(), which is why the Graph, Print and GraphData commands
    // are checked with isEnabled before they are run.
    void run(Cmd command) { master().action(command)->trigger(); }
    // View > Graph: the graph becomes the active view.
    void viewGraph() {
        ASSERT_TRUE(master().action(Cmd::ViewGraph)->isEnabled());
        run(Cmd::ViewGraph);
        // The wait keeps events running until the activation has arrived. A failed ASSERT here
        // leaves viewGraph only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return master().ActiveForm == TMaster::FormGraph; }));
        EXPECT_EQ(master().mdiArea()->activeSubWindow()->widget(), graph);
    }

    // Members are destroyed from last to first, so app goes before windows and the settings folder
    // is still there while the program closes down.
    QTemporaryDir settingsDir;
    tessary::test::ScopedMessages messages;
    CommandLine commandLine;
    RigWindows windows; // outlives the windows, as in the program
    TApplicationObjects app;
    TGraphForm* graph = nullptr;
};

} // namespace

TEST_F(GraphCommandsTest, PrintWithTheGraphActivePrintsTheChart) {
    // Starting from the diagram makes viewGraph perform a real switch, even if the graph was
    // active after startup.
    run(Cmd::ViewDiagram);
    ASSERT_TRUE(QTest::qWaitFor([this] { return master().ActiveForm == TMaster::FormDiagram; }));
    viewGraph();
    EXPECT_EQ(master().panelText(0), QStringLiteral("Graph"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("screen.pdf"));
    int asked = 0;
    // This replaces the choice of a printer, so no dialog waits for a user; asked counts how often
    // the graph wanted one.
    graph->askPrinter = tessary::test::pdfPrinter(pdf, &asked);
    ASSERT_TRUE(master().action(Cmd::Print)->isEnabled());
    run(Cmd::Print);
    EXPECT_EQ(asked, 1);
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // A PDF file begins with these four bytes, and the size check rules out one that holds little
    // more than a header.
    EXPECT_EQ(printed.read(4), QByteArray("%PDF"));
    EXPECT_GT(printed.size(), 1000);
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(GraphCommandsTest, ConfigurationHelpShowsTheGraphTopic) {
    QStringList requests;
    master().setHelpHandler([&requests](bool rigHelp, const QString& topic) {
        // Folding the flag into the text lets one comparison check the kind of help, the topic and
        // the number of requests.
        requests << (rigHelp ? QStringLiteral("rig:") : QStringLiteral("program:")) + topic;
    });
    viewGraph();
    ASSERT_TRUE(master().action(Cmd::GraphData)->isEnabled());
    // The modal dialog holds up run() until it closes, so the clicks have to be queued beforehand.
    // They are carried out by the dialog's own event loop.
    QTimer::singleShot(0, [] {
        TGraphConfig* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&dialog] {
            dialog = qobject_cast<TGraphConfig*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(QDialogButtonBox::Help)->click();
        // Cancel comes after Help, since it ends the dialog and lets run() return.
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    run(Cmd::GraphData);
    EXPECT_EQ(requests, QStringList{QStringLiteral("program:Graph_Configuration")});
    EXPECT_FALSE(graph->Configuring);
}

TEST_F(GraphCommandsTest, ScopeCaptureReachesTheGraphWithItsMillisecondsPerSample) {
    ASSERT_NE(windows.Diagram->DataList(), nullptr);
    const auto& sources = windows.Diagram->DataList()->Sources();
    // The loop keeps the last analogue input that has a table column; the capture needs one to
    // have somewhere to go.
    const TKwAnalogueInputSource* input = nullptr;
    for (TKwSource* source : sources)
        if (auto* a = dynamic_cast<TKwAnalogueInputSource*>(source); a && a->Column() > 0)
            input = a;
    ASSERT_NE(input, nullptr);

    TScopeCapture capture;
    capture.channelOne = input->Channel();
    capture.sampleInterval = 245; // 0.5 ms a sample
    capture.one = {0, 100, 200, 300};
    ASSERT_TRUE(windows.Table->GetScopeData(capture, sources));

    // Drawn against a "Sample Number" column, this curve's X values are then milliseconds.
    const int sheet = windows.Table->GetSheetCount();
    const auto& trackers = graph->scopeScansDataRecods;
    // The sheet count was read after the capture was stored, so it is the number of the newest
    // sheet. Sheet and column together pick out this channel's curve.
    const auto tracker = std::find_if(trackers.begin(), trackers.end(), [&](const auto& t) {
        return t.sheet == sheet && t.column == input->Column();
    });
    ASSERT_NE(tracker, trackers.end());
    EXPECT_NEAR(tracker->xScale, 0.5, 1e-12);
    // The graph was redrawn with the capture's sheet.
    EXPECT_TRUE(
        std::any_of(graph->SeriesList.begin(), graph->SeriesList.end(),
                    [sheet](const TSeries_Line& line) { return line.sheet_number == sheet; }));
}
