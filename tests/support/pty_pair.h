#pragma once
// A pseudo-terminal pair for serial tests: the program opens the slave side as its COM
// port (mapped through TESSARY_PORTS); the test plays the device on the master side.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tessary::test {

// Serial ports report through the event loop: one application object for the whole run.
inline void serialTestApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tessary-serial-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives as long as the test program
}

class PtyPair {
public:
    PtyPair() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0)
            return;
        if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            closeMaster();
            return;
        }
        termios tio{};
        if (::tcgetattr(m_master, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_master, TCSANOW, &tio);
        }
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }

    // What the device sends.
    bool send(const QByteArray& bytes) {
        return m_master >= 0 && ::write(m_master, bytes.constData(),
                                        static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // What the program wrote: waits for `count` bytes at most `timeoutMs`.
    QByteArray receive(qsizetype count, int timeoutMs = 5000) {
        QByteArray got;
        const QDeadlineTimer deadline(timeoutMs);
        while (m_master >= 0 && got.size() < count && !deadline.hasExpired()) {
            pollfd pfd{m_master, POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            if (::poll(&pfd, 1, static_cast<int>(qMin<qint64>(left, INT_MAX))) <= 0)
                continue;
            if (!(pfd.revents & POLLIN))
                break; // the program closed the port
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got;
    }

    // The device goes away.
    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_slavePath;
};

// A TESSARY_PORTS value that maps exactly these COM numbers and hides every other one,
// so the machine's own serial ports play no part.
inline QByteArray onlyPorts(const QMap<int, QString>& ports) {
    QStringList entries;
    for (int n = 1; n <= 50; ++n)
        entries.append(QString::number(n) + u'=' + ports.value(n));
    return entries.join(u',').toLocal8Bit();
}

} // namespace tessary::test
