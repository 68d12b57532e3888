#pragma once
// TMaster: the MDI main window. Menus, tool bars, both status bars, the registered window
// messages, the exit sequence and the restart on another exercise.
//
// Commands that belong to windows of other modules run through handlers those modules
// install with setCommandHandler(); a command without a handler stays disabled whatever
// the configuration says, so the menus are complete before every module exists.

#include "app/core/cmdline.h"
#include "rig/helprequest.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;

namespace tessary {

class TRigConfig;

enum class Cmd {
    NewResults,
    Open,
    Save,
    SaveAs,
    PageSetup,
    PrintSetup,
    Print,
    LoadNewExperiment,
    Exit,
    Cut,
    Copy,
    Paste,
    CaptureScreen,
    ViewDiagram,
    ViewGraph,
    ViewTable,
    ViewPresentation,
    ViewControlParameters,
    ShowGauge,
    ShowHistory,
    ViewToolbars,
    CalibrateChannels,
    SamplingParameters,
    TdcOffset,
    LecturerMode,
    ChangePassword,
    WordProcessorLocation,
    OpenWordProcessor,
    OpenRemoteTool,
    Oscilloscope,
    Scheduler,
    ScheduleStart,
    ShowAllSchedules,
    InverterProgrammer,
    ConnectIOX,
    SampleNow,
    NextResults,
    ConfigureSample,
    GraphData,
    GraphPlot,
    GraphAxes,
    GraphAxisScales,
    GraphSeries,
    GraphLegend,
    DeleteSheet,
    RenameSheet,
    Unhide,
    Iterate,
    LadderStartStop,
    PlcRead,
    PlcComms,
    PlcWrite,
    WindowArrange,
    WindowCascade,
    WindowTile,
    HelpContents,
    HelpStandardForms,
    HelpMenuBar,
    HelpSaving,
    HelpRetrieving,
    HelpClearing,
    HelpCalibrating,
    HelpEquipment,
    Nomenclature,
    HelpCurrentScreen,
    About,
};

// Where the main window goes at start-up for a screen of the given width.
struct InitialGeometry {
    bool warnSmallScreen = false;
    bool maximised = false;
    QRect normal; // used when not maximised
};
InitialGeometry initialGeometry(const QRect& screen);

// Panel 1: "Sample Mode - Auto : 90 sec" and the other forms.
QString sampleModeText(int sampleMode, int sampleIntervalMs);

// "C:\Tools\Editor\ed.exe" -> {"C:\Tools\Editor\", "ed.exe"} (either separator).
std::pair<QString, QString> splitProgramPath(const QString& path);

enum TInverterType { na_inv, VXSM, VXR };

class TMaster final : public QMainWindow {
    Q_OBJECT
public:
    // ActiveForm codes.
    enum { FormDiagram = 1, FormGraph = 2, FormTable = 3, FormPresentation = 4, FormControl = 5 };

    explicit TMaster(QWidget* parent = nullptr);
    ~TMaster() override;

