// The main window: status bar texts, command enabling by configuration and view, window
// messages, the exit questions and the word processor location.

#include "app/ui/master.h"
#include "app/ui/windowmessages.h"
#include "iox/serialcommands.h"
#include "manual_clock.h"
#include "rig/rigcfg.h"
#include "test_ui_support.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

using namespace tessary;

namespace {

TEST(SampleModeText, ShowsTheIntervalInTheLargestWholeUnit) {
    const struct {
        int mode;
        int interval;
        const char* text;
    } cases[] = {
        {0, 90000, "Sample Mode - Auto : 90 sec"},     {0, 120000, "Sample Mode - Auto : 2 min"},
        {0, 1500, "Sample Mode - Auto : 1500 msec"},   {1, 1000, "Sample Mode - Auto : 1 sec"},
        {0, 60500, "Sample Mode - Auto : 60500 msec"}, {2, 5000, "Sample Mode - Manual"},
        {3, 5000, "Sample Mode - High Speed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sampleModeText(c.mode, c.interval), QString::fromLatin1(c.text)) << c.interval;
}

TEST(SplitProgramPath, SplitsAtTheLastSeparator) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {{"C:\\Tools\\Editor\\ed.exe", "C:\\Tools\\Editor\\", "ed.exe"},
                 {"/usr/bin/gedit", "/usr/bin/", "gedit"},
                 {"notepad", "", "notepad"}};
    for (const auto& c : cases) {
        const auto [folder, name] = splitProgramPath(QString::fromLatin1(c.path));
        EXPECT_EQ(folder, QString::fromLatin1(c.folder));
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
}

TEST(InitialGeometry, FollowsTheScreenWidth) {
    const InitialGeometry small = initialGeometry(QRect(0, 0, 640, 480));
    EXPECT_TRUE(small.warnSmallScreen);
    EXPECT_TRUE(small.maximised);
    const InitialGeometry exact = initialGeometry(QRect(0, 0, 800, 600));
    EXPECT_FALSE(exact.warnSmallScreen);
    EXPECT_TRUE(exact.maximised);
    const InitialGeometry wide = initialGeometry(QRect(0, 0, 1280, 1024));
    EXPECT_FALSE(wide.maximised);
    EXPECT_EQ(wide.normal.size(), QSize(806, 638));
    EXPECT_EQ(wide.normal.center(), QRect(0, 0, 1280, 1024).center());
}

class MasterTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        master = std::make_unique<TMaster>();
        master->setConfig(&config);
    }
    bool enabled(Cmd c) const { return master->action(c)->isEnabled(); }
    bool inMenu(const QString& menu, Cmd c) const {
        return master->menu(menu)->actions().contains(master->action(c));
    }
    void handleAll() {
        for (int c = 0; c <= static_cast<int>(Cmd::About); ++c)
            master->setCommandHandler(static_cast<Cmd>(c), [] {});
        master->setHelpHandler([](bool, const QString&) {});
    }
    TRigConfig config;
    std::unique_ptr<TMaster> master;
};

TEST_F(MasterTest, StatusBarStartsWithItsInitialTexts) {
    EXPECT_EQ(master->panelText(0), QStringLiteral("Loading..."));
    EXPECT_EQ(master->panelText(1), QStringLiteral("Sample Mode :"));
    EXPECT_EQ(master->panelText(2), QStringLiteral("Status : "));
    EXPECT_EQ(master->panelText(3), QString());
    EXPECT_FALSE(master->featureStatusBar()->isVisibleTo(master.get()));
}

TEST_F(MasterTest, StatusBarShowsActiveViewModeAndStatus) {
    const struct {
        int form;
        const char* text;
    } views[] = {{1, "Diagram"},
                 {2, "Graph"},
                 {3, "Table"},
                 {4, "Heat : Slide 3 of 7"},
                 {5, "Control Parameters"}};
    master->Chapter = QStringLiteral("Heat");
    master->SlideNumber = 3;
    master->NumberOfSlides = 7;
    master->SampleInterval = 120000;
    master->SampleStatus = QStringLiteral("Running");
    for (const auto& v : views) {
        master->ActiveForm = v.form;
        master->UpdateStatusBar();
        EXPECT_EQ(master->panelText(0), QString::fromLatin1(v.text));
    }
    EXPECT_EQ(master->panelText(1), QStringLiteral("Sample Mode - Auto : 2 min"));
    EXPECT_EQ(master->panelText(2), QStringLiteral("Running"));
}

TEST_F(MasterTest, CommandsOfMissingModulesStayDisabled) {
    config.Found_Addtional_Expt = true;
    master->BuildMenu(config);
    master->ActiveForm = TMaster::FormTable;
    master->UpdateToolbars();
    for (Cmd c : {Cmd::Open, Cmd::SampleNow, Cmd::DeleteSheet, Cmd::ViewGraph, Cmd::HelpContents})
        EXPECT_FALSE(enabled(c)) << static_cast<int>(c);
    master->setCommandHandler(Cmd::DeleteSheet, [] {});
    EXPECT_TRUE(enabled(Cmd::DeleteSheet));
    EXPECT_TRUE(enabled(Cmd::LoadNewExperiment));
    EXPECT_TRUE(enabled(Cmd::Exit));
}

TEST_F(MasterTest, BuildMenuFollowsTheConfiguration) {
    handleAll();
    master->BuildMenu(config);
    EXPECT_FALSE(enabled(Cmd::LoadNewExperiment));
    EXPECT_FALSE(enabled(Cmd::OpenRemoteTool));
    EXPECT_FALSE(master->action(Cmd::HelpEquipment)->isVisible()) << "no rig help file";
    EXPECT_FALSE(enabled(Cmd::Nomenclature));
    EXPECT_TRUE(inMenu(QStringLiteral("&Options"), Cmd::LecturerMode));
    EXPECT_TRUE(enabled(Cmd::LecturerMode));

    config.Industrial = true;
    config.Found_Addtional_Expt = true;
    config.ProgramType = ServerApp;
    master = std::make_unique<TMaster>();
    handleAll();
    master->BuildMenu(config);
    EXPECT_TRUE(enabled(Cmd::LoadNewExperiment));
    EXPECT_TRUE(enabled(Cmd::OpenRemoteTool));
    EXPECT_FALSE(inMenu(QStringLiteral("&Options"), Cmd::LecturerMode));
    EXPECT_FALSE(inMenu(QStringLiteral("&Options"), Cmd::ChangePassword));
    EXPECT_FALSE(enabled(Cmd::LecturerMode)) << "the tool button stays, disabled";
    EXPECT_TRUE(master->toolBar(QStringLiteral("Standard"))
                    ->actions()
                    .contains(master->action(Cmd::LecturerMode)));
}

TEST_F(MasterTest, AdjustmentsAfterTheDiagramFollowTheConfiguration) {
    handleAll();
    master->addChild(new QLabel, TMaster::FormGraph);
    config.Using_Graph = false;
    config.fTable_Sample_Count = 1;
    config.Using_IOX = false;
    config.ReleaseOffsetMenu = true;
    config.SpreadSheet_title = QStringLiteral("QT60C Extended Surface Heat Transfer:  Exercise A");
    master->BuildMenu(config);
    master->AdjustToolsToConfiguration(config);
    EXPECT_FALSE(enabled(Cmd::ViewGraph));
    EXPECT_FALSE(enabled(Cmd::NextResults));
    EXPECT_FALSE(enabled(Cmd::CalibrateChannels));
    EXPECT_FALSE(enabled(Cmd::SamplingParameters));
    EXPECT_FALSE(inMenu(QStringLiteral("&Options"), Cmd::TdcOffset));
    EXPECT_TRUE(master->EnableIterateButton);
    EXPECT_FALSE(master->toolBar(QStringLiteral("SCADA"))->isVisibleTo(master.get()));
    EXPECT_FALSE(master->action(Cmd::ViewControlParameters)->isVisible());

    config.SpreadSheet_title = QStringLiteral("QT60C Extended Surface Heat Transfer: Exercise A");
    config.ReleaseOffsetMenu = false;
    config.Using_Graph = true;
    master = std::make_unique<TMaster>();
    handleAll();
    master->addChild(new QLabel, TMaster::FormGraph);
    master->AdjustToolsToConfiguration(config);
    EXPECT_TRUE(enabled(Cmd::ViewGraph));
    EXPECT_FALSE(master->EnableIterateButton) << "one blank after the colon";
    EXPECT_FALSE(master->action(Cmd::Iterate)->isVisible());
    EXPECT_TRUE(inMenu(QStringLiteral("&Options"), Cmd::TdcOffset));
}

TEST_F(MasterTest, UpdateToolbarsEnablesTheCommandsOfTheActiveView) {
    handleAll();
    const Cmd graphCmds[] = {Cmd::GraphData, Cmd::GraphPlot};
    const Cmd sheetCmds[] = {Cmd::DeleteSheet, Cmd::RenameSheet, Cmd::Iterate, Cmd::PageSetup,
                             Cmd::Unhide};
    const Cmd scadaCmds[] = {Cmd::LadderStartStop, Cmd::PlcRead, Cmd::PlcComms, Cmd::PlcWrite};
    const struct {
        int form;
        bool graph, sheet, scada;
    } views[] = {{1, false, false, false},
                 {2, true, false, false},
                 {3, false, true, false},
                 {5, false, false, true}};
    for (const auto& v : views) {
        master->ActiveForm = v.form;
        master->UpdateToolbars();
        for (Cmd c : graphCmds)
            EXPECT_EQ(enabled(c), v.graph) << v.form;
        for (Cmd c : sheetCmds)
            EXPECT_EQ(enabled(c), v.sheet) << v.form;
        for (Cmd c : scadaCmds)
            EXPECT_EQ(enabled(c), v.scada) << v.form;
    }
    // The quiz (or lecturer mode) took the unhide command away.
    master->EnableUnhideButton = false;
    master->ActiveForm = TMaster::FormTable;
    master->UpdateToolbars();
    EXPECT_FALSE(enabled(Cmd::Unhide));
    EXPECT_TRUE(enabled(Cmd::DeleteSheet));
}

TEST_F(MasterTest, LecturerModeDisablesItsCommands) {
    handleAll();
    master->ActiveForm = TMaster::FormTable;
    master->UpdateToolbars();
    ASSERT_TRUE(enabled(Cmd::Unhide));
    master->LecturerModeEntered();
    EXPECT_FALSE(enabled(Cmd::LecturerMode));
    EXPECT_FALSE(enabled(Cmd::Unhide));
}

TEST_F(MasterTest, FeaturePanelsAppearOnTheSecondStatusBar) {
    test::ScopedClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 30)));
    master->EnableAutoPilotFeature();
    master->EnableScopeFeature();
    master->EnableIOX7mode();
    master->EnableIOX7mode();
    EXPECT_TRUE(master->featureStatusBar()->isVisibleTo(master.get()));
    EXPECT_EQ(master->featureStatusBar()->findChildren<QLabel*>().size(), 3);
    EXPECT_EQ(master->featurePanelText(QStringLiteral("autopilot")),
              QStringLiteral("Scheduling: off"));
    EXPECT_EQ(master->featurePanelText(QStringLiteral("oscilloscope")),
              QStringLiteral("scope: off"));
    EXPECT_EQ(master->featurePanelText(QStringLiteral("Inverter")),
              QStringLiteral("Inverter Type:NA; Prog: NA; Rig: NA; On: NA"));

    master->SchedulingChanged(true);
    EXPECT_TRUE(master->featurePanelText(QStringLiteral("autopilot"))
                    .startsWith(QStringLiteral("Scheduling started ")));
    EXPECT_EQ(master->FRefTimeScheduling, clock->now());
    master->SchedulingChanged(false);
    EXPECT_FALSE(master->FRefTimeScheduling.isValid());

    master->SetInverterType(VXSM);
    master->FCaptureApparatusID = int(TCaptureID::QH3X);
    master->SetInverterProgram(12);
    EXPECT_TRUE(master->featurePanelText(QStringLiteral("Inverter"))
                    .startsWith(QStringLiteral("Inverter Type: VXSM; Prog: QH3X; Rig: QH3X; ")));
    master->setCaptureID(int(TCaptureID::QH22));
    EXPECT_EQ(master->featurePanelText(QStringLiteral("Inverter")),
              QStringLiteral("Inverter Type: VXSM; Prog: QH3X; Rig: QH22; On: yes"));
    master->ShowInverterStatus(QStringLiteral("Inverter: no reply within 3 s; frequency "
                                              "readings resumed"));
    const auto* panel = master->featureStatusBar()->findChild<QLabel*>(QStringLiteral("Inverter"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()))
        << "the whole text shows";
}

