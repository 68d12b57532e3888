#pragma once
// The start-up sequence: every window and process-wide object, created once, in a fixed
// order, before the message loop runs.
//
// Windows of other modules are created through the optional functions of
// StartupWindows; a module that exists installs its function there, one that does not yet
// leaves it empty and its step creates nothing. Every step is reported to `trace`.

#include "app/core/cmdline.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tessary {

class LecturerPasswordSetting;
class TAboutBox;
class TChangePassword;
class THelpViewer;
class TKwelInfo;
class TMaster;
class TOffsetForm;
class TPasswordForm;
class TRigConfig;
class TSplashScreen;

struct StartupWindows {
    using Create = std::function<void(TMaster&, TRigConfig&)>;
    Create graphFormat;             // graph format window
    Create graph;                   // graph window
    Create table;                   // results table
    Create presentation;            // question list, presentation and question windows (Using_WTG)
    Create showPresentationAtStart; // brings the presentation forward when it asks to be
    Create demo;                    // demonstration data (capture type 3)
    Create deviceSettings;          // device settings window's initial values
    // The diagram window; when empty a plain window showing the backdrop stands in.
    Create diagram;
    std::function<void(const QString& step)> trace;
};

// The process-wide objects. Windows are children of the main window.
struct TApplicationObjects {
    TApplicationObjects();
    ~TApplicationObjects();
    std::unique_ptr<TRigConfig> RigConfig;
    std::unique_ptr<TKwelInfo> KwelInfo;
    std::unique_ptr<LecturerPasswordSetting> LecturerPassword;
    std::unique_ptr<TMaster> Master;
    QPointer<TChangePassword> ChangePassword;
    QPointer<TSplashScreen> Splash;
    QPointer<TOffsetForm> Offset;
    QPointer<TAboutBox> About;
    QPointer<TPasswordForm> Password;
    QPointer<QWidget> Diagram;
    QPointer<THelpViewer> Help; // created on the first help request
};

// Runs the start-up steps up to the message loop. `programFile`: the program's own path.
void RunStartup(TApplicationObjects& app, const CommandLine& commandLine,
                const QString& programFile, const StartupWindows& windows);

// Splash timer period, and how long a cancelled exercise choice waits before the main
// window closes.
inline constexpr int kSplashMs = 500;

} // namespace tessary
