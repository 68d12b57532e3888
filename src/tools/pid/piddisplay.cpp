/*
 * Builds and runs the window for one PID loop: its channels, mode, tuning values, live calculation
 * figures and trend. The constructor creates the widgets first, then loads the loop's definition
 * and fills the panel from it. Text boxes are copies of the terms in use: FormActivate writes
 * them, and typed tuning waits for Apply or OK. Mode, control action and manual output act at
 * once, while a new choice of channels waits for its own button, which releases the old sources
 * before linking the new ones. Both ways of setting up end in panelSetUp.
 */
#include "tools/pid/piddisplay.h"

#include "platform/services/messages.h"
#include "platform/services/pathresolve.h"
#include "platform/services/rounding.h"
#include "rig/rigcfg.h"
#include "sources/controls.h"
#include "sources/datalist.h"
#include "sources/digital.h"
#include "tools/pid/trendview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {

namespace {

// First of four neighbouring columns written by SaveButtonClick: set point, proportional band,
// integral time and derivative time, in columns 10 to 13.
constexpr int ColSavedSetPoint = 10;
constexpr int DiagramPageIndex = 2; // after Settings and Calculations, before Trend

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Reserves room for a long reading, so that the columns do not shift as the figures change.
    l->setMinimumWidth(
        l->fontMetrics().horizontalAdvance(QStringLiteral("[ -100.0 % of output ]")));
    return l;
}

} // namespace

// The Qt::Window flag gives the panel a window of its own even when it has a parent. buildControls
// must run before InitController, because panelSetUp writes to the widgets straight away.
TPIDdisplay::TPIDdisplay(TKwDataList& list, TKwControllerSource& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), FController(controller), m_list(list) {
    setWindowTitle(QStringLiteral("PID Controller"));
    FSide = controller.FTypeOfApplication;
    buildControls();
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TPIDdisplay::Timer1Timer);
    // FormCreate: nothing to apply until a list changes.
    BtnApplyRiconfig->setEnabled(false);
    InitController(controller.Index);
    // Loops with another kicking type do not get their timer started here.
    if (controller.FkickingType == timer_on)
        Timer1->start();
}

TPIDdisplay::~TPIDdisplay() {
    // The output may by now be linked to another panel, so the link is cut only while it still
    // points to this one.
    if (auto* out = analogueOutput(); out && out->FPIDLink == this)
        out->SeverPIDLink();
}

// The names the lists select (panel set-up picks the entries by these texts).
QString TPIDdisplay::GetProcessVariableName() const {
    return MeasuredData ? MeasuredData->long_text() : QString();
}

QString TPIDdisplay::GetControlVariableName() const {
    return ControlData ? ControlData->long_text() : QString();
}

