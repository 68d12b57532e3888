// Start-up on the sample heat exchanger rig: the order of creation, the exercise choice
// (Load and Cancel) and the command line of the program.

#include "app/ui/askexptdlg.h"
#include "app/ui/helpviewer.h"
#include "app/ui/master.h"
#include "app/ui/splashscreen.h"
#include "app/ui/startup.h"
#include "rig/rigcfg.h"
#include "test_ui_support.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace tessary;

namespace {

const QString kRig = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");

class StartupTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        commandLine.rigFolder = kRig;
        windows.trace = [this](const QString& step) { steps << step; };
    }
    void run() { RunStartup(app, commandLine, QStringLiteral("/opt/rig/tessary"), windows); }

    // Answers the exercise dialog once it is up: highlights `option`, presses Load or Cancel.
    void answerExerciseDialog(int option, bool cancel) {
        QTimer::singleShot(0, [option, cancel] {
            TAskExptDlg* dialog = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&dialog] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<TAskExptDlg*>(w); d != nullptr && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }));
            EXPECT_EQ(dialog->Selected(), -1);
            dialog->findChildren<QRadioButton*>().at(option - 1)->setChecked(true);
            if (cancel)
                dialog->CancelButtonClick();
            else
                dialog->LoadButtonClick();
        });
    }

    CommandLine commandLine;
    StartupWindows windows;
    QStringList steps;
    TApplicationObjects app;
};

TEST_F(StartupTest, CreatesEverythingInTheFixedOrder) {
    for (auto* create :
         {&windows.graphFormat, &windows.graph, &windows.table, &windows.deviceSettings})
        *create = [](TMaster&, TRigConfig&) {};
    commandLine.exercise = 1;
    run();
    const char* const order[] = {"TMaster",         "TKwelInfo",      "TFormatGraph",
                                 "TChangePassword", "TSerialDVER210", "TSplashScreen",
                                 "TRigConfig",      "TOffsetForm",    "TGraphForm",
                                 "TTableForm",      "BuildMenu",      "TWTGForm",
                                 "TAboutBox",       "TResultsMDI",    "ShowPresentation",
                                 "TPasswordForm",   "SplashTimer",    "LoadInitialisationValues"};
    QStringList expected;
    for (const char* name : order)
        expected << QString::fromLatin1(name);
    EXPECT_EQ(steps, expected);
    TRigConfig& config = *app.RigConfig;
    EXPECT_EQ(rigConfig(), &config);
    EXPECT_EQ(config.Experiment_Index, 1);
    // The maximised diagram adds its own title.
    EXPECT_TRUE(app.Master->windowTitle().startsWith(config.SpreadSheet_title));
    EXPECT_TRUE(app.Master->isVisible());
    EXPECT_FALSE(app.Master->isMinimized());
    // The stand-in diagram window is the active child.
    EXPECT_NE(app.Master->child(TMaster::FormDiagram), nullptr);
    EXPECT_EQ(app.Master->ActiveForm, TMaster::FormDiagram);
    EXPECT_TRUE(app.Master->action(Cmd::LoadNewExperiment)->isEnabled());
    EXPECT_TRUE(app.Master->action(Cmd::LecturerMode)->isEnabled());
    // The rig has a help file with topics: one entry each under Using The Equipment.
    QMenu* equipment = app.Master->action(Cmd::HelpEquipment)->menu();
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(equipment->actions().size(),
              config.RigHelpStrDisplayCount() + (config.Rig_Context_Texts[0] == u"Contents"));

    // Help commands show the rig's pages.
    app.Master->action(Cmd::Nomenclature)->trigger();
    ASSERT_NE(app.Help, nullptr);
    EXPECT_TRUE(app.Help->currentPage().endsWith(QStringLiteral("Teaching/Nomenclature.htm")))
        << app.Help->currentPage().toStdString();
    equipment->actions().constLast()->trigger();
    EXPECT_TRUE(app.Help->currentPage().endsWith(
        config.RigHelpTarget(config.RigHelpStrDisplayCount() - 1).replace(u'\\', u'/')));
    EXPECT_TRUE(messages->recorded.empty());

    // The splash timer refreshes the status bar.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return app.Master->panelText(1).startsWith(QStringLiteral("Sample Mode - ")); }));
    EXPECT_EQ(app.Master->panelText(0), QStringLiteral("Diagram"));
}

TEST_F(StartupTest, ExerciseChosenInTheDialogIsLoaded) {
    answerExerciseDialog(2, false);
    run();
    const TRigConfig& config = *app.RigConfig;
    EXPECT_FALSE(config.Quitting);
    EXPECT_EQ(config.Experiment_Index, 2);
    EXPECT_TRUE(config.FPathConfigurationIni.contains(QStringLiteral("Ex2")));
    EXPECT_TRUE(steps.contains(QStringLiteral("SplashTimer")));
    // The busy cursor of Load lasts until the splash timer.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::overrideCursor() == nullptr; }));
}

TEST_F(StartupTest, CancelWindsDownAndClosesTheMainWindowLater) {
    answerExerciseDialog(1, true);
    run();
    EXPECT_TRUE(app.RigConfig->Quitting);
    EXPECT_TRUE(steps.contains(QStringLiteral("Minimised")));
    EXPECT_FALSE(steps.contains(QStringLiteral("SplashTimer")));
    EXPECT_TRUE(app.Master->isMinimized());
    EXPECT_FALSE(app.Splash->timerActive());
    // No exit questions on the way out: nothing was started.
    app.RigConfig->ExitWarning = true;
    EXPECT_TRUE(app.Master->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !app.Master->isVisible(); },
                                TAskExptDlg::kWindDownMs + 3000));
    EXPECT_TRUE(messages->recorded.empty());
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

TEST(CommandLineOfTheProgram, UnknownOptionGivesUsageAndExitCode2) {
    QProcess tessary;
    tessary.start(QStringLiteral(TESSARY_BINARY_DIR "/bin/tessary"), {QStringLiteral("--bogus")});
    ASSERT_TRUE(tessary.waitForFinished(20000));
    EXPECT_EQ(tessary.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessary.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(tessary.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("--bogus"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("--rig"))) << "the usage text follows";
    EXPECT_TRUE(tessary.readAllStandardOutput().isEmpty());
}

} // namespace
