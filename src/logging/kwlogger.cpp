#include "logging/kwlogger.h"

#include "iox/iox.h"
#include "logging/samplecfg.h"
#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/registry.h"
#include "rig/rigcfg.h"
#include "sources/datalist.h"
#include "sources/timingsources.h"

#include <QFileInfo>
#include <algorithm>

namespace tessary {

QString unknownCaptureType(const TRigConfig& config) {
    const int type = config.fData_Capture_Type;
    if (type >= 0 && type <= 3)
        return {};
    // Only an exercise row can give one: the general sheet's own value is checked on reading.
    return QStringLiteral("The capture type %1 in row %2, column C of %3 (exercise %4) is not one "
                          "of 0 (continuous), 1 (manual), 2 (high speed) or 3 (demonstration).")
        .arg(type)
        .arg(config.Expt_Count_Row + config.Experiment_Index)
        .arg(QFileInfo(config.General_Spreadsheet).fileName())
        .arg(config.Experiment_Index);
}

TKwLoggerPanel::TKwLoggerPanel(TRigConfig& config, TLoggerHost* host, QObject* parent)
    : QObject(parent), m_config(config), m_host(host != nullptr ? host : &m_defaultHost) {
    // A coarse timer may fire a little early, and a sample due "now" would then wait a
    // whole period.
    LogTimer.setTimerType(Qt::PreciseTimer);
    connect(&LogTimer, &QTimer::timeout, this, &TKwLoggerPanel::Tick);
}

TKwLoggerPanel::~TKwLoggerPanel() {
    LogTimer.stop();
    delete m_dialog;
}

void TKwLoggerPanel::Initialise(TKwDataList& dataList, TKwIOX* device, bool startTimer) {
    m_dataList = &dataList;
    m_device = device;

    // An unknown capture type would leave the panel in the demonstration's one-sample
    // state with no interval: it samples continuously instead, and says so.
    const QString unknown = unknownCaptureType(m_config);
    if (!unknown.isEmpty())
        showWarning(unknown + QStringLiteral(" Samples are taken continuously."));
    switch (unknown.isEmpty() ? m_config.fData_Capture_Type : 0) {
    case 1:
        Programmed_Sample_Mode = PSS_Manual;
        Current_Sample_State = RSS_Manual;
        break;
    case 0:
        Programmed_Sample_Mode = PSS_FreeRun;
        Current_Sample_State = RSS_Idle;
        break;
    case 2:
        Programmed_Sample_Mode = PSS_HighSpeed;
        Current_Sample_State = RSS_HighSpeed;
        m_host->EnableConfigure(false);
        break;
    default:
        break; // demonstration data: the first tick transfers one sample, then idle
    }
    if (!unknown.isEmpty() || m_config.fData_Capture_Type <= 2)
        Sample_Interval = m_host->SampleInterval();

    IOX_Read_Interval =
        m_config.Reg ? m_config.Reg->readInteger(QStringLiteral("IOX Frequency"), 1000) : 1000;
    if (IOX_Read_Interval <= 0)
        IOX_Read_Interval = 1000;

    Sampling_Duration = 3600;
    Start_Time = 0.0;
    Next_Transfer_Time = clock().monotonicMs();
    Current_Count = Max_Count = Sample_Transfer_Count = 0;
    showSampleState();
    UpdateDisplay = true;
    Processing_Sample_Timer = false;

    LogTimer.setInterval(IOX_Read_Interval);
    if (startTimer)
        LogTimer.start();
    m_host->SetSampleMode(Current_Sample_State);
    m_host->UpdateStatusBar();
}

void TKwLoggerPanel::Tick() {
    if (Processing_Sample_Timer)
        return;
    Processing_Sample_Timer = true;
    if (readsDevice())
        m_device->SampleNow();
    updateHold();
    // Values reach the live row on every tick; the frames are redrawn at most ~25 times a
    // second however short the read interval.
    const qint64 now = clock().monotonicMs();
    const bool display = UpdateDisplay && now - m_lastDisplayMs >= kMinDisplayMs;
    if (display)
        m_lastDisplayMs = now;
    m_dataList->Update_All_Sources(display, Sample_Transfer_Count, Start_Time);
    if (Current_Sample_State == RSS_Active && SamplingHeld) {
        // No catching up afterwards: the held samples are not taken at all.
        Next_Transfer_Time = std::max(Next_Transfer_Time, now);
    } else if (Current_Sample_State == RSS_Active && now >= Next_Transfer_Time && freshReadings()) {
        transferSample();
        Next_Transfer_Time += Encoded_Sample_Interval;
        ++Current_Count;
        if (Programmed_Sample_Mode == PSS_Timed && Current_Count >= Max_Count) {
            Current_Sample_State = RSS_Idle;
            showSampleState();
            Start_Time = 0.0;
        }
    }
    Processing_Sample_Timer = false;
}

bool TKwLoggerPanel::readsDevice() const {
    return m_config.ProgramType != ClientApp && m_config.Using_IOX && m_device != nullptr;
}

void TKwLoggerPanel::updateHold() {
    const bool held = readsDevice() && !m_device->deliveringReadings();
    if (held == SamplingHeld)
        return;
    SamplingHeld = held;
    showSampleState();
    Q_EMIT samplingHeldChanged(held);
}

bool TKwLoggerPanel::freshReadings() const {
    // A reply may come a little after the tick that asked for it: the sample then waits
    // for the next tick rather than repeating the previous readings.
    return !readsDevice() || m_device->readingsReceived() != m_readingsAtLastSample;
}

void TKwLoggerPanel::transferSample() {
    if (readsDevice())
        m_readingsAtLastSample = m_device->readingsReceived();
    ++Sample_Transfer_Count;
    m_dataList->TakeSample(Sample_Transfer_Count);
    Q_EMIT sampleTaken(Sample_Transfer_Count);
}

void TKwLoggerPanel::SampleNow() {
    switch (Current_Sample_State) {
    case RSS_Active:
        Current_Sample_State = RSS_Idle;
        break;
    case RSS_Idle:
        // An interval of 0 (an edited registry value) would sample on every tick for ever.
        if (Sample_Interval <= 0) {
            showError(QStringLiteral("The Sample Interval value is invalid. Please change this "
                                     "value."));
            break;
        }
        if (Sample_Transfer_Count == 0)
            Start_Time = toDateTimeDouble(clock().now());
        Next_Transfer_Time = clock().monotonicMs();
        Current_Count = 0;
        Encoded_Sample_Interval = Sample_Interval;
        Max_Count = int(qint64(Sampling_Duration) * 1000 / Sample_Interval + 1);
        Current_Sample_State = RSS_Active;
        break;
    case RSS_Manual:
        updateHold();
        if (SamplingHeld)
            break;
        if (m_config.fTable_Sample_Count == 1) {
            m_host->EnableSampleCommand(false);
            m_host->EnableNextResults(true);
        }
        if (Sample_Transfer_Count == 0)
            Start_Time = toDateTimeDouble(clock().now());
        m_dataList->Update_All_Sources(UpdateDisplay, Sample_Transfer_Count, Start_Time);
        transferSample();
        break;
    case RSS_HighSpeed:
        m_host->EnableSampleCommand(false);
        m_host->EnableNextResults(true);
        for (TKwSource* source : m_dataList->Sources()) {
            if (auto* burst = dynamic_cast<TKwBurstSource*>(source)) {
                burst->Start();
                // The capture is in: the next may be taken.
                m_host->EnableSampleCommand(true);
            }
        }
        break;
    }
    showSampleState();
}

void TKwLoggerPanel::showSampleState() {
    QString status;
    switch (Current_Sample_State) {
    case RSS_Active:
        m_host->ShowSampleCommand(QStringLiteral("Stop Sample"), kPictureStop);
        status = QStringLiteral("Sampling - click 'STOP' to end the current run");
        break;
    case RSS_Idle:
        m_host->ShowSampleCommand(QStringLiteral("Start Sample"), kPictureGo);
        status = QStringLiteral("Stopped - click 'GO' to begin recording data");
        break;
    case RSS_Manual:
    case RSS_HighSpeed:
        m_host->ShowSampleCommand(QStringLiteral("Sample Now"), kPictureGo);
        if (!m_host->SampleCommandEnabled())
            status = QStringLiteral("Click the New Sheet button to start a new page");
        else if (Current_Sample_State == RSS_Manual)
            status = QStringLiteral("Click 'GO' to record data");
        else
            status = QStringLiteral("Click 'GO' to capture data");
        break;
    }
    if (SamplingHeld)
        status = QStringLiteral("Sampling held: %1. It goes on when readings come in again.")
                     .arg(m_device->notDeliveringReason());
    m_host->SetSampleStatus(status);
    m_host->UpdateStatusBar();
}

// Made when first asked for: a recording without windows never makes it.
TSampleConfig* TKwLoggerPanel::SampleConfig() {
    if (m_dialog)
        return m_dialog;
    m_dialog = new TSampleConfig;
    m_dialog->onAccepted = [this](int intervalMs, bool automatic) {
        m_host->SetSampleInterval(intervalMs);
        if (automatic)
            m_host->UpdateStatusBar();
        if (m_config.Reg)
            m_config.Reg->writeInteger(QStringLiteral("Sample Interval"), intervalMs);
    };
    return m_dialog;
}

void TKwLoggerPanel::ConfigureSample() {
    TSampleConfig& dialog = *SampleConfig();
    dialog.FManual_Sample = Programmed_Sample_Mode == PSS_Manual;
    if (!dialog.FManual_Sample)
        dialog.FFreeRun_Mode = Programmed_Sample_Mode == PSS_FreeRun;
    dialog.FInterval = Sample_Interval;
    dialog.FDuration = Sampling_Duration;
    dialog.LoadFields();
    const bool ok = runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    if (Current_Sample_State == RSS_Active && dialog.FManual_Sample &&
        ask(QStringLiteral("This configuration will stop the current sample run. Is this sample "
                           "count correct?"),
            MessageButtons::YesNo, MessageKind::Information) != MessageAnswer::Yes)
        return;
    ApplyConfiguration(dialog.FManual_Sample, dialog.FFreeRun_Mode, dialog.FInterval,
                       dialog.FDuration);
}

void TKwLoggerPanel::ApplyConfiguration(bool manual, bool freeRun, int intervalMs, int durationS) {
    if (manual) {
        Programmed_Sample_Mode = PSS_Manual;
        Current_Sample_State = RSS_Manual;
    } else {
        Programmed_Sample_Mode = freeRun ? PSS_FreeRun : PSS_Timed;
        if (Current_Sample_State == RSS_Manual)
            Current_Sample_State = RSS_Idle;
    }
    Sample_Interval = intervalMs;
    Sampling_Duration = durationS;
    showSampleState();
    m_host->SetSampleMode(Current_Sample_State);
    m_host->UpdateStatusBar();
}

bool TKwLoggerPanel::ClearData() {
    if (Current_Sample_State == RSS_Active &&
        ask(QStringLiteral(
                "This action will stop the current sample run. Do you wish to continue?"),
            MessageButtons::YesNo, MessageKind::Warning) == MessageAnswer::Yes) {
        Current_Sample_State = RSS_Idle;
        showSampleState();
    }
    if (Current_Sample_State == RSS_Idle || Current_Sample_State == RSS_Manual) {
        Reset_Sample_Status();
        return true;
    }
    return false;
}

void TKwLoggerPanel::NextResults() {
    if (m_config.fTable_Sample_Count == 1) {
        m_host->EnableSampleCommand(true);
        m_host->EnableNextResults(false);
        m_host->AddResultsSheet();
        Start_Time = 0.0;
        Sample_Transfer_Count = 0;
        m_host->SetSampleStatus(QStringLiteral("Click 'GO' to record data"));
    } else if (ClearData()) {
        m_host->AddResultsSheet();
        Start_Time = 0.0;
        Sample_Transfer_Count = 0;
    }
    m_host->UpdateStatusBar();
}

void TKwLoggerPanel::Reset_Sample_Status() {
    Sample_Transfer_Count = 0;
    m_dataList->Update_All_Sources(UpdateDisplay, 0, 0.0);
}

void TKwLoggerPanel::DoIOXSetup() {
    if (!m_config.Using_IOX || m_device == nullptr)
        return;
    m_device->SetTransfer();
    if (m_device->Interval > 0) {
        IOX_Read_Interval = m_device->Interval;
        LogTimer.setInterval(IOX_Read_Interval);
    }
}

} // namespace tessary