void TPIDdisplay::buildControls() {
    auto* outer = new QVBoxLayout(this);
    PanelBackground = new QWidget(this);
    outer->addWidget(PanelBackground);
    auto* main = new QVBoxLayout(PanelBackground);
    main->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    auto* lists = new QFormLayout;
    InputsComboBox = new QComboBox(PanelBackground);
    OutputsComboBox = new QComboBox(PanelBackground);
    ActionComboBox = new QComboBox(PanelBackground);
    ActionComboBox->addItems({QStringLiteral("Direct"), QStringLiteral("Reverse")});
    lists->addRow(QStringLiteral("Process Variable"), InputsComboBox);
    lists->addRow(QStringLiteral("Control Variable"), OutputsComboBox);
    lists->addRow(QStringLiteral("Control Action"), ActionComboBox);
    BtnApplyRiconfig =
        new QPushButton(QStringLiteral("Apply Channels Riconfiguration"), PanelBackground);
    lists->addRow(QString(), BtnApplyRiconfig);
    top->addLayout(lists, 1);

    ModeofOperation = new QGroupBox(QStringLiteral(" Mode of Operation "), PanelBackground);
    auto* modes = new QVBoxLayout(ModeofOperation);
    m_modeButtons = new QButtonGroup(this);
    const QStringList modeNames{QStringLiteral("Automatic"), QStringLiteral("Manual"),
                                QStringLiteral("Off")};
    // The button id is passed on as the mode by ModeofOperationClick, so the order of the names
    // has to agree with the values of ModeAutomatic, ModeManual and ModeOff. The Off button is
    // also looked up by that value just below.
    for (int k = 0; k < modeNames.size(); ++k) {
        auto* b = new QRadioButton(modeNames[k], ModeofOperation);
        m_modeButtons->addButton(b, k);
        modes->addWidget(b);
    }
    m_offButton = qobject_cast<QRadioButton*>(m_modeButtons->button(ModeOff));
    top->addWidget(ModeofOperation);
    main->addLayout(top);

    TabbedNotebook1 = new QTabWidget(PanelBackground);
    TabbedNotebook1->addTab(buildSettingsPage(), QStringLiteral("Settings"));
    TabbedNotebook1->addTab(buildCalculationsPage(), QStringLiteral("Calculations"));
    // Kept in a member because panelSetUp takes this page out of the notebook when a loop has no
    // diagram and puts it back when it has one.
    m_diagramPage = new QWidget;
    auto* diagramLayout = new QVBoxLayout(m_diagramPage);
    Image1 = new QLabel(m_diagramPage);
    Image1->setAlignment(Qt::AlignCenter);
    diagramLayout->addWidget(Image1);
    TabbedNotebook1->addTab(m_diagramPage, QStringLiteral("Block Diagram"));
    TabbedNotebook1->addTab(buildTrendPage(), QStringLiteral("Trend"));
    main->addWidget(TabbedNotebook1);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), PanelBackground);
    auto* help = new QPushButton(QStringLiteral("Help"), PanelBackground);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(help);
    main->addLayout(buttons);
    auto* cancelRow = new QHBoxLayout;
    // Cancel belongs to the window and not to PanelBackground, so it can still close the panel
    // when ShowPanel(false) or LockSettings has disabled everything else.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancelRow->addStretch();
    cancelRow->addWidget(cancel);
    outer->addLayout(cancelRow);

    connect(m_modeButtons, &QButtonGroup::idClicked, this, &TPIDdisplay::ModeofOperationClick);
    connect(ok, &QPushButton::clicked, this, &TPIDdisplay::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &TPIDdisplay::CancelButtonClick);
    connect(help, &QPushButton::clicked, this, &TPIDdisplay::HelpButtonClick);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the lists in panelSetUp does not count as a change. Both channel lists share one handler, as
    // either change merely makes the button available.
    connect(ActionComboBox, &QComboBox::activated, this, &TPIDdisplay::ActionComboBoxChange);
    connect(OutputsComboBox, &QComboBox::activated, this, &TPIDdisplay::OutputsComboBoxChange);
    connect(InputsComboBox, &QComboBox::activated, this, &TPIDdisplay::OutputsComboBoxChange);
    connect(BtnApplyRiconfig, &QPushButton::clicked, this, &TPIDdisplay::BtnApplyRiconfigClick);
}

