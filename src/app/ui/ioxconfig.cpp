#include "app/ui/ioxconfig.h"

#include "app/ui/master.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "platform/services/inifile.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "rig/rigcfg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int kSampleGroupHeight = 80;
constexpr int kInformationGroupHeight = 110;
constexpr int kButtonHeight = 25;
constexpr int kWindowWidth = 470;
constexpr int kNeutralRefresh = 50; // the refresh setting that leaves the period alone

const QString kIox = QStringLiteral("IOX");
const QString kIox7 = QStringLiteral("IOX7");

QString inputModeText(int mode) {
    switch (mode) {
    case 1:
        return QStringLiteral("Single Ended");
    case 2:
        return QStringLiteral("Differential");
    default:
        return QStringLiteral("NONE");
    }
}

QString firmwareText(TDeviceType device) {
    switch (device) {
    case TDeviceType::fast:
        return QStringLiteral("Issue 2");
    case TDeviceType::slow:
        return QStringLiteral("Issue 1");
    case TDeviceType::none:
        break;
    }
    return QStringLiteral("No Device");
}

QSpinBox* spinBox(QWidget* parent, int minimum, int maximum) {
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    return box;
}

QLabel* label(QWidget* parent, const QString& text = {}) {
    return new QLabel(text, parent);
}

// "on" / "off" of the feature switches.
QString featureText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

int adjustedDispatcherPeriod(int timeBase, int refreshPercent) {
    const int delta = roundHalfEven(timeBase * (refreshPercent - kNeutralRefresh) * 0.01);
    return timeBase + delta >= 1 ? timeBase + delta : timeBase;
}

int TIOXConfig::compactHeight() {
    return kSampleGroupHeight + kInformationGroupHeight + kButtonHeight + 70;
}

