#include "app/ui/master.h"

#include "app/ui/logos.h"
#include "app/ui/windowmessages.h"
#include "iox/inverterframes.h"
#include "iox/serialcommands.h"
#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/pathresolve.h"
#include "rig/rigcfg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {

namespace {

const QString kStandard = QStringLiteral("Standard");
const QString kFormat = QStringLiteral("Format");
const QString kSampling = QStringLiteral("Sampling");
const QString kScada = QStringLiteral("SCADA");
const QString kTools = QStringLiteral("Tools");
const QString kAutopilot = QStringLiteral("autopilot");
const QString kOscilloscope = QStringLiteral("oscilloscope");
const QString kInverter = QStringLiteral("Inverter");

// Commands that work without any other module.
bool isBuiltIn(Cmd command) {
    switch (command) {
    case Cmd::LoadNewExperiment:
    case Cmd::Exit:
    case Cmd::Cut:
    case Cmd::Copy:
    case Cmd::Paste:
    case Cmd::ViewToolbars:
    case Cmd::WordProcessorLocation:
    case Cmd::OpenWordProcessor:
    case Cmd::OpenRemoteTool:
    case Cmd::WindowArrange:
    case Cmd::WindowCascade:
    case Cmd::WindowTile:
        return true;
    default:
        return false;
    }
}

// Program help topics of the Help menu and the help button.
struct HelpCommand {
    Cmd command;
    const char* topic;
};
constexpr HelpCommand kProgramHelp[] = {
    {Cmd::HelpContents, ""},      {Cmd::HelpStandardForms, "5"}, {Cmd::HelpMenuBar, "4"},
    {Cmd::HelpSaving, "11"},      {Cmd::HelpRetrieving, "12"},   {Cmd::HelpClearing, "13"},
    {Cmd::HelpCalibrating, "40"},
};

bool isHelp(Cmd command) {
    return command == Cmd::HelpEquipment || command == Cmd::Nomenclature ||
           command == Cmd::HelpCurrentScreen ||
           std::any_of(std::begin(kProgramHelp), std::end(kProgramHelp),
                       [command](const HelpCommand& h) { return h.command == command; });
}

int viewForm(Cmd command) {
    switch (command) {
    case Cmd::ViewDiagram:
        return TMaster::FormDiagram;
    case Cmd::ViewGraph:
        return TMaster::FormGraph;
    case Cmd::ViewTable:
        return TMaster::FormTable;
    case Cmd::ViewPresentation:
        return TMaster::FormPresentation;
    case Cmd::ViewControlParameters:
        return TMaster::FormControl;
    default:
        return 0;
    }
}

// The titles that have the iterate tool (two blanks after the colon).
bool hasIterateTool(const QString& title) {
    static const QStringList titles = {
        QStringLiteral("QT60-304 Extended Surface Heat Transfer:  Exercise A"),
        QStringLiteral("QT60-304 Extended Surface Heat Transfer:  Exercise C"),
        QStringLiteral("QT60C Extended Surface Heat Transfer:  Exercise A"),
        QStringLiteral("QT60C Extended Surface Heat Transfer:  Exercise C"),
    };
    return titles.contains(title);
}

// The capture rig's name; a number outside the known identities as it stands.
QString apparatusName(int id) {
    constexpr int kIdentities = int(TCaptureID::spare4) + 1;
    return id >= 0 && id < kIdentities ? captureIDDisplayText(TCaptureID(id)) : QString::number(id);
}

QIcon icon(const QString& name) {
    return name.isEmpty() ? QIcon() : QIcon(QStringLiteral(":/icons/") + name + u".svg");
}

} // namespace

InitialGeometry initialGeometry(const QRect& screen) {
    InitialGeometry g;
    if (screen.width() < 800) {
        g.warnSmallScreen = true;
        g.maximised = true;
    } else if (screen.width() == 800) {
        g.maximised = true;
    }
    g.normal = QRect(0, 0, 806, 638);
    g.normal.moveCenter(screen.center());
    return g;
}

QString sampleModeText(int sampleMode, int sampleIntervalMs) {
    if (sampleMode == 2)
        return QStringLiteral("Sample Mode - Manual");
    if (sampleMode == 3)
        return QStringLiteral("Sample Mode - High Speed");
    QString shown = QString::number(sampleIntervalMs) + QStringLiteral(" msec");
    if (sampleIntervalMs % 1000 == 0) {
        const int seconds = sampleIntervalMs / 1000;
        shown = seconds % 60 == 0 ? QString::number(seconds / 60) + QStringLiteral(" min")
                                  : QString::number(seconds) + QStringLiteral(" sec");
    }
    return QStringLiteral("Sample Mode - Auto : ") + shown;
}

std::pair<QString, QString> splitProgramPath(const QString& path) {
    const auto cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1;
    return {path.left(cut), path.mid(cut)};
}

TMaster::TMaster(QWidget* parent)
    : QMainWindow(parent), FMdi(new QMdiArea(this)), FFeatureBar(new QStatusBar(this)) {
    loadResources();
    setWindowIcon(QIcon(QStringLiteral(":/icons/tessary.svg")));
    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FMdi->setBackground(QColor(0x8a, 0x99, 0xa6));
    layout->addWidget(FMdi, 1);
    FFeatureBar->setSizeGripEnabled(false);
    FFeatureBar->hide();
    layout->addWidget(FFeatureBar);
    setCentralWidget(centre);

    createCommands();
    createMenus();
    createToolBars();
    createStatusBars();
    connect(FMdi, &QMdiArea::subWindowActivated, this, &TMaster::SubWindowActivated);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool text = qobject_cast<QLineEdit*>(now) != nullptr ||
                          qobject_cast<QTextEdit*>(now) != nullptr ||
                          qobject_cast<QPlainTextEdit*>(now) != nullptr;
        for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Paste})
            setWanted(c, text);
        // A table copies its selected block.
        if (qobject_cast<QAbstractItemView*>(now) != nullptr)
            setWanted(Cmd::Copy, true);
    });
    for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Paste})
        setWanted(c, false);

    const QScreen* screen = QApplication::primaryScreen();
    const InitialGeometry g =
        initialGeometry(screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768));
    setGeometry(g.normal);
    if (g.maximised)
        setWindowState(Qt::WindowMaximized);
    if (g.warnSmallScreen)
        showWarning(QStringLiteral("This software is designed for use on displays with at least "
                                   "600 x 800 resolution. You may experience some problems."));
    // Touch every registered message once so the names own their types from the start.
    for (const char* name :
         {WM_HS_DATA_RETRIEVED, WM_REFRESH_VCOM_STATUS, WM_REFRESH_VCOMAUX_STATUS,
          WM_RECONNECT_COMS_SILENTLY, WM_INVERTER_SEND_RH10, WM_INVERTER_SEND_RA05,
          WM_INVERTER_ACTIVATE_PROGRAMMER, WM_INVERTER_IOX7_KICK_START, WM_INVERTER_R_NEXT_FC,
          WM_INVERTER_W_NEXT_FC, WM_INVERTER_ERR_R_FC, WM_INVERTER_ERR_W_FC,
          WM_INVERTER_ERR_CKS_R_FC, WM_INVERTER_ERR_CKS_W_FC})
        registeredMessage(name);
}