QWidget* TPIDdisplay::buildSettingsPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);

    auto* automatic = new QGroupBox(QStringLiteral(" Automatic Operation "), page);
    auto* grid = new QGridLayout(automatic);
    // The edit pointer is taken by reference, so the call fills the member itself. The two
    // optional arguments hand back the caption and units labels where these must be changed or
    // hidden later.
    const auto row = [&](int r, const QString& caption, QLineEdit*& edit, const QString& units,
                         QLabel** captionLabel = nullptr, QLabel** unitsLabel = nullptr) {
        auto* c = new QLabel(caption, automatic);
        edit = new QLineEdit(automatic);
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        auto* u = new QLabel(units, automatic);
        grid->addWidget(c, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(u, r, 2);
        if (captionLabel)
            *captionLabel = c;
        if (unitsLabel)
            *unitsLabel = u;
    };
    row(0, QStringLiteral("Set Point"), SetPoint, QString(), nullptr, &SetPointUnits);
    row(1, QStringLiteral("Proportional Band"), PropBand, QStringLiteral("%"));
    row(2, QStringLiteral("Integral Time"), IntegralTime, QStringLiteral("Secs"));
    row(3, QStringLiteral("Derivative Time"), DerivTime, QStringLiteral("Secs"));
    row(4, QStringLiteral("Cycle Time"), CycleTime, QStringLiteral("Secs"), &lblCycleTime,
        &CycleTimeUnits);
    layout->addWidget(automatic);

    auto* right = new QVBoxLayout;
    ManualOpGBox = new QGroupBox(QStringLiteral(" Manual Operation "), page);
    auto* manual = new QGridLayout(ManualOpGBox);
    Label12 = new QLabel(QStringLiteral("Manual Output"), ManualOpGBox);
    ManualOutput = new TSpinEdit(ManualOpGBox);
    ManOutUnits = new QLabel(QStringLiteral("%"), ManualOpGBox);
    RefluxRatio = new QLineEdit(ManualOpGBox);
    manual->addWidget(Label12, 0, 0);
    manual->addWidget(ManualOutput, 0, 1);
    // Shares the grid cell with ManualOutput. panelSetUp shows one of the two, depending on
    // whether the loop controls reflux.
    manual->addWidget(RefluxRatio, 0, 1);
    manual->addWidget(ManOutUnits, 0, 2);
    auto* currentLabel = new QLabel(QStringLiteral("Current Reflux"), ManualOpGBox);
    AutoRatio = new QLineEdit(ManualOpGBox);
    AutoRatio->setReadOnly(true);
    auto* rateLabel = new QLabel(QStringLiteral("Rate of Change"), ManualOpGBox);
    RateOfChange = new QLineEdit(ManualOpGBox);
    auto* perSec = new QLabel(QStringLiteral("per sec"), ManualOpGBox);
    SpeedButton1 = new QToolButton(ManualOpGBox);
    SpeedButton1->setText(QStringLiteral("Start"));
    manual->addWidget(currentLabel, 1, 0);
    manual->addWidget(AutoRatio, 1, 1, 1, 2);
    manual->addWidget(rateLabel, 2, 0);
    manual->addWidget(RateOfChange, 2, 1);
    manual->addWidget(perSec, 2, 2);
    manual->addWidget(SpeedButton1, 3, 1);
    // Everything listed here is shown or hidden as one by panelSetUp; a new reflux widget has to
    // be added to the list.
    m_refluxControls = {RefluxRatio,  currentLabel, AutoRatio,   rateLabel,
                        RateOfChange, perSec,       SpeedButton1};
    right->addWidget(ManualOpGBox);

    auto* buttons = new QGridLayout;
    const QStringList captions{QStringLiteral("Apply"), QStringLiteral("Save"),
                               QStringLiteral("Restore"), QStringLiteral("Default")};
    // Runs parallel to the captions, so both must keep the same order. The buttons fill a grid of
    // two by two: Apply and Save above, Restore and Default below.
    const std::array<void (TPIDdisplay::*)(), 4> handlers{
        &TPIDdisplay::ApplyButtonClick, &TPIDdisplay::SaveButtonClick,
        &TPIDdisplay::RestoreButtonClick, &TPIDdisplay::DefaultButtonClick};
    for (int k = 0; k < 4; ++k) {
        auto* b = new QPushButton(captions[k], page);
        buttons->addWidget(b, k / 2, k % 2);
        connect(b, &QPushButton::clicked, this, handlers[std::size_t(k)]);
    }
    right->addLayout(buttons);
    right->addStretch();
    layout->addLayout(right);

    // This signal also comes when code changes the value, and its handler drives the output, so
    // code that must not do so has to block signals first. The textEdited signal used for the rate
    // comes from typing alone.
    connect(ManualOutput, &QSpinBox::valueChanged, this, &TPIDdisplay::ManualOutputChange);
    connect(RateOfChange, &QLineEdit::textEdited, this, &TPIDdisplay::RateOfChangeChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TPIDdisplay::SpeedButton1Click);
    return page;
}

QWidget* TPIDdisplay::buildCalculationsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    CalcPanel = new QWidget(page);
    auto* grid = new QGridLayout(CalcPanel);
    // The share label is optional: lines without a percentage pass null and leave the third column
    // empty.
    const auto line = [&](int r, const QString& caption, QLabel*& value, QLabel** share) {
        grid->addWidget(new QLabel(caption, CalcPanel), r, 0);
        value = valueLabel(QStringLiteral("-"), CalcPanel);
        grid->addWidget(value, r, 1);
        if (share) {
            *share = valueLabel(QStringLiteral("[ - ]"), CalcPanel);
            grid->addWidget(*share, r, 2);
        }
    };
    line(0, QStringLiteral("Time Since Last Calculation:"), calcTime, nullptr);
    line(1, QStringLiteral("Calculated Error:"), CalcError, &ErrorProp);
    line(2, QStringLiteral("Proportional Portion of PID output:"), CalcProportional, &PropProp);
    line(3, QStringLiteral("Integral Portion of PID output:"), CalcIntegral, &IntProp);
    line(4, QStringLiteral("Derivative Portion of PID output:"), CalcDeriv, &DerivProp);
    line(5, QStringLiteral("Gain:"), CalcGain, nullptr);
    line(6, QStringLiteral("Calculated PID output:"), CalcCalcOutput, nullptr);
    line(7, QStringLiteral("Output at Zero Error:"), CalcZeroErrorOutput, nullptr);
    line(8, QStringLiteral("Actual PID Output:"), CalcActualOutput, nullptr);
    layout->addWidget(CalcPanel);
    layout->addStretch();
    return page;
}

