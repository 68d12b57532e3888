#pragma once
// TPIDdisplay: the "PID Controller" window of one loop, and the loop. The loop's state and
// its operations (definition, linking, the 250 ms tick, driving the output, the scheduler
// state) live here; the arithmetic is in sources/pidmaths.h.
//
// Thread rule: the timer, the update pass and the handlers all run on the user-interface
// thread.

#include "platform/workbook/f1book.h"
#include "sources/analogue.h"
#include "sources/controller.h"
#include "sources/pidmaths.h"
#include "sources/pidsettings.h"
#include "sources/stepresponse.h"
#include "tools/pid/trendbuffer.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace tessary {

class TKwDataList;
class TKwDigitalOutputSource;
class TKwControllerSource;
class TPidTrendView;
class TSpinEdit;

class TPIDdisplay : public QWidget, public TControllerPanel, public TAOPIDPanel {
    Q_OBJECT
public:
    enum { ModeAutomatic = 0, ModeManual = 1, ModeOff = 2 };
    static constexpr int TimerIntervalMs = 250;

    // The loop of `controller` (its Index is the PID sheet's row). The timer runs unless
    // the controller's kicking type is timer_off.
    TPIDdisplay(TKwDataList& list, TKwControllerSource& controller, QWidget* parent = nullptr);
    ~TPIDdisplay() override;

    // Help on the panel ("PID_Controller"); unset: no help.
    std::function<void(const QString& topic)> showHelp;

    // ---- Loop operations ----
    void InitController(int index);
    void LoadPIDDefinition();
    bool LinkSources();
    void ResetIntegrator();
    void CalculatePID();
    void ApplyOutput();
    // Drives an analogue output, the DAC or a remote set point; false for a digital line.
    bool DriveContinuousOutput();
    void DriveAnalogueOutput();
    void DriveDAC();
    void DriveSetPoint();
    void DriveDigitalOutput();
    // Reads the settings boxes into the loop; false (with a message naming the box) when
    // one of them does not hold a number: nothing is applied then.
    bool ApplySettings();
    void SetSchedulerState();

    // ---- TControllerPanel ----
    int Mode() const override { return OperationalMode; }
    double TheSetPoint() const override { return SetPointTerm; }
    double TheOutput() const override { return m_pid.PIDOutput; }
    double ProportionalTerm() const override { return m_proportionalTerm; }
    double IntegralTerm() const override { return m_integralTerm; }
    double DerivativeTerm() const override { return m_derivativeTerm; }
    bool Holding() const override { return m_holding; }
    QString GetProcessVariableName() const override;
    QString GetControlVariableName() const override;
    void ShowPanel(bool editable) override;
    void LockSettings() override;

    // ---- TAOPIDPanel ----
    void ResetSetPointFromSchedule(double ASetP) override;

    // ---- Event handlers ----
    void ModeofOperationClick(int mode);
    void ApplyButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void SaveButtonClick();
    void RestoreButtonClick();
    void DefaultButtonClick();
    void HelpButtonClick();
    void ManualOutputChange();
    void RateOfChangeChange();
    void SpeedButton1Click();
    void ActionComboBoxChange();
    void OutputsComboBoxChange();
    void BtnApplyRiconfigClick();
    void Timer1Timer();

    // ---- Loop state ----
    int ControllerIndex = 0;
    int MeasuredVariableChannel = 0;
    int ControlVariableChannel = 0;
    int ExternalSetPointChannel = 0;
    bool UsesAnalogueOutput = false;
    bool IsDACController = false;
    bool IsSetPointController = false;
    bool IsRefluxController = false;
    bool IsOnOffController = false;
    bool Configurable = false;
    int Direction = 1;
    bool Cascade = false;
    int OperationalMode = ModeOff;
    int PrevOpMode = ModeOff;
    double SetPointTerm = 0.0;
    double CycleTerm = 0.0;
    TKwIOXAnalogueSource* MeasuredData = nullptr;
    TKwSource* ControlData = nullptr;
    double ControlMaxValue = 100.0;
    double ControlMinValue = 0.0;
    bool ControlEditorEnabled = true;
    double ZeroErrorPIDOutput = 0.0;
    double BasicRefluxRatio = 0.0;
    double AdditionalRefluxRatio = 0.0;
    double RefluxRateOfChange = 0.0;
    QString DiagramName;
    int OffState = 0;
    bool RefluxRunning = false;
    TProgramType FSide = StandAloneApp;
    TKwControllerSource& FController;
    TPidSettings Settings; // filled on Apply in client and server programs