TMaster::~TMaster() {
    // Child windows closing below still report focus changes and sub-window activations:
    // not to this half-destroyed window.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(FMdi, nullptr, this, nullptr);
    // The rig windows may still reach this window while they close (the device's last
    // status, its tools): they go while it is whole.
    qDeleteAll(FMdi->subWindowList());
}

QAction* TMaster::makeCommand(Cmd command, const QString& text, const QString& iconName,
                              const QString& hint) {
    auto* a = new QAction(icon(iconName), text, this);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    FHints.insert(command, hint.isEmpty() ? QString(text).remove(u'&') : hint);
    connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
    FActions.insert(command, a);
    FWanted.insert(command, true);
    applyEnabled(command);
    return a;
}

void TMaster::createCommands() {
    struct Def {
        Cmd c;
        const char16_t* text;
        const char* icon;
        const char16_t* hint;
    };
    static const Def defs[] = {
        {Cmd::NewResults, u"&New", "new", u"Start a new results file"},
        {Cmd::Open, u"&Open", "open", u"Open a results file"},
        {Cmd::Save, u"&Save", "save", u"Save the results to file"},
        {Cmd::SaveAs, u"Save &As", "", u""},
        {Cmd::PageSetup, u"Pa&ge Setup", "", u""},
        {Cmd::PrintSetup, u"P&rint Setup", "", u""},
        {Cmd::Print, u"&Print", "print", u"Print the current screen"},
        {Cmd::LoadNewExperiment, u"&Load New Experiment...", "", u""},
        {Cmd::Exit, u"E&xit", "", u""},
        {Cmd::Cut, u"Cu&t", "cut", u"Cut"},
        {Cmd::Copy, u"&Copy", "copy", u"Copy"},
        {Cmd::Paste, u"&Paste", "paste", u"Paste"},
        {Cmd::CaptureScreen, u"C&apture Screen", "", u""},
        {Cmd::ViewDiagram, u"&Diagram", "diagram", u"View diagram"},
        {Cmd::ViewGraph, u"&Graph", "graph", u"View graph"},
        {Cmd::ViewTable, u"Ta&ble", "table", u"View table"},
        {Cmd::ViewPresentation, u"&Presentation", "presentation", u"View presentation"},
        {Cmd::ViewControlParameters, u"&Control Parameters", "controlparams",
         u"View Control Parameters"},
        {Cmd::ShowGauge, u"Show G&auge", "gauge", u"View real time data"},
        {Cmd::ShowHistory, u"Show H&istory", "history", u"View data history"},
        {Cmd::ViewToolbars, u"Tool&bars", "", u""},
        {Cmd::CalibrateChannels, u"&Calibrate IOX Channels", "", u""},
        {Cmd::SamplingParameters, u"IOX &Sampling Parameters", "ioxsettings",
         u"Control IOX Settings"},
        {Cmd::TdcOffset, u"&TDC Sensor Offset", "", u""},
        {Cmd::LecturerMode, u"Lecturer Mode...", "lecturer", u"Enter lecturer mode"},
        {Cmd::ChangePassword, u"Change Password...", "", u""},
        {Cmd::WordProcessorLocation, u"&Word Processor Location...", "", u""},
        {Cmd::OpenWordProcessor, u"Open Word Processor", "wordprocessor",
         u"Open a selected Word Processor"},
        {Cmd::OpenRemoteTool, u"Open Remote Tool", "", u""},
        {Cmd::Oscilloscope, u"Oscilloscope...", "scope", u"Oscilloscope Set Up"},
        {Cmd::Scheduler, u"Scheduler...", "schedulelist", u"Opens all the available schedules"},
        {Cmd::ScheduleStart, u"Start Schedule", "schedulestart",
         u"Start the execution of scheduled outputs"},
        {Cmd::ShowAllSchedules, u"Show all schedules", "schedulelist",
         u"Opens all the available schedules"},
        {Cmd::InverterProgrammer, u"Inverter Programmer", "inverter", u"Inverter Programmer"},
        {Cmd::ConnectIOX, u"Connect to IOX", "connect", u"Start COM Session"},
        {Cmd::SampleNow, u"&Sample Now", "sample", u"Control the data sampling"},
        {Cmd::NextResults, u"&Next Results", "nextresults", u"Begin a new set of results"},
        {Cmd::ConfigureSample, u"&Configure...", "configuresample", u"Configure the data sampling"},
        {Cmd::GraphData, u"Graph &Data...", "graphdata", u"Configure the graph data"},
        {Cmd::GraphPlot, u"&Plot...", "", u""},
        {Cmd::GraphAxes, u"&Axes...", "", u""},
        {Cmd::GraphAxisScales, u"A&xis Scales...", "", u""},
        {Cmd::GraphSeries, u"&Series...", "", u""},
        {Cmd::GraphLegend, u"&Legend...", "", u""},
        {Cmd::DeleteSheet, u"Delete Sheet", "deletesheet", u"Delete the current sheet of results"},
        {Cmd::RenameSheet, u"Rename Sheet...", "renamesheet",
         u"Rename the current results table sheet"},
        {Cmd::Unhide, u"Unhide...", "unhide",
         u"Answer questions to reveal hidden columns in the results table"},
        {Cmd::Iterate, u"Iterate", "iterate", u"Find constant m by iteration"},
        {Cmd::LadderStartStop, u"Ladder", "ladder", u"Start/Stop the Ladder program"},
        {Cmd::PlcRead, u"Read", "plcread", u"Read the control parameters from the PLC"},
        {Cmd::PlcComms, u"Comms", "plccomms",
         u"Start/Stop Communications between the PC and the PLC"},
        {Cmd::PlcWrite, u"Write", "plcwrite", u"Write the control parameters to the PLC"},
        {Cmd::WindowArrange, u"&Arrange", "", u""},
        {Cmd::WindowCascade, u"&Cascade", "", u""},
        {Cmd::WindowTile, u"&Tile", "", u""},
        {Cmd::HelpContents, u"Contents", "", u""},
        {Cmd::HelpStandardForms, u"The Standard Forms", "", u""},
        {Cmd::HelpMenuBar, u"The Menu Bar", "", u""},
        {Cmd::HelpSaving, u"Saving and Exporting Data", "", u""},
        {Cmd::HelpRetrieving, u"Retrieving Data", "", u""},
        {Cmd::HelpClearing, u"Clearing Unwanted Data", "", u""},
        {Cmd::HelpCalibrating, u"Calibrating the Sensors", "", u""},
        {Cmd::HelpEquipment, u"Using The &Equipment", "", u""},
        {Cmd::Nomenclature, u"Nomenclature", "nomenclature", u"Nomenclature"},
        {Cmd::HelpCurrentScreen, u"Help", "help", u"Get help on the current screen"},
        {Cmd::About, u"&About", "", u""},
    };
    for (const Def& d : defs)
        makeCommand(d.c, QString::fromUtf16(d.text), QString::fromLatin1(d.icon),
                    QString::fromUtf16(d.hint));
    action(Cmd::Cut)->setShortcut(QKeySequence::Cut);
    action(Cmd::Copy)->setShortcut(QKeySequence::Copy);
    action(Cmd::Paste)->setShortcut(QKeySequence::Paste);
    action(Cmd::Save)->setShortcut(QKeySequence::Save);
    action(Cmd::SampleNow)->setIconText(QStringLiteral("Sample Now"));
}

