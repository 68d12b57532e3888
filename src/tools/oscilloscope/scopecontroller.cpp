/*
 * Runs one capture at a time on one of two paths and hands the samples to the host. Over the link,
 * Capture() sends the scan command and returns; the end comes later through
 * VComCallBackDataReady(), the timeout, an abort or a lost connection. On a legacy card the scan
 * runs inside Capture(). m_onLink records the path, and endCapture() undoes what Capture() set up.
 * On the link restoreLinkLogging() runs before it, so the port is back in logging mode when the
 * host resumes logging.
 */
#include "tools/oscilloscope/scopecontroller.h"

#include "iox/comportex.h"
#include "iox/iox.h"
#include "platform/services/messages.h"
#include "tools/oscilloscope/legacyscan.h"

#include <QCoreApplication>

namespace tessary {

namespace {

const QString NoData = QStringLiteral("No data returned from interface.");
const QString NoValidData = QStringLiteral("No valid data");
const QString LinkLost =
    QStringLiteral("The capture stopped: the connection to the interface was lost.");

// The main card of the legacy path as the register programming reaches it.
class DeviceScopeCard final : public ScopeCard {
public:
    explicit DeviceScopeCard(TKwIOX& device) : m_device(device) {}
    bool openCards() override {
        m_device.OpenPorts();
        return m_device.CheckIfPortsOpen();
    }
    bool inputModeSet() const override { return m_device.CheckIfSetInputModeSucceded(); }
    bool writeRam(quint16 location, quint16 value) override {
        return m_device.WriteMainRAM(location, value);
    }
    bool readRam(quint16 location, qint16& word) override {
        return m_device.ReadMainRAM(location, word);
    }
    // DataArray belongs to the device, so the words are copied out, and only after a successful
    // read. On failure `block` keeps its old content.
    bool readBlock(quint16 location, std::array<qint16, 32>& block) override {
        if (!m_device.GetRAMExp2(location))
            return false;
        block = m_device.DataArray;
        return true;
    }
    void failLink(const QString& text) override { m_device.FailMainCard(text); }
    void wait(int ms) override { m_device.Wait(ms); }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    TKwIOX& m_device;
};

} // namespace

TScopeController::TScopeController(TKwIOX* device, bool iox7Mode, QObject* parent)
    : QObject(parent), m_device(device), m_iox7(iox7Mode) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(CaptureTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &TScopeController::timedOut);
    // The device may be null. The configuration is still built then, but Capture() returns at
    // once.
    if (m_device)
        connect(m_device, &TKwIOX::masterPortLost, this, &TScopeController::linkLost);
    RefreshScanData();
}

TScopeController::~TScopeController() = default;

void TScopeController::setSettings(const TScopeSettings& s) {
    m_settings = s;
    RefreshScanData();
}

// The wiring comes from the port object when there is one, otherwise from the device itself. NONE
// counts as SE when a device is present and stays NONE without one.
void TScopeController::RefreshScanData() {
    TIOXInputMode wiring = TIOXInputMode::NONE;
    if (m_device)
        wiring = m_device->comPort() ? m_device->comPort()->FMode : m_device->IOXimMaster();
    if (wiring == TIOXInputMode::NONE && m_device)
        wiring = TIOXInputMode::SE;
    FScopeCfg = buildScopeConfig(m_settings, wiring, m_iox7);
    FScopeVCOMcommand = FScopeCfg.ScopeCmd();
}

void TScopeController::Capture() {
    if (m_device == nullptr || FIsCaptureRunning)
        return;
    // The link is preferred. The legacy card is used only when the link is inactive and the card's
    // ports are open; with neither, the call returns before any state has changed.
    const bool link = m_device->vcomIOActive();
    if (!link && !(m_device->LegIOActive() && m_device->CheckIfPortsOpen()))
        return;
    m_onLink = link;
    if (m_host.setBusy)
        m_host.setBusy(true);
    m_device->GettingBurst = true;
    FIsCaptureRunning = true;
    if (m_host.stopLogging)
        m_host.stopLogging();
    RefreshScanData();
    // A snapshot, so that edits made during the capture do not alter the settings reported with
    // its samples.
    m_captured = m_settings;
    Q_EMIT changedScope();
    if (!link) {
        captureLegacy();
        return;
    }
    m_device->stopFrequencySampling();
    m_device->getScopeScan(FScopeCfg);
    // A gate that is open right after the send means that no answer will come, so the capture ends
    // here instead of waiting for the timeout.
    if (m_device->commandGateOpen()) {
        // Not sent: a configuration the card cannot take (logged as such) or a closed port.
        Q_EMIT captureMessage(FScopeCfg.ErrorFlag
                                  ? QStringLiteral("The capture settings cannot be sent: ") +
                                        QString::fromLatin1(FScopeVCOMcommand).trimmed()
                                  : NoData);
        restoreLinkLogging();
        endCapture();
        return;
    }
    m_timeout.start();
}

