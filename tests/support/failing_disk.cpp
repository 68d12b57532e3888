#include "failing_disk.h"

#include <algorithm>
#include <cerrno>

namespace tessary::test {

ssize_t FailingDisk::write(int fd, const void* data, size_t size) {
    if (fault == Fault::Full) {
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min(size, static_cast<size_t>(room));
        room -= static_cast<qint64>(size);
    }
    return FileCalls::write(fd, data, size);
}

int FailingDisk::fsync(int fd) {
    if (fault == Fault::Sync) {
        errno = EIO;
        return -1;
    }
    return FileCalls::fsync(fd);
}

int FailingDisk::fdatasync(int fd) {
    if (fault == Fault::Sync) {
        errno = EIO;
        return -1;
    }
    return FileCalls::fdatasync(fd);
}

int FailingDisk::close(int fd) {
    const int result = FileCalls::close(fd);
    if (fault == Fault::Close && result == 0) {
        errno = EIO; // as network file systems report a late write error
        return -1;
    }
    return result;
}

int FailingDisk::rename(const char* from, const char* to) {
    if (fault == Fault::Rename) {
        errno = EIO;
        return -1;
    }
    return FileCalls::rename(from, to);
}

ScopedFailingDisk::ScopedFailingDisk(FailingDisk::Fault fault, qint64 room) {
    auto disk = std::make_unique<FailingDisk>(fault, room);
    m_disk = disk.get();
    m_previous = setFileCalls(std::move(disk));
}

ScopedFailingDisk::~ScopedFailingDisk() {
    setFileCalls(std::move(m_previous));
}

} // namespace tessary::test