TEST_F(MasterTest, RegisteredMessagesAreHandledFromTheQueue) {
    EXPECT_EQ(registeredMessage(WM_REFRESH_VCOM_STATUS), registeredMessage(WM_REFRESH_VCOM_STATUS));
    EXPECT_NE(registeredMessage(WM_REFRESH_VCOM_STATUS),
              registeredMessage(WM_REFRESH_VCOMAUX_STATUS));

    master->setVComStatusMsg(QStringLiteral("IOX: OK"));
    master->setVComAuxStatusMsg(QStringLiteral("IOX-XP: none"));
    postWindowMessage(master.get(), WM_REFRESH_VCOM_STATUS);
    postWindowMessage(master.get(), WM_REFRESH_VCOMAUX_STATUS);
    EXPECT_EQ(master->panelText(3), QString()) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(master->panelText(3), QStringLiteral("IOX: OK"));
    EXPECT_EQ(master->panelText(4), QStringLiteral("IOX-XP: none"));

    int kicks = 0;
    master->setCommandHandler(Cmd::InverterProgrammer, [&kicks] { ++kicks; });
    postWindowMessage(master.get(), WM_INVERTER_IOX7_KICK_START);
    postWindowMessage(master.get(), WM_INVERTER_IOX7_KICK_START);
    QCoreApplication::processEvents();
    EXPECT_EQ(kicks, 1) << "only the first kick start runs";

    int reconnects = 0;
    master->UserClickedForComms = true;
    master->setCommandHandler(Cmd::ConnectIOX, [&reconnects] { ++reconnects; });
    postWindowMessage(master.get(), WM_RECONNECT_COMS_SILENTLY);
    QSignalSpy retrieved(master.get(), &TMaster::hsDataRetrieved);
    postWindowMessage(master.get(), WM_HS_DATA_RETRIEVED, 4096);
    QCoreApplication::processEvents();
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(master->UserClickedForComms);
    ASSERT_EQ(retrieved.count(), 1);
    EXPECT_EQ(retrieved.at(0).at(0).toLongLong(), 4096);
}

