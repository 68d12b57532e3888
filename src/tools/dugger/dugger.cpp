#include "tools/dugger/dugger.h"

#include "iox/serialstatusdump.h"
#include "platform/services/messages.h"
#include "tools/dugger/duggercommands.h"
#include "tools/dugger/portsearch.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int MemoLines = 5000; // the views keep the newest lines only

// One log entry per line: a command's own CR ("DO9\r") would otherwise break it in two.
void appendLogLine(QPlainTextEdit* view, const QString& line) {
    QString shown = line;
    view->appendPlainText(shown.replace(u'\r', QStringLiteral("\\r")));
}

const QStringList BackEnds = {QStringLiteral("AsyncPro"), QStringLiteral("ComPort411"),
                              QStringLiteral("Win32API"), QStringLiteral("CoMSCommOCX")};

QSpinBox* spin(QWidget* parent, int lo, int hi, int value) {
    auto* box = new QSpinBox(parent);
    box->setRange(lo, hi);
    box->setValue(value);
    return box;
}

// A button that chooses a number from a pop-up (0..last) and runs `run` with it.
QPushButton* choiceButton(QWidget* parent, const QString& caption, int last,
                          std::function<void(int)> run) {
    auto* button = new QPushButton(caption, parent);
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    for (int n = 0; n <= last; ++n) {
        QAction* a = menu->addAction(QString::number(n));
        a->setCheckable(true);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, button, [run, n] { run(n); });
    }
    button->setMenu(menu);
    return button;
}

} // namespace

TFormDugger::TFormDugger(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_terminal(std::make_unique<TApdComPortEx>(nullptr, QStringLiteral("Te"))),
      m_search(std::make_unique<TPortSearch>()) {
    setWindowTitle(QStringLiteral("Virtual COM for Tessary"));
    m_terminal->ComNumber = 1;
    m_terminal->setAvailHandler(
        [this](TApdComPort& port, int count) { receiveCharacters(port, count, m_buffers, false); });
    m_terminal->setTriggerHandler(
        [this](TApdComPort& port, int handle) { dataTriggerHit(port, handle, m_buffers, false); });
    m_terminal->setLostHandler([this](TApdComPort&) { showPortSettings(); });
    FScopeCfg.SetKwDef();
    FScopeCfg.InputMode = TIOXInputMode::SE;

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    m_openAction = tools->addAction(QStringLiteral("Open a COM session"));
    m_lookUpAction = tools->addAction(QStringLiteral("Corvane Automatic Look-up"));
    connect(m_openAction, &QAction::triggered, this, [this] {
        if (m_terminal->isOpen())
            closeTerminal();
        else
            openTerminal();
    });
    connect(m_lookUpAction, &QAction::triggered, this, &TFormDugger::lookUp);
    // The step of every up-down of the window.
    auto* steps = new QMenu(QStringLiteral("Increment"), this);
    auto* stepGroup = new QActionGroup(steps);
    for (const int step : {1, 10, 100, 1000}) {
        QAction* a = steps->addAction(QString::number(step));
        a->setCheckable(true);
        a->setChecked(step == 1);
        stepGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, step] {
            for (QSpinBox* box : findChildren<QSpinBox*>())
                box->setSingleStep(step);
        });
    }
    tools->addAction(steps->menuAction());
    layout->addWidget(tools);

    auto* backEnds = new QTabWidget(this);
    auto* page = new QWidget(backEnds);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->addWidget(buildCommands());
    pageLayout->addWidget(buildScope());
    backEnds->addTab(page, BackEnds.front());
    for (qsizetype i = 1; i < BackEnds.size(); ++i)
        backEnds->addTab(new QWidget(backEnds), BackEnds.at(i));
    connect(backEnds, &QTabWidget::currentChanged, this, [this](int i) { FComMode = i; });
    layout->addWidget(backEnds);
    layout->addWidget(buildLogs(), 1); // a taller window gives the logs the room
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    layout->addWidget(m_status);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        send(vcom::DI);
        ++FCount;
        m_countLabel->setText(QString::number(FCount));
    });
    connect(m_search.get(), &TPortSearch::finished, this, &TFormDugger::searchFinished);
    showPortSettings();
}

TFormDugger::~TFormDugger() {
    TAvailablePorts::unregister(&m_logOwner);
}

