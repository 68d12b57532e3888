#pragma once
// Files that must never be left half-written: a workbook, an INI file, an exported chart.
// The bytes go to a temporary file beside the target; every write is checked, the data is
// synced to the disk, and only then is the temporary renamed over the target. A failure at
// any step leaves the earlier file exactly as it was.
//
// Buffered writes are not enough: QSaveFile::commit() renames after a flush that failed on a
// full disk and so replaces a good file by a cut one.

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace tessary {

// The operating-system calls behind every file the program writes for keeps (safe saves and
// the sample journal). Each behaves as its POSIX namesake, errno included. Tests install
// one that fails on purpose, as a full disk or a failing sync would.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int fdatasync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
};

FileCalls& fileCalls();
// Installs `calls` (null: the real ones) and returns the previous set.
std::unique_ptr<FileCalls> setFileCalls(std::unique_ptr<FileCalls> calls);

// Writes all of `data` to `fd`, going on after short writes and interruptions. False with
// errno set when the disk refused some of it.
bool writeAll(int fd, QByteArrayView data);

// Replaces the file at `path` (through a symbolic link, its target) by `data`. False, with
// `error` set to what failed and the operating system's reason ("No space left on device"),
// when the file could not be written completely: the earlier file is then untouched.
bool writeFileSafely(const QString& path, QByteArrayView data, QString* error);

// Takes a file's bytes piece by piece; false, with errno set, when the disk refused them.
using FileSink = std::function<bool(QByteArrayView)>;

// The same for a file made piece by piece, which then never has to be whole in memory:
// `produce` gives every piece to the sink in order. It returns false to give up, after a
// refused piece or for a reason of its own; `error` then holds the disk's reason, or is
// left empty for the producer to give its own.
bool writeFileSafely(const QString& path, const std::function<bool(const FileSink&)>& produce,
                     QString* error);

} // namespace tessary