// The held vectors are replaced only on success. A scan error leaves the earlier capture as it
// was, while a memory block error clears FHasCapturedData. endCapture() runs before any message,
// so the busy state is already gone when the message appears.
void TScopeController::captureLegacy() {
    DeviceScopeCard card(*m_device);
    LegacyScanResult r = runLegacyScan(card, m_settings);
    if (r.FErrorMemoryBlock) {
        FHasCapturedData = false;
        endCapture();
        showError(QStringLiteral("Error: abnormal read memory block occured"));
    } else if (r.FErrorScan) {
        endCapture();
        showWarning(r.FErrorScanMsg);
    } else {
        FVectorHSSScanCH1 = std::move(r.ch1);
        FVectorHSSScanCH2 = std::move(r.ch2);
        FHasCapturedData = true;
        endCapture();
        deliver(QString());
    }
}

// Signal listeners come first, then the host. The interval handed over is the raw setting, without
// IntervalOffsetUs.
void TScopeController::deliver(const QString& source) {
    Q_EMIT captureMessage(source);
    if (!m_host.takeData)
        return;
    TScopeCapture capture;
    capture.channelOne = m_captured.FAIChannelOne;
    capture.channelTwo = m_captured.FAIChannelTwo;
    capture.sampleInterval = m_captured.FSampleInterval;
    capture.one = FVectorHSSScanCH1;
    capture.two = FVectorHSSScanCH2;
    m_host.takeData(capture);
}

// m_device needs no check here, because a capture only starts with a device. changedScope comes
// last so that its listeners find FIsCaptureRunning cleared.
void TScopeController::endCapture() {
    m_timeout.stop();
    if (m_host.setBusy)
        m_host.setBusy(false);
    FIsCaptureRunning = false;
    m_device->GettingBurst = false;
    if (!m_onLink)
        m_device->OpenPorts();
    if (m_host.resumeLogging)
        m_host.resumeLogging();
    Q_EMIT changedScope();
}

void TScopeController::restoreLinkLogging() {
    // A scan that ends after this must not take the port out of logging mode again.
    if (!m_device->HSCollector().complete())
        m_device->HSCollector().clear();
    m_device->startFrequencySampling();
    m_device->reSetFrequencyReaders();
    m_device->SetVComLoggingMode();
}

// aNOS is the sample count. AbortScan() passes -1, which ends the capture without a message,
// whereas 0 shows NoValidData.
void TScopeController::VComCallBackDataReady(int aNOS) {
    if (!FIsCaptureRunning || !m_onLink || m_delivering)
        return;
    m_timeout.stop();
    THS_data_SerialConnector& collector = m_device->HSCollector();
    if (collector.FHasValidDataCount && aNOS > 0) {
        const bool valid = collector.BuildData(aNOS);
        restoreLinkLogging();
        if (!valid) {
            // The vectors keep the capture held before.
            endCapture();
            showWarning(collector.FErrorReport);
            return;
        }
        // The received count replaces the requested one in the snapshot.
        m_captured.FNumberOfSamples = aNOS;
        // toInt() gives 0 for a text that is not a number, so the vector keeps one entry for each
        // text.
        const auto toInts = [](const QStringList& texts) {
            std::vector<int> v;
            v.reserve(std::size_t(texts.size()));
            for (const QString& t : texts)
                v.push_back(t.toInt());
            return v;
        };
        FVectorHSSScanCH1 = toInts(collector.fStrippedDataCh1);
        FVectorHSSScanCH2 = toInts(collector.fStrippedDataCh2);
        // Parsing the stream and filling the table in one event would hold the window up.
        m_delivering = true;
        // FIsCaptureRunning stays set until the delivery, which keeps a new capture out, and
        // m_delivering makes an abort, a lost link or a second callback return early in between.
        // The timer call is dropped if the controller is destroyed first.
        QTimer::singleShot(0, this, &TScopeController::deliverLinkCapture);
        return;
    }
    FHasCapturedData = false;
    restoreLinkLogging();
    endCapture();
    if (aNOS >= 0)
        showInformation(NoValidData);
}

void TScopeController::deliverLinkCapture() {
    m_delivering = false;
    FHasCapturedData = true;
    endCapture();
    deliver(QString());
}

// A link capture ends through the data callback. On the legacy path the trigger bits are reset
// while the ports are still open, then the ports are closed, and endCapture() opens them again.
void TScopeController::AbortScan() {
    if (!FIsCaptureRunning || m_delivering)
        return;
    if (m_onLink) {
        VComCallBackDataReady(-1);
        return;
    }
    DeviceScopeCard card(*m_device);
    resetScopeTrigger(card, m_settings);
    m_device->ClosePorts();
    endCapture();
}

// Reached when the link gives no answer within CaptureTimeoutMs.
void TScopeController::timedOut() {
    if (!FIsCaptureRunning || !m_onLink)
        return;
    FHasCapturedData = false;
    restoreLinkLogging();
    endCapture();
    Q_EMIT captureMessage(NoData);
    showWarning(NoData);
}

// Once m_delivering is set the samples have already been taken over, so a lost connection no
// longer affects the capture.
void TScopeController::linkLost() {
    if (!FIsCaptureRunning || !m_onLink || m_delivering)
        return;
    FHasCapturedData = false;
    restoreLinkLogging();
    endCapture();
    // The link has shown its own message about the lost connection.
    Q_EMIT captureMessage(LinkLost);
}

} // namespace tessary