QWidget* TFormDugger::buildCommands() {
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    auto* com = new QGroupBox(QStringLiteral(" COM"), panel);
    auto* comLayout = new QVBoxLayout(com);
    m_portSettings = new QLabel(com);
    comLayout->addWidget(m_portSettings);
    grid->addWidget(com, 0, 0, 1, 2);

    const auto button = [this, panel](const QString& caption, QByteArray command) {
        auto* b = new QPushButton(caption, panel);
        connect(b, &QPushButton::clicked, this, [this, command] { send(command); });
        return b;
    };
    grid->addWidget(button(QStringLiteral("Read Analogues"), vcom::IA), 1, 0);
    grid->addWidget(button(QStringLiteral("Read Digitals"), vcom::DI), 1, 1);
    grid->addWidget(choiceButton(panel, QStringLiteral("Read Analogue X"), 15,
                                 [this](int n) { send(dugger::readAnalogue(n)); }),
                    2, 0);
    grid->addWidget(choiceButton(panel, QStringLiteral("Read Frequency on DIX"), 7,
                                 [this](int n) { send(dugger::readFrequency(n)); }),
                    2, 1);
    grid->addWidget(button(QStringLiteral("Read IOX Identifier"), vcom::COR), 3, 0);

    auto* aos = new QGroupBox(QStringLiteral("AOs "), panel);
    auto* aoLayout = new QHBoxLayout(aos);
    for (int n = 0; n < 4; ++n) {
        auto* box = spin(aos, -2048, 2047, 0);
        box->setPrefix(QStringLiteral("AO%1: ").arg(n));
        connect(box, &QSpinBox::valueChanged, this, [this, n](int v) { setAnalogueOutput(n, v); });
        aoLayout->addWidget(box);
    }
    grid->addWidget(aos, 4, 0, 1, 2);

    auto* dos = new QGroupBox(QStringLiteral("DOs"), panel);
    auto* doLayout = new QHBoxLayout(dos);
    for (int n = 0; n < 8; ++n) {
        auto* box = new QCheckBox(QStringLiteral("D%1").arg(n), dos);
        connect(box, &QCheckBox::toggled, this, [this, n](bool on) { setDigitalOutput(n, on); });
        doLayout->addWidget(box);
    }
    grid->addWidget(dos, 5, 0, 1, 2);

    auto* mode = new QGroupBox(QStringLiteral("IOX Mode"), panel);
    auto* modeLayout = new QHBoxLayout(mode);
    auto* se = new QRadioButton(QStringLiteral("SE "), mode);
    auto* diff = new QRadioButton(QStringLiteral("DIFF"), mode);
    se->setChecked(true);
    modeLayout->addWidget(se);
    modeLayout->addWidget(diff);
    connect(se, &QRadioButton::toggled, this,
            [this](bool on) { setInputMode(on ? TIOXInputMode::SE : TIOXInputMode::DIFF); });
    grid->addWidget(mode, 6, 0);

    auto* filter = new QGroupBox(QStringLiteral("Filter Value"), panel);
    auto* filterLayout = new QHBoxLayout(filter);
    m_filter = spin(filter, 0, 255, 0);
    m_applyFilter = new QPushButton(QStringLiteral("Apply Filter Selection"), filter);
    m_applyFilter->setEnabled(false);
    filterLayout->addWidget(m_filter);
    filterLayout->addWidget(m_applyFilter);
    connect(m_filter, &QSpinBox::valueChanged, this, [this] { m_applyFilter->setEnabled(true); });
    connect(m_applyFilter, &QPushButton::clicked, this, [this] { applyFilter(m_filter->value()); });
    grid->addWidget(filter, 6, 1);

    auto* timer = new QGroupBox(QStringLiteral("Timer"), panel);
    auto* timerLayout = new QHBoxLayout(timer);
    auto* interval = spin(timer, 1, 32768, 1000);
    interval->setSuffix(QStringLiteral(" ms"));
    m_timerButton = new QPushButton(QStringLiteral("start sampling"), timer);
    m_countLabel = new QLabel(QStringLiteral("0"), timer);
    timerLayout->addWidget(interval);
    timerLayout->addWidget(m_timerButton);
    timerLayout->addWidget(m_countLabel);
    connect(interval, &QSpinBox::valueChanged, &m_timer,
            [this](int ms) { m_timer.setInterval(ms); });
    connect(m_timerButton, &QPushButton::clicked, this, [this] {
        if (m_timer.isActive())
            m_timer.stop();
        else
            m_timer.start();
        m_timerButton->setText(m_timer.isActive() ? QStringLiteral("stop sampling")
                                                  : QStringLiteral("start sampling"));
    });
    grid->addWidget(timer, 7, 0, 1, 2);
    return panel;
}