TIOXConfig::TIOXConfig(TKwIOX& device, TMaster& master, TRigConfig& config)
    : QDialog(&master), FDevice(device), FMaster(master), FConfig(config) {
    setWindowTitle(QStringLiteral("IOX Configuration"));
    setToolTip(QStringLiteral("CTRL + SHFT+ F to force Advanced Setting"));
    setFixedWidth(kWindowWidth);

    auto* sample = new QGroupBox(QStringLiteral(" IOX Sample Parameters "), this);
    sample->setFixedHeight(kSampleGroupHeight);
    FrequencyNumber = spinBox(sample, 50, 2000);
    FilterConstant = spinBox(sample, 1, 255);
    auto* sampleGrid = new QGridLayout(sample);
    sampleGrid->addWidget(label(sample, QStringLiteral("Frequency (msec)")), 0, 0);
    sampleGrid->addWidget(FrequencyNumber, 0, 1);
    sampleGrid->addWidget(label(sample, QStringLiteral("Filter Constant")), 0, 2);
    sampleGrid->addWidget(FilterConstant, 0, 3);

    auto* info = new QGroupBox(QStringLiteral(" Information "), this);
    info->setFixedHeight(kInformationGroupHeight);
    FirmwareIssue = label(info);
    Multiplexing = label(info);
    lblAIsModeMaster = label(info);
    lblAIsModeSlave = label(info);
    lblVComFirmwareIDmaster = label(info);
    lblVComFirmwareIDslave = label(info);
    lblVComFirmwareIDmaster->hide();
    lblVComFirmwareIDslave->hide();
    Label4 = label(info);
    Label6 = label(info);
    Label8 = label(info);
    Label9 = label(info);
    auto* infoGrid = new QGridLayout(info);
    infoGrid->addWidget(label(info, QStringLiteral("Firmware:")), 0, 0);
    infoGrid->addWidget(FirmwareIssue, 0, 1);
    infoGrid->addWidget(lblVComFirmwareIDmaster, 0, 1);
    infoGrid->addWidget(Label4, 0, 2);
    infoGrid->addWidget(Label6, 0, 3);
    infoGrid->addWidget(label(info, QStringLiteral("Multiplexing:")), 1, 0);
    infoGrid->addWidget(Multiplexing, 1, 1);
    infoGrid->addWidget(Label8, 1, 2);
    infoGrid->addWidget(Label9, 1, 3);
    infoGrid->addWidget(label(info, QStringLiteral("Analogue Channels:")), 2, 0);
    infoGrid->addWidget(lblAIsModeMaster, 2, 1);
    infoGrid->addWidget(lblAIsModeSlave, 2, 2);
    infoGrid->addWidget(lblVComFirmwareIDslave, 2, 3);

    FAdvancedPanel = new QWidget(this);
    grbxResponsiveness = new QGroupBox(QStringLiteral(" GUI Performance "), FAdvancedPanel);
    spEdThreadTBdelta = spinBox(grbxResponsiveness, 0, 100);
    spEdThreadTBdelta->setValue(kNeutralRefresh);
    spnedtThreadTimeBase = spinBox(grbxResponsiveness, 1, 65535);
    spnedtThreadTimeBase->setValue(50);
    auto* performance = new QGridLayout(grbxResponsiveness);
    performance->addWidget(label(grbxResponsiveness, QStringLiteral("GUI Refresh %")), 0, 0);
    performance->addWidget(spEdThreadTBdelta, 0, 1);
    performance->addWidget(label(grbxResponsiveness, QStringLiteral("Thread Timebase [ms]")), 1, 0);
    performance->addWidget(spnedtThreadTimeBase, 1, 1);

    grpbxOptions = new QGroupBox(QStringLiteral("Advaced Options"), FAdvancedPanel);
    chckbxAllowSelectionTimeBase =
        new QCheckBox(QStringLiteral("Allow the selection of Thread Timebase"), grpbxOptions);
    (new QVBoxLayout(grpbxOptions))->addWidget(chckbxAllowSelectionTimeBase);

    grpbxTools = new QGroupBox(QStringLiteral("Special Tools"), FAdvancedPanel);
    chkbxEnableScope =
        new QCheckBox(QStringLiteral("Enable the Oscilloscope tool on this exercise"), grpbxTools);
    chkbxEnableScheduler =
        new QCheckBox(QStringLiteral("Enable the Scheduling tool on this exercise"), grpbxTools);
    auto* tools = new QVBoxLayout(grpbxTools);
    tools->addWidget(chkbxEnableScope);
    tools->addWidget(chkbxEnableScheduler);

    grpbxInverter =
        new QGroupBox(QStringLiteral("IOX7 and Inverter Programmer Options"), FAdvancedPanel);
    chkbxLoadInverterPrg =
        new QCheckBox(QStringLiteral("Show Inverter Query Button"), grpbxInverter);
    chkbxEnableInverterPrg =
        new QCheckBox(QStringLiteral("Enable  Inverter Query Button"), grpbxInverter);
    chkbxIsIOX7 = new QCheckBox(QStringLiteral("Set IOX7 mode"), grpbxInverter);
    chkbxRetIOX7dataAuto =
        new QCheckBox(QStringLiteral("Query the IOX7 automatically"), grpbxInverter);
    auto* inverter = new QGridLayout(grpbxInverter);
    inverter->addWidget(chkbxLoadInverterPrg, 0, 0);
    inverter->addWidget(chkbxEnableInverterPrg, 0, 1);
    inverter->addWidget(chkbxIsIOX7, 1, 0);
    inverter->addWidget(chkbxRetIOX7dataAuto, 1, 1);

    chkbxLock = new QCheckBox(QStringLiteral("Lock/Unlock Advanced Options"), FAdvancedPanel);
    auto* advanced = new QVBoxLayout(FAdvancedPanel);
    advanced->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(grbxResponsiveness),
                       static_cast<QWidget*>(grpbxOptions), static_cast<QWidget*>(grpbxTools),
                       static_cast<QWidget*>(grpbxInverter), static_cast<QWidget*>(chkbxLock)})
        advanced->addWidget(w);

    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setFixedHeight(kButtonHeight);
        b->setAutoDefault(false);
        return b;
    };
    OKButton = button(QStringLiteral("OK"));
    OKButton->setDefault(true);
    CancelButton = button(QStringLiteral("Cancel"));
    HelpButton = button(QStringLiteral("Help"));
    btnApply = button(QStringLiteral("Apply"));
    btnAdvanced = button(QStringLiteral("Advanced->"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {OKButton, CancelButton, HelpButton, btnApply})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnAdvanced);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sample);
    layout->addWidget(info);
    layout->addWidget(FAdvancedPanel);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &TIOXConfig::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TIOXConfig::CancelButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TIOXConfig::HelpButtonClick);
    connect(btnApply, &QPushButton::clicked, this, &TIOXConfig::btnApplyClick);
    connect(btnAdvanced, &QPushButton::clicked, this, &TIOXConfig::btnAdvancedClick);
    connect(chkbxLock, &QCheckBox::toggled, this, &TIOXConfig::ActionLockUnLockExecute);
    connect(chckbxAllowSelectionTimeBase, &QCheckBox::toggled, this,
            &TIOXConfig::ActionToggleAllowSelectionTTBExecute);
    // What the virtual COM link learns about its cards.
    connect(&device, &TKwIOX::masterFirmwareChanged, this, [this](const QString& text) {
        lblVComFirmwareIDmaster->setText(text);
        lblVComFirmwareIDmaster->setVisible(!text.isEmpty());
        FirmwareIssue->setVisible(text.isEmpty());
    });
    connect(&device, &TKwIOX::slaveFirmwareChanged, this, [this](const QString& text) {
        lblVComFirmwareIDslave->setText(text);
        lblVComFirmwareIDslave->setVisible(!text.isEmpty());
    });
    // Stored as soon as leaving is confirmed: a new instance started for another exercise
    // reads the file then, and message boxes still have a whole main window.
    connect(&master, &TMaster::shuttingDown, this, &TIOXConfig::FormDestroy);
    connect(&device, &TKwIOX::masterInputModeChanged, lblAIsModeMaster, &QLabel::setText);
    connect(&device, &TKwIOX::slaveInputModeChanged, lblAIsModeSlave, &QLabel::setText);
    FormCreate();
}

