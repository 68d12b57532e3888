#pragma once
// Minimal zip container access: read named entries of an archive held in memory (libzip),
// and write an archive (libdeflate for whole parts, zlib for parts streamed in pieces).

#include "platform/files/safefile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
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

// Writes an archive part by part to a sink as it goes, or builds it in memory.
class ZipWriter {
public:
    // level: deflate level 1 (fastest) .. 12; 0 stores.
    ZipWriter(int level, tessary::FileSink sink);
    explicit ZipWriter(int level); // in memory: finish() returns the archive
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A whole part.
    bool add(const char* name, std::string data);
    // A part given piece by piece: each piece is packed on a second thread while the caller
    // makes the next one, and the sink is called from that thread until endPart().
    // write() takes the piece and leaves an empty buffer with room in its place.
    bool beginPart(const char* name);
    bool write(std::string& piece);
    bool endPart();

    // Writes the directory; false with error() set on failure.
    bool close();
    // In memory: closes and returns the archive's bytes; empty with error() set on failure.
    QByteArray finish();
    const QString& error() const { return m_error; }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0, packed = 0, size = 0, offset = 0;
        std::uint16_t flags = 0, method = 0;
    };
    class Packer;

    bool put(const char* data, std::size_t size);
    bool header(const Entry& e);
    void putEntry(std::string& out, const Entry& e) const;

    int m_level;
    tessary::FileSink m_sink;
    QByteArray m_memory;
    std::uint64_t m_offset = 0;
    std::pair<unsigned, unsigned> m_stamp; // MS-DOS time and date
    std::vector<Entry> m_entries;
    std::unique_ptr<Packer> m_packer; // of the part being written piece by piece
    QString m_error;
};

} // namespace wb::fileio