QWidget* TFormDugger::buildScope() {
    auto* scope = new QGroupBox(QStringLiteral("Scope"), this);
    auto* grid = new QGridLayout(scope);
    m_sd = spin(scope, 0, 32767, FScopeCfg.ISD);
    m_di = spin(scope, 0, 7, FScopeCfg.TrChl);
    m_ch1 = spin(scope, -1, 15, FScopeCfg.CH1);
    m_ch2 = spin(scope, -1, 15, FScopeCfg.CH2);
    m_sm = spin(scope, 0, 32767, FScopeCfg.SM);
    m_nos = spin(scope, 4, 8192, FScopeCfg.NOS);
    m_psc = spin(scope, 0, 8191, qMin(FScopeCfg.PSC, 8191));
    m_trl = spin(scope, 0, 4095, FScopeCfg.TrLevel);
    const std::array<std::pair<const char*, QSpinBox*>, 8> boxes{{{"SD", m_sd},
                                                                  {"DI", m_di},
                                                                  {"CH1", m_ch1},
                                                                  {"CH2", m_ch2},
                                                                  {"SM", m_sm},
                                                                  {"NOS", m_nos},
                                                                  {"PSC", m_psc},
                                                                  {"TRL", m_trl}}};
    int row = 0;
    for (const auto& [name, box] : boxes) {
        grid->addWidget(new QLabel(QString::fromLatin1(name), scope), row, 0);
        grid->addWidget(box, row++, 1);
        connect(box, &QSpinBox::valueChanged, this, [this] {
            FScopeCfg.ISD = m_sd->value();
            FScopeCfg.TrChl = m_di->value();
            FScopeCfg.CH1 = m_ch1->value();
            FScopeCfg.CH2 = m_ch2->value();
            FScopeCfg.SM = m_sm->value();
            FScopeCfg.NOS = m_nos->value();
            FScopeCfg.PSC = m_psc->value();
            FScopeCfg.TrLevel = m_trl->value();
        });
    }
    auto* tr = new QGroupBox(QStringLiteral("Tr"), scope);
    auto* trLayout = new QHBoxLayout(tr);
    m_trigger = new QButtonGroup(this);
    const QStringList kinds = {QStringLiteral("Sw"), QStringLiteral("DI"), QStringLiteral("AI")};
    for (int i = 0; i < kinds.size(); ++i) {
        auto* b = new QRadioButton(kinds.at(i), tr);
        m_trigger->addButton(b, i);
        trLayout->addWidget(b);
    }
    m_trigger->button(0)->setChecked(true);
    connect(m_trigger, &QButtonGroup::idClicked, this, [this] { applyTrigger(); });
    grid->addWidget(tr, row++, 0, 1, 2);
    auto* launch = new QPushButton(QStringLiteral("Launch Scope Scan"), scope);
    auto* read = new QPushButton(QStringLiteral("Read Scope Data"), scope);
    connect(launch, &QPushButton::clicked, this, &TFormDugger::launchScopeScan);
    connect(read, &QPushButton::clicked, this, &TFormDugger::readScopeData);
    grid->addWidget(launch, row++, 0, 1, 2);
    grid->addWidget(read, row, 0, 1, 2);
    applyTrigger();
    return scope;
}