// The definition is loaded first because panelSetUp displays the loop it describes. Passing true
// also puts the loop into its starting mode.
void TPIDdisplay::InitController(int index) {
    ControllerIndex = index;
    LoadPIDDefinition();
    panelSetUp(true);
}

// Brings the whole panel into line with the present sources and flags. It runs at start and again
// after a change of channels; in the second case atStart is false and the operating mode is not
// touched here.
void TPIDdisplay::panelSetUp(bool atStart) {
    SetPointUnits->setText(MeasuredData ? MeasuredData->Units_text() : QString());
    ManOutUnits->setText(QStringLiteral("%"));
    // Shown again before the test below, because a change of channels can turn a remote set point
    // into a loop that does have an Off mode.
    m_offButton->setVisible(true);
    int mode = ModeOff;
    if (IsSetPointController) {
        // A remote set point has no Off.
        m_offButton->setVisible(false);
        ManOutUnits->setText(ControlData->Units_text());
        for (QWidget* w : {static_cast<QWidget*>(CycleTime), static_cast<QWidget*>(lblCycleTime),
                           static_cast<QWidget*>(CycleTimeUnits)})
            w->setVisible(false);
        // With Off hidden, Manual is the starting mode that leaves the loop out of automatic
        // control.
        mode = ModeManual;
    }
    if (atStart) {
        m_modeButtons->button(mode)->setChecked(true);
        // Checking a button from code does not emit idClicked, so the handler is called directly;
        // otherwise the button and OperationalMode would disagree.
        ModeofOperationClick(mode);
    }
    const int diagramIndex = TabbedNotebook1->indexOf(m_diagramPage);
    const QString picture =
        DiagramName.isEmpty()
            ? QString()
            : resolveInFolder(m_list.Config().PathName, QStringLiteral("config\\") + DiagramName);
    const QPixmap image(picture);
    // A picture that is missing or cannot be read gives a null pixmap and is treated like no
    // diagram at all: the tab goes. The index is -1 while the tab is out, which prevents a second
    // insertion or removal.
    if (!DiagramName.isEmpty() && !image.isNull()) {
        Image1->setPixmap(image);
        if (diagramIndex < 0)
            TabbedNotebook1->insertTab(DiagramPageIndex, m_diagramPage,
                                       QStringLiteral("Block Diagram"));
    } else if (diagramIndex >= 0) {
        // Qt does not delete a page when its tab is removed, so m_diagramPage stays usable for a
        // later insertion.
        TabbedNotebook1->removeTab(diagramIndex);
    }
    TabbedNotebook1->setCurrentIndex(0);
    m_offButton->setText(IsRefluxController ? QStringLiteral("Off (Total Reflux)")
                                            : QStringLiteral("Off"));
    ManualOpGBox->setTitle(IsRefluxController ? QStringLiteral(" Reflux Ratio ")
                                              : QStringLiteral(" Manual Operation "));
    Label12->setText(IsRefluxController ? QStringLiteral("Initial")
                                        : QStringLiteral("Manual Output"));
    // Has to follow the earlier assignments of the units, as it overrides both the percent sign
    // and the units of the controlled variable.
    if (IsRefluxController)
        ManOutUnits->setText(QStringLiteral(":1"));
    ManualOutput->setVisible(!IsRefluxController);
    for (QWidget* w : m_refluxControls)
        w->setVisible(IsRefluxController);
    RefluxRateOfChange = 0.0;
    {
        // A new range can force the spin box to another value. Without the blocker,
        // ManualOutputChange would then drive the output merely because the panel was being set
        // up.
        const QSignalBlocker quiet(ManualOutput);
        ManualOutput->setRange(roundHalfEven(ControlMinValue), roundHalfEven(ControlMaxValue));
    }
    // Typing is ruled out in one case: an analogue output whose ControlEditorEnabled is false.
    ManualOutput->SetEditorEnabled(!UsesAnalogueOutput || ControlEditorEnabled);

    const TRigConfig& config = m_list.Config();
    const QSignalBlocker quietOut(OutputsComboBox);
    const QSignalBlocker quietIn(InputsComboBox);
    OutputsComboBox->clear();
    OutputsComboBox->addItems(config.OutputChannelNames);
    InputsComboBox->clear();
    InputsComboBox->addItems(config.InputChannelNames);
    // A name that is not in the list gives index -1 and an empty selection. BtnApplyRiconfigClick
    // treats -1 as no choice and keeps the present channel.
    if (ControlData)
        OutputsComboBox->setCurrentIndex(OutputsComboBox->findText(ControlData->long_text()));
    if (MeasuredData)
        InputsComboBox->setCurrentIndex(InputsComboBox->findText(MeasuredData->long_text()));
    // The list holds Direct at 0 and Reverse at 1; a Direction of 1 means direct and any other
    // value is shown as reverse.
    ActionComboBox->setCurrentIndex(Direction == 1 ? 0 : 1);
    for (QWidget* w : {InputsComboBox, OutputsComboBox, ActionComboBox})
        w->setEnabled(Configurable);
    // The output axis uses the controlled variable's own units for a remote set point and percent
    // otherwise.
    TrendView->setScales(MeasuredData ? MeasuredData->Units_text() : QString(),
                         IsSetPointController && ControlData ? ControlData->Units_text()
                                                             : QStringLiteral("%"),
                         ControlMinValue, ControlMaxValue);
    refreshStepSummary();
    FormActivate();
}