    const TPidState& Calculation() const { return m_pid; }
    // The Trend page: the readings it plots and the step response since the last change of
    // the set point in Automatic.
    const TTrendBuffer& Trend() const { return m_trend; }
    const TStepAnalysis& StepResponse() const { return m_step; }
    QString StepResponseText() const;
    void CopyStepResponse();

    // ---- Controls ----
    QWidget* PanelBackground = nullptr;
    QComboBox* InputsComboBox = nullptr;
    QComboBox* OutputsComboBox = nullptr;
    QComboBox* ActionComboBox = nullptr;
    QGroupBox* ModeofOperation = nullptr;
    QPushButton* BtnApplyRiconfig = nullptr;
    QTabWidget* TabbedNotebook1 = nullptr;
    QLineEdit* SetPoint = nullptr;
    QLabel* SetPointUnits = nullptr;
    QLineEdit* PropBand = nullptr;
    QLineEdit* IntegralTime = nullptr;
    QLineEdit* DerivTime = nullptr;
    QLineEdit* CycleTime = nullptr;
    QLabel* lblCycleTime = nullptr;
    QLabel* CycleTimeUnits = nullptr;
    QGroupBox* ManualOpGBox = nullptr;
    TSpinEdit* ManualOutput = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* ManOutUnits = nullptr;
    QLineEdit* RefluxRatio = nullptr;
    QLineEdit* AutoRatio = nullptr;
    QLineEdit* RateOfChange = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QWidget* CalcPanel = nullptr;
    QLabel* calcTime = nullptr;
    QLabel* CalcError = nullptr;
    QLabel* CalcProportional = nullptr;
    QLabel* CalcIntegral = nullptr;
    QLabel* CalcDeriv = nullptr;
    QLabel* CalcGain = nullptr;
    QLabel* CalcCalcOutput = nullptr;
    QLabel* CalcZeroErrorOutput = nullptr;
    QLabel* CalcActualOutput = nullptr;
    QLabel* ErrorProp = nullptr;
    QLabel* PropProp = nullptr;
    QLabel* IntProp = nullptr;
    QLabel* DerivProp = nullptr;
    QLabel* Image1 = nullptr;
    TPidTrendView* TrendView = nullptr;
    QLabel* StepSummary = nullptr;
    QPushButton* CopyStepButton = nullptr;
    TF1Book Sheet1;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    QWidget* buildSettingsPage();
    QWidget* buildCalculationsPage();
    QWidget* buildTrendPage();
    // Adds the tick's readings to the trend and the step analysis.
    void recordTrend();
    void refreshStepSummary();
    void panelSetUp(bool atStart);
    void FormActivate();
    void refreshCalculations();
    void refreshRatio();
    void setMode(int mode);
    void manualTick();
    // Reads the PID sheet into Sheet1: its file type, or 0 with a message naming the file.
    int reloadSheet();
    // Set point, band, integral and derivative time from the row: columns 10-13, or the
    // defaults 5-8 when those are all 0 (or `defaults`).
    void readTuning(bool defaults);
    void releaseSources();
    double nowMsOfDay() const;
    double nowMs() const;
    TKwAnalogueOutputSource* analogueOutput() const;

    TKwDataList& m_list;
    TPidState m_pid;
    TTimeProportioning m_cycle;
    double m_proportionalTerm = 0.0; // the loop's settings, as applied
    double m_integralTerm = 0.0;
    double m_derivativeTerm = 0.0;
    bool m_holding = false;
    QButtonGroup* m_modeButtons = nullptr;
    QRadioButton* m_offButton = nullptr;
    QWidget* m_diagramPage = nullptr;
    QWidget* m_trendPage = nullptr;
    TTrendBuffer m_trend;
    TStepAnalysis m_step;
    double m_trendSetPoint = 0.0; // the set point at the previous tick
    bool m_trendStarted = false;
    QList<QWidget*> m_refluxControls;
};

} // namespace tessary
