#pragma once
// TRigConfig: the one configuration object of the process. It works out the rig's file
// set (and the chosen exercise's), reads the general sheet, the columns sheet, the
// per-user registry values and the feature file once at start-up, and keeps the rig-wide
// counters and channel lists that the data-source definitions fill in. Other modules read
// its fields directly.
//
// Windows are not created here: the exercise choice and the target finder are reached
// through the callbacks of TRigConfigUi, and what start-up hands to the main window is
// left in TMasterValues for the main window to take.

#include "platform/services/registry.h"
#include "rig/helprequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace wb {
class Workbook;
class Sheet;
} // namespace wb

namespace tessary {

class IniFile;

enum TProgramType { ClientApp, ServerApp, StandAloneApp };
enum THelpFileTypes { HTML = 0, WINHLP = 1 };

// One results-table column, from one row of the columns sheet.
struct TColumnStatus {
    bool enabled = false;
    bool plot_on_X_Axis = false;
    bool plot_on_Y_Axis = false;
    bool DefPlot = false;
    int object_id = 0;
    int Question_No = 0;
    QString help_context;
    QString short_text;
};

struct ExerciseChoice {
    int selected = 1;       // 1-based number of the highlighted option
    bool cancelled = false; // Cancel was pressed: start-up winds down
};

struct TRigConfigUi {
    // Shows the exercise dialog (caption, one option text per exercise) and returns when
    // Load or Cancel was pressed. Not set: the first exercise is taken.
    std::function<ExerciseChoice(const QString& caption, const QStringList& options)>
        chooseExercise;
    // Shown modally when the rig's settings could not be read from the general sheet at
    // `generalSheet`: returns another rig folder to read them from, or "" to go on without
    // them. Not set: nothing is shown.
    std::function<QString(const QString& generalSheet)> showTargetFinder;
};

// Values start-up hands to the main window (it applies them when it builds its menus and
// status bars).
struct TMasterValues {
    int Duration = 0;         // burst length for capture type 2
    int SampleInterval = 0;   // ms, from the registry
    QString SampleStatusText; // set for high-speed capture
    bool LoadNewExperimentEnabled = false;
    bool SampleCommandsDisabled = false; // demonstration data: sample and next-results off
    bool WideStatusPanel2 = false;       // an expansion-card channel is defined: panel 2 is 250 px
};

class TRigConfig {
public:
    static constexpr int RigContextTextCount = 21;

    // Create: the fields are empty and the feature flags cleared.
    TRigConfig();
    ~TRigConfig();
    TRigConfig(const TRigConfig&) = delete;
    TRigConfig& operator=(const TRigConfig&) = delete;

    void setUi(TRigConfigUi ui) { m_ui = std::move(ui); }

    // Initialise(rigFolder) once; when that fails the target finder is shown and start-up
    // continues with what was read. Ends with LoadHelpSystem().
    void InitialiseLoop(const QString& rigFolder);
    // Builds the file set from `rigFolder`, reads the general sheet, the columns sheet,
    // the registry, then the feature switches. False when the general sheet is missing or
    // the columns sheet or registry could not be read.
    bool Initialise(const QString& rigFolder);
    // Chooses the program help file (the help viewer itself belongs to the windows).
    void LoadHelpSystem();

    // 1 with single-ended inputs on the main card, else 2.
    int GetrigConfIOXmodeMaster() const;
    // 0 without expansion-card channels, 1 single-ended, else 2.
    int GetrigConfIOXmodeSlave() const;

    // Rig help topics (display name = target); -1 when the rig has no topic list.
    int RigHelpStrDisplayCount() const;
    QString RigHelpDisplayName(int k) const; // 0-based
    QString RigHelpTarget(int k) const;      // 0-based
    // The target of a display name (the last entry with that name); the name itself when
    // there is none.
    QString RigHelpTargetFor(const QString& displayName) const;

    // ---- Help: what each help operation shows (righelp.cpp) ----
    THelpRequest ShellHelpContents() const;
    // Program help by topic number or page.
    THelpRequest ShellStringHelp(const QString& value) const;
    // Rig help by display name, target or topic number; nothing without a rig help file.
    THelpRequest RigStringHelp(const QString& value) const;
    THelpRequest RigTopicHelp(int n) const;
    // A target in `helpFile`: a display name of the rig help topics ("&" ignored), a page,
    // a context number, or 0 for the contents.
    THelpRequest StringHelp(const QString& helpFile, const QString& value) const;
    // A hint "file>window.topic" or "file.topic": help\file.chm; sets HelpWindow.
    THelpRequest ExecuteHint(const QString& hint);
    // Program or rig help, chosen by the help file; nothing for any other file.
    THelpRequest ExecuteMore(const QString& helpFile, const QString& value) const;

    // The columns list: entry 0 blank, entry n = results column n.
    const std::vector<TColumnStatus>& ColumnsList() const { return m_columns; }

    // Frees the two configuration workbooks (no sheet is read through them after start-up).
    void ReleaseConfigurationSheets();

