// The windowed program on the sample heat exchanger rig, wired as the program wires it
// (simulated cards, offscreen): the device's events and the windows' help requests arrive,
// and at the normal end the outputs go to their exit values and the windows are destroyed in the
// program's order without the device reaching a half-destroyed window.

#include "app/rigwindows.h"
#include "app/ui/helpviewer.h"
#include "app/ui/master.h"
#include "app/ui/startup.h"
#include "diagram/results.h"
#include "iox/iox.h"
#include "logging/kwlogger.h"
#include "logging/samplecfg.h"
#include "logging/table.h"
#include "rig/rigcfg.h"
#include "test_ui_support.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

using namespace tessary;

namespace {

const QString kRig = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");

class RigWindowsTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        commandLine.rigFolder = kRig;
        commandLine.exercise = 1;
        commandLine.simulate = true;
        RunStartup(app, commandLine, QStringLiteral("/opt/rig/tessary"),
                   rigStartupWindows(windows, commandLine));
        ASSERT_NE(app.Master, nullptr);
        ASSERT_NE(windows.Diagram, nullptr);
        ASSERT_TRUE(windows.Diagram->ok());
        ASSERT_NE(windows.Diagram->Device(), nullptr);
    }
    void TearDown() override {
        if (windows.Table)
            windows.Table->DiscardJournal();
    }

    CommandLine commandLine;
    RigWindows windows; // outlives the windows, as in the program
    TApplicationObjects app;
};

TEST_F(RigWindowsTest, ClosingZeroesTheOutputsAndTheWindowsGoQuietly) {
    TKwIOX& device = *windows.Diagram->Device();
    device.SetAnalogueValue(0, 1200);
    device.SetAnalogueValue(1, -700);
    ASSERT_TRUE(device.PortsOpen);
    ASSERT_EQ(device.AnalogueOutputs[0], 1200);

    messages->answers.push_back(MessageAnswer::Ok); // the exit warning, where the rig asks
    ASSERT_TRUE(app.Master->close());
    EXPECT_EQ(device.AnalogueOutputs[0], 0);
    EXPECT_EQ(device.AnalogueOutputs[1], 0);
    EXPECT_FALSE(device.PortsOpen);

    // Destroying the main window ends the diagram window and its device in it.
    int reopened = 0;
    QObject::connect(&device, &TKwIOX::vComToolsEnabled, [&reopened] { ++reopened; });
    const QPointer<TResultsMDI> diagram = windows.Diagram;
    app.Master.reset();
    EXPECT_TRUE(diagram.isNull());
    EXPECT_EQ(reopened, 0);
}

// The device's events reach the main window through the wiring, after the device's step.
TEST_F(RigWindowsTest, DeviceEventsReachTheMainWindow) {
    TKwIOX& device = *windows.Diagram->Device();
    TMaster& master = *app.Master;
    master.setVComStatusMsg(QStringLiteral("mIOX VCOM(5) : OK"));
    int kicks = 0;
    master.setCommandHandler(Cmd::InverterProgrammer, [&kicks] { ++kicks; });
    QSignalSpy retrieved(&master, &TMaster::hsDataRetrieved);

    Q_EMIT device.vComStatusRefresh();
    Q_EMIT device.inverterQueryDue();
    Q_EMIT device.inverterQueryDue();
    Q_EMIT device.hsDataRetrieved(512);
    EXPECT_EQ(retrieved.count(), 0) << "queued, not run inside the device's step";
    QCoreApplication::processEvents();
    EXPECT_EQ(master.panelText(3), QStringLiteral("mIOX VCOM(5) : OK"));
    EXPECT_EQ(kicks, 1);
    ASSERT_EQ(retrieved.count(), 1);
    EXPECT_EQ(retrieved.at(0).at(0).toLongLong(), 512);
}