void TMaster::createMenus() {
    auto addMenu = [this](const QString& title, std::initializer_list<Cmd> commands) {
        QMenu* m = menuBar()->addMenu(title);
        m->setToolTipsVisible(true); // a disabled entry's hint says why
        FMenus.insert(title, m);
        for (Cmd c : commands)
            m->addAction(action(c));
        return m;
    };
    QMenu* file = addMenu(QStringLiteral("File"), {Cmd::Open, Cmd::Save, Cmd::SaveAs});
    file->addSeparator();
    file->addActions({action(Cmd::PageSetup), action(Cmd::PrintSetup), action(Cmd::Print)});
    file->addSeparator();
    file->addAction(action(Cmd::LoadNewExperiment));
    file->addSeparator();
    file->addAction(action(Cmd::Exit));

    QMenu* edit = addMenu(QStringLiteral("&Edit"), {Cmd::Cut, Cmd::Copy, Cmd::Paste});
    edit->addSeparator();
    edit->addAction(action(Cmd::CaptureScreen));
    connect(edit, &QMenu::aboutToShow, this, [this] {
        setWanted(Cmd::CaptureScreen, ActiveForm == FormDiagram || ActiveForm == FormPresentation);
    });

    QMenu* view =
        addMenu(QStringLiteral("&View"), {Cmd::ViewDiagram, Cmd::ViewGraph, Cmd::ViewTable,
                                          Cmd::ViewPresentation, Cmd::ViewControlParameters});
    view->addSeparator();
    view->addActions({action(Cmd::ShowGauge), action(Cmd::ShowHistory)});
    view->addSeparator();
    view->addAction(action(Cmd::ViewToolbars));

    QMenu* options = addMenu(QStringLiteral("&Options"),
                             {Cmd::CalibrateChannels, Cmd::SamplingParameters, Cmd::TdcOffset});
    FLecturerSeparator = options->addSeparator();
    options->addActions({action(Cmd::LecturerMode), action(Cmd::ChangePassword)});
    options->addSeparator();
    options->addAction(action(Cmd::WordProcessorLocation));

    addMenu(QStringLiteral("&Tools"), {Cmd::OpenRemoteTool, Cmd::Oscilloscope, Cmd::Scheduler});
    addMenu(QStringLiteral("&Sample"), {Cmd::SampleNow, Cmd::NextResults, Cmd::ConfigureSample});

    QMenu* format = addMenu(QStringLiteral("For&mat"), {Cmd::GraphData});
    FGraphMenu = format->addMenu(QStringLiteral("&Graph"));
    FGraphMenu->addActions({action(Cmd::GraphPlot), action(Cmd::GraphAxes),
                            action(Cmd::GraphAxisScales), action(Cmd::GraphSeries),
                            action(Cmd::GraphLegend)});
    format->addSeparator();
    format->addActions({action(Cmd::DeleteSheet), action(Cmd::RenameSheet), action(Cmd::Unhide)});

    addMenu(QStringLiteral("&Window"), {Cmd::WindowArrange, Cmd::WindowCascade, Cmd::WindowTile});

    QMenu* help = addMenu(QStringLiteral("&Help"), {});
    QMenu* software = help->addMenu(QStringLiteral("Using The &Software"));
    for (const HelpCommand& h : kProgramHelp) {
        software->addAction(action(h.command));
        if (h.command == Cmd::HelpContents)
            software->addSeparator();
    }
    FEquipmentMenu = new QMenu(QStringLiteral("Using The &Equipment"), this);
    FEquipmentEntry = action(Cmd::HelpEquipment);
    help->addAction(FEquipmentEntry);
    help->addSeparator();
    help->addAction(action(Cmd::About));
}

