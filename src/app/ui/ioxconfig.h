#pragma once
// TIOXConfig, "IOX Configuration": the interface device's read interval and input filter,
// what hardware was found, and, in the advanced view, the dispatcher timing of the virtual
// COM link and the feature switches of the exercise's feature file. Start-up loads its
// values once (LoadInitialisationValues); its destruction at program end writes the
// feature-file values back.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tessary {

class TKwIOX;
class TMaster;
class TRigConfig;

// The dispatcher period the refresh setting gives for a time base: the base adjusted by
// round(base * (refresh - 50) %), or the base itself when that would go below 1 ms.
int adjustedDispatcherPeriod(int timeBase, int refreshPercent);

class TIOXConfig final : public QDialog {
    Q_OBJECT
public:
    // `device`, `master` and `config` must outlive the window's use; its destruction
    // touches only `config` (the feature file path).
    TIOXConfig(TKwIOX& device, TMaster& master, TRigConfig& config);
    ~TIOXConfig() override;

    // Start-up: the stored values, the remembered ports, one Apply.
    void LoadInitialisationValues();
    // Shows the window modally with the device's Interval = `rate`; the device's Interval
    // afterwards (what OK, or an Apply before Cancel, made it; else `rate`).
    int Configure(int rate);

    void FormShow();
    void FormActivate();
    // Ctrl+Shift+F enables "Advanced->"; true when the key was used.
    bool FormKeyDown(const QKeyEvent& key);
    void OKButtonClick();
    void CancelButtonClick();
    void HelpButtonClick();
    void btnApplyClick();
    void btnAdvancedClick();
    void ActionLockUnLockExecute();
    void ActionToggleAllowSelectionTTBExecute();

    // Window height of the compact view; the advanced view adds AdvancedExtraHeight.
    static int compactHeight();
    static constexpr int AdvancedExtraHeight = 360;

    bool FIOXConfigurationToolExtended = false;

    // " IOX Sample Parameters "
    QSpinBox* FrequencyNumber;
    QSpinBox* FilterConstant;
    // " Information "
    QLabel* FirmwareIssue;
    QLabel* Multiplexing;
    QLabel* lblAIsModeMaster;
    QLabel* lblAIsModeSlave;
    QLabel* lblVComFirmwareIDmaster;
    QLabel* lblVComFirmwareIDslave;
    // Written by the apparatus and inverter identifier: "IOX7 Version:" and the inverter
    // generation (first row), "Program:" and the inverter program (second row).
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label8;
    QLabel* Label9;
    // " GUI Performance "
    QGroupBox* grbxResponsiveness;
    QSpinBox* spEdThreadTBdelta;
    QSpinBox* spnedtThreadTimeBase;
    // "Advaced Options"
    QGroupBox* grpbxOptions;
    QCheckBox* chckbxAllowSelectionTimeBase;
    // "Special Tools"
    QGroupBox* grpbxTools;
    QCheckBox* chkbxEnableScope;
    QCheckBox* chkbxEnableScheduler;
    // "IOX7 and Inverter Programmer Options"
    QGroupBox* grpbxInverter;
    QCheckBox* chkbxLoadInverterPrg;
    QCheckBox* chkbxEnableInverterPrg;
    QCheckBox* chkbxIsIOX7;
    QCheckBox* chkbxRetIOX7dataAuto;

    QCheckBox* chkbxLock;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;
    QPushButton* btnApply;
    QPushButton* btnAdvanced;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // Writes the feature-file values, once: when leaving is confirmed, else at destruction.
    void FormDestroy();
    // Compact or advanced view; "Advanced->" enabled as given.
    void ShowView(bool extended, bool advancedEnabled);
    void fillSampleParameters();

    TKwIOX& FDevice;
    TMaster& FMaster;
    TRigConfig& FConfig;
    QWidget* FAdvancedPanel = nullptr;
    // The period the last Apply gave the dispatcher: stored at program end when the
    // dispatcher has already gone.
    int FAppliedPeriod = 50;
    bool FStored = false;
};

} // namespace tessary
