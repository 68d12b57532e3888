#include "app/ui/startup.h"

#include "app/ui/aboutbox.h"
#include "app/ui/askexptdlg.h"
#include "app/ui/helpviewer.h"
#include "app/ui/lecturerpassword.h"
#include "app/ui/master.h"
#include "app/ui/offsetform.h"
#include "app/ui/passwordforms.h"
#include "app/ui/splashscreen.h"
#include "app/ui/targetfinder.h"
#include "platform/services/inifile.h"
#include "platform/services/kwelinfo.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QEventLoop>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScrollArea>

namespace tessary {

TApplicationObjects::TApplicationObjects() = default;
TApplicationObjects::~TApplicationObjects() {
    // Windows first: they refer to the configuration and the password setting.
    Master.reset();
    setRigConfig(nullptr);
}

namespace {

void step(const StartupWindows& windows, const QString& name) {
    if (windows.trace)
        windows.trace(name);
}

void optional(const StartupWindows& windows, const StartupWindows::Create& create,
              const QString& name, TMaster& master, TRigConfig& config) {
    step(windows, name);
    if (create)
        create(master, config);
}

THelpViewer& helpViewer(TApplicationObjects& app) {
    if (!app.Help)
        app.Help = new THelpViewer(app.Master.get());
    return *app.Help;
}

void showHelp(TApplicationObjects& app, bool rigHelp, const QString& topic) {
    helpViewer(app).ShowRequest(*app.RigConfig, rigHelp, topic);
}

// Shows the exercise dialog and waits, processing events, until Load or Cancel.
ExerciseChoice chooseExercise(TApplicationObjects& app, const QString& caption,
                              const QStringList& options) {
    TMaster& master = *app.Master;
    const TRigConfig& config = *app.RigConfig;
    auto* dialog =
        new TAskExptDlg(caption, !config.Industrial && config.DefinedRigHelpFile, &master);
    QObject::connect(dialog, &TAskExptDlg::helpRequested, dialog, [&app] {
        showHelp(app, true,
                 app.RigConfig->FHelpFileType == HTML ? QStringLiteral("Description\\Overview.htm")
                                                      : QStringLiteral("Index_to_Exercises"));
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setCloseOnCancel(&master);
    for (const QString& option : options)
        dialog->setOption(option);
    QEventLoop wait;
    QObject::connect(dialog, &TAskExptDlg::choiceMade, &wait, &QEventLoop::quit);
    dialog->show();
    wait.exec();
    return {dialog->Selected(), dialog->cancelled()};
}

// Stands in for the diagram window until that module exists: the rig's backdrop.
QWidget* backdropWindow(TMaster& master, const TRigConfig& config) {
    auto* scroll = new QScrollArea;
    scroll->setWindowTitle(QStringLiteral("Diagram"));
    auto* picture = new QLabel(scroll);
    QPixmap backdrop(config.Backdrop);
    if (backdrop.isNull())
        picture->setText(QStringLiteral("No backdrop picture: ") + config.Backdrop);
    else
        picture->setPixmap(backdrop);
    picture->setAlignment(Qt::AlignCenter);
    scroll->setWidget(picture);
    scroll->setWidgetResizable(true);
    QMdiSubWindow* sub = master.addChild(scroll, TMaster::FormDiagram);
    sub->showMaximized();
    return scroll;
}

AboutInfo aboutInfo(const TRigConfig& config, const TKwelInfo& info, const IniFile& features) {
    AboutInfo about;
    about.printHeader = config.Print_Header;
    about.productVer = config.Product_Ver;
    about.baseName = info.BaseName();
    about.versionText = info.VersionText();
    about.industrial = config.Industrial;
    about.notice = features.readString(QStringLiteral("about"), QStringLiteral("notice"),
                                       QStringLiteral("Copyright Corvane"));
    about.website = QUrl(features.readString(QStringLiteral("about"), QStringLiteral("website")));
    return about;
}

template <typename Window> void showOnTop(Window* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void RunStartup(TApplicationObjects& app, const CommandLine& commandLine,
                const QString& programFile, const StartupWindows& windows) {
    app.RigConfig = std::make_unique<TRigConfig>();
    TRigConfig& config = *app.RigConfig;
    auto registry = [&config]() -> RigRegistry* { return config.Reg.get(); };

    app.Master = std::make_unique<TMaster>();
    TMaster& master = *app.Master;
    master.setCommandLine(commandLine);
    master.setConfig(&config);
    step(windows, QStringLiteral("TMaster"));

    app.KwelInfo = std::make_unique<TKwelInfo>(programFile, commandLine.comM, commandLine.comS);
    step(windows, QStringLiteral("TKwelInfo"));

    optional(windows, windows.graphFormat, QStringLiteral("TFormatGraph"), master, config);
    app.LecturerPassword = std::make_unique<LecturerPasswordSetting>(
        registry, QString::fromLatin1(kShippedLecturerPassword));
    app.ChangePassword = new TChangePassword(*app.LecturerPassword, &master);
    step(windows, QStringLiteral("TChangePassword"));

    step(windows,
         QStringLiteral("TSerialDVER210")); // the interface debugger's place; not built yet

    app.Splash = new TSplashScreen(&master);
    step(windows, QStringLiteral("TSplashScreen"));

    setRigConfig(&config);
    config.PresetExercise = commandLine.exercise;
    TRigConfigUi ui;
    ui.chooseExercise = [&app](const QString& caption, const QStringList& options) {
        return chooseExercise(app, caption, options);
    };
    ui.showTargetFinder = [&master](const QString& generalSheet) {
        TTargetFinder finder(generalSheet, &master);
        return finder.exec() == QDialog::Accepted ? finder.Target() : QString();
    };
    config.setUi(std::move(ui));
    config.InitialiseLoop(commandLine.rigFolder);
    config.LoadHelpSystem();
    step(windows, QStringLiteral("TRigConfig"));

    IniFile features(config.FPathConfigurationIniBase);
    features.load();
    app.LecturerPassword->setDefault(
        features.readString(QStringLiteral("lecturer"), QStringLiteral("default_password"),
                            QString::fromLatin1(kShippedLecturerPassword)));
    app.Splash->setContent(config.Print_Header, config.Product_Ver, config.Industrial);

    app.Offset = new TOffsetForm(registry, &master);
    step(windows, QStringLiteral("TOffsetForm"));
    optional(windows, windows.graph, QStringLiteral("TGraphForm"), master, config);
    optional(windows, windows.table, QStringLiteral("TTableForm"), master, config);

    master.setWindowTitle(config.SpreadSheet_title);
    master.BuildMenu(config);
    step(windows, QStringLiteral("BuildMenu"));

    if (config.Using_WTG)
        optional(windows, windows.presentation, QStringLiteral("TWTGForm"), master, config);

    app.About = new TAboutBox(aboutInfo(config, *app.KwelInfo, features), &master);
    step(windows, QStringLiteral("TAboutBox"));
    step(windows, QStringLiteral("TResultsMDI"));
    if (windows.diagram)
        windows.diagram(master, config);
    else
        app.Diagram = backdropWindow(master, config);
    master.AdjustToolsToConfiguration(config);

    if (config.Using_WTG)
        optional(windows, windows.showPresentationAtStart, QStringLiteral("ShowPresentation"),
                 master, config);

    app.Password = new TPasswordForm(*app.LecturerPassword, &master);
    step(windows, QStringLiteral("TPasswordForm"));
    QObject::connect(app.Password, &TPasswordForm::lecturerModeEntered, &master,
                     &TMaster::LecturerModeEntered);
    master.setCommandHandler(Cmd::LecturerMode, [&app] { showOnTop(app.Password.data()); });
    master.setCommandHandler(Cmd::ChangePassword, [&app] { showOnTop(app.ChangePassword.data()); });
    master.setCommandHandler(Cmd::TdcOffset, [&app] { showOnTop(app.Offset.data()); });
    master.setCommandHandler(Cmd::About, [&app] { app.About->exec(); });
    master.setHelpHandler(
        [&app](bool rigHelp, const QString& topic) { showHelp(app, rigHelp, topic); });
    master.setHintHandler(
        [&app](const QString& hint) { helpViewer(app).ShowHint(*app.RigConfig, hint); });
    master.setHelpRequestHandler(
        [&app](const THelpRequest& request) { helpViewer(app).Show(request); });
    QObject::connect(&master, &TMaster::shuttingDown, &master, [&app] {
        if (app.Help)
            app.Help->close();
    });

    if (config.Quitting) {
        master.showMinimized();
        step(windows, QStringLiteral("Minimised"));
    } else {
        master.show();
        QObject::connect(app.Splash, &TSplashScreen::finished, &master, &TMaster::UpdateStatusBar);
        app.Splash->startTimer(kSplashMs);
        step(windows, QStringLiteral("SplashTimer"));
    }

    config.ReleaseConfigurationSheets();
    if (config.fData_Capture_Type == 3)
        optional(windows, windows.demo, QStringLiteral("SetupDemo"), master, config);
    optional(windows, windows.deviceSettings, QStringLiteral("LoadInitialisationValues"), master,
             config);
}

} // namespace tessary
