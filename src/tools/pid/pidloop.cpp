// The loop operations of TPIDdisplay: definition, linking, tick and outputs.

#include "tools/pid/piddisplay.h"

#include "iox/iox.h"
#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "sources/controls.h"
#include "sources/datalist.h"
#include "sources/digital.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

namespace tessary {

namespace {

// PID sheet columns.
constexpr int ColMeasured = 1, ColControlled = 2, ColAction = 3, ColCycle = 4;
// Each of these starts a block of four adjacent columns in the same order: set point, proportional
// band, integral time, derivative time. readTuning reaches the last three by offset, so both
// blocks must keep that layout.
constexpr int ColDefaultSetPoint = 5, ColSavedSetPoint = 10;
constexpr int ColCascade = 15, ColDiagram = 16, ColReflux = 17, ColConfigurable = 18;

} // namespace

// Starts again from 0 at midnight. The integrator reset, the calculation and the return from a
// hold all take their time from here, so the values they compare share one scale.
double TPIDdisplay::nowMsOfDay() const {
    return clock().now().time().msecsSinceStartOfDay();
}

// Counts from the epoch and so runs on through midnight. The output cycle of a switched line is
// timed with this, not with the time of day.
double TPIDdisplay::nowMs() const {
    return double(clock().now().toMSecsSinceEpoch());
}

// Null unless the linked output really is an analogue output: LinkSources clears the flag for the
// DAC, the remote set point and the digital line, and the cast also covers an unlinked loop.
TKwAnalogueOutputSource* TPIDdisplay::analogueOutput() const {
    return UsesAnalogueOutput ? dynamic_cast<TKwAnalogueOutputSource*>(ControlData) : nullptr;
}

int TPIDdisplay::reloadSheet() {
    if (const int type = Sheet1.Read(m_list.Config().PID_Spreadsheet))
        return type;
    showError(QStringLiteral("PID Controller : the PID sheet cannot be read.\r") +
              Sheet1.LastError());
    return 0;
}

void TPIDdisplay::readTuning(bool defaults) {
    const int row = ControllerIndex;
    bool useDefaults = defaults;
    // One non-zero saved value is enough to take all four from the saved block: 50, 0, 0, 0 gives
    // a set point of 50 with a zero band, not the defaults.
    if (!useDefaults) {
        useDefaults = true;
        for (int c = ColSavedSetPoint; c < ColSavedSetPoint + 4; ++c)
            useDefaults = useDefaults && Sheet1.NumberRC(row, c) == 0.0;
    }
    const int first = useDefaults ? ColDefaultSetPoint : ColSavedSetPoint;
    SetPointTerm = Sheet1.NumberRC(row, first);
    // The band and the times are rounded to whole numbers, the set point is not. A band of 0.4 in
    // the sheet becomes 0 and so makes the loop on/off; the same 0.4 typed in the box stays 0.4.
    m_proportionalTerm = roundHalfEven(Sheet1.NumberRC(row, first + 1));
    m_integralTerm = roundHalfEven(Sheet1.NumberRC(row, first + 2));
    m_derivativeTerm = roundHalfEven(Sheet1.NumberRC(row, first + 3));
    IsOnOffController = m_proportionalTerm == 0.0;
}

void TPIDdisplay::LoadPIDDefinition() {
    const bool read = reloadSheet() != 0;
    const int row = ControllerIndex;
    if (read) {
        MeasuredVariableChannel = roundHalfEven(Sheet1.NumberRC(row, ColMeasured));
        ControlVariableChannel = roundHalfEven(Sheet1.NumberRC(row, ColControlled));
        UsesAnalogueOutput = Sheet1.NumberRC(row, ColControlled) < 0;
        // Any value but 1, a blank cell included, gives the direction -1.
        Direction = Sheet1.NumberRC(row, ColAction) == 1 ? 1 : -1;
        CycleTerm = roundHalfEven(Sheet1.NumberRC(row, ColCycle));
        readTuning(false);
        const QString cascade = Sheet1.TextRC(row, ColCascade).trimmed();
        // The text is tested, not the number, so a blank cell is told apart from a channel number.
        // The box is disabled because CalculatePID overwrites the set point on each calculation.
        if (!cascade.isEmpty()) {
            ExternalSetPointChannel = roundHalfEven(Sheet1.NumberRC(row, ColCascade));
            Cascade = true;
            SetPoint->setEnabled(false);
        }
        DiagramName = Sheet1.TextRC(row, ColDiagram).trimmed();
        IsRefluxController = Sheet1.NumberRC(row, ColReflux) == 1;
        Configurable = Sheet1.NumberRC(row, ColConfigurable) == 1;
    }
    // A row that names no channels links nothing, as a sheet that cannot be read.
    const bool linked = read && LinkSources();
    // Tested apart from the result of LinkSources, which reports on the controlled variable only.
    // A loop can have its output and still lack a reading.
    if (!MeasuredData)
        showError(QStringLiteral("PID Controller : Cannot find Measured Variable"));
    if (!linked)
        showError(QStringLiteral("PID Controller : Cannot find Controlled Variable"));
}

// Takes the first source that fits on each side and returns whether an output was claimed.
// UsesAnalogueOutput must hold the sign from the sheet on entry, since the search below may clear
// it; LoadPIDDefinition sets it just before the call.
bool TPIDdisplay::LinkSources() {
    MeasuredData = nullptr;
    for (TKwSource* s : m_list.Sources()) {
        auto* a = dynamic_cast<TKwIOXAnalogueSource*>(s);
        if (a &&
            (dynamic_cast<TKwAnalogueInputSource*>(s) ||
             dynamic_cast<TKwAnalogueConductivitySource*>(s)) &&
            a->FChannel == MeasuredVariableChannel) {
            MeasuredData = a;
            break;
        }
    }
    IsSetPointController = false;
    ControlData = nullptr;
    for (TKwSource* s : m_list.Sources()) {
        TKwSource* candidate = nullptr;
        if (UsesAnalogueOutput) {
            auto* a = dynamic_cast<TKwIOXAnalogueSource*>(s);
            const bool fits =
                a && a->FChannel == ControlVariableChannel &&
                (dynamic_cast<TKwAnalogueOutputSource*>(s) ||
                 dynamic_cast<TKwRemoteSetPointSource*>(s) || dynamic_cast<TKwDACSource*>(s));
            if (!fits)
                continue;
            candidate = s;
        } else {
            auto* d = dynamic_cast<TKwDigitalOutputSource*>(s);
            if (!d || d->FChannel != ControlVariableChannel)
                continue;
            candidate = s;
        }
        // A fitting source that is already claimed ends the search and leaves ControlData null. A
        // claim this loop still holds counts too, so releaseSources has to come before linking
        // again.
        if (candidate->BeingUsedForPID) {
            showWarning(QStringLiteral("This channel is already in use by another controller."));
            break;
        }
        ControlData = candidate;
        if (auto* out = dynamic_cast<TKwAnalogueOutputSource*>(candidate)) {
            ControlMaxValue = out->MaxProcValue();
            ControlMinValue = out->MinProcValue();
            ControlEditorEnabled = out->EnableEditor;
            // The source now holds a plain pointer to this panel, so the panel must live as long
            // as the source may use it.
            out->FPIDLink = this;
        } else if (auto* sp = dynamic_cast<TKwRemoteSetPointSource*>(candidate)) {
            ControlMaxValue = sp->MaxProcValue();
            ControlMinValue = sp->MinProcValue();
            IsSetPointController = true;
            // DriveContinuousOutput tests this flag first. Left set, it would lead to
            // DriveAnalogueOutput, which finds no analogue output and writes nothing, so the set
            // point would never be driven.
            UsesAnalogueOutput = false;
        } else if (auto* dac = dynamic_cast<TKwDACSource*>(candidate)) {
            ControlMaxValue = dac->MaxProcValue();
            ControlMinValue = dac->MinProcValue();
            IsDACController = true;
            UsesAnalogueOutput = false;
        } else if (auto* line = dynamic_cast<TKwDigitalOutputSource*>(candidate)) {
            OffState = roundHalfEven(line->InitialValue);
            // A switched line has no process range of its own; its output is a percentage that
            // DriveDigitalOutput turns into switching.
            ControlMaxValue = 100.0;
            ControlMinValue = 0.0;
            UsesAnalogueOutput = false;
            IsSetPointController = false;
        }
        break;
    }
    if (FController.Index == ControllerIndex)
        FController.SetHints(GetProcessVariableName(), GetControlVariableName());
    if (ControlData)
        ControlData->BeingUsedForPID = true;
    // Whatever was integrated belongs to the former sources, so the sum starts afresh with the new
    // ones.
    ResetIntegrator();
    return ControlData != nullptr;
}

void TPIDdisplay::ResetIntegrator() {
    // The namespace is needed: inside the class the bare name finds this method, which takes no
    // arguments, and not the function in pidmaths.h.
    tessary::ResetIntegrator(m_pid, nowMsOfDay());
}

void TPIDdisplay::CalculatePID() {
    if (!MeasuredData)
        return;
    // In cascade the set point comes from a column of the run book and is read before the inputs
    // are filled, so this calculation already uses it. The book is shared, and its column stays
    // where it is put here.
    if (Cascade) {
        TF1Book& run = m_list.RunBook();
        run.setCol(ExternalSetPointChannel);
        SetPointTerm = run.Number();
        SetPoint->setText(FixedText(SetPointTerm, 3, 1));
    }
    TPidInputs in;
    in.Measured = MeasuredData->ProcessValue();
    in.SetPoint = SetPointTerm;
    in.Direction = Direction;
    in.MeasuredMax = MeasuredData->MaxProcValue();
    in.MeasuredMin = MeasuredData->MinProcValue();
    in.ProportionalBand = m_proportionalTerm;
    in.IntegralTime = m_integralTerm;
    in.DerivativeTime = m_derivativeTerm;
    in.OutputMin = ControlMinValue;
    in.OutputMax = ControlMaxValue;
    in.ZeroErrorOutput = ZeroErrorPIDOutput;
    in.OnOff = IsOnOffController;
    tessary::CalculatePID(m_pid, in, nowMsOfDay());
}

void TPIDdisplay::ApplyOutput() {
    if (!ControlData)
        return;
    if (!DriveContinuousOutput())
        DriveDigitalOutput();
}

// Reports the kind of output, not success: an analogue output whose scheduler status forbids
// writing still gives true, which keeps the callers from trying the digital line.
bool TPIDdisplay::DriveContinuousOutput() {
    if (UsesAnalogueOutput)
        DriveAnalogueOutput();
    else if (IsDACController)
        DriveDAC();
    else if (IsSetPointController)
        DriveSetPoint();
    else
        return false;
    return true;
}

// The status set by SetSchedulerState picks the value, not OperationalMode. With PID_NO nothing is
// written, which is how a loop that is off leaves the output to the user.
void TPIDdisplay::DriveAnalogueOutput() {
    TKwAnalogueOutputSource* out = analogueOutput();
    if (!out)
        return;
    if (out->FAOSchedStatus == PID_ENGAGED_MANUAL)
        out->AnalogueSet(ManualOutput->value());
    else if (out->FAOSchedStatus == PID_ENGAGED_AUTOMATIC)
        out->AnalogueSet(m_pid.PIDOutput);
}

void TPIDdisplay::DriveDAC() {
    if (auto* dac = dynamic_cast<TKwDACSource*>(ControlData))
        dac->DACSet(m_pid.PIDOutput);
}

void TPIDdisplay::DriveSetPoint() {
    if (auto* sp = dynamic_cast<TKwRemoteSetPointSource*>(ControlData))
        sp->SetPointSet(m_pid.PIDOutput);
}

void TPIDdisplay::DriveDigitalOutput() {
    auto* line = dynamic_cast<TKwDigitalOutputSource*>(ControlData);
    if (!line)
        return;
    // An empty result means there is nothing to switch on this tick, and the line keeps its state.
    if (const auto state = TimeProportionedLine(m_cycle, m_pid.PIDOutput, ControlMinValue,
                                                ControlMaxValue, CycleTerm, OffState, nowMs()))
        line->DigitalOutSet(*state);
}

// Concerns analogue outputs only. In Automatic the scheduler is aimed at the measured channel,
// with its units, so a schedule moves the set point; in Manual and Off it is aimed at the output
// itself, and Manual also suspends it.
void TPIDdisplay::SetSchedulerState() {
    TKwAnalogueOutputSource* out = analogueOutput();
    if (!out)
        return;
    switch (OperationalMode) {
    case ModeAutomatic:
        out->ResetSchedulerChnlTarget(MeasuredVariableChannel);
        if (MeasuredData)
            out->TellSchedulerPIDProcessVarUnit(MeasuredData->Units_text());
        out->ResumeScheduling();
        out->FAOSchedStatus = PID_ENGAGED_AUTOMATIC;
        break;
    case ModeManual:
        out->ResetSchedulerChnlTarget(ControlVariableChannel);
        out->SuspendSheduling();
        out->FAOSchedStatus = PID_ENGAGED_MANUAL;
        break;
    default:
        out->ResetSchedulerChnlTarget(ControlVariableChannel);
        out->ResumeScheduling();
        out->FAOSchedStatus = PID_NO;
        break;
    }
    out->ResetSchedulerMode();
}

void TPIDdisplay::ResetSetPointFromSchedule(double ASetP) {
    // The box is filled first because ApplySettings reads the set point from there.
    SetPoint->setText(GeneralText(ASetP));
    ApplyButtonClick();
}

void TPIDdisplay::manualTick() {
    if (IsRefluxController) {
        // The rate is per second and the tick lasts 250 ms: a rate of 0.4 adds 0.1 each tick. When
        // the ramp is not running the addition falls back to 0 at once.
        AdditionalRefluxRatio =
            RefluxRunning ? AdditionalRefluxRatio + TimerIntervalMs * RefluxRateOfChange / 1000.0
                          : 0.0;
        const double a = BasicRefluxRatio + AdditionalRefluxRatio;
        // Turns the ratio into a percentage of the cycle: a total ratio of 3 gives 300 / 4 = 75.
        m_pid.PIDOutput = a * 100.0 / (a + 1.0);
        AutoRatio->setText(RefluxRatioText(m_pid.PIDOutput));
        DriveDigitalOutput();
    }
    auto* analogue = dynamic_cast<TKwIOXAnalogueSource*>(ControlData);
    if (analogue) {
        // The manual output follows the output, which the user may also set on the diagram.
        ManualOutput->setValue(roundHalfEven(analogue->ProcessValue()));
    } else {
        DriveDigitalOutput();
    }
    // What follows runs only on the first tick in Manual, as Timer1Timer updates PrevOpMode after
    // this call. An analogue output is then sent the value just copied from itself, so the change
    // of mode moves it by no more than the rounding. A digital line starts from the zero-error
    // output and is kept cycling by the calls above on later ticks.
    if (PrevOpMode == ModeManual)
        return;
    if (!DriveContinuousOutput()) {
        m_pid.PIDOutput = ZeroErrorPIDOutput;
        DriveDigitalOutput();
    }
}

void TPIDdisplay::Timer1Timer() {
    switch (OperationalMode) {
    case ModeAutomatic: {
        // Without readings the loop holds its output; when they return it goes on from
        // there without integrating the gap.
        const bool reading = m_list.Device().deliveringReadings();
        if (!reading) {
            m_holding = true;
            // Leaves the switch, not the method: the trend and the labels are still updated.
            // ApplyOutput is skipped, so a switched line stays in its last state during the hold.
            break;
        }
        if (m_holding) {
            m_holding = false;
            // Must come before CalculatePID, or a gap of 60 s would count as one calculation step
            // of 60 s.
            m_pid.PreviousTimeOfCalculation = nowMsOfDay();
        }
        if (IsRefluxController) {
            BasicRefluxRatio = RefluxRatio->text().toDouble();
            ZeroErrorPIDOutput = RefluxPercent(BasicRefluxRatio);
        } else {
            // Read on every tick, so a change in the box acts on an automatic loop without Apply.
            ZeroErrorPIDOutput = ManualOutput->value();
        }
        CalculatePID();
        ApplyOutput();
        break;
    }
    case ModeManual:
        m_holding = false;
        manualTick();
        break;
    default:
        m_holding = false;
        // 100 is the limit of the ratio formula as the ratio grows, so a reflux loop that is off
        // asks for full reflux.
        m_pid.PIDOutput = IsRefluxController ? 100.0 : OffState;
        // A loop that is off leaves a serial DAC to the user, as it leaves an analogue
        // output; a switched line goes to its off state.
        if (!IsDACController)
            ApplyOutput();
        break;
    }
    PrevOpMode = OperationalMode;
    recordTrend();
    if (TabbedNotebook1->currentWidget() == CalcPanel->parentWidget())
        refreshCalculations();
    if (IsRefluxController)
        refreshRatio();
}

void TPIDdisplay::refreshRatio() {
    AutoRatio->setText(RefluxRatioText(m_pid.PIDOutput));
}

// Frees the channels for another controller, or for this one to link again. The pointers
// themselves are kept.
void TPIDdisplay::releaseSources() {
    if (MeasuredData)
        MeasuredData->BeingUsedForPID = false;
    if (ControlData)
        ControlData->BeingUsedForPID = false;
}

bool TPIDdisplay::ApplySettings() {
    struct Box {
        QLineEdit* edit;
        const char* name;
        double value = 0.0;
    };
    std::array<Box, 4> boxes{{{SetPoint, "Set Point"},
                              {PropBand, "Proportional Band"},
                              {IntegralTime, "Integral Time"},
                              {DerivTime, "Derivative Time"}}};
    // All four boxes are parsed before any value is stored, so a bad one leaves the loop as it
    // was. An empty box or a decimal comma fails, and the set point must be a number even in
    // cascade, where it is then ignored.
    for (Box& b : boxes) {
        bool ok = false;
        b.value = b.edit->text().trimmed().toDouble(&ok);
        if (!ok) {
            showError(QStringLiteral("PID Controller : the %1 box does not hold a number ('%2').")
                          .arg(QLatin1String(b.name), b.edit->text()));
            return false;
        }
    }
    if (!Cascade)
        SetPointTerm = boxes[0].value;
    m_proportionalTerm = boxes[1].value;
    m_integralTerm = boxes[2].value;
    m_derivativeTerm = boxes[3].value;
    IsOnOffController = m_proportionalTerm == 0.0;
    bool cycleOk = false;
    const int cycle = CycleTime->text().trimmed().toInt(&cycleOk);
    // A cycle time that is not a whole number is passed over without a message and the old one
    // stays. The change flag is raised only for a different value, so Apply alone does not disturb
    // the running cycle.
    if (cycleOk && cycle != CycleTerm) {
        CycleTerm = cycle;
        m_cycle.CycleTermHasChanged = true;
    }
    ZeroErrorPIDOutput = ManualOutput->value();
    if (IsRefluxController) {
        BasicRefluxRatio = RefluxRatio->text().toDouble();
        // Replaces the manual output taken above: a reflux loop rests on its basic ratio instead.
        ZeroErrorPIDOutput = RefluxPercent(BasicRefluxRatio);
    }
    if (FSide == ClientApp || FSide == ServerApp) {
        // Built last, from the values now in force, so in cascade it carries the external set
        // point and not the text of the box.
        Settings = TPidSettings(ControllerIndex);
        Settings.FSetPoint = SetPointTerm;
        Settings.FProportionalBand = m_proportionalTerm;
        Settings.FDerivativeTime = m_derivativeTerm;
        Settings.FIntegralTime = m_integralTerm;
        Settings.FCycleTime = CycleTerm;
        Settings.FManualOutput = ZeroErrorPIDOutput;
        Settings.FBasicRefluxRatio = BasicRefluxRatio;
        Settings.Fprocessvar = InputsComboBox->currentIndex();
        Settings.Fcontrolvar = OutputsComboBox->currentIndex();
        Settings.Fcontrolaction = ActionComboBox->currentIndex();
        Settings.Fmodeofoperation = OperationalMode;
    }
    return true;
}

} // namespace tessary
