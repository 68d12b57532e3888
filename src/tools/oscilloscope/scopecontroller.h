#pragma once
// TScopeController: one oscilloscope capture at a time, on either path, without widgets.
// Legacy cards: the registers are programmed and the capture read back at once (the user
// interface waits, as the card needs). Virtual COM link: the scan command goes out through
// the command gate, the card streams the readings to the collector and the device raises
// hsDataRetrieved; the main window hands the count to VComCallBackDataReady. A capture
// whose data never come ends after the capture time-out ("No data returned from
// interface."), and one whose master port is lost ends at once; both give logging back.
//
// Thread rule: user-interface thread only.

#include "logging/scopeimport.h"
#include "tools/oscilloscope/scopesettings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace tessary {

class TKwIOX;

class TScopeController : public QObject {
    Q_OBJECT
public:
    static constexpr int CaptureTimeoutMs = 10000;

    // What a capture stops, resumes and feeds; any may be left unset.
    struct Host {
        std::function<void()> stopLogging;   // logger and history recording
        std::function<void()> resumeLogging; // logger and history timer
        std::function<void(bool busy)> setBusy;
        // The results table takes the capture; false when it could not write it.
        std::function<bool(const TScopeCapture& capture)> takeData;
    };

    // `device` may be null (a rig without an interface device): nothing is captured.
    TScopeController(TKwIOX* device, bool iox7Mode, QObject* parent = nullptr);
    ~TScopeController() override;

    void setHost(Host host) { m_host = std::move(host); }
    void setCaptureTimeout(int ms) { m_timeout.setInterval(ms); }

    // Settings in use; RefreshScanData builds the command from them.
    const TScopeSettings& settings() const { return m_settings; }
    void setSettings(const TScopeSettings& s);
    void RefreshScanData();
    const TScopeCnfg& ScopeCfg() const { return FScopeCfg; }
    const QByteArray& command() const { return FScopeVCOMcommand; }
    QString statusText() const { return scopeStatusText(FScopeVCOMcommand, m_iox7); }

    // Runs one capture; nothing happens without an active path.
    void Capture();
    void AbortScan();
    // End of a link capture: the samples collected, 0 for none, -1 when aborted.
    void VComCallBackDataReady(int aNOS);
    void CaptureDataRetrieved() { FHasCapturedData = false; }

    bool FIsCaptureRunning = false;
    bool FHasCapturedData = false;
    int capturedSamples() const { return int(FVectorHSSScanCH1.size()); }
    std::vector<int> FVectorHSSScanCH1, FVectorHSSScanCH2;
    // The settings the held capture was taken with.
    const TScopeSettings& capturedSettings() const { return m_captured; }

Q_SIGNALS:
    // Capture started or ended, or new data are held: the main window's panel follows.
    void changedScope();
    // A text for the window's status line about the last capture (empty: the command).
    void captureMessage(const QString& text);

private:
    void captureLegacy();
    void endCapture();
    void restoreLinkLogging();
    void linkLost();
    void timedOut();
    void deliver(const QString& source);
    void deliverLinkCapture();

    TKwIOX* m_device;
    bool m_iox7;
    Host m_host;
    TScopeSettings m_settings, m_captured;
    TScopeCnfg FScopeCfg;
    QByteArray FScopeVCOMcommand;
    bool m_onLink = false; // the running capture is on the virtual COM path
    // A link capture's readings are in hand and go to the table in the next event; an
    // abort, a time-out or a lost port can no longer take them away.
    bool m_delivering = false;
    QTimer m_timeout;
};

} // namespace tessary