QWidget* TFormDugger::buildLogs() {
    auto* tabs = new QTabWidget(this);
    auto* flow = new QWidget(tabs);
    auto* flowLayout = new QGridLayout(flow);
    const auto memo = [flow] {
        auto* m = new QPlainTextEdit(flow);
        m->setReadOnly(true);
        m->setMaximumBlockCount(MemoLines);
        m->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* clear = new QAction(QStringLiteral("Clear"), m);
        QObject::connect(clear, &QAction::triggered, m, &QPlainTextEdit::clear);
        m->addAction(clear);
        return m;
    };
    m_in = memo();
    m_out = memo();
    auto* terminalLog = new QPushButton(QStringLiteral("Stopp Logging Terminal Data"), flow);
    terminalLog->setToolTip(QStringLiteral("Stop Logging Terminal Data"));
    connect(terminalLog, &QPushButton::clicked, this, [this, terminalLog] {
        FLogTerminalData = !FLogTerminalData;
        const QString text = FLogTerminalData ? QStringLiteral("Stopp Logging Terminal Data")
                                              : QStringLiteral("Resume Logging Terminal Data");
        terminalLog->setText(text);
        terminalLog->setToolTip(FLogTerminalData ? QStringLiteral("Stop Logging Terminal Data")
                                                 : QStringLiteral("Resume Logging Terminal Data"));
    });
    auto* ioxLog = new QPushButton(QStringLiteral("Stop Logging IOX Inputs"), flow);
    connect(ioxLog, &QPushButton::clicked, this, [this, ioxLog] {
        FLogIoxInputs = !FLogIoxInputs;
        ioxLog->setText(FLogIoxInputs ? QStringLiteral("Stop Logging IOX Inputs")
                                      : QStringLiteral("Start Logging IOX Inputs"));
    });
    flowLayout->addWidget(new QLabel(QStringLiteral("Data In"), flow), 0, 0);
    flowLayout->addWidget(new QLabel(QStringLiteral("Data Out"), flow), 0, 1);
    flowLayout->addWidget(m_in, 1, 0);
    flowLayout->addWidget(m_out, 1, 1);
    flowLayout->addWidget(terminalLog, 2, 0);
    flowLayout->addWidget(ioxLog, 2, 1);
    tabs->addTab(flow, QStringLiteral("Message Flow"));
    m_internal = memo();
    m_internal->setParent(tabs);
    tabs->addTab(m_internal, QStringLiteral("Internal"));
    return tabs;
}

void TFormDugger::applyTrigger() {
    const int kind = m_trigger->checkedId();
    FScopeCfg.TrType = TypeTrigger(kind);
    m_di->setEnabled(kind == 1);
    m_nos->setEnabled(kind != 2);
    m_psc->setEnabled(kind == 2);
    m_trl->setEnabled(kind == 2);
}

void TFormDugger::showPortSettings() {
    const bool open = m_terminal->isOpen();
    FComPort = open ? m_terminal->ComNumber : -1;
    m_portSettings->setText(
        QStringLiteral("Port: %1   Baud: %2   Parity: %3   Data bits: %4   "
                       "Stop bits: %5   %6")
            .arg(m_terminal->ComNumber)
            .arg(m_terminal->Baud)
            .arg(m_terminal->ParityNone ? QStringLiteral("None") : QStringLiteral("Odd"))
            .arg(m_terminal->DataBits)
            .arg(m_terminal->StopBits)
            .arg(open ? QStringLiteral("Open") : QStringLiteral("Closed")));
    m_openAction->setText(open ? QStringLiteral("Close the COM session")
                               : QStringLiteral("Open a COM session"));
    m_status->showMessage(QStringLiteral("vCOM:") + QString::number(FComPort));
}

bool TFormDugger::openTerminal() {
    m_terminal->Close();
    m_terminal->ComNumber = 0;
    m_terminal->PromptForPort = true;
    if (const auto error = m_terminal->Open()) {
        const int chosen = m_terminal->ComNumber;
        showPortSettings();
        if (error->kind != PortOpenError::Kind::NoPortSelected)
            messages().message(MessageKind::Error, QString(),
                               QStringLiteral("Failed to open connection on port: ") +
                                   QString::number(chosen),
                               MessageButtons::OkCancel);
        return false;
    }
    m_buffers = {};
    TAvailablePorts::unregister(&m_logOwner);
    TAvailablePorts::RegisterLogDataOutMeth([this](const QString& l) { LogDataOut(l); },
                                            &m_logOwner);
    TAvailablePorts::RegisterLogDataInMeth([this](const QString& l) { LogDataIn(l); }, &m_logOwner);
    dataTriggerRepFor(*m_terminal).regTriggers();
    showPortSettings();
    return true;
}

void TFormDugger::closeTerminal() {
    m_terminal->Close();
    showPortSettings();
}

