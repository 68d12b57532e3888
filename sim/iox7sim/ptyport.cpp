#include "sim/iox7sim/ptyport.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tessary::sim {

namespace {

QString systemError(const char* what, const QByteArray& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), QString::fromLocal8Bit(path),
             QString::fromLocal8Bit(std::strerror(errno)));
}

// Points the link at target, replacing an existing link atomically (never a file).
QString pointLink(const QByteArray& link, const QByteArray& target) {
    struct stat st {};
    if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
        return QStringLiteral("%1 exists and is not a symbolic link; not replaced")
            .arg(QString::fromLocal8Bit(link));
    const QByteArray temporary = link + ".iox7sim-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(target.constData(), temporary.constData()) != 0)
        return systemError("cannot create the link", temporary);
    if (::rename(temporary.constData(), link.constData()) != 0) {
        const QString error = systemError("cannot create the link", link);
        ::unlink(temporary.constData());
        return error;
    }
    return {};
}

} // namespace

QString PtyPort::plug() {
    unplug();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return systemError("cannot open a pseudo-terminal for", m_linkPath);
    std::array<char, 128> name{};
    termios t{};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name.data(), name.size()) != 0 || ::tcgetattr(master, &t) != 0) {
        const QString error = systemError("cannot set up a pseudo-terminal for", m_linkPath);
        ::close(master);
        return error;
    }
    // Settings on the master side are the slave side's: no echo, no line editing, no
    // CR translation, so every byte passes as it is.
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B38400);
    ::tcsetattr(master, TCSANOW, &t);
    const QByteArray device(name.data());
    if (const QString error = pointLink(m_linkPath, device); !error.isEmpty()) {
        ::close(master);
        return error;
    }
    m_master = master;
    m_device = device;
    return {};
}

void PtyPort::unplug() {
    if (m_master < 0)
        return;
    ::close(m_master);
    m_master = -1;
    m_out.clear();
    std::array<char, 128> target{};
    const ssize_t n = ::readlink(m_linkPath.constData(), target.data(), target.size() - 1);
    if (n > 0 && QByteArrayView(target.data(), n) == m_device)
        ::unlink(m_linkPath.constData());
    m_device.clear();
}

bool PtyPort::read(QByteArray& into) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // EIO (or end of file): no program holds the slave side.
        m_out.clear();
        return false;
    }
}

void PtyPort::queue(QByteArrayView bytes) {
    if (m_master < 0 || m_out.size() + bytes.size() > MaxQueuedBytes)
        return;
    m_out += bytes;
}

void PtyPort::flush() {
    while (m_master >= 0 && !m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), std::size_t(m_out.size()));
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            m_out.clear(); // the line is gone
        return;
    }
}

} // namespace tessary::sim