void TMaster::createToolBars() {
    auto addBar = [this](const QString& name, std::initializer_list<Cmd> commands) {
        QToolBar* bar = addToolBar(name);
        bar->setObjectName(name);
        bar->setIconSize(QSize(20, 20));
        FToolBars.insert(name, bar);
        for (Cmd c : commands)
            bar->addAction(action(c));
        return bar;
    };
    QToolBar* standard = addBar(kStandard, {Cmd::NewResults, Cmd::Open, Cmd::Save, Cmd::Print});
    standard->addSeparator();
    standard->addActions({action(Cmd::Cut), action(Cmd::Copy), action(Cmd::Paste)});
    standard->addSeparator();
    standard->addActions({action(Cmd::ViewDiagram), action(Cmd::ViewGraph), action(Cmd::ViewTable),
                          action(Cmd::ViewPresentation), action(Cmd::ViewControlParameters),
                          action(Cmd::ShowGauge), action(Cmd::ShowHistory)});
    standard->addSeparator();
    standard->addActions({action(Cmd::OpenWordProcessor), action(Cmd::Nomenclature),
                          action(Cmd::HelpCurrentScreen), action(Cmd::LecturerMode)});
    addBar(kFormat,
           {Cmd::DeleteSheet, Cmd::RenameSheet, Cmd::Unhide, Cmd::Iterate, Cmd::GraphData});
    // The window is 806 pixels wide: the remaining bars go on a second row.
    addToolBarBreak();
    QToolBar* sampling =
        addBar(kSampling, {Cmd::SampleNow, Cmd::NextResults, Cmd::ConfigureSample});
    if (auto* sample =
            qobject_cast<QToolButton*>(sampling->widgetForAction(action(Cmd::SampleNow))))
        sample->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addBar(kScada, {Cmd::LadderStartStop, Cmd::PlcRead, Cmd::PlcComms, Cmd::PlcWrite});
    QToolBar* tools =
        addBar(kTools, {Cmd::ConnectIOX, Cmd::SamplingParameters, Cmd::ShowAllSchedules,
                        Cmd::ScheduleStart, Cmd::Oscilloscope, Cmd::InverterProgrammer});
    tools->setEnabled(false);
    for (Cmd c : {Cmd::ScheduleStart, Cmd::Oscilloscope, Cmd::InverterProgrammer})
        action(c)->setVisible(false);
    // Switched on by the feature file only.
    setWanted(Cmd::Scheduler, false);
    setWanted(Cmd::ShowAllSchedules, false);
    setWanted(Cmd::Oscilloscope, false);

    // The bars' pop-up menu.
    auto* popup = new QMenu(this);
    for (const QString& name : {kStandard, kSampling, kFormat}) {
        QAction* toggle = FToolBars.value(name)->toggleViewAction();
        toggle->setText(name);
        popup->addAction(toggle);
    }
    popup->addSeparator();
    popup->addAction(QStringLiteral("Word Processor..."), this, &TMaster::LocateWordProcessor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(mapToGlobal(at)); });
}

void TMaster::createStatusBars() {
    const struct {
        int width;
        const char* text;
    } panels[] = {// Panel 0 holds "<chapter> : Slide n of m" while the presentation is in front.
                  {230, "Loading..."},
                  {170, "Sample Mode :"},
                  {350, "Status : "},
                  {120, ""},
                  {120, ""}};
    for (const auto& p : panels) {
        auto* label = new QLabel(QString::fromLatin1(p.text), this);
        // The designed width, but narrower rather than overlapping in a narrow window. The
        // sampling status (panel 2) takes the room left over: its texts are sentences.
        const bool status = FPanels.size() == 2;
        label->setMinimumWidth(1);
        label->setMaximumWidth(status ? QWIDGETSIZE_MAX : p.width);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(label, status ? 1 : 0);
        FPanels.append(label);
    }
}

QAction* TMaster::action(Cmd command) const {
    return FActions.value(command);
}

QToolBar* TMaster::toolBar(const QString& name) const {
    return FToolBars.value(name);
}

QMenu* TMaster::menu(const QString& title) const {
    return FMenus.value(title);
}

QString TMaster::panelText(int panel) const {
    return panel >= 0 && panel < FPanels.size() ? FPanels.at(panel)->text() : QString();
}

QString TMaster::featurePanelText(const QString& labelId) const {
    const QLabel* panel = FFeaturePanels.value(labelId);
    return panel != nullptr ? panel->text() : QString();
}

void TMaster::setWanted(Cmd command, bool enabled) {
    FWanted.insert(command, enabled);
    applyEnabled(command);
}

void TMaster::applyEnabled(Cmd command) {
    QAction* a = action(command);
    if (a == nullptr)
        return;
    bool available = isBuiltIn(command) || FHandlers.contains(command);
    if (isHelp(command))
        available = bool(FHelp);
    if (const int form = viewForm(command))
        available = FChildren.value(form) != nullptr;
    const bool enabled = FWanted.value(command, true) && available;
    const bool changed = a->isEnabled() != enabled;
    a->setEnabled(enabled);
    // A disabled command says why in its hint; enabled again, it gets its own hint back
    // (hints the command changes while enabled stay).
    if (!enabled)
        a->setToolTip(FHints.value(command) + QStringLiteral(" (not available: ") +
                      disabledReason(command, available) + u')');
    else if (changed)
        a->setToolTip(FHints.value(command));
}

void TMaster::setDisabledReason(Cmd command, const QString& reason) {
    FReasons.insert(command, reason);
    applyEnabled(command);
}

