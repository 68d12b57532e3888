#pragma once
// One card's virtual COM port: a pseudo-terminal whose slave side the program opens
// through a symbolic link at a fixed path. POSIX only.
//
// While no program holds the slave side open, the master side reports a hang-up (poll
// gives POLLHUP, read gives EIO); that is not an error here: the program may connect,
// close and reconnect as often as it likes, so the caller just stops listening until its
// next tick.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessary::sim {

class PtyPort {
public:
    // Output the program does not read is dropped beyond this.
    static constexpr qsizetype MaxQueuedBytes = 1 << 20;

    explicit PtyPort(QByteArray linkPath) : m_linkPath(std::move(linkPath)) {}
    ~PtyPort() { unplug(); }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // A new pseudo-terminal in raw mode with the link pointed at its slave side. An
    // existing link is replaced; anything else at the path is left alone and refused.
    // Empty on success, else what went wrong.
    QString plug();
    // The pseudo-terminal closes and the link (when it still points at it) goes.
    void unplug();
    bool plugged() const { return m_master >= 0; }
    int fd() const { return m_master; }
    const QByteArray& linkPath() const { return m_linkPath; }
    const QByteArray& deviceName() const { return m_device; }

    // Whatever the program sent; false when nobody holds the other side (output waiting
    // for it is dropped).
    bool read(QByteArray& into);
    void queue(QByteArrayView bytes);
    bool hasOutput() const { return !m_out.isEmpty(); }
    // Writes as much of the queued output as the line takes now.
    void flush();

private:
    QByteArray m_linkPath;
    QByteArray m_device; // slave side, e.g. /dev/pts/7
    int m_master = -1;
    QByteArray m_out;
};

} // namespace tessary::sim