void TPIDdisplay::showEvent(QShowEvent* event) {
    // FormShow: a cycle time only for outputs that are switched.
    const bool cycle = !UsesAnalogueOutput && !IsSetPointController;
    for (QWidget* w : {static_cast<QWidget*>(CycleTime), static_cast<QWidget*>(lblCycleTime),
                       static_cast<QWidget*>(CycleTimeUnits)})
        w->setVisible(cycle);
    // Refills the boxes from the terms in use whenever the window is shown, so values typed
    // earlier but not applied are dropped.
    FormActivate();
    QWidget::showEvent(event);
}

void TPIDdisplay::FormActivate() {
    SetPoint->setText(FixedText(SetPointTerm, 5, 1));
    PropBand->setText(GeneralText(m_proportionalTerm));
    IntegralTime->setText(GeneralText(m_integralTerm));
    DerivTime->setText(GeneralText(m_derivativeTerm));
    CycleTime->setText(GeneralText(CycleTerm));
    if (IsRefluxController) {
        // At 100 the ratio is not calculated: the box shows 0 and BasicRefluxRatio keeps its
        // earlier value.
        if (ZeroErrorPIDOutput != 100.0) {
            // The namespace is needed because the member RefluxRatio, a line edit, hides the
            // function of that name inside the class.
            BasicRefluxRatio = tessary::RefluxRatio(ZeroErrorPIDOutput);
            RefluxRatio->setText(FixedText(BasicRefluxRatio, 7, 3));
        } else {
            RefluxRatio->setText(QStringLiteral("0"));
        }
    }
}

void TPIDdisplay::ShowPanel(bool editable) {
    // When not editable the panel can still be read and closed with Cancel, but nothing in it can
    // be changed.
    PanelBackground->setEnabled(editable);
    show();
    raise();
    activateWindow();
}

void TPIDdisplay::LockSettings() {
    PanelBackground->setEnabled(false);
}

// Stores the mode, then lets the dependent parts follow: manual controls are enabled in Manual
// alone, and a step test in progress is given up outside Automatic. The integrator is reset so
// that the sum from the previous mode does not carry over. Clicking the mode already in force goes
// through here too and resets the integrator as well.
void TPIDdisplay::setMode(int mode) {
    OperationalMode = mode;
    const bool manual = mode == ModeManual;
    ManualOpGBox->setEnabled(manual);
    SpeedButton1->setEnabled(manual);
    if (mode != ModeAutomatic)
        m_step.abandon(QStringLiteral("Abandoned: the loop left Automatic."));
    ResetIntegrator();
    SetSchedulerState();
}

void TPIDdisplay::ModeofOperationClick(int mode) {
    setMode(mode);
}

void TPIDdisplay::ApplyButtonClick() {
    ApplySettings();
}

void TPIDdisplay::OKButtonClick() {
    // The window stays open when the settings are not accepted, so that the entry can be
    // corrected.
    if (ApplySettings())
        hide();
}