    // ---- operations of the other modules ----
    void BuildMenu(const TRigConfig& config);
    // Adjustments made when the diagram window has been created.
    void AdjustToolsToConfiguration(const TRigConfig& config);
    void UpdateStatusBar();
    void UpdateToolbars();
    void EnableAutoPilotFeature();
    void EnableScopeFeature();
    void EnableIOX7mode();
    void EnableRemoteFeature();
    // The features as the configuration and the device settings switched them, whether or
    // not their windows exist yet.
    bool SchedulerEnabled() const;
    bool ScopeEnabled() const;
    // The inverter query tool button: shown, and enabled.
    void Show_IOX7_items(bool show);
    void Enable_IOX7_items(bool enable);
    void VComLostMaster();
    void VComLostSlave();
    void VComOneIsSet(int port);
    void VComTwoIsSet(int port);
    void VComMasterIOXidentified(int port);
    void VComSlaveIOXidentified(int port);
    // The device's own status texts (panel 3 main card, 4 expansion card).
    void setPanelText(int panel, const QString& text);
    // The link tool: usable while no legacy main card is open.
    void SetVComTools(bool on);
    void setVComStatusMsg(const QString& text) { FvComStatusMsg = text; }
    void setVComAuxStatusMsg(const QString& text) { FvComAuxStatusMsg = text; }
    // The last link texts into panels 3 and 4.
    void RefreshVComStatus();
    void RefreshVComAuxStatus();
    // Runs "Connect to IOX" as the program's own request, not the user's.
    void ReconnectComsSilently();
    // A high-speed capture is in: the sampling tools and the oscilloscope are offered again.
    void HSDataRetrieved(qint64 samples);
    // The oscilloscope's state: its feature panel's text, and while it captures the busy
    // picture on its button and the Sampling bar held back.
    void ChangedScope(const QString& panelText, bool capturing);
    // The first time only: the inverter programmer queries the IOX7's inverter.
    void InverterIOX7KickStart();
    void SetInverterType(TInverterType type);
    void SetInverterProgram(int program);
    // The apparatus the IOX7 reports on its inputs (TCaptureID).
    void setCaptureID(int id);
    // How the last identification ended, in the "Inverter" panel.
    void ShowInverterStatus(const QString& text);
    void SchedulingChanged(bool active); // the scheduler dialog's callback
    // The lecturer password was right: the questions count as answered.
    void LecturerModeEntered();
    // The quiz score is in the results: the unhide and lecturer commands end.
    void QuestionsAnswered();

    // A child window of another module; its activation sets ActiveForm.
    QMdiSubWindow* addChild(QWidget* window, int formCode);
    QWidget* child(int formCode) const;

    void setCommandHandler(Cmd command, std::function<void()> handler);
    // Whether the configuration and state want the command enabled (it still needs a handler).
    void setWanted(Cmd command, bool enabled);
    // Why the command is disabled, added to its hint while it is; empty: the usual reason.
    void setDisabledReason(Cmd command, const QString& reason);
    QAction* action(Cmd command) const;
    // Where the command line came from; Load New Experiment passes it on.
    void setCommandLine(const CommandLine& commandLine) { FCommandLine = commandLine; }
    // Results not yet saved (the results table answers; none without it).
    void setUnsavedResultsQuery(std::function<bool()> query) { FUnsavedResults = std::move(query); }
    void setConfig(TRigConfig* config) { FConfig = config; }
    // Shows help: the program's (rigHelp false) or the rig's; an empty topic shows the
    // contents. Without it the help commands stay disabled.
    using HelpHandler = std::function<void(bool rigHelp, const QString& topic)>;
    void setHelpHandler(HelpHandler handler);
    // Help asked for by another window (a dialog's Help button); nothing without a handler.
    void ShowHelp(bool rigHelp, const QString& topic) const {
        if (FHelp)
            FHelp(rigHelp, topic);
    }
    // Opens a help hint ("file>window.topic"); nothing without a handler.
    using HintHandler = std::function<void(const QString& hint)>;
    void setHintHandler(HintHandler handler) { FHint = std::move(handler); }
    void ShowHint(const QString& hint) const {
        if (FHint)
            FHint(hint);
    }

    // Help a configuration operation worked out (a presentation step's "More").
    using HelpRequestHandler = std::function<void(const THelpRequest& request)>;
    void setHelpRequestHandler(HelpRequestHandler handler) { FHelpRequest = std::move(handler); }
    void ShowHelpRequest(const THelpRequest& request) const {
        if (FHelpRequest)
            FHelpRequest(request);
    }

    QString panelText(int panel) const;
    QString featurePanelText(const QString& labelId) const; // "" when the panel does not exist
    QStatusBar* featureStatusBar() const { return FFeatureBar; }
    QToolBar* toolBar(const QString& name) const;
    QMenu* menu(const QString& title) const;
    QMdiArea* mdiArea() const { return FMdi; }