TEST_F(MasterTest, VirtualComNotificationsWriteTheLinkPanels) {
    master->VComOneIsSet(5);
    master->VComSlaveIOXidentified(6);
    EXPECT_EQ(master->panelText(3), QStringLiteral("VCM(5)"));
    EXPECT_EQ(master->panelText(4), QStringLiteral("sIOX VCOM(6) : OK"));
    master->VComLostMaster();
    EXPECT_EQ(master->panelText(3), QStringLiteral("IOXVCM: LOST"));
}

const QString kExitWarning = QStringLiteral(
    "The equipment must be stopped before you exit the software. Are you sure it is safe to "
    "exit now?");
const QString kUnsaved = QStringLiteral(
    "The current table data has not been saved! Are you sure you want to exit at this time?");

TEST_F(MasterTest, ExitSequenceAsksBothQuestionsAndHonoursCancel) {
    const struct {
        bool exitWarning, unsaved;
        std::vector<MessageAnswer> answers;
        QStringList asked;
        bool closes;
    } cases[] = {
        {false, false, {}, {}, true},
        {true, false, {MessageAnswer::Cancel}, {kExitWarning}, false},
        {true, false, {MessageAnswer::Ok}, {kExitWarning}, true},
        {false, true, {MessageAnswer::Cancel}, {kUnsaved}, false},
        // The second question is asked even after Cancel on the first.
        {true, true, {MessageAnswer::Cancel, MessageAnswer::Ok}, {kExitWarning, kUnsaved}, false},
        {true, true, {MessageAnswer::Ok, MessageAnswer::Cancel}, {kExitWarning, kUnsaved}, false},
        {true, true, {MessageAnswer::Ok, MessageAnswer::Ok}, {kExitWarning, kUnsaved}, true},
    };
    for (const auto& c : cases) {
        messages->recorded.clear();
        messages->answers.assign(c.answers.begin(), c.answers.end());
        config.ExitWarning = c.exitWarning;
        TMaster window;
        window.setConfig(&config);
        window.setUnsavedResultsQuery([&c] { return c.unsaved; });
        QSignalSpy shutdown(&window, &TMaster::shuttingDown);
        window.show();
        EXPECT_EQ(window.close(), c.closes);
        EXPECT_EQ(messages->texts(), c.asked);
        EXPECT_EQ(shutdown.count(), c.closes ? 1 : 0);
        EXPECT_EQ(window.isVisible(), !c.closes);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MasterTest, RefusedCloseKeepsThisInstanceAndStartsNoOther) {
    config.Found_Addtional_Expt = true;
    config.ExitWarning = true;
    master->BuildMenu(config);
    master->show();
    messages->answers.push_back(MessageAnswer::Cancel);
    QSignalSpy shutdown(master.get(), &TMaster::shuttingDown);
    master->action(Cmd::LoadNewExperiment)->trigger();
    EXPECT_EQ(messages->texts(), QStringList{kExitWarning});
    EXPECT_TRUE(master->isVisible());
    EXPECT_FALSE(master->FChangingExercise);
    EXPECT_EQ(shutdown.count(), 0);
}

TEST_F(MasterTest, WordProcessorLocationIsSplitAndStored) {
    config.Reg = std::make_unique<RigRegistry>(QStringLiteral("Editor Rig"), 1.0f);
    messages->answers.push_back(MessageAnswer::Ok);
    messages->fileAnswers.push_back({true, QStringLiteral("C:\\Tools\\Editor\\ed.exe"), 0});
    master->action(Cmd::WordProcessorLocation)->trigger();
    EXPECT_EQ(config.WordProcessorPath, QStringLiteral("C:\\Tools\\Editor\\"));
    EXPECT_EQ(config.WordProcessorName, QStringLiteral("ed.exe"));
    EXPECT_EQ(config.Reg->readString(QStringLiteral("Word Processor Location"), QString()),
              QStringLiteral("C:\\Tools\\Editor\\"));
    EXPECT_EQ(config.Reg->readString(QStringLiteral("Word Processor Name"), QString()),
              QStringLiteral("ed.exe"));

    // Cancel at the question: no dialog, nothing changes.
    messages->answers.push_back(MessageAnswer::Cancel);
    master->action(Cmd::WordProcessorLocation)->trigger();
    EXPECT_EQ(messages->fileRequests.size(), 1u);
    EXPECT_EQ(config.WordProcessorName, QStringLiteral("ed.exe"));
}

} // namespace

TEST_F(MasterTest, CtrlSSaves) {
    EXPECT_EQ(master->action(Cmd::Save)->shortcut(), QKeySequence(QKeySequence::Save));
}

// The program's own windows open inside the client area, cascaded and whole, not over the
// menu bar.
TEST_F(MasterTest, OwnWindowsOpenCascadedInsideTheClientArea) {
    master->show();
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 2; ++i) {
        windows.push_back(std::make_unique<QWidget>(master.get(), Qt::Tool));
        windows.back()->resize(3000, 200); // wider than any screen
        windows.back()->show();
    }
    const QRect area(master->mdiArea()->mapToGlobal(QPoint(0, 0)), master->mdiArea()->size());
    for (const auto& w : windows) {
        EXPECT_TRUE(area.contains(w->geometry().topLeft())) << w->x() << "," << w->y();
        EXPECT_LE(w->width(), area.width());
    }
    EXPECT_GT(windows[1]->y(), windows[0]->y());
    EXPECT_GT(windows[1]->x(), windows[0]->x());
}