void TPIDdisplay::CancelButtonClick() {
    // Nothing is undone: settings already applied, and changes of mode or control action, stay in
    // force.
    hide();
}

void TPIDdisplay::SaveButtonClick() {
    struct Box {
        QLineEdit* edit;
        double value = 0.0;
    };
    std::array<Box, 4> boxes{{{SetPoint}, {PropBand}, {IntegralTime}, {DerivTime}}};
    // Saves the text in the boxes, whether applied or not. All four are converted before the sheet
    // is touched, so one bad entry leaves it unchanged. An empty box or a decimal comma, as in
    // 1,5, is refused.
    for (Box& b : boxes) {
        bool ok = false;
        b.value = b.edit->text().trimmed().toDouble(&ok);
        if (!ok) {
            showError(QStringLiteral("'%1' is not a valid floating point value.\rThe PID sheet "
                                     "was not changed.")
                          .arg(b.edit->text()));
            return;
        }
    }
    // The sheet is read afresh before the four cells are changed. The result is both the success
    // flag, with 0 ending the save, and the type passed on to Write.
    const int type = reloadSheet();
    if (type == 0)
        return;
    for (int k = 0; k < 4; ++k)
        Sheet1.setNumberRC(ControllerIndex, ColSavedSetPoint + k, boxes[std::size_t(k)].value);
    if (!Sheet1.Write(m_list.Config().PID_Spreadsheet, type))
        showError(QStringLiteral("PID Controller : the settings could not be saved; the PID "
                                 "sheet was left as it was.\r") +
                  Sheet1.LastError());
}

void TPIDdisplay::RestoreButtonClick() {
    if (!reloadSheet())
        return;
    // Differs from DefaultButtonClick in this flag alone. FormActivate must come afterwards, or
    // the boxes would go on showing the old terms.
    readTuning(false);
    FormActivate();
}

void TPIDdisplay::DefaultButtonClick() {
    if (!reloadSheet())
        return;
    readTuning(true);
    FormActivate();
}

void TPIDdisplay::HelpButtonClick() {
    if (showHelp)
        showHelp(QStringLiteral("PID_Controller"));
}

void TPIDdisplay::ManualOutputChange() {
    // The entry takes effect with each change of the box, without Apply. It is stored as the
    // output at zero error as well as the present PID output, so both agree before the output is
    // driven.
    ZeroErrorPIDOutput = ManualOutput->value();
    m_pid.PIDOutput = ZeroErrorPIDOutput;
    DriveContinuousOutput();
}

void TPIDdisplay::RateOfChangeChange() {
    bool ok = false;
    const double rate = RateOfChange->text().toDouble(&ok);
    // Text that is not a number, such as an empty box or a half-typed entry, counts as a rate of
    // 0. Any edit also clears the ratio added so far, so a new rate starts again from the initial
    // ratio.
    RefluxRateOfChange = ok ? rate : 0.0;
    AdditionalRefluxRatio = 0.0;
}

