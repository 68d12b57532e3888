#pragma once
// A disk for tests that fails the way real ones do: it fills up (a write takes what still
// fits, the next one fails with ENOSPC), or one kind of call fails with EIO.

#include "platform/files/safefile.h"

namespace tessary::test {

class FailingDisk : public FileCalls {
public:
    enum class Fault { None, Full, Sync, Close, Rename };
    // With Full, `room` bytes are still taken, over every file.
    explicit FailingDisk(Fault fault = Fault::None, qint64 room = 0) : fault(fault), room(room) {}

    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;

    Fault fault;
    qint64 room;
};

// Installs a FailingDisk for the lifetime of the object and restores the previous calls.
class ScopedFailingDisk {
public:
    explicit ScopedFailingDisk(FailingDisk::Fault fault = FailingDisk::Fault::None,
                               qint64 room = 0);
    ~ScopedFailingDisk();
    ScopedFailingDisk(const ScopedFailingDisk&) = delete;
    ScopedFailingDisk& operator=(const ScopedFailingDisk&) = delete;

    FailingDisk* operator->() const { return m_disk; }

private:
    FailingDisk* m_disk;
    std::unique_ptr<FileCalls> m_previous;
};

} // namespace tessary::test
