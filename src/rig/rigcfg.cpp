/*
 * Builds the rig's configuration from its folder: file paths first, then the general sheet, the
 * columns sheet, the per-user registry values, the INI feature switches and the help files. The
 * order matters, because the general sheet supplies the title and version the registry object is
 * made from, and its exercise table can redirect later files and settings. InitialiseLoop drives
 * this and repeats it with another folder while it fails and the user offers one. Each attempt
 * starts from fresh default paths. The getters at the end serve the help topics and the IOX modes
 * found along the way.
 */
#include "rig/rigcfg.h"

#include "platform/services/inifile.h"
#include "platform/services/messages.h"
#include "platform/services/pathresolve.h"
#include "platform/services/rounding.h"
#include "platform/workbook/fileio.h"

#include <QFileInfo>

namespace tessary {
namespace {

// A plain pointer that owns nothing: setRigConfig does not delete the previous object, and whoever
// destroys the configuration must first set this to null or to another one.
TRigConfig* g_rigConfig = nullptr;

// A header below this row is not found, and the rig is then treated as having no exercises.
constexpr int ExerciseHeaderSearchRows = 50;
constexpr int FirstTopicRow = 6;
constexpr int FileTextLength = 60; // cells naming files or modes are cut to this length

QString fileText(const wb::Sheet& s, int row, int col) {
    return s.text(row, col).left(FileTextLength);
}
int integer(const wb::Sheet& s, int row, int col) {
    return roundHalfEven(s.number(row, col));
}

// Only capture type 2 is limited: 0 and 2500 both become 2000 while 1999 stays. Other types pass
// through unchanged, negative values included.
int clampedDuration(int duration, int captureType) {
    return captureType == 2 && (duration < 1 || duration > 1999) ? 2000 : duration;
}
// A blank cell reads as 0 and so gets the default too.
int sampleInterval(int value) {
    return value == 0 ? 10000 : value;
}

// "Error reading General spreadsheet (type 0)", then the file and what was wrong with it.
void reportSheetError(const QString& sheet, const QString& path, const wb::ReadResult& read) {
    showError(QStringLiteral("Error reading %1 spreadsheet (type %2)\r%3\r%4")
                  .arg(sheet)
                  .arg(static_cast<int>(read.type))
                  .arg(path, read.error));
}

// "Description\Overview.htm" -> "Overview=Description\Overview.htm";
// "Using_the_Equipment" -> "Using the Equipment=Using_the_Equipment".
std::pair<QString, QString> helpTopic(QString target) {
    // Only the first backslash splits, and one at the very start does not count.
    // "Description\Overview" gives the name "Overview" and the target "Description\Overview.htm".
    // Without a folder nothing is appended, so the target stays as the sheet has it.
    QString name = target;
    const qsizetype slash = target.indexOf(QLatin1Char('\\'));
    if (slash > 0) {
        name = target.mid(slash + 1);
        if (!name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            target += QLatin1String(".htm");
    }
    // Shortens the display name only; the target keeps its extension.
    if (name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        name.chop(4);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return {name, target};
}

} // namespace

TRigConfig* rigConfig() {
    return g_rigConfig;
}
void setRigConfig(TRigConfig* config) {
    g_rigConfig = config;
}

// Element 0 is a blank placeholder, so that sheet row r is element r once the columns are read.
TRigConfig::TRigConfig() : m_columns(1) {}
TRigConfig::~TRigConfig() = default;

// Ends when a folder loads, when no finder is installed or when the finder returns an empty
// folder. Unreadable columns or a failed registry flush also bring up the finder, not just a
// missing general sheet.
void TRigConfig::InitialiseLoop(const QString& rigFolder) {
    QString folder = rigFolder;
    while (!Initialise(folder) && m_ui.showTargetFinder) {
        folder = m_ui.showTargetFinder(General_Spreadsheet);
        if (folder.isEmpty())
            break;
    }
    // Runs even after giving up, so the shell's help file is set for the last folder tried. It
    // needs the help file type that the general sheet may have chosen.
    LoadHelpSystem();
}

bool TRigConfig::Initialise(const QString& rigFolder) {
    buildFileSet(rigFolder);
    bool ok = true;
    // A missing general sheet is the target finder's to report.
    if (!QFileInfo::exists(General_Spreadsheet)) {
        ok = false;
    } else {
        readGeneralSheet();
        // Must come after the general sheet, since the chosen exercise may name another columns
        // file.
        ok = readColumnsSheet();
        // The call stands before "&& ok" so that the registry is read even when the columns
        // failed; the other way round it would be skipped.
        ok = readRegistry() && ok;
    }
    // Every part reaches the per-user values through Reg: it exists even when nothing of the
    // rig could be read.
    if (!Reg) {
        // An object left from an earlier attempt is kept; this one is made from whatever title and
        // version are known so far.
        Reg = std::make_unique<RigRegistry>(Print_Header, Product_Ver);
        RegistryKey = Reg->keyPath();
    }
    // Comes after the exercise choice, which may have moved the INI path to the exercise's own
    // folder.
    readFeatureSwitches();
    return ok;
}

// Sets all paths to their defaults, which undoes the overrides of an exercise chosen in an earlier
// attempt.
void TRigConfig::buildFileSet(const QString& rigFolder) {
    // Not upper-cased: the folder is kept as found on disk, because on a case-sensitive
    // file system an upper-cased path names nothing.
    PathName = folderWithSeparator(rigFolder);
    // Reads PathName at each call, so PathName must be set before the first use.
    const auto in = [this](const char* relative) {
        return resolveInFolder(PathName, QString::fromLatin1(relative));
    };
    General_Spreadsheet = in("config\\general.vts");
    Columns_Spreadsheet = in("config\\columns.vts");
    WTG_Spreadsheet = in("config\\wtg.vts");
    QA_Spreadsheet = in("config\\qa.vts");
    Run_Spreadsheet = in("config\\run.vts");
    DataSrc_Spreadsheet = in("config\\datasrc.vts");
    IOXSrc_Spreadsheet = in("config\\ioxsrc.vts");
    Weight_Spreadsheet = in("config\\weight.vts");
    PID_Spreadsheet = in("config\\piddefn.vts");
    Backdrop = in("backdrop.bmp");
    Demo_Spreadsheet = in("config\\demo.vts");
    FPathConfigurationIniBase = in("config\\Configuration.ini");
    FPathConfigurationXMLBase = in("config\\Configuration.xml");
    // The working paths start equal to the base paths. Only the working ones move to an exercise
    // folder; the base ones keep pointing at the rig's own files, which LoadHelpSystem relies on.
    FPathConfigurationIni = FPathConfigurationIniBase;
    FPathConfigurationXML = FPathConfigurationXMLBase;
    HelpFileRoot = in("help\\");
    // Just the folder until the general sheet names a file; DefinedRigHelpFile tells the two cases
    // apart.
    RigHelpFile = HelpFileRoot;
    WalkThroughRoot = in("walk\\");
}

void TRigConfig::readGeneralSheet() {
    VCF1Ctrl1 = std::make_unique<wb::Workbook>();
    const wb::ReadResult read = wb::readWorkbook(General_Spreadsheet, *VCF1Ctrl1);
    if (!read.ok) {
        reportSheetError(QStringLiteral("General"), General_Spreadsheet, read);
        return;
    }
    // Refers into the workbook held by VCF1Ctrl1, so it is usable only until readColumnsSheet
    // replaces that workbook.
    const wb::Sheet& s = VCF1Ctrl1->sheet(1);

    // Cleared first, because a previous folder may have had an exercise table.
    Found_Addtional_Expt = false;
    for (int row = 1; row <= ExerciseHeaderSearchRows; ++row) {
        if (s.text(row, 1).toUpper() == QLatin1String("EXERCISE ID")) {
            // The count in column 2 is cut to the rows that exist: header at row 20, count 5 and
            // last used row 23 give 3 exercises.
            Expt_Count_Row = row;
            Found_Addtional_Expt = true;
            MasterValues.LoadNewExperimentEnabled = true;
            // Options past the sheet's last row would be empty.
            Expt_Count = std::clamp(integer(s, row, 2), 0, std::max(s.lastRow() - row, 0));
            break;
        }
    }

    Product_Ver = static_cast<float>(s.number(1, 1));
    SpreadSheet_title = s.text(2, 1);
    // Keeps the rig's own title. SpreadSheet_title is extended with the exercise later, while the
    // registry object is made from this one and so does not depend on the exercise.
    Print_Header = SpreadSheet_title;
    IsEngine = SpreadSheet_title.startsWith(QLatin1String("QE40")) ||
               SpreadSheet_title.startsWith(QLatin1String("QE41"));

    readGeneralSettings(s);
    // With an exercise table the topics end on the row above its header; otherwise the exercise
    // rows would be offered as help topics.
    readRigHelpTopics(s, Found_Addtional_Expt ? Expt_Count_Row - 1 : s.maxRow());
    if (Found_Addtional_Expt && Expt_Count > 0)
        chooseExercise(s);
}

// Without an exercise table, rows 2 and 3 also give the capture settings; with one, chooseExercise
// takes them from the exercise's row. The remaining settings are read in both cases.
void TRigConfig::readGeneralSettings(const wb::Sheet& s) {
    if (!Found_Addtional_Expt) {
        fData_Capture_Type = integer(s, 2, 2);
        if (fData_Capture_Type < 0 || fData_Capture_Type > 3)
            fData_Capture_Type = 0;
        if (fData_Capture_Type == 2)
            MasterValues.SampleStatusText = QStringLiteral("Ready - click 'GO' to capture data");
        fTable_Sample_Count = s.number(3, 2) != 0.0 ? 1 : 0;
        // Needs the capture type already corrected above, because the limit depends on it.
        MasterValues.Duration = clampedDuration(integer(s, 2, 3), fData_Capture_Type);
        LogSampleInterval = sampleInterval(integer(s, 3, 3));
        if (fData_Capture_Type == 3) {
            const QString demo = fileText(s, 2, 4);
            if (!demo.isEmpty())
                Demo_Spreadsheet = resolveInFolder(PathName, demo);
            MasterValues.SampleCommandsDisabled = true;
        }
    }

    Industrial = integer(s, 2, 5) == 1;
    DisableUnhideButton = integer(s, 2, 6) == 1;
    IOXSampleRate = integer(s, 2, 7);
    if (IOXSampleRate == 0)
        IOXSampleRate = 1000;
    IOXFilter = integer(s, 2, 8);
    ExitWarning = integer(s, 2, 9) == 1;

    const QString type = fileText(s, 2, 10).toUpper();
    // A blank cell or any other word means stand-alone.
    ProgramType = type == QLatin1String("CLIENT")   ? ClientApp
                  : type == QLatin1String("SERVER") ? ServerApp
                                                    : StandAloneApp;
    Using_WTG = s.text(3, 1).toUpper() == QLatin1String("Y");

    const QString helpFile = fileText(s, 5, 1);
    DefinedRigHelpFile = !helpFile.isEmpty();
    if (DefinedRigHelpFile) {
        // Any name not ending in .chm counts as WinHelp. The choice also decides which shell help
        // file LoadHelpSystem picks. An empty cell leaves the type as it was.
        FHelpFileType =
            helpFile.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive) ? HTML : WINHLP;
        RigHelpFile = resolveInFolder(HelpFileRoot, helpFile);
    }
}

void TRigConfig::readRigHelpTopics(const wb::Sheet& s, int lastTopicRow) {
    // Bounded by the rows in use as well: a sheet's declared size may run to a million
    // rows, and a blank row offers no topic.
    const int last = std::min({lastTopicRow, s.maxRow(), s.lastRow()});
    // All three lists are rebuilt together, so a second attempt does not append to the topics of
    // the first.
    m_helpNames.clear();
    m_helpTargets.clear();
    FRigHelpStringsSet.clear();
    for (int row = FirstTopicRow; row <= last; ++row) {
        const QString text = s.text(row, 1);
        // Stored by position, blanks included: row 6 is index 0 and row 8 is index 2. The lists
        // below leave blanks out, so an index into them is not a row offset.
        if (row - FirstTopicRow < RigContextTextCount)
            Rig_Context_Texts[static_cast<size_t>(row - FirstTopicRow)] = text;
        if (text.isEmpty())
            continue;
        const auto [name, target] = helpTopic(text);
        m_helpNames << name;
        m_helpTargets << target;
        FRigHelpStringsSet << name + QLatin1Char('=') + target;
    }
}

// Requires Expt_Count of at least 1, which readGeneralSheet checks; with 0 the clamp below would
// get bounds in the wrong order.
void TRigConfig::chooseExercise(const wb::Sheet& s) {
    const int header = Expt_Count_Row;
    QStringList options;
    for (int k = 1; k <= Expt_Count; ++k)
        options << fileText(s, header + k, 1) + s.text(header + k, 2);

    ExerciseChoice choice;
    if (PresetExercise >= 1 && PresetExercise <= Expt_Count) {
        choice.selected = PresetExercise;
    } else {
        // A preset of 0 means none was given and is not reported. A wrong preset is reported and
        // then the user is asked, as if there were none.
        if (PresetExercise != 0)
            showError(QStringLiteral("Exercise %1 does not exist: %2 has %3 exercises.")
                          .arg(PresetExercise)
                          .arg(General_Spreadsheet)
                          .arg(Expt_Count));
        if (m_ui.chooseExercise)
            choice = m_ui.chooseExercise(Print_Header, options);
    }
    // Cancelling only raises this flag; the method goes on with a valid exercise, so the settings
    // are still filled consistently.
    Quitting = choice.cancelled;
    Experiment_Index = std::clamp(choice.selected, 1, Expt_Count);
    // With the header at row 20, exercise 2 is row 22.
    const int e = header + Experiment_Index;

    selectExerciseFolder(Experiment_Index);
    SpreadSheet_title = fileText(s, 2, 1) + QStringLiteral(": ") + s.text(e, 1);
    fData_Capture_Type = integer(s, e, 3); // unclamped, as the exercise row gives it
    fTable_Sample_Count = s.number(e, 4) != 0.0 ? 1 : 0;

    // The order is that of the sheet's columns, from 5 for the run file to 13 for the PID file.
    // Inserting or moving an entry shifts all those after it, and DemoColumn must match the demo
    // file's place.
    QString* const overrides[] = {
        &Run_Spreadsheet,  &Columns_Spreadsheet, &DataSrc_Spreadsheet, &IOXSrc_Spreadsheet,
        &Demo_Spreadsheet, &QA_Spreadsheet,      &WTG_Spreadsheet,     &Backdrop,
        &PID_Spreadsheet};
    constexpr int DemoColumn = 9;
    int col = 5;
    for (QString* file : overrides) {
        const QString text = fileText(s, e, col);
        // A blank cell keeps the default path, and the demo file is replaced only for capture type
        // 3.
        if (!text.isEmpty() && (col != DemoColumn || fData_Capture_Type == 3))
            *file = resolveInFolder(PathName, text);
        // Advances for blank cells too, to stay in step with the list.
        ++col;
    }
    if (fData_Capture_Type == 3)
        MasterValues.SampleCommandsDisabled = true;

    // Replaces the value readGeneralSettings took from row 2, and is written as "Y" here instead
    // of 1.
    DisableUnhideButton = s.text(e, 14).toUpper() == QLatin1String("Y");
    MasterValues.Duration = clampedDuration(integer(s, e, 15), fData_Capture_Type);
    LogSampleInterval = sampleInterval(integer(s, e, 16));
}

void TRigConfig::selectExerciseFolder(int exercise) {
    const QString folder =
        resolveInFolder(PathName, QStringLiteral("config\\Ex") + QString::number(exercise));
    // An exercise without its own folder uses the rig's base feature files.
    if (!QFileInfo(folder).isDir())
        return;
    FPathConfigurationIni = resolveInFolder(folder, QStringLiteral("Configuration.ini"));
    FPathConfigurationXML = resolveInFolder(folder, QStringLiteral("Configuration.xml"));
}

bool TRigConfig::readColumnsSheet() {
    Using_Graph = false;
    // Leaves only the placeholder, so a failed read does not keep the columns of an earlier
    // folder.
    m_columns.assign(1, TColumnStatus{});
    VCF1Ctrl1 = std::make_unique<wb::Workbook>();
    const wb::ReadResult read = wb::readWorkbook(Columns_Spreadsheet, *VCF1Ctrl1);
    if (!read.ok) {
        reportSheetError(QStringLiteral("Columns"), Columns_Spreadsheet, read);
        return false;
    }
    const wb::Sheet& s = VCF1Ctrl1->sheet(1);
    for (int row = 1; row <= s.lastRow(); ++row) {
        TColumnStatus column;
        column.help_context = s.text(row, 3);
        column.short_text = s.text(row, 4);
        column.Question_No = integer(s, row, 2);
        const QString marker = s.text(row, 1).toUpper();
        // The trailing D marks a default plot: "XD" sets both the X axis flag and DefPlot, "X"
        // only the axis. Any other marker still adds a column, so that indexes keep matching sheet
        // rows.
        column.plot_on_X_Axis = marker == QLatin1String("X") || marker == QLatin1String("XD");
        column.plot_on_Y_Axis = marker == QLatin1String("Y") || marker == QLatin1String("YD");
        column.DefPlot = marker == QLatin1String("XD") || marker == QLatin1String("YD");
        if (column.plot_on_X_Axis || column.plot_on_Y_Axis)
            Using_Graph = true;
        m_columns.push_back(column);
    }
    return true;
}

bool TRigConfig::readRegistry() {
    Reg = std::make_unique<RigRegistry>(Print_Header, Product_Ver);
    RegistryKey = Reg->keyPath();
    WordProcessorPath = Reg->readString(QStringLiteral("Word Processor Location"), QString());
    WordProcessorName =
        Reg->readString(QStringLiteral("Word Processor Name"), QStringLiteral("notepad"));
    // A stored user value wins; the interval from the sheet is only the fallback, so the general
    // sheet must have been read before.
    MasterValues.SampleInterval =
        Reg->readInteger(QStringLiteral("Sample Interval"), LogSampleInterval);
    // A failed flush makes Initialise fail as a whole.
    return Reg->flush();
}

// The feature file may be the exercise's; a file that is not INI is reported once per
// file and read as empty, so every feature takes its default.
IniFile TRigConfig::openIni(const QString& path) {
    IniFile ini(path);
    QString error;
    // The load stands first in the condition, so the file is read on every call and only the
    // message is held back. The base file can be opened twice per start, for the switches and for
    // the help package.
    if (!ini.load(&error) && !m_reportedIniFiles.contains(path)) {
        m_reportedIniFiles << path;
        showError(QStringLiteral("Error reading the feature file.\r%1\rThe default settings "
                                 "are used.")
                      .arg(error));
    }
    return ini;
}

void TRigConfig::readFeatureSwitches() {
    const IniFile ini = openIni(FPathConfigurationIni);
    const auto feature = [&ini](const char* section) {
        // Only the exact lower-case word "on" enables a feature; a missing key counts as "off".
        return ini.readString(QLatin1String(section), QStringLiteral("feature"),
                              QStringLiteral("off")) == QLatin1String("on");
    };
    AutopilotFeature = feature("AUTOPILOT");
    ScopeFeature = feature("Scope");
    FLogicEngineActive = feature("LOGIC_ENGINE");
    const QString iox7 = QStringLiteral("IOX7");
    FisIOX7mode = ini.readBool(iox7, QStringLiteral("is_iox7_mode"), false);
    FqueryIOX7atstartUp = ini.readBool(iox7, QStringLiteral("query_iox7_at_startup"), false);
    InverterQueryShow = ini.readBool(iox7, QStringLiteral("inv_prg_show"), false);
    InverterQueryEnable = ini.readBool(iox7, QStringLiteral("inv_prg_enable"), false);
    const QString iox = QStringLiteral("IOX");
    ThreadSleepTime = ini.readInteger(iox, QStringLiteral("tbt"), 50);
    GuiRefresh = ini.readInteger(iox, QStringLiteral("guiref"), 50);
    ThreadSettingsChangeable = ini.readBool(iox, QStringLiteral("threadsel"), false);
    const QString plc = QStringLiteral("PLC");
    // Without these keys the connection settings point at this machine, through the loopback
    // address.
    PlcHost = ini.readString(plc, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    PlcPort = ini.readInteger(plc, QStringLiteral("port"), 44818);
    PlcPath = ini.readString(plc, QStringLiteral("path"));
}

void TRigConfig::LoadHelpSystem() {
    // WinHelp stops here; the help package settings in the INI file apply to HTML help only.
    if (FHelpFileType == WINHLP) {
        ShellHelpFile = resolveInFolder(HelpFileRoot, QStringLiteral("tessar32.hlp"));
        return;
    }
    ShellHelpFile = resolveInFolder(HelpFileRoot, QStringLiteral("tessar32.chm"));
    // The help package is a property of the installation: always the base file.
    const IniFile ini = openIni(FPathConfigurationIniBase);
    const QString help = QStringLiteral("help");
    const QString package = ini.readString(help, QStringLiteral("help_system_package"));
    const QString fileName = ini.readString(help, QStringLiteral("filename"));
    // Both keys are needed: a package without a file name keeps the default .chm set above.
    if (package == QLatin1String("robohelp8") && !fileName.isEmpty()) {
        ShellHelpFile = resolveInFolder(HelpFileRoot, fileName);
        FHelpSysIsRoboHelp8 = true;
    }
}

// The flags behind both modes are raised while data-source rows are read, so the answers are final
// only after the last definition has been created.
int TRigConfig::GetrigConfIOXmodeMaster() const {
    return UsingSingleEndedChannels ? 1 : 2;
}

int TRigConfig::GetrigConfIOXmodeSlave() const {
    // Without an expansion channel the slave mode is 0, whatever its single-ended flag says.
    if (!Using_EXP)
        return 0;
    return UsingSingleEndedChannelsForSlave ? 1 : 2;
}

int TRigConfig::RigHelpStrDisplayCount() const {
    // No topics gives -1, not 0, so a caller must not use the result as a size without checking
    // it.
    return m_helpNames.isEmpty() ? -1 : static_cast<int>(m_helpNames.size());
}

QString TRigConfig::RigHelpDisplayName(int k) const {
    // An index outside the list, such as -1, yields an empty string; the same holds for the
    // target.
    return m_helpNames.value(k);
}
QString TRigConfig::RigHelpTarget(int k) const {
    return m_helpTargets.value(k);
}

QString TRigConfig::RigHelpTargetFor(const QString& displayName) const {
    // The last entry of that name wins.
    for (qsizetype i = FRigHelpStringsSet.size() - 1; i >= 0; --i)
        if (FRigHelpStringsSet[i].section(u'=', 0, 0) == displayName)
            return FRigHelpStringsSet[i].section(u'=', 1);
    return displayName;
}

// Call it only after the last definition has been read: TDataSource_Definition::Create needs both
// workbooks and reports the end of the list once they are gone.
void TRigConfig::ReleaseConfigurationSheets() {
    VCF1Ctrl1.reset();
    VCF1Ctrl2.reset();
}

} // namespace tessary