    // ---- File set: full paths, resolved on disk (see pathresolve.h) ----
    // The rig folder as found on disk, ending in "/". Not upper-cased: on a case-sensitive
    // file system an upper-cased folder would not exist.
    QString PathName;
    QString General_Spreadsheet, Columns_Spreadsheet, WTG_Spreadsheet, QA_Spreadsheet,
        Run_Spreadsheet, DataSrc_Spreadsheet, IOXSrc_Spreadsheet, Weight_Spreadsheet,
        PID_Spreadsheet, Backdrop, Demo_Spreadsheet;
    QString FPathConfigurationIniBase, FPathConfigurationXMLBase;
    QString FPathConfigurationIni, FPathConfigurationXML;
    QString HelpFileRoot, RigHelpFile, WalkThroughRoot, ShellHelpFile;

    // ---- Start-up state ----
    bool Quitting = false;
    bool Found_Addtional_Expt = false;
    int Experiment_Index = 0; // 1-based; 0 without an exercise list
    int Expt_Count_Row = 0;
    int Expt_Count = 0;
    int PresetExercise = 0; // --exercise: taken instead of asking (0: ask)

    // ---- General sheet ----
    float Product_Ver = 0.0f;
    QString SpreadSheet_title;
    QString Print_Header;
    bool IsEngine = false;
    int fData_Capture_Type = 0;
    int fTable_Sample_Count = 0;
    int LogSampleInterval = 10000;
    bool Industrial = false;
    bool DisableUnhideButton = false;
    int IOXSampleRate = 1000;
    int IOXFilter = 0;
    bool ExitWarning = false;
    TProgramType ProgramType = StandAloneApp;
    bool Using_WTG = false;
    bool DefinedRigHelpFile = false;
    THelpFileTypes FHelpFileType = HTML;
    std::array<QString, RigContextTextCount> Rig_Context_Texts;
    QStringList FRigHelpStringsSet; // "display name=target"
    QString HelpWindow;
    bool FHelpSysIsRoboHelp8 = false;

    // ---- Columns sheet ----
    bool Using_Graph = false;

    // ---- Registry ----
    std::unique_ptr<RigRegistry> Reg; // the rig's key; set by Initialise
    QString RegistryKey;
    QString WordProcessorName;
    QString WordProcessorPath;

    // ---- Feature file ----
    bool AutopilotFeature = false;         // [AUTOPILOT] feature=on
    bool ScopeFeature = false;             // [Scope] feature=on
    bool FLogicEngineActive = false;       // [LOGIC_ENGINE] feature=on
    bool FisIOX7mode = false;              // [IOX7] is_iox7_mode
    bool FqueryIOX7atstartUp = false;      // [IOX7] query_iox7_at_startup
    bool InverterQueryShow = false;        // [IOX7] inv_prg_show
    bool InverterQueryEnable = false;      // [IOX7] inv_prg_enable
    int ThreadSleepTime = 50;              // [IOX] tbt, ms
    int GuiRefresh = 50;                   // [IOX] guiref
    bool ThreadSettingsChangeable = false; // [IOX] threadsel
    // The plant PLC of a SCADA rig: [PLC] host, port, path (the route through a bridge,
    // "port,link" pairs such as "1,0"; empty for a PLC with its own Ethernet port).
    QString PlcHost = QStringLiteral("127.0.0.1");
    int PlcPort = 44818;
    QString PlcPath;

    // ---- Main window ----
    TMasterValues MasterValues;

    // ---- Data-source definitions (filled row by row, see datasourcedef.h) ----
    bool Using_IOX = false;
    bool Using_EXP = false;
    bool UsingSCADA = false;
    bool UsingSingleEndedChannels = false;
    bool UsingSingleEndedChannelsForSlave = false;
    bool ReleaseOffsetMenu = true;
    qint32 Input_Count = 0, Output_Count = 0, Controller_Count = 0, FreqCount = 0, DAC_Count = 0;
    qint32 MaxSourceColumn = 0;
    QStringList InputChannelNames;
    QList<int> InputChannelNumbers;
    QStringList OutputChannelNames;
    QList<int> OutputChannelNumbers; // analogue outputs as -(channel + 1)

    // The configuration workbooks: general, columns and datasrc sheets in VCF1Ctrl1, the
    // calibration sheet in VCF1Ctrl2.
    std::unique_ptr<wb::Workbook> VCF1Ctrl1;
    std::unique_ptr<wb::Workbook> VCF1Ctrl2;
    int DefinitionsCreated = 0;       // rows read by TDataSource_Definition::Create
    bool DataSourceSheetRead = false; // the datasrc sheet loaded (false: the list is empty)

private:
    void buildFileSet(const QString& rigFolder);
    void readGeneralSheet();
    void readGeneralSettings(const wb::Sheet& sheet);
    void readRigHelpTopics(const wb::Sheet& sheet, int lastTopicRow);
    void chooseExercise(const wb::Sheet& sheet);
    void selectExerciseFolder(int exercise);
    bool readColumnsSheet();
    bool readRegistry();
    void readFeatureSwitches();
    IniFile openIni(const QString& path);

    TRigConfigUi m_ui;
    std::vector<TColumnStatus> m_columns;
    QStringList m_helpNames;   // display names of FRigHelpStringsSet, in order
    QStringList m_helpTargets; // their targets
    QStringList m_reportedIniFiles;
};

// The process-wide configuration (set by start-up; null before).
TRigConfig* rigConfig();
void setRigConfig(TRigConfig* config);

} // namespace tessary