    // ---- state fields ----
    bool StandardVisible = false, FormatVisible = false, SamplingVisible = false;
    bool UserClickedForComms = false;
    bool EnableUnhideButton = true;
    bool EnableIterateButton = false;
    // The control-parameter window's own buttons: its tool buttons mirror them while it is
    // the active view. Unset: all four offered.
    std::function<bool(Cmd)> scadaButtonEnabled;
    qint32 ActiveForm = 0;
    qint32 SampleInterval = 0;
    qint32 SlideNumber = 0, NumberOfSlides = 0;
    qint32 Duration = 0;
    qint32 SampleMode = 0;
    QString SampleStatus;
    QString Chapter;
    bool FSchedulingActive = false;
    QDateTime FRefTimeScheduling; // invalid: none running
    qint32 FScopeCalls = 0;
    TInverterType FInverterType = na_inv;
    qint32 FInverterProgram = -1;
    qint32 FCaptureApparatusID = 0; // nothing
    bool FChangingExercise = false;
    bool FattempedQueryIOX7 = false;
    qint32 FScopeDataSamplesCount = 0;
    QString FvComStatusMsg, FvComAuxStatusMsg;
    bool FLock_On_btnVCOMAuxConnectClick_Set = false;
    bool FInverterOn = false;
    // The virtual COM ports in use, handed to the next instance.
    int FComM = -1, FComS = -1;

Q_SIGNALS:
    // The exit sequence allowed the close: stop the logger, end the device, close help.
    void shuttingDown();
    // The lecturer password was right: the results show what answered questions show.
    void lecturerModeEntered();
    // Window messages for the modules that handle them.
    void hsDataRetrieved(qint64 samples);
    void inverterRequest(const QString& message);
    void inverterProgrammerActivated();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The program's own windows (gauges, help, graph format) open inside the client area.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CommandInfo;
    void createCommands();
    void createMenus();
    void createToolBars();
    void createStatusBars();
    QAction* makeCommand(Cmd command, const QString& text, const QString& icon = {},
                         const QString& hint = {});
    void applyEnabled(Cmd command);
    bool runBuiltIn(Cmd command);
    void runCommand(Cmd command);
    void SubWindowActivated(QMdiSubWindow* window);
    void OpenWordProcessor();
    void LocateWordProcessor();
    void LoadNewExperiment();
    void ShowChild(int formCode);
    void placeInClientArea(QWidget* window);
    void ToggleToolbars();
    QLabel* addFeaturePanel(const QString& labelId, int width, const QString& text);
    void setFeaturePanelText(QLabel& panel, const QString& text);
    void RefreshFeaturePanels();
    bool handleWindowMessage(QEvent* event);

    QMdiArea* FMdi;
    QStatusBar* FFeatureBar;
    QList<QLabel*> FPanels;
    QHash<QString, QLabel*> FFeaturePanels; // by FLabelID
    QHash<Cmd, QAction*> FActions;
    QHash<Cmd, bool> FWanted;
    QHash<Cmd, QString> FHints;   // the hint a command was made with
    QHash<Cmd, QString> FReasons; // set by setDisabledReason
    QString disabledReason(Cmd command, bool available) const;
    QHash<Cmd, std::function<void()>> FHandlers;
    QHash<int, QPointer<QMdiSubWindow>> FChildren;
    QHash<QString, QToolBar*> FToolBars;
    QHash<QString, QMenu*> FMenus;
    QMenu* FGraphMenu = nullptr;
    QMenu* FEquipmentMenu = nullptr;
    QAction* FEquipmentEntry = nullptr;
    QAction* FLecturerSeparator = nullptr;
    CommandLine FCommandLine;
    std::function<bool()> FUnsavedResults;
    TRigConfig* FConfig = nullptr;
    HelpHandler FHelp;
    HintHandler FHint;
    HelpRequestHandler FHelpRequest;
    bool FRigHelpHtml = true;
    int FPlacedWindows = 0; // windows placed so far: each opens a step further down
};

} // namespace tessary