TIOXConfig::~TIOXConfig() {
    FormDestroy();
}

void TIOXConfig::FormCreate() {
    lblAIsModeMaster->setText(QStringLiteral("NA"));
    lblAIsModeSlave->setText(QStringLiteral("NA"));
    chkbxLock->setChecked(true);
    ActionLockUnLockExecute();
    ActionToggleAllowSelectionTTBExecute();
    ShowView(false, false);
    fillSampleParameters();
    // The window sees every key before its controls (Ctrl+Shift+F).
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TIOXConfig::fillSampleParameters() {
    FrequencyNumber->setValue(FDevice.Interval);
    FilterConstant->setValue(FDevice.FilterWeight);
}

void TIOXConfig::ShowView(bool extended, bool advancedEnabled) {
    FIOXConfigurationToolExtended = extended;
    FAdvancedPanel->setVisible(extended);
    btnAdvanced->setEnabled(extended || advancedEnabled);
    setFixedHeight(compactHeight() + (extended ? AdvancedExtraHeight : 0));
}

void TIOXConfig::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

bool TIOXConfig::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

bool TIOXConfig::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FormKeyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TIOXConfig::FormShow() {
    // Only the virtual COM link has dispatcher settings worth offering at once.
    ShowView(false, FDevice.vcomIOActive());
    chkbxLock->setChecked(true);
    ActionLockUnLockExecute();
}

void TIOXConfig::FormActivate() {
    fillSampleParameters();
    lblAIsModeMaster->setText(inputModeText(FConfig.GetrigConfIOXmodeMaster()));
    if (FConfig.Using_EXP)
        lblAIsModeSlave->setText(inputModeText(FConfig.GetrigConfIOXmodeSlave()));
    FirmwareIssue->setText(firmwareText(FDevice.MainDevice));
    Multiplexing->setText(FDevice.Multiplexing ? QStringLiteral("On") : QStringLiteral("Off"));
}

bool TIOXConfig::FormKeyDown(const QKeyEvent& key) {
    const auto held = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key.key() != Qt::Key_F || held != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    btnAdvanced->setEnabled(true);
    return true;
}

void TIOXConfig::ActionLockUnLockExecute() {
    const bool unlocked = !chkbxLock->isChecked();
    for (QGroupBox* group : {grbxResponsiveness, grpbxOptions, grpbxTools, grpbxInverter})
        group->setEnabled(unlocked);
}

void TIOXConfig::ActionToggleAllowSelectionTTBExecute() {
    const bool allowed = chckbxAllowSelectionTimeBase->isChecked();
    spEdThreadTBdelta->setEnabled(allowed);
    spnedtThreadTimeBase->setEnabled(allowed);
}

void TIOXConfig::btnApplyClick() {
    const bool keepRate =
        FrequencyNumber->value() < 100 &&
        ask(QStringLiteral("This frequency may not be maintainable on slower PCs. Is this sample "
                           "rate correct?"),
            MessageButtons::YesNo, MessageKind::Warning) == MessageAnswer::No;
    if (!keepRate) {
        FDevice.Interval = FrequencyNumber->value();
        FDevice.FilterWeight = FilterConstant->value();
        FDevice.WriteParameters();
    }
    FDevice.SetFilter();
    const int base = spnedtThreadTimeBase->value();
    FAppliedPeriod = adjustedDispatcherPeriod(base, spEdThreadTBdelta->value());
    TAvailablePorts::SetDispatcherSpeed(base);
    TAvailablePorts::applyDeltaToDispatcherSpeed(FAppliedPeriod - base);
    ActionToggleAllowSelectionTTBExecute();
}

void TIOXConfig::OKButtonClick() {
    btnApplyClick();
    accept();
}

void TIOXConfig::CancelButtonClick() {
    reject();
}

void TIOXConfig::HelpButtonClick() {
    FMaster.ShowHelp(false, QStringLiteral("IOX_Settings"));
}

void TIOXConfig::btnAdvancedClick() {
    ShowView(!FIOXConfigurationToolExtended, true);
}

int TIOXConfig::Configure(int rate) {
    FDevice.Interval = rate;
    exec();
    return FDevice.Interval;
}

void TIOXConfig::LoadInitialisationValues() {
    if (!FConfig.FPathConfigurationIni.isEmpty()) {
        // Stored values out of range are ignored: the boxes keep their defaults.
        if (FConfig.ThreadSleepTime > 1 && FConfig.ThreadSleepTime < 65535)
            spnedtThreadTimeBase->setValue(FConfig.ThreadSleepTime);
        if (FConfig.GuiRefresh > 1 && FConfig.GuiRefresh < 100)
            spEdThreadTBdelta->setValue(FConfig.GuiRefresh);
        chckbxAllowSelectionTimeBase->setChecked(FConfig.ThreadSettingsChangeable);
        chkbxEnableScope->setChecked(FMaster.ScopeEnabled());
        chkbxEnableScheduler->setChecked(FMaster.SchedulerEnabled());
        chkbxLoadInverterPrg->setChecked(FConfig.InverterQueryShow);
        FMaster.Show_IOX7_items(FConfig.InverterQueryShow);
        chkbxEnableInverterPrg->setChecked(FConfig.InverterQueryEnable);
        FMaster.Enable_IOX7_items(FConfig.InverterQueryEnable);
        chkbxIsIOX7->setChecked(FConfig.FisIOX7mode);
        chkbxRetIOX7dataAuto->setChecked(FConfig.FqueryIOX7atstartUp);
    }
    const bool autocom =
        FConfig.Reg == nullptr || FConfig.Reg->readBool(QStringLiteral("autocom"), true);
    if (autocom)
        FDevice.loadRememberedPorts();
    btnApplyClick();
    if (FDevice.FtryAutoComConnect)
        QMetaObject::invokeMethod(&FMaster, &TMaster::ReconnectComsSilently, Qt::QueuedConnection);
}

void TIOXConfig::FormDestroy() {
    const QString& path = FConfig.FPathConfigurationIni;
    if (FStored || path.isEmpty())
        return;
    FStored = true;
    // Read again: other windows write their own sections of the file while the program runs.
    IniFile ini(path);
    bool written = ini.load();
    if (written) {
        const int period = TAvailablePorts::getDispatcherSleepInterval();
        ini.writeInteger(kIox, QStringLiteral("tbt"), period >= 1 ? period : FAppliedPeriod);
        ini.writeInteger(kIox, QStringLiteral("guiref"), kNeutralRefresh);
        ini.writeBool(kIox, QStringLiteral("threadsel"), chckbxAllowSelectionTimeBase->isChecked());
        ini.writeString(QStringLiteral("Scope"), QStringLiteral("feature"),
                        featureText(chkbxEnableScope));
        ini.writeString(QStringLiteral("AUTOPILOT"), QStringLiteral("feature"),
                        featureText(chkbxEnableScheduler));
        ini.writeBool(kIox7, QStringLiteral("is_iox7_mode"), chkbxIsIOX7->isChecked());
        ini.writeBool(kIox7, QStringLiteral("query_iox7_at_startup"),
                      chkbxRetIOX7dataAuto->isChecked());
        ini.writeBool(kIox7, QStringLiteral("inv_prg_show"), chkbxLoadInverterPrg->isChecked());
        ini.writeBool(kIox7, QStringLiteral("inv_prg_enable"), chkbxEnableInverterPrg->isChecked());
        written = ini.save();
    }
    if (!written)
        showWarning(QStringLiteral("Configuration could not be updated. The user does not have "
                                   "sufficient privillages."));
}

} // namespace tessary