bool TFormDugger::send(const QByteArray& command) {
    if (!FPassCmdsToCard || FComMode != 0 || (gateOpen && !gateOpen()))
        return false;
    if (!m_terminal->isOpen())
        return false;
    TAvailablePorts::LogDataOut(m_terminal.get(), QString::fromLatin1(command));
    if (m_terminal->PutString(command))
        return true;
    showPortSettings();
    return false;
}

void TFormDugger::setDigitalOutput(int line, bool on) {
    FDOX[std::size_t(line)] = on;
    send(dugger::digitalOutputs(FDOX));
}

void TFormDugger::setAnalogueOutput(int n, int value) {
    if (const auto command = dugger::analogueOutput(n, value))
        send(*command);
}

void TFormDugger::setScopeInputLimits() {
    const int max = dugger::scopeInputMax(FInputMode);
    for (QSpinBox* box : {m_ch1, m_ch2}) {
        const int value = dugger::scopeInputFor(box->value(), FInputMode);
        box->setMaximum(max);
        box->setValue(value);
    }
}

void TFormDugger::setInputMode(TIOXInputMode mode) {
    FInputMode = mode;
    FScopeCfg.InputMode = mode;
    setScopeInputLimits();
}

void TFormDugger::applyFilter(int value) {
    FFilterVal = value;
    send(dugger::setFilter(value));
    m_applyFilter->setEnabled(false);
}

void TFormDugger::launchScopeScan() {
    send(FScopeCfg.ScopeCmd());
}

void TFormDugger::readScopeData() {
    if (FScopeCfg.TrType != TypeTrigger::OnAI)
        send(vcom::transfer(FScopeCfg.NOS));
}

void TFormDugger::lookUp() {
    if (m_search->running()) {
        m_search->cancel();
        return;
    }
    if (m_terminal->isOpen() &&
        ask(QStringLiteral("The terminal is already open. Do you want to continue\rthe automatic "
                           "search for the IOX COM port?")) != MessageAnswer::Yes)
        return;
    QList<int> excluded = portsInUse ? portsInUse() : QList<int>{};
    if (m_terminal->isOpen())
        excluded.append(m_terminal->ComNumber);
    m_lookUpAction->setText(QStringLiteral("Stop the automatic search"));
    AppendInternal({QStringLiteral("Automatic look-up started")});
    m_search->start(excluded);
}

void TFormDugger::searchFinished(const QList<FoundCard>& cards, bool cancelled) {
    m_lookUpAction->setText(QStringLiteral("Corvane Automatic Look-up"));
    QStringList lines;
    for (const FoundCard& card : cards)
        lines << QStringLiteral("COM") + QString::number(card.port) + QStringLiteral(": ") +
                     card.identification;
    if (cancelled)
        lines << QStringLiteral("Automatic look-up cancelled");
    AppendInternal(lines);
    if (cancelled)
        return;
    if (cards.isEmpty()) {
        showInformation(QStringLiteral("IOX Not Found"));
        return;
    }
    if (!m_terminal->isOpen())
        m_terminal->ComNumber = cards.front().port;
    showPortSettings();
    showInformation(QStringLiteral("IOX Found on:\r") + lines.join(u'\r'));
}

void TFormDugger::LogDataIn(const QString& AData) {
    if (FLogTerminalData)
        appendLogLine(m_in, AData);
}

void TFormDugger::LogDataOut(const QString& AData) {
    if (FLogTerminalData)
        appendLogLine(m_out, AData);
}

void TFormDugger::LogDebugKwDataIn(const QString& AData) {
    if (FLogIoxInputs && FLogKwvCom)
        appendLogLine(m_in, QStringLiteral("Kw: ") + AData);
}

void TFormDugger::LogDebugKwDataOut(const QString& AData) {
    if (FLogIoxOutputs && FLogKwvCom2)
        appendLogLine(m_out, QStringLiteral("Kw: ") + AData);
}

void TFormDugger::AppendInternal(const QStringList& lines) {
    for (const QString& line : lines)
        m_internal->appendPlainText(line);
}

QString TFormDugger::dataInText() const {
    return m_in->toPlainText();
}

QString TFormDugger::dataOutText() const {
    return m_out->toPlainText();
}

QString TFormDugger::internalText() const {
    return m_internal->toPlainText();
}

void toggleDugger(TFormDugger& window) {
    if (window.isVisible()) {
        window.hide();
    } else {
        window.show();
        window.raise();
    }
}

} // namespace tessary