// Help asked for by the table's column headings and the sample dialog reaches the help.
TEST_F(RigWindowsTest, HeadingsAndTheSampleDialogShowTheirHelp) {
    QStringList requests;
    app.Master->setHelpHandler([&requests](bool rigHelp, const QString& topic) {
        requests << (rigHelp ? QStringLiteral("rig:") : QStringLiteral("program:")) + topic;
    });
    app.Master->setHintHandler(
        [&requests](const QString& hint) { requests << QStringLiteral("hint:") + hint; });
    const std::vector<TColumnStatus>& columns = app.RigConfig->ColumnsList();
    QStringList expected;
    for (std::size_t c = 1; c < columns.size(); ++c) {
        if (const QString hint = columns[c].help_context.trimmed(); !hint.isEmpty())
            expected << QStringLiteral("hint:") + hint;
    }
    ASSERT_FALSE(expected.isEmpty()) << "the sample rig has column hints";
    auto* view = windows.Table->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    for (int section = 0; section + 1 < int(columns.size()); ++section)
        Q_EMIT view->horizontalHeader()->sectionClicked(section);
    EXPECT_EQ(requests, expected);

    requests.clear();
    TSampleConfig* dialog = windows.Diagram->Logger().SampleConfig();
    ASSERT_NE(dialog, nullptr);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    Q_EMIT buttons->helpRequested();
    EXPECT_EQ(requests, QStringList{QStringLiteral("program:Sample_Configuration")});
}

// The program's own hint handler opens the hint's page of the rig's help.
TEST_F(RigWindowsTest, ColumnHintOpensItsHelpPage) {
    const std::vector<TColumnStatus>& columns = app.RigConfig->ColumnsList();
    const auto hinted = std::find_if(columns.begin() + 1, columns.end(),
                                     [](const auto& c) { return c.help_context.contains(u'>'); });
    ASSERT_NE(hinted, columns.end());
    auto* view = windows.Table->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    Q_EMIT view->horizontalHeader()->sectionClicked(int(hinted - columns.begin()) - 1);
    ASSERT_NE(app.Help, nullptr);
    EXPECT_TRUE(app.Help->currentPage().endsWith(QStringLiteral("Teaching/Nomenclature.htm")))
        << app.Help->currentPage().toStdString();
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'\n').toStdString();
}

// A main window destroyed without the exit sequence (start-up abandoned, a test's end)
// still ends the device's processing on a whole window.
TEST_F(RigWindowsTest, DestroyingWithoutClosingIsSafe) {
    const QPointer<TResultsMDI> diagram = windows.Diagram;
    app.Master.reset();
    EXPECT_TRUE(diagram.isNull());
}

} // namespace

// After the table starts a fresh sheet for new samples, the next sample is number 1 in the
// sheet's first row; it once followed the old count, leaving rows blank and numbered wrong.
enum class FreshSheet { Clear, DeleteNewest, Open };

class FreshSheetTest : public RigWindowsTest, public ::testing::WithParamInterface<FreshSheet> {
protected:
    void sample() {
        TKwLoggerPanel& logger = windows.Diagram->Logger();
        logger.Tick();
        logger.SampleNow();
    }
};

TEST_P(FreshSheetTest, NextSampleIsNumberOne) {
    TTableForm& table = *windows.Table;
    TKwLoggerPanel& logger = windows.Diagram->Logger();
    logger.ApplyConfiguration(true, false, 1000, 60);
    for (int i = 0; i < 3; ++i)
        sample();
    ASSERT_EQ(logger.Sample_Transfer_Count, 3);

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("run1.vts"));
    switch (GetParam()) {
    case FreshSheet::Clear:
        messages->answers.push_back(MessageAnswer::Ok);
        ASSERT_TRUE(table.ClearData());
        break;
    case FreshSheet::DeleteNewest:
        table.AddSheet();
        messages->answers.push_back(MessageAnswer::Ok);
        ASSERT_TRUE(table.DeleteSheet());
        break;
    case FreshSheet::Open:
        messages->fileAnswers.push_back({true, saved, 0});
        ASSERT_TRUE(table.SaveAs());
        messages->fileAnswers.push_back({true, saved, 0});
        ASSERT_TRUE(table.Open());
        break;
    }
    EXPECT_EQ(logger.Sample_Transfer_Count, 0);
    sample();
    const wb::Workbook& book = table.results();
    EXPECT_EQ(book.sheet(book.sheetCount()).number(2, 1), 1.0);
    EXPECT_EQ(logger.Sample_Transfer_Count, 1);
}

INSTANTIATE_TEST_SUITE_P(Actions, FreshSheetTest,
                         ::testing::Values(FreshSheet::Clear, FreshSheet::DeleteNewest,
                                           FreshSheet::Open));