void TPIDdisplay::SpeedButton1Click() {
    RefluxRunning = !RefluxRunning;
    // The caption names what the next click will do, not the present state.
    SpeedButton1->setText(RefluxRunning ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void TPIDdisplay::ActionComboBoxChange() {
    // Acts on the running loop at once, unlike the channel lists beside it.
    Direction = ActionComboBox->currentIndex() == 0 ? 1 : -1;
}

void TPIDdisplay::OutputsComboBoxChange() {
    BtnApplyRiconfig->setEnabled(true);
}

void TPIDdisplay::BtnApplyRiconfigClick() {
    // Keeps timer ticks away while the old sources are released and the new ones linked; the last
    // line of the method starts it again.
    Timer1->stop();
    const TRigConfig& config = m_list.Config();
    const int out = OutputsComboBox->currentIndex();
    const int in = InputsComboBox->currentIndex();
    // The old analogue output is handed back first: the link is cut, its schedule points to its
    // own channel again and scheduling resumes. This needs the old value of
    // ControlVariableChannel, so it must come before the new number is stored below.
    if (TKwAnalogueOutputSource* old = analogueOutput()) {
        old->SeverPIDLink();
        old->ResetSchedulerChnlTarget(ControlVariableChannel);
        old->ResumeScheduling();
        old->FAOSchedStatus = PID_NO;
    }
    releaseSources();
    // An index of -1, meaning nothing is selected, leaves the channel number as it was. The same
    // holds for the input.
    if (out >= 0 && out < config.OutputChannelNumbers.size())
        ControlVariableChannel = config.OutputChannelNumbers[out];
    if (in >= 0 && in < config.InputChannelNumbers.size())
        MeasuredVariableChannel = config.InputChannelNumbers[in];
    // Negative channel numbers stand for analogue outputs; the others are treated as switched
    // ones, which have a cycle time.
    UsesAnalogueOutput = ControlVariableChannel < 0;
    // Cleared before linking, so that the kind of the previous output does not carry over into
    // panelSetUp.
    IsDACController = IsRefluxController = IsSetPointController = false;
    ManualOpGBox->setEnabled(true);
    const bool linked = LinkSources();
    if (!linked)
        showError(QStringLiteral("Selection is invalid - Please choose again"));
    // Runs even after a failed link, so that the lists and units show what is really connected.
    // The mode is not set here, because atStart is false.
    panelSetUp(false);
    if (TKwAnalogueOutputSource* now = analogueOutput()) {
        // The new output's schedule is pointed at the measured channel, whereas the release above
        // pointed the old one at its own output channel.
        now->ResetSchedulerChnlTarget(MeasuredVariableChannel);
        now->FPIDLink = this;
        now->ResumeScheduling();
        m_modeButtons->button(ModeAutomatic)->setChecked(true);
        // Set directly because checking the button from code does not call the click handler. An
        // output that is not analogue skips this block and keeps its mode.
        OperationalMode = ModeAutomatic;
        ResetIntegrator();
    }
    // Comes after the block above, so that the scheduler state is set with the final mode in
    // place. After a failed link it is left out.
    if (linked)
        SetSchedulerState();
    BtnApplyRiconfig->setEnabled(false);
    Timer1->start();
}

void TPIDdisplay::refreshCalculations() {
    // In Manual and Off the labels keep the figures of the last automatic calculation.
    if (OperationalMode != ModeAutomatic)
        return;
    const TPidState& s = m_pid;
    calcTime->setText(FixedText(s.TimeSinceLastCalc, 2, 3) + QStringLiteral(" secs"));
    const QString units = MeasuredData ? MeasuredData->Units_text() : QString();
    CalcError->setText(FixedText(s.CalculatedError, 5, 1) + u' ' + units);
    const double span =
        MeasuredData ? MeasuredData->MaxProcValue() - MeasuredData->MinProcValue() : 0.0;
    // Without a measured variable, or with equal limits, there is no span to divide by and the
    // label keeps its text. An error of 10 on a range from 0 to 200 shows as 5 % of the span.
    if (span != 0.0)
        ErrorProp->setText(QStringLiteral("[ ") +
                           FixedText(s.CalculatedError * 100.0 / span, 4, 0) +
                           QStringLiteral(" % measured full span ]"));
    CalcGain->setText(FixedText(s.Gain, 4, 1));
    const auto percent = [](double v) -> QString {
        return FixedText(v, 3, 1) + QStringLiteral(" %");
    };
    CalcCalcOutput->setText(percent(s.CalcPIDOutput));
    CalcZeroErrorOutput->setText(percent(ZeroErrorPIDOutput));
    CalcActualOutput->setText(percent(s.PIDOutput));
    const std::array<std::pair<QLabel*, QLabel*>, 3> terms{
        {{CalcProportional, PropProp}, {CalcIntegral, IntProp}, {CalcDeriv, DerivProp}}};
    // The order has to match the label pairs above: proportional, integral, derivative.
    const std::array<double, 3> values{s.ProportionalValue, s.IntegralValue, s.DerivativeValue};
    for (std::size_t k = 0; k < terms.size(); ++k) {
        // Shares are relative to the calculated output, which must not be zero for the division: a
        // proportional part of 30 in an output of 50 reads 60.0 %. A part with the opposite sign
        // to the output gives a negative share.
        if (s.CalcPIDOutput != 0.0) {
            terms[k].first->setText(percent(values[k]));
            terms[k].second->setText(QStringLiteral("[ ") +
                                     FixedText(values[k] * 100.0 / s.CalcPIDOutput, 3, 1) +
                                     QStringLiteral(" % of output ]"));
        } else {
            terms[k].first->setText(FixedText(values[k], 3, 1) +
                                    QStringLiteral(" %,  0 % of output"));
        }
    }
}

} // namespace tessary
