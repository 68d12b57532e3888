#include "app/rigwindows.h"

#include "app/calibrationwiring.h"
#include "app/carddrivers.h"
#include "app/duggerwiring.h"
#include "app/inverterwiring.h"
#include "app/oscilloscopewiring.h"
#include "app/pidwiring.h"
#include "app/resultscommands.h"
#include "app/scadawiring.h"
#include "app/schedulerwiring.h"
#include "app/ui/ioxconfig.h"
#include "app/ui/master.h"
#include "diagram/results.h"
#include "iox/comportex.h"
#include "iox/iox.h"
#include "logging/formatgraph.h"
#include "logging/gauge.h"
#include "logging/graph.h"
#include "logging/graphtable.h"
#include "logging/history.h"
#include "logging/journal.h"
#include "logging/kwlogger.h"
#include "logging/rigsession.h"
#include "logging/samplecfg.h"
#include "logging/table.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"
#include "scada/scadaform.h"
#include "teaching/wtgform.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QMdiSubWindow>

namespace tessary {

namespace {

// The main window's sampling commands and status panels for the logger.
class MasterLoggerHost : public TLoggerHost {
public:
    MasterLoggerHost(TMaster& master, TTableForm& table) : m_master(master), m_table(table) {}

    void ShowSampleCommand(const QString& caption, int picture) override {
        QAction* a = m_master.action(Cmd::SampleNow);
        a->setText(caption);
        a->setIconText(caption);
        a->setIcon(QIcon(picture == kPictureStop ? QStringLiteral(":/icons/samplestop.svg")
                                                 : QStringLiteral(":/icons/sample.svg")));
    }
    bool SampleCommandEnabled() const override {
        return m_master.action(Cmd::SampleNow)->isEnabled();
    }
    void EnableSampleCommand(bool on) override { m_master.setWanted(Cmd::SampleNow, on); }
    void EnableNextResults(bool on) override { m_master.setWanted(Cmd::NextResults, on); }
    void EnableConfigure(bool on) override { m_master.setWanted(Cmd::ConfigureSample, on); }
    void SetSampleStatus(const QString& text) override { m_master.SampleStatus = text; }
    void SetSampleMode(int mode) override { m_master.SampleMode = mode; }
    int SampleInterval() const override { return m_master.SampleInterval; }
    void SetSampleInterval(int ms) override { m_master.SampleInterval = ms; }
    void UpdateStatusBar() override { m_master.UpdateStatusBar(); }
    void AddResultsSheet() override { m_table.AddSheet(); }

private:
    TMaster& m_master;
    TTableForm& m_table;
};

// Print follows the active view; a view that cannot print ignores it.
void printActiveView(const TMaster& master) {
    QWidget* view = master.child(master.ActiveForm);
    if (auto* graph = qobject_cast<TGraphForm*>(view))
        graph->PrintForm();
    else if (auto* table = qobject_cast<TTableForm*>(view))
        table->PrintForm();
    else if (auto* diagram = qobject_cast<TResultsMDI*>(view))
        diagram->PrintForm();
    else if (auto* scada = qobject_cast<TSCADAForm*>(view))
        scada->PrintForm();
    else if (auto* presentation = qobject_cast<TWalkThroughGroupForm*>(view))
        presentation->PrintForm();
}

// The virtual COM link's notifications reach the main window, and its "Connect to IOX"
// command (also run by the silent reconnect) connects or leaves the link.
void wireVirtualComLink(TMaster& master, TKwIOX& device, const CommandLine& commandLine) {
    device.setPreAssignedPorts(commandLine.comM, commandLine.comS);
    device.setChangingExercise([&master] { return master.FChangingExercise; });
    device.setUserClickedForComms([&master] { return master.UserClickedForComms; });
    QObject::connect(&device, &TKwIOX::statusPanelText, &master, &TMaster::setPanelText);
    QObject::connect(&device, &TKwIOX::vComToolsEnabled, &master, &TMaster::SetVComTools);
    // The cards were opened before this wiring.
    master.SetVComTools(!device.MainPortIsOpen);
    for (const int panel : {TKwIOX::MainCardPanel, TKwIOX::ExpansionCardPanel})
        master.setPanelText(panel, device.statusText(panel));
    QObject::connect(&device, &TKwIOX::VComOneIsSet, &master, &TMaster::VComOneIsSet);
    QObject::connect(&device, &TKwIOX::VComTwoIsSet, &master, &TMaster::VComTwoIsSet);
    QObject::connect(&device, &TKwIOX::VComMasterIOXidentified, &master,
                     &TMaster::VComMasterIOXidentified);
    QObject::connect(&device, &TKwIOX::VComSlaveIOXidentified, &master,
                     &TMaster::VComSlaveIOXidentified);
    QObject::connect(&device, &TKwIOX::VComLostMaster, &master, &TMaster::VComLostMaster);
    QObject::connect(&device, &TKwIOX::VComLostSlave, &master, &TMaster::VComLostSlave);
    QObject::connect(&device, &TKwIOX::EnableIOX7mode, &master, &TMaster::EnableIOX7mode);
    QObject::connect(&device, &TKwIOX::setVComStatusMsg, &master, &TMaster::setVComStatusMsg);
    QObject::connect(&device, &TKwIOX::setVComAuxStatusMsg, &master, &TMaster::setVComAuxStatusMsg);
    QObject::connect(&device, &TKwIOX::setCaptureID, &master, &TMaster::setCaptureID);
    // Queued: the main window acts after the device's own step, as for a posted message.
    QObject::connect(&device, &TKwIOX::vComStatusRefresh, &master, &TMaster::RefreshVComStatus,
                     Qt::QueuedConnection);
    QObject::connect(&device, &TKwIOX::vComAuxStatusRefresh, &master,
                     &TMaster::RefreshVComAuxStatus, Qt::QueuedConnection);
    QObject::connect(&device, &TKwIOX::inverterQueryDue, &master, &TMaster::InverterIOX7KickStart,
                     Qt::QueuedConnection);
    QObject::connect(&device, &TKwIOX::hsDataRetrieved, &master, &TMaster::HSDataRetrieved,
                     Qt::QueuedConnection);
    QAction* connect = master.action(Cmd::ConnectIOX);
    QObject::connect(&device, &TKwIOX::CleanUpBeforeLeavingVCom, connect,
                     [connect] { connect->setToolTip(QStringLiteral("Start COM Session")); });
    QObject::connect(&device, &TKwIOX::CleanUpAfterLeavingVCom, &master, [&master] {
        master.SetInverterType(na_inv);
        master.SetInverterProgram(-1);
        master.FCaptureApparatusID = int(TCaptureID::nothing);
    });
    // A click on the command is the user's request; the silent reconnect clears the flag
    // before it runs the command, so it is set again for the next click afterwards.
    master.UserClickedForComms = true;
    master.setCommandHandler(Cmd::ConnectIOX, [&master, &device, connect] {
        if (device.vComPortOpen()) {
            device.switchIOtoLegacyDriver(false);
        } else {
            device.switchIOtoIOXVComMaster();
            if (device.vComPortOpen())
                connect->setToolTip(QStringLiteral("Stop COM Session"));
        }
        master.UserClickedForComms = true;
    });
}

// The graph format window: the graph's format dialogs open on it.
void createGraphFormat(TMaster& master, RigWindows& windows) {
    windows.GraphFormat = new TGraphFormat(&master);
}

// The graph window and, on a rig that plots, its commands.
void createGraphWindow(TMaster& master, const TRigConfig& config, RigWindows& windows) {
    auto* form = new TGraphForm;
    windows.Graph = form;
    form->setFormatWindow(windows.GraphFormat);
    form->showHelp = [&master](const QString& topic) { master.ShowHelp(false, topic); };
    master.addChild(form, TMaster::FormGraph)->showMaximized();
    if (!config.Using_Graph)
        return;
    master.setCommandHandler(Cmd::GraphData, [form] { form->LaunchConfigBox(); });
    int page = 0;
    for (Cmd c :
         {Cmd::GraphPlot, Cmd::GraphAxes, Cmd::GraphAxisScales, Cmd::GraphSeries, Cmd::GraphLegend})
        master.setCommandHandler(c, [form, p = page++] { form->Format(p); });
}

// The results table, its file and sheet commands, and help on a column heading: the
// column's help_context, a hint or else a rig help topic number.
void createTableWindow(TMaster& master, TRigConfig& config, RigWindows& windows) {
    // The session holds the workbook the table shows; the diagram starts it later.
    windows.Session = std::make_unique<TRigSession>(config);
    auto* table = new TTableForm(windows.Session->Book());
    table->setWindowTitle(QStringLiteral("Table"));
    windows.Table = table;
    master.addChild(table, TMaster::FormTable);
    master.setCommandHandler(Cmd::Save, [table] { table->Save(); });
    master.setCommandHandler(Cmd::SaveAs, [table] { table->SaveAs(); });
    master.setCommandHandler(Cmd::Open, [table] { table->Open(); });
    master.setCommandHandler(Cmd::DeleteSheet, [table] { table->DeleteSheet(); });
    master.setCommandHandler(Cmd::RenameSheet, [table] { table->ChangeSheetName(); });
    master.setCommandHandler(Cmd::Iterate, [table] { table->Iterate_Table_Data(); });
    master.setUnsavedResultsQuery([table] { return table->AnyUnsaved(); });
    wireQuizResults(master, table->Book());
    master.setCommandHandler(Cmd::Print, [&master] { printActiveView(master); });
    table->onHeadingClicked = [&master, &config](int column) {
        const std::vector<TColumnStatus>& columns = config.ColumnsList();
        if (column < 1 || std::size_t(column) >= columns.size())
            return;
        const QString topic = columns[std::size_t(column)].help_context.trimmed();
        if (topic.isEmpty())
            return;
        bool number = false;
        const int context = topic.toInt(&number);
        if (!number)
            master.ShowHint(topic);
        else if (context != 0)
            master.ShowHelp(true, topic);
    };
}

// Samples also go to a journal from here on; a run that ended without saving is offered
// back first, on a sheet of its own so new samples do not overwrite it.
void startJournal(TTableForm& table, const TRigConfig& config) {
    QString journalError;
    if (auto journal =
            TJournal::create(TJournal::folderFor(QDir(config.PathName).dirName()), &journalError))
        table.setJournal(std::move(journal));
    else
        showWarning(QStringLiteral("The results cannot be kept safe against a crash: the "
                                   "safety copy cannot be written (") +
                    journalError + QStringLiteral(")."));
    if (table.RestoreJournal())
        table.AddSheet();
}

// The graph shows the run: every sample, sheet changes and an oscilloscope capture. Whole
// drawings wait for the event in hand: a capture's new sheet and its rows draw once.
void attachGraph(TGraphForm& form, TTableForm& table, TKwLoggerPanel& logger, TRigConfig& config) {
    form.adoptData(std::make_unique<TTableGraphData>(table), &config.ColumnsList());
    form.Initialise();
    QObject::connect(&logger, &TKwLoggerPanel::sampleTaken, &form, &TGraphForm::DataHasChanged);
    table.onSheetsChanged = [&form, previous = table.onSheetsChanged] {
        if (previous)
            previous();
        form.ScheduleDraw();
    };
    table.onScopeGraph = [&form](int sheet, int one, double msPerSample, int two) {
        form.ScopeInvokeDrawGraph(sheet, one, msPerSample, two);
    };
}

// The main window's sampling commands, the sample dialog's Help, and the table's requests
// to the logger.
void wireSampling(TMaster& master, TTableForm& table, TKwLoggerPanel& logger) {
    master.setCommandHandler(Cmd::SampleNow, [&logger] { logger.SampleNow(); });
    master.setCommandHandler(Cmd::NextResults, [&logger] { logger.NextResults(); });
    master.setCommandHandler(Cmd::ConfigureSample, [&logger] { logger.ConfigureSample(); });
    if (TSampleConfig* dialog = logger.SampleConfig())
        dialog->onHelp = [&master] {
            master.ShowHelp(false, QStringLiteral("Sample_Configuration"));
        };
    // An oscilloscope capture fills the newest sheet: the next sample follows it, and
    // sampling, held during the capture, is offered again.
    table.onScopeData = [&master, &logger](int samples) {
        logger.Sample_Transfer_Count = samples + 1;
        master.setWanted(Cmd::SampleNow, true);
    };
    table.onFreshSheet = [&logger] {
        logger.Sample_Transfer_Count = 0;
        logger.Start_Time = 0;
    };
    table.onStopRun = [&logger] {
        if (logger.Current_Sample_State == RSS_Active)
            logger.SampleNow();
    };
}

// Gauges and history: without any analogue input their commands stay disabled.
void createGaugesAndHistory(TMaster& master, TKwDataList& list, TKwLoggerPanel& logger) {
    auto channels = std::make_shared<TDataListChannels>(list);
    if (channels->headers().empty())
        return;
    auto* gauge = new TGaugeForm(*channels, &master);
    auto* history = new THistoryForm(*channels, &master);
    history->StopHistory(); // runs while shown
    QObject::connect(&logger.LogTimer, &QTimer::timeout, gauge, [gauge] {
        if (gauge->isVisible())
            gauge->UpdateGauges();
    });
    // The handler keeps the channel view alive for both windows.
    master.setCommandHandler(Cmd::ShowGauge, [gauge, channels] { gauge->show(); });
    master.setCommandHandler(Cmd::ShowHistory, [history] {
        history->show();
        history->ResumeHistory();
    });
}

// The exit sequence: the logger stops first, then the outputs go to their exit values.
void wireExitSequence(TMaster& master, TResultsMDI& diagram, TTableForm& table) {
    QObject::connect(&master, &TMaster::shuttingDown, &diagram, [&diagram, &table] {
        diagram.Logger().StopLogger();
        // Leaving was confirmed: unsaved samples are dropped on purpose.
        table.DiscardJournal();
        // Outputs to their exit values while the link still reaches the cards; then an
        // open virtual COM link is left (its ports remembered for the next start).
        if (TKwIOX* device = diagram.Device()) {
            device->CloseProcessing();
            if (device->comPort() != nullptr || device->comPortAux() != nullptr)
                device->switchIOtoLegacyDriver(true);
        }
    });
}

// The diagram window, which starts the session (device, data list, logger) on its drawing,
// and every window and command that attaches to the session.
void createDiagramWindow(TMaster& master, TRigConfig& config, RigWindows& windows,
                         const CommandLine& commandLine) {
    if (!windows.Table || !windows.Session)
        return;
    TTableForm& table = *windows.Table;
    TRigSession& session = *windows.Session;
    windows.LoggerHost = std::make_unique<MasterLoggerHost>(master, table);
    TRigSession::Options options;
    options.cardDriver = rigCardDriver(commandLine, config);
    options.loggerHost = windows.LoggerHost.get();
    options.sourceHost = windows.SchedulerHost.get();
    auto* diagram = new TResultsMDI(config);
    diagram->Attach(session, options);
    windows.Diagram = diagram;
    master.addChild(diagram, TMaster::FormDiagram)->showMaximized();
    if (!diagram->ok())
        return;
    if (TKwIOX* device = diagram->Device())
        wireVirtualComLink(master, *device, commandLine);
    wireInverter(master, session);
    master.setCommandHandler(Cmd::CaptureScreen, [&master, diagram] {
        if (master.ActiveForm == TMaster::FormDiagram)
            diagram->Copy();
        else if (auto* presentation =
                     qobject_cast<TWalkThroughGroupForm*>(master.child(TMaster::FormPresentation));
                 presentation && master.ActiveForm == TMaster::FormPresentation)
            presentation->Copy();
    });
    startJournal(table, config);
    TKwLoggerPanel& logger = *session.Logger();
    if (TGraphForm* form = windows.Graph; form && config.Using_Graph)
        attachGraph(*form, table, logger, config);
    wireSampling(master, table, logger);
    wireResultsCommands(master, config, table, logger, windows.Graph);
    if (TKwDataList* list = session.DataList()) {
        createGaugesAndHistory(master, *list, logger);
        wirePIDControllers(master, *list);
    }
    wireExitSequence(master, *diagram, table);
}

// The device settings window with its initial values, and the sampling parameters command.
void createDeviceSettings(TMaster& master, TRigConfig& config, RigWindows& windows) {
    TResultsMDI* diagram = windows.Diagram;
    if (diagram == nullptr || diagram->Device() == nullptr)
        return;
    auto* settings = new TIOXConfig(*diagram->Device(), master, config);
    settings->LoadInitialisationValues();
    TKwLoggerPanel* logger = &diagram->Logger();
    master.setCommandHandler(Cmd::SamplingParameters, [settings, logger] {
        logger->IOX_Read_Interval = settings->Configure(logger->IOX_Read_Interval);
        logger->LogTimer.setInterval(logger->IOX_Read_Interval);
    });
}

// Demonstration data (capture type 3): the table shows the demonstration workbook, and the
// next sample would follow it from the start (the table's fresh-sheet hook).
void setupDemo(const TRigConfig& config, RigWindows& windows) {
    if (windows.Table)
        windows.Table->SetupDemo(config.Demo_Spreadsheet);
}

} // namespace

RigWindows::RigWindows() = default;
RigWindows::~RigWindows() = default;

StartupWindows rigStartupWindows(RigWindows& windows, const CommandLine& commandLine) {
    StartupWindows startup;
    startup.graphFormat = [&windows](TMaster& master, TRigConfig&) {
        createGraphFormat(master, windows);
    };
    startup.graph = [&windows](TMaster& master, TRigConfig& config) {
        createGraphWindow(master, config, windows);
    };
    startup.table = [&windows](TMaster& master, TRigConfig& config) {
        createTableWindow(master, config, windows);
    };
    startup.diagram = [&windows, commandLine](TMaster& master, TRigConfig& config) {
        windows.SchedulerHost = std::make_unique<TSchedulerHost>(master, config);
        createDiagramWindow(master, config, windows, commandLine);
        if (windows.Diagram && windows.Diagram->DataList()) {
            wireScheduler(master, *windows.Diagram->DataList(), *windows.SchedulerHost);
            wireCalibration(master, config, *windows.Diagram->DataList(), commandLine);
        }
        if (windows.Diagram && windows.Table)
            wireOscilloscope(master, config, *windows.Diagram, *windows.Table);
        wireDugger(master, windows.Diagram ? windows.Diagram->Device() : nullptr);
        createScadaWindow(master, config);
    };
    startup.presentation = [&windows](TMaster& master, TRigConfig& config) {
        if (windows.Table)
            createPresentation(master, config, windows.Table->Book(), windows.Teaching);
    };
    startup.showPresentationAtStart = [&windows](TMaster& master, TRigConfig&) {
        showPresentationAtStart(master, windows.Teaching);
    };
    startup.demo = [&windows](TMaster&, TRigConfig& config) { setupDemo(config, windows); };
    startup.deviceSettings = [&windows](TMaster& master, TRigConfig& config) {
        createDeviceSettings(master, config, windows);
    };
    return startup;
}

} // namespace tessary