QString TMaster::disabledReason(Cmd command, bool available) const {
    if (const QString reason = FReasons.value(command); !reason.isEmpty())
        return reason;
    switch (command) {
    case Cmd::DeleteSheet:
    case Cmd::RenameSheet:
    case Cmd::Iterate:
    case Cmd::PageSetup:
        return QStringLiteral("works on the results table; show the table first");
    case Cmd::GraphData:
    case Cmd::GraphPlot:
    case Cmd::GraphAxes:
    case Cmd::GraphAxisScales:
    case Cmd::GraphSeries:
    case Cmd::GraphLegend:
        return QStringLiteral("works on the graph; show the graph first");
    case Cmd::LadderStartStop:
    case Cmd::PlcRead:
    case Cmd::PlcComms:
    case Cmd::PlcWrite:
        return QStringLiteral("works on the control parameters; show them first");
    case Cmd::Cut:
    case Cmd::Copy:
    case Cmd::Paste:
        return QStringLiteral("click into a text box or a table first");
    case Cmd::CaptureScreen:
        return QStringLiteral("works on the diagram or the presentation");
    default:
        break;
    }
    if (isHelp(command))
        return QStringLiteral("this rig has no help");
    return available ? QStringLiteral("not used on this rig at present")
                     : QStringLiteral("this rig or program does not have it");
}

void TMaster::setCommandHandler(Cmd command, std::function<void()> handler) {
    if (handler)
        FHandlers.insert(command, std::move(handler));
    else
        FHandlers.remove(command);
    applyEnabled(command);
}

void TMaster::setHelpHandler(HelpHandler handler) {
    FHelp = std::move(handler);
    for (auto it = FActions.cbegin(); it != FActions.cend(); ++it)
        if (isHelp(it.key()))
            applyEnabled(it.key());
    for (QAction* entry : FEquipmentMenu->actions())
        entry->setEnabled(bool(FHelp));
}

void TMaster::runCommand(Cmd command) {
    if (runBuiltIn(command))
        return;
    if (const auto handler = FHandlers.value(command))
        handler();
}

bool TMaster::runBuiltIn(Cmd command) {
    QWidget* focus = QApplication::focusWidget();
    auto onText = [focus](auto method) {
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            method(line);
        else if (auto* text = qobject_cast<QTextEdit*>(focus))
            method(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
            method(plain);
    };
    for (const HelpCommand& h : kProgramHelp)
        if (h.command == command && FHelp) {
            FHelp(false, QString::fromLatin1(h.topic));
            return true;
        }
    switch (command) {
    case Cmd::LoadNewExperiment:
        LoadNewExperiment();
        return true;
    case Cmd::Exit:
        close();
        return true;
    case Cmd::Cut:
        onText([](auto* w) { w->cut(); });
        return true;
    case Cmd::Copy:
        onText([](auto* w) { w->copy(); });
        // A view copies on its own copy key, as the platform's copy command asks of it.
        if (qobject_cast<QAbstractItemView*>(focus) != nullptr) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
            QApplication::sendEvent(focus, &key);
        }
        return true;
    case Cmd::Paste:
        onText([](auto* w) { w->paste(); });
        return true;
    case Cmd::ViewToolbars:
        ToggleToolbars();
        return true;
    case Cmd::WordProcessorLocation:
        LocateWordProcessor();
        return true;
    case Cmd::OpenWordProcessor:
        OpenWordProcessor();
        return true;
    case Cmd::OpenRemoteTool:
        return true;
    case Cmd::WindowArrange:
        FMdi->tileSubWindows();
        return true;
    case Cmd::WindowCascade:
        FMdi->cascadeSubWindows();
        return true;
    case Cmd::WindowTile:
        FMdi->tileSubWindows();
        return true;
    case Cmd::HelpEquipment:
        if (FHelp)
            FHelp(true, QString());
        return true;
    case Cmd::Nomenclature:
        if (FHelp)
            FHelp(true, FRigHelpHtml ? QStringLiteral("Teaching\\Nomenclature.htm")
                                     : QStringLiteral("nomenclature"));
        return true;
    case Cmd::HelpCurrentScreen: {
        static const QHash<int, QString> topics = {{FormDiagram, QStringLiteral("7")},
                                                   {FormGraph, QStringLiteral("8")},
                                                   {FormTable, QStringLiteral("9")},
                                                   {FormPresentation, QStringLiteral("6")}};
        if (!FHelp)
            return true;
        if (ActiveForm == FormControl)
            FHelp(true, QStringLiteral("6"));
        else if (topics.contains(ActiveForm))
            FHelp(false, topics.value(ActiveForm));
        return true;
    }
    default:
        if (const int form = viewForm(command)) {
            ShowChild(form);
            return true;
        }
        return false;
    }
}

void TMaster::BuildMenu(const TRigConfig& config) {
    setWanted(Cmd::LoadNewExperiment, config.Found_Addtional_Expt);
    setWanted(Cmd::ViewPresentation, config.Using_WTG);
    FRigHelpHtml = config.FHelpFileType == HTML;

    // Rig help entries.
    FEquipmentMenu->clear();
    const int count = config.RigHelpStrDisplayCount();
    if (!config.DefinedRigHelpFile) {
        FEquipmentEntry->setVisible(false);
        setWanted(Cmd::Nomenclature, false);
    } else if (count > 0) {
        for (int k = 0; k < count; ++k) {
            const QString target = config.RigHelpTarget(k);
            QAction* entry =
                FEquipmentMenu->addAction(config.RigHelpDisplayName(k), this, [this, target] {
                    if (FHelp)
                        FHelp(true, target);
                });
            entry->setEnabled(bool(FHelp));
            if (k == 0 && config.Rig_Context_Texts.at(0) == u"Contents")
                FEquipmentMenu->addSeparator();
        }
        FEquipmentEntry->setMenu(FEquipmentMenu);
    }

    StandardVisible = FormatVisible = SamplingVisible = true;
    if (config.Industrial) {
        setWanted(Cmd::LecturerMode, false);
        QMenu* options = menu(QStringLiteral("&Options"));
        options->removeAction(FLecturerSeparator);
        options->removeAction(action(Cmd::LecturerMode));
        options->removeAction(action(Cmd::ChangePassword));
    }
    setWanted(Cmd::OpenRemoteTool, config.ProgramType != StandAloneApp);

    const TMasterValues& values = config.MasterValues;
    Duration = values.Duration;
    SampleInterval = values.SampleInterval;
    if (!values.SampleStatusText.isEmpty())
        SampleStatus = values.SampleStatusText;
    if (values.SampleCommandsDisabled) {
        setWanted(Cmd::SampleNow, false);
        setWanted(Cmd::NextResults, false);
    }
    if (values.WideStatusPanel2)
        FPanels.at(2)->setFixedWidth(250);
    if (config.AutopilotFeature)
        EnableAutoPilotFeature();
    if (config.ScopeFeature)
        EnableScopeFeature();
    if (config.FisIOX7mode)
        EnableIOX7mode();
}

