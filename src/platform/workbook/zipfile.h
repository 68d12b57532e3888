#pragma once
// Minimal zip container access: read named entries of an archive held in memory (libzip),
// and build an archive in memory (libdeflate).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <vector>

struct zip;

namespace wb::fileio {

class ZipReader {
public:
    // `data` must outlive the reader. On failure isOpen() is false and error() says why.
    // Any entry may unpack to `unpackedFloor` bytes, beyond that to kMaxRatio times its
    // packed size; more fails as a zip bomb.
    explicit ZipReader(const QByteArray& data, qint64 unpackedFloor = kUnpackedFloor);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    const QString& error() const { return m_error; }
    bool contains(const char* name) const;
    // Whole entry; false with error() set when missing, damaged or larger than `limit`.
    bool read(const char* name, QByteArray& out, qint64 limit = 64 * 1024 * 1024);
    // Streams an entry in chunks; the sink returns false to stop (then read fails quietly
    // with the sink's own error left to the caller).
    bool stream(const char* name, const std::function<bool(const char*, qsizetype)>& sink);

    // Sheet XML packs 5 to 100 times, deflate up to 1032 times. 512 MB holds a 100,000-row
    // results sheet (about 150 MB) three times over; bigger sheets pack far below 100 times.
    static constexpr qint64 kUnpackedFloor = qint64{512} << 20;
    static constexpr qint64 kMaxRatio = 100;

private:
    // Parts above this many bytes are unpacked on a second thread.
    static constexpr std::uint64_t kThreadedChunk = 1 << 20;
    bool serial(const std::function<std::int64_t(char*)>& unpack, std::uint64_t size,
                const std::function<bool(const char*, qsizetype)>& sink);
    bool pipeline(const std::function<std::int64_t(char*)>& unpack, std::uint64_t size,
                  const std::function<bool(const char*, qsizetype)>& sink);

    zip* m_zip = nullptr;
    qint64 m_archiveSize = 0;
    qint64 m_unpackedFloor;
    QString m_error;
};

class ZipWriter {
public:
    // level: deflate level 1 (fastest) .. 12; 0 stores.
    explicit ZipWriter(int level);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool add(const char* name, std::string data);
    // Finishes the archive and returns its bytes; empty with error() set on failure.
    QByteArray finish();
    const QString& error() const { return m_error; }

private:
    struct Packed {
        std::string bytes;
        std::uint32_t crc = 0;
        bool deflated = false;
    };
    struct Entry {
        std::string name;
        std::uint32_t size = 0;
        std::future<Packed> packing;
    };

    int m_level;
    std::vector<Entry> m_entries;
    QString m_error;
};

} // namespace wb::fileio
