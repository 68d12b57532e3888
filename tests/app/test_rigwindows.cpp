// The windowed program on the sample heat exchanger rig, wired as the program wires it
// (simulated cards, offscreen): the device's events and the windows' help requests arrive,
// and at the normal end the outputs go to their exit values and the windows are destroyed in the
// program's order without the device reaching a half-destroyed window.

#include "app/resultscommands.h"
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

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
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
    EXPECT_EQ(app.Help->currentPage(), QStringLiteral("Teaching/Nomenclature.htm#T1"));
    EXPECT_TRUE(app.Help->currentFile().endsWith(QStringLiteral("/help/heatex.chm")))
        << app.Help->currentFile().toStdString();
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

namespace {

// Every entry of every menu, submenus included.
QList<QAction*> menuEntries(const QMenu* menu) {
    QList<QAction*> entries;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        entries << a;
        if (a->menu() != nullptr)
            entries << menuEntries(a->menu());
    }
    return entries;
}

} // namespace

// A command either works or says in its hint why it does not.
TEST_F(RigWindowsTest, EveryDisabledMenuEntrySaysWhy) {
    int disabled = 0;
    for (const QAction* top : app.Master->menuBar()->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        EXPECT_TRUE(top->menu()->toolTipsVisible()) << top->text().toStdString();
        for (const QAction* a : menuEntries(top->menu())) {
            if (a->isEnabled() || a->menu() != nullptr)
                continue;
            ++disabled;
            EXPECT_TRUE(a->toolTip().contains(QStringLiteral("not available: ")))
                << a->text().toStdString() << ": " << a->toolTip().toStdString();
        }
    }
    EXPECT_GT(disabled, 5); // graph and sheet commands with the diagram active, at least
}

TEST_F(RigWindowsTest, NewResultsAsksThenStartsAnEmptyTable) {
    TTableForm& table = *windows.Table;
    TKwLoggerPanel& logger = windows.Diagram->Logger();
    logger.ApplyConfiguration(true, false, 1000, 60);
    for (int i = 0; i < 2; ++i) {
        logger.Tick();
        logger.SampleNow();
    }
    table.AddSheet();
    QAction* command = app.Master->action(Cmd::NewResults);
    ASSERT_TRUE(command->isEnabled());

    messages->answers.push_back(MessageAnswer::Cancel);
    command->trigger();
    EXPECT_EQ(table.GetSheetCount(), 2);
    EXPECT_EQ(messages->texts().back(),
              QStringLiteral("The current unsaved results will be lost. Do you wish to continue?"));

    messages->answers.push_back(MessageAnswer::Ok);
    command->trigger();
    EXPECT_EQ(table.GetSheetCount(), 1);
    EXPECT_FALSE(table.AnyUnsaved());
    EXPECT_EQ(logger.Sample_Transfer_Count, 0);

    messages->answers.push_back(MessageAnswer::Cancel);
    command->trigger();
    EXPECT_EQ(messages->texts().back(),
              QStringLiteral("The current results table will be closed. Do you wish to continue?"));
}

// The printer is chosen once for the prints that follow; Page Setup belongs to the table.
TEST_F(RigWindowsTest, PrintSetupChoosesThePrinterAndPageSetupFollowsTheTable) {
    int asked = 0;
    windows.Table->askPrinter = [&asked](QPrinter&) {
        ++asked;
        return true;
    };
    QAction* printSetup = app.Master->action(Cmd::PrintSetup);
    ASSERT_TRUE(printSetup->isEnabled());
    printSetup->trigger();
    EXPECT_EQ(asked, 1);

    app.Master->ActiveForm = TMaster::FormTable;
    app.Master->UpdateToolbars();
    EXPECT_TRUE(app.Master->action(Cmd::PageSetup)->isEnabled());
    app.Master->ActiveForm = TMaster::FormDiagram;
    app.Master->UpdateToolbars();
    EXPECT_FALSE(app.Master->action(Cmd::PageSetup)->isEnabled());
    EXPECT_TRUE(app.Master->action(Cmd::PageSetup)->toolTip().contains(QStringLiteral("table")));
}

TEST_F(RigWindowsTest, TitleBarNamesTheResultsFile) {
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("week3.vts"));
    messages->fileAnswers.push_back({true, saved, 0});
    ASSERT_TRUE(windows.Table->SaveAs());
    // The maximised child adds its own name after it ("... - week3.vts - [Diagram]").
    EXPECT_TRUE(app.Master->windowTitle().contains(QStringLiteral(" - week3.vts")))
        << app.Master->windowTitle().toStdString();
    EXPECT_TRUE(app.Master->windowTitle().startsWith(app.RigConfig->SpreadSheet_title));
}

struct UnhideCase {
    bool disableUnhide;
    bool industrial;
    bool lecturer, password, unhide, nomenclature; // enabled afterwards
};

class UnhideSettings : public test::UiTest, public ::testing::WithParamInterface<UnhideCase> {};

// The rig's settings switch the lecturer, password, unhide and nomenclature commands off,
// each saying why; the table being shown does not bring unhide back.
TEST_P(UnhideSettings, DisableTheCommandsTheyName) {
    const UnhideCase c = GetParam();
    TRigConfig config;
    TMaster master;
    const auto enabled = [&master](Cmd cmd) { return master.action(cmd)->isEnabled(); };
    for (int cmd = 0; cmd <= static_cast<int>(Cmd::About); ++cmd)
        master.setCommandHandler(static_cast<Cmd>(cmd), [] {});
    master.setHelpHandler([](bool, const QString&) {});
    config.DefinedRigHelpFile = true;
    config.DisableUnhideButton = c.disableUnhide;
    config.Industrial = c.industrial;
    master.BuildMenu(config);
    applyUnhideSettings(master, config);
    master.ActiveForm = TMaster::FormTable;
    master.UpdateToolbars();
    EXPECT_EQ(enabled(Cmd::LecturerMode), c.lecturer);
    EXPECT_EQ(enabled(Cmd::ChangePassword), c.password);
    EXPECT_EQ(enabled(Cmd::Unhide), c.unhide);
    EXPECT_EQ(enabled(Cmd::Nomenclature), c.nomenclature);
    for (Cmd cmd : {Cmd::LecturerMode, Cmd::ChangePassword, Cmd::Unhide, Cmd::Nomenclature})
        EXPECT_EQ(master.action(cmd)->toolTip().contains(QStringLiteral("not available: ")),
                  !enabled(cmd))
            << master.action(cmd)->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, UnhideSettings,
                         ::testing::Values(UnhideCase{false, false, true, true, true, true},
                                           UnhideCase{true, false, false, false, false, true},
                                           UnhideCase{false, true, false, true, false, false},
                                           UnhideCase{true, true, false, false, false, false}));