void TMaster::AdjustToolsToConfiguration(const TRigConfig& config) {
    setWanted(Cmd::ViewGraph, config.Using_Graph);
    if (config.fTable_Sample_Count == 1)
        setWanted(Cmd::NextResults, false);
    menu(QStringLiteral("&Options"))->setEnabled(true);
    if (!config.Using_IOX)
        FPanels.at(3)->clear();
    if (config.UsingSCADA) {
        setWanted(Cmd::SamplingParameters, false);
        setWanted(Cmd::CalibrateChannels, false);
    } else {
        QToolBar* scada = toolBar(kScada);
        scada->setEnabled(false);
        scada->hide();
        action(Cmd::ViewControlParameters)->setVisible(false);
    }
    EnableIterateButton = hasIterateTool(config.SpreadSheet_title);
    action(Cmd::Iterate)->setVisible(EnableIterateButton);
    if (!config.Using_IOX) {
        setWanted(Cmd::CalibrateChannels, false);
        setWanted(Cmd::SamplingParameters, false);
    }
    if (config.ReleaseOffsetMenu)
        menu(QStringLiteral("&Options"))->removeAction(action(Cmd::TdcOffset));
    UpdateToolbars();
}

void TMaster::UpdateStatusBar() {
    switch (ActiveForm) {
    case FormDiagram:
        FPanels.at(0)->setText(QStringLiteral("Diagram"));
        break;
    case FormGraph:
        FPanels.at(0)->setText(QStringLiteral("Graph"));
        break;
    case FormTable:
        FPanels.at(0)->setText(QStringLiteral("Table"));
        break;
    case FormPresentation:
        FPanels.at(0)->setText(Chapter + QStringLiteral(" : Slide ") +
                               QString::number(SlideNumber) + QStringLiteral(" of ") +
                               QString::number(NumberOfSlides));
        break;
    case FormControl:
        FPanels.at(0)->setText(QStringLiteral("Control Parameters"));
        break;
    default:
        break;
    }
    FPanels.at(1)->setText(sampleModeText(SampleMode, SampleInterval));
    FPanels.at(2)->setText(SampleStatus);
    FPanels.at(2)->setToolTip(SampleStatus); // whole, when a narrow window cuts the panel
}

void TMaster::UpdateToolbars() {
    const bool graph = ActiveForm == FormGraph;
    const bool table = ActiveForm == FormTable;
    const bool control = ActiveForm == FormControl;
    FGraphMenu->setEnabled(graph);
    for (Cmd c : {Cmd::GraphData, Cmd::GraphPlot, Cmd::GraphAxes, Cmd::GraphAxisScales,
                  Cmd::GraphSeries, Cmd::GraphLegend})
        setWanted(c, graph);
    for (Cmd c : {Cmd::DeleteSheet, Cmd::RenameSheet, Cmd::Iterate, Cmd::PageSetup})
        setWanted(c, table);
    setWanted(Cmd::Unhide, table && EnableUnhideButton);
    for (Cmd c : {Cmd::LadderStartStop, Cmd::PlcRead, Cmd::PlcComms, Cmd::PlcWrite})
        setWanted(c, control && (!scadaButtonEnabled || scadaButtonEnabled(c)));
}

QMdiSubWindow* TMaster::addChild(QWidget* window, int formCode) {
    QMdiSubWindow* sub = FMdi->addSubWindow(window);
    FChildren.insert(formCode, sub);
    for (Cmd c : {Cmd::ViewDiagram, Cmd::ViewGraph, Cmd::ViewTable, Cmd::ViewPresentation,
                  Cmd::ViewControlParameters})
        applyEnabled(c);
    return sub;
}

QWidget* TMaster::child(int formCode) const {
    const QMdiSubWindow* sub = FChildren.value(formCode);
    return sub != nullptr ? sub->widget() : nullptr;
}

void TMaster::ShowChild(int formCode) {
    if (QMdiSubWindow* sub = FChildren.value(formCode)) {
        sub->show();
        sub->widget()->show();
        FMdi->setActiveSubWindow(sub);
    }
}

void TMaster::SubWindowActivated(QMdiSubWindow* window) {
    if (window == nullptr)
        return;
    for (auto it = FChildren.cbegin(); it != FChildren.cend(); ++it)
        if (it.value() == window)
            ActiveForm = it.key();
    UpdateStatusBar();
    UpdateToolbars();
}

void TMaster::ToggleToolbars() {
    const bool show = !(StandardVisible || FormatVisible || SamplingVisible);
    StandardVisible = FormatVisible = SamplingVisible = show;
    for (const QString& name : {kStandard, kSampling, kFormat})
        toolBar(name)->setVisible(show);
}

void TMaster::OpenWordProcessor() {
    if (FConfig == nullptr || FConfig->WordProcessorName.isEmpty())
        return;
    const QString folder = FConfig->WordProcessorPath;
    const QString program =
        folder.isEmpty()
            ? FConfig->WordProcessorName
            : resolveInFolder(folderWithSeparator(resolvePath(folder)), FConfig->WordProcessorName);
    // An argument list and no shell: the registry text names a program, nothing more.
    if (!QProcess::startDetached(program, {}, folder.isEmpty() ? QString() : resolvePath(folder)))
        QApplication::beep();
}

