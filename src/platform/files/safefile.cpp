#include "platform/files/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {

int FileCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t FileCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int FileCalls::fsync(int fd) {
    return ::fsync(fd);
}

int FileCalls::fdatasync(int fd) {
    return ::fdatasync(fd);
}

int FileCalls::close(int fd) {
    return ::close(fd);
}

int FileCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

namespace {

std::unique_ptr<FileCalls>& current() {
    static std::unique_ptr<FileCalls> calls = std::make_unique<FileCalls>();
    return calls;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileCalls& fileCalls() {
    return *current();
}

std::unique_ptr<FileCalls> setFileCalls(std::unique_ptr<FileCalls> calls) {
    if (!calls)
        calls = std::make_unique<FileCalls>();
    std::swap(current(), calls);
    return calls;
}

bool writeAll(int fd, QByteArrayView data) {
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = fileCalls().write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a disk that takes nothing and says nothing is full
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool writeFileSafely(const QString& path, QByteArrayView data, QString* error) {
    return writeFileSafely(
        path, [data](const FileSink& write) { return write(data); }, error);
}

bool writeFileSafely(const QString& path, const std::function<bool(const FileSink&)>& produce,
                     QString* error) {
    FileCalls& calls = fileCalls();
    const auto fail = [error](const QString& what, int code) {
        if (error)
            *error = code != 0 ? what + QStringLiteral(": ") + systemError(code) : what;
        return false;
    };

    // A link stays a link: its target is the file replaced.
    QFileInfo info(path);
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        info.setFile(info.symLinkTarget());
    if (info.isDir())
        return fail(QStringLiteral("a folder has that name"), 0);
    const QString target = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    const QByteArray targetName = QFile::encodeName(target);

    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0666;
    struct stat st;
    if (::stat(targetName.constData(), &st) == 0)
        mode = st.st_mode & 07777;

    static std::atomic<unsigned> serial{0};
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tempName =
            QFile::encodeName(folder + u"/." + info.fileName() + u".tmp" +
                              QString::number(::getpid()) + u'-' + QString::number(serial++));
        fd = calls.open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(QStringLiteral("cannot create a file in ") + folder, errno);

    const auto discardTemp = [&](const QString& what) {
        const int code = errno;
        if (fd >= 0)
            calls.close(fd);
        ::unlink(tempName.constData());
        return fail(what, code);
    };
    bool refused = false;
    int refusal = 0;
    const FileSink sink = [&](QByteArrayView piece) {
        if (!refused && !writeAll(fd, piece)) {
            refused = true;
            refusal = errno;
        }
        return !refused;
    };
    if (!produce(sink)) {
        errno = refusal;
        return discardTemp(refused ? QStringLiteral("cannot write the file") : QString());
    }
    if (calls.fsync(fd) != 0)
        return discardTemp(QStringLiteral("cannot write the file to the disk"));
    const int closed = calls.close(fd);
    fd = -1;
    if (closed != 0)
        return discardTemp(QStringLiteral("cannot write the file to the disk"));
    if (calls.rename(tempName.constData(), targetName.constData()) != 0)
        return discardTemp(QStringLiteral("cannot replace the file"));

    // The rename itself is only durable once the folder is synced. File systems that cannot
    // sync a folder say so (EINVAL); any other failure is reported although the new file is
    // in place, so that the caller keeps its own copy of the data until a save is sure.
    const QByteArray folderName = QFile::encodeName(folder);
    const int dir = calls.open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0)
        return true;
    const int synced = calls.fsync(dir);
    const int code = errno;
    calls.close(dir);
    if (synced != 0 && code != EINVAL && code != ENOTSUP)
        return fail(QStringLiteral("cannot write the folder ") + folder + u" to the disk", code);
    return true;
}

} // namespace tessary
