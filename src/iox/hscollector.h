#pragma once
// THS_data_SerialConnector: collects the raw stream of a high-speed scan from the master
// port and splits it into the two channels' values (BuildData). Each reading arrives as
// its value text, the type byte of its channel (0x87 + input) and CR.

#include "iox/serialcommands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessary {

class THS_data_SerialConnector {
public:
    // Called once when the expected count of readings has arrived, with the number of
    // samples collected (0 when the count is not a whole number of samples).
    using Completed = std::function<void(int samples)>;
    void setCompleted(Completed completed) { m_completed = std::move(completed); }

    // Empties everything and forgets the configuration.
    void clear();
    // The capture in progress: the collection ends after 4 × NOS − 1 non-printable bytes.
    void setConfig(const TScopeCnfg& config);
    // One chunk of received bytes; ignored once the collection is complete.
    void collect(const QByteArray& chunk);
    bool complete() const { return m_complete; }
    const std::optional<TScopeCnfg>& config() const { return fLastScopeCnf; }
    // Splits the collected stream into fStrippedDataCh1 / fStrippedDataCh2. False with the
    // reason in FErrorReport.
    bool BuildData(int expectedSamples);

    int FGLnp = 0;
    QString FGLB;
    bool FHasValidDataCount = false;
    bool FHasValidData = false;
    QString FErrorReport = QStringLiteral("no data is held");
    int fTargetNOSby4m1 = 0;
    QStringList fStrippedDataCh1, fStrippedDataCh2;

private:
    std::optional<TScopeCnfg> fLastScopeCnf;
    bool m_complete = false;
    Completed m_completed;
};

} // namespace tessary