void TMaster::LocateWordProcessor() {
    if (ask(QStringLiteral("Do you wish to locate a Word Processor to be opened when the "
                           "button is clicked?"),
            MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    FileDialogRequest request;
    request.filters = {QStringLiteral("Programs (*.exe)"), QStringLiteral("All Files (*)")};
    const FileDialogResult chosen = messages().fileDialog(request);
    if (!chosen.accepted || FConfig == nullptr)
        return;
    TRigConfig* config = FConfig;
    std::tie(config->WordProcessorPath, config->WordProcessorName) = splitProgramPath(chosen.path);
    if (config->Reg) {
        config->Reg->writeString(QStringLiteral("Word Processor Location"),
                                 config->WordProcessorPath);
        config->Reg->writeString(QStringLiteral("Word Processor Name"), config->WordProcessorName);
        config->Reg->flush();
    }
}

void TMaster::LoadNewExperiment() {
    FChangingExercise = true;
    // The new instance starts in the rig folder: a relative --rig would no longer fit.
    CommandLine current = FCommandLine;
    current.rigFolder = QDir(current.rigFolder).absolutePath();
    const QStringList arguments = newInstanceArguments(current, FComM, FComS);
    // Only once this window has really closed are its device ports free for the new one.
    if (!close()) {
        FChangingExercise = false;
        return;
    }
    const QString folder = FConfig != nullptr ? FConfig->PathName : QString();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments, folder))
        QApplication::beep();
}

void TMaster::closeEvent(QCloseEvent* event) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool allowed = true;
    // A cancelled exercise choice ends the program before anything was started.
    const bool quitting = FConfig != nullptr && FConfig->Quitting;
    if (!quitting && FConfig != nullptr && FConfig->ExitWarning &&
        ask(QStringLiteral("The equipment must be stopped before you exit the software. Are you "
                           "sure it is safe to exit now?"),
            MessageButtons::OkCancel, MessageKind::Warning) != MessageAnswer::Ok)
        allowed = false;
    // Asked even when the first question was cancelled.
    if (!quitting && FUnsavedResults && FUnsavedResults() &&
        ask(QStringLiteral("The current table data has not been saved! Are you sure you want "
                           "to exit at this time?"),
            MessageButtons::OkCancel, MessageKind::Warning) != MessageAnswer::Ok)
        allowed = false;
    if (allowed)
        Q_EMIT shuttingDown();
    QApplication::restoreOverrideCursor();
    if (allowed)
        event->accept();
    else
        event->ignore();
}

QLabel* TMaster::addFeaturePanel(const QString& labelId, int width, const QString& text) {
    if (QLabel* existing = FFeaturePanels.value(labelId))
        return existing;
    auto* label = new QLabel(text, FFeatureBar);
    label->setObjectName(labelId);
    label->setFixedWidth(width);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FFeatureBar->addWidget(label);
    FFeaturePanels.insert(labelId, label);
    FFeatureBar->show();
    return label;
}

void TMaster::EnableAutoPilotFeature() {
    setWanted(Cmd::Scheduler, true);
    setWanted(Cmd::ShowAllSchedules, true);
    toolBar(kTools)->setEnabled(true);
    action(Cmd::ScheduleStart)->setVisible(true);
    // Wide enough for "Scheduling started " and a date and time.
    addFeaturePanel(kAutopilot, 260, QString());
    RefreshFeaturePanels();
}

void TMaster::EnableScopeFeature() {
    setWanted(Cmd::Oscilloscope, true);
    toolBar(kTools)->setEnabled(true);
    action(Cmd::Oscilloscope)->setVisible(true);
    addFeaturePanel(kOscilloscope, 350, QStringLiteral("scope: off"));
}

void TMaster::EnableIOX7mode() {
    toolBar(kTools)->setEnabled(true);
    setFeaturePanelText(*addFeaturePanel(kInverter, 150, QString()),
                        QStringLiteral("Inverter Type:NA; Prog: NA; Rig: NA; On: NA"));
}

void TMaster::EnableRemoteFeature() {
    setWanted(Cmd::OpenRemoteTool, true);
}

bool TMaster::SchedulerEnabled() const {
    return FWanted.value(Cmd::Scheduler);
}

bool TMaster::ScopeEnabled() const {
    return FWanted.value(Cmd::Oscilloscope);
}

void TMaster::Show_IOX7_items(bool show) {
    action(Cmd::InverterProgrammer)->setVisible(show);
}

void TMaster::Enable_IOX7_items(bool enable) {
    setWanted(Cmd::InverterProgrammer, enable);
}

void TMaster::SchedulingChanged(bool active) {
    FSchedulingActive = active;
    FRefTimeScheduling = active ? clock().now() : QDateTime();
    action(Cmd::ScheduleStart)
        ->setToolTip(active ? QStringLiteral("Stop the execution of scheduled outputs")
                            : QStringLiteral("Start the execution of scheduled outputs"));
    RefreshFeaturePanels();
}

void TMaster::LecturerModeEntered() {
    QuestionsAnswered();
    Q_EMIT lecturerModeEntered();
}

void TMaster::QuestionsAnswered() {
    EnableUnhideButton = false;
    setWanted(Cmd::LecturerMode, false);
    UpdateToolbars();
}

void TMaster::SetInverterType(TInverterType type) {
    FInverterType = type;
    RefreshFeaturePanels();
}

void TMaster::SetInverterProgram(int program) {
    FInverterProgram = program;
    RefreshFeaturePanels();
}

void TMaster::RefreshFeaturePanels() {
    if (QLabel* autopilot = FFeaturePanels.value(kAutopilot))
        autopilot->setText(FSchedulingActive
                               ? QStringLiteral("Scheduling started ") +
                                     QLocale().toString(FRefTimeScheduling, QLocale::ShortFormat)
                               : QStringLiteral("Scheduling: off"));
    QLabel* inverter = FFeaturePanels.value(kInverter);
    if (inverter != nullptr && (FInverterType != na_inv || FInverterProgram >= 0)) {
        QString text;
        if (FInverterType == VXSM)
            text = QStringLiteral("Inverter Type: VXSM; ");
        else if (FInverterType == VXR)
            text = QStringLiteral("Inverter Type: VXR; ");
        if (FInverterProgram >= 0)
            text += QStringLiteral("Prog: ") + inverter::programName(FInverterProgram) +
                    QStringLiteral("; ");
        text += QStringLiteral("Rig: ") + apparatusName(FCaptureApparatusID) +
                QStringLiteral("; ") +
                (FInverterOn ? QStringLiteral("On: yes") : QStringLiteral("On: NA"));
        setFeaturePanelText(*inverter, text);
    }
}

void TMaster::setCaptureID(int id) {
    FCaptureApparatusID = id;
    FInverterOn = id != int(TCaptureID::nothing);
    RefreshFeaturePanels();
}

