/*
 * Asks all candidate ports for their identification in parallel and gathers the answers from
 * serial events. start() builds one probe per usable port, the receive handlers feed received(),
 * and the answer timer, the last completed probe or cancel() leads to finish(), which closes the
 * ports and reports. The timer doubles as the running flag, so it has to be started before any
 * early end is queued.
 */
#include "tools/dugger/portsearch.h"

#include "iox/serialcommands.h"
#include "platform/serial/comport.h"
#include "tools/dugger/duggercommands.h"

#include <algorithm>

namespace tessary {

namespace {
constexpr qsizetype MaxAnswerBytes = 512; // a port that keeps talking is no card
} // namespace

struct TPortSearch::Probe {
    std::unique_ptr<TApdComPort> port;
    QByteArray bytes;
    // Set by an identification, too many bytes or a lost port; bytes that come later no longer
    // count.
    bool done = false;
};

TPortSearch::TPortSearch(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(AnswerTimeMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
}

// Defined here because destroying the probe list needs the complete Probe type, which the header
// only declares.
TPortSearch::~TPortSearch() = default;

bool TPortSearch::start(const QList<int>& excluded) {
    if (running())
        return false;
    m_found.clear();
    m_probes.clear();
    const QMap<int, QString> ports = PortTable::devicePaths();
    for (auto it = ports.begin(); it != ports.end(); ++it) {
        if (excluded.contains(it.key()))
            continue;
        auto probe = std::make_unique<Probe>();
        probe->port = std::make_unique<TApdComPort>();
        probe->port->Name = QStringLiteral("search");
        probe->port->ComNumber = it.key();
        if (probe->port->Open())
            continue; // an error: not available now
        // The raw pointer stays valid when the unique_ptr moves into m_probes, since the Probe
        // itself does not move. finish() clears the handlers before it frees the probes.
        Probe* p = probe.get();
        probe->port->setAvailHandler([this, p](TApdComPort& port, int count) {
            for (int i = 0; i < count; ++i)
                p->bytes += port.GetChar();
            received(*p);
        });
        probe->port->setLostHandler([p](TApdComPort&) { p->done = true; });
        if (!probe->port->PutString(vcom::COR))
            continue;
        m_probes.push_back(std::move(probe));
    }
    m_timer.start();
    // With no probe no serial event can end the search, so it ends from the event loop instead of
    // waiting out the answer time, and the caller gets true before finished() is emitted.
    if (m_probes.empty())
        QTimer::singleShot(0, this, [this] {
            if (running())
                finish(false);
        });
    return true;
}

void TPortSearch::received(Probe& probe) {
    if (probe.done)
        return;
    // Tested before the size limit, so an identification counts even when it arrives with more
    // than 512 bytes.
    if (const auto id = dugger::cardIdentification(probe.bytes)) {
        probe.done = true;
        m_found.append({probe.port->ComNumber, *id});
    } else if (probe.bytes.size() > MaxAnswerBytes) {
        probe.done = true;
    }
    // The end is queued because this runs inside a port's receive handler, which finish() would
    // clear along with the probe still in use. The timer or cancel() may get there first, hence
    // the second running() test.
    if (std::all_of(m_probes.begin(), m_probes.end(),
                    [](const std::unique_ptr<Probe>& p) { return p->done; }))
        QTimer::singleShot(0, this, [this] {
            if (running())
                finish(false);
        });
}

void TPortSearch::cancel() {
    if (running())
        finish(true);
}

void TPortSearch::finish(bool cancelled) {
    m_timer.stop();
    for (auto& probe : m_probes) {
        probe->port->setAvailHandler({});
        probe->port->setLostHandler({});
        probe->port->Close();
        // A port may still be on the stack of its own serial event: it goes from the loop.
        probe->port.release()->deleteLater();
    }
    m_probes.clear();
    // Cards were added in the order they answered; ports 7 and 3 are reported as 3 and 7.
    std::sort(m_found.begin(), m_found.end(),
              [](const FoundCard& a, const FoundCard& b) { return a.port < b.port; });
    Q_EMIT finished(m_found, cancelled);
}

} // namespace tessary