void TMaster::ShowInverterStatus(const QString& text) {
    setFeaturePanelText(*addFeaturePanel(kInverter, 150, QString()), text);
}

// A panel grows to show its whole text; it never shrinks, so the bar does not jitter.
void TMaster::setFeaturePanelText(QLabel& panel, const QString& text) {
    constexpr int frameAndMargin = 12;
    panel.setText(text);
    const int needed = panel.fontMetrics().horizontalAdvance(text) + frameAndMargin;
    if (needed > panel.width())
        panel.setFixedWidth(needed);
}

void TMaster::setPanelText(int panel, const QString& text) {
    if (panel >= 0 && panel < FPanels.size())
        FPanels.at(panel)->setText(text);
}

void TMaster::SetVComTools(bool on) {
    setWanted(Cmd::ConnectIOX, on);
    if (on)
        toolBar(kTools)->setEnabled(true);
}

void TMaster::VComLostMaster() {
    FPanels.at(3)->setText(QStringLiteral("IOXVCM: LOST"));
}

void TMaster::VComLostSlave() {
    FPanels.at(4)->setText(QStringLiteral("IOXVCM: LOST"));
}

void TMaster::VComOneIsSet(int port) {
    FPanels.at(3)->setText(QStringLiteral("VCM(") + QString::number(port) + u')');
}

void TMaster::VComTwoIsSet(int port) {
    FPanels.at(4)->setText(QStringLiteral("VCM(") + QString::number(port) + u')');
}

void TMaster::VComMasterIOXidentified(int port) {
    FComM = port;
    FPanels.at(3)->setText(QStringLiteral("mIOX VCOM(") + QString::number(port) +
                           QStringLiteral(") : OK"));
}

void TMaster::VComSlaveIOXidentified(int port) {
    FComS = port;
    FPanels.at(4)->setText(QStringLiteral("sIOX VCOM(") + QString::number(port) +
                           QStringLiteral(") : OK"));
}

void TMaster::RefreshVComStatus() {
    FPanels.at(3)->setText(FvComStatusMsg);
}

void TMaster::RefreshVComAuxStatus() {
    FPanels.at(4)->setText(FvComAuxStatusMsg);
}

void TMaster::ReconnectComsSilently() {
    UserClickedForComms = false;
    if (const auto connectIox = FHandlers.value(Cmd::ConnectIOX))
        connectIox();
}

void TMaster::HSDataRetrieved(qint64 samples) {
    toolBar(kSampling)->setEnabled(true);
    action(Cmd::Oscilloscope)->setIcon(icon(QStringLiteral("scope")));
    setWanted(Cmd::Oscilloscope, true);
    Q_EMIT hsDataRetrieved(samples);
    RefreshFeaturePanels();
}

void TMaster::ChangedScope(const QString& panelText, bool capturing) {
    if (QLabel* panel = FFeaturePanels.value(kOscilloscope))
        panel->setText(panelText);
    action(Cmd::Oscilloscope)
        ->setIcon(icon(capturing ? QStringLiteral("scopebusy") : QStringLiteral("scope")));
    toolBar(kSampling)->setEnabled(!capturing);
}

void TMaster::InverterIOX7KickStart() {
    if (FattempedQueryIOX7)
        return;
    FattempedQueryIOX7 = true;
    if (const auto programmer = FHandlers.value(Cmd::InverterProgrammer))
        programmer();
}

void TMaster::childEvent(QChildEvent* event) {
    QMainWindow::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool TMaster::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        // Dialogs centre themselves; bars and menus have places of their own.
        const bool ownWindow = (type == Qt::Window || type == Qt::Tool) &&
                               !w->inherits("QDialog") && !w->inherits("QToolBar") &&
                               !w->inherits("QDockWidget");
        if (ownWindow && !w->property("tessaryPlaced").toBool()) {
            w->setProperty("tessaryPlaced", true);
            placeInClientArea(w);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Cascaded from the client area's top left, each window a step further, and made small
// enough to be seen whole there (its frame included).
void TMaster::placeInClientArea(QWidget* window) {
    constexpr int step = 24;
    constexpr int titleBar = 32; // not known before the window manager framed it
    const QRect area(FMdi->mapToGlobal(QPoint(0, 0)), FMdi->size());
    const int k = FPlacedWindows++ % 6;
    const QSize size(std::min(window->width(), std::max(area.width() - k * step, 100)),
                     std::min(window->height(), std::max(area.height() - k * step - titleBar, 80)));
    window->resize(size);
    window->move(area.left() + k * step, area.top() + k * step);
}

bool TMaster::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    return handleWindowMessage(event) || handled;
}

bool TMaster::handleWindowMessage(QEvent* event) {
    const auto* message = dynamic_cast<WindowMessageEvent*>(event);
    if (message == nullptr)
        return false;
    const QEvent::Type type = event->type();
    if (type == registeredMessage(WM_REFRESH_VCOM_STATUS)) {
        RefreshVComStatus();
    } else if (type == registeredMessage(WM_REFRESH_VCOMAUX_STATUS)) {
        RefreshVComAuxStatus();
    } else if (type == registeredMessage(WM_RECONNECT_COMS_SILENTLY)) {
        ReconnectComsSilently();
    } else if (type == registeredMessage(WM_HS_DATA_RETRIEVED)) {
        HSDataRetrieved(message->wParam());
    } else if (type == registeredMessage(WM_INVERTER_SEND_RH10)) {
        Q_EMIT inverterRequest(QString::fromLatin1(WM_INVERTER_SEND_RH10));
    } else if (type == registeredMessage(WM_INVERTER_SEND_RA05)) {
        Q_EMIT inverterRequest(QString::fromLatin1(WM_INVERTER_SEND_RA05));
    } else if (type == registeredMessage(WM_INVERTER_ACTIVATE_PROGRAMMER)) {
        Q_EMIT inverterProgrammerActivated();
    } else if (type == registeredMessage(WM_INVERTER_IOX7_KICK_START)) {
        InverterIOX7KickStart();
    } else {
        return false;
    }
    return true;
}

} // namespace tessary
