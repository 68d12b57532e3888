/*
 * Reads zip archives from memory through libzip and writes new ones without zip64 records. A read
 * goes through stream(), which hands unpacked chunks to a callback, with or without a worker
 * unpacking ahead, and stops once the output outgrows a bound tied to the packed size. Writing
 * appends to one sink: add() emits a whole part, while beginPart(), write() and endPart() stream
 * one through a worker that calls the sink itself. Both ways share a running offset and an entry
 * list, from which close() builds the directory, so it comes last, after any streamed part has
 * ended.
 */
#include "platform/workbook/zipfile.h"

#include <QDateTime>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <thread>
#include <zip.h>
#include <zlib.h>

namespace wb::fileio {

namespace {

QString libzipText(zip_error_t* e) {
    return QString::fromUtf8(zip_error_strerror(e));
}

QString archiveError(zip* z) {
    return QString::fromUtf8(zip_strerror(z));
}

} // namespace

// libzip reads straight from the caller's bytes: the 0 given for freep leaves ownership with the
// caller, so data must outlive the reader.
ZipReader::ZipReader(const QByteArray& data, qint64 unpackedFloor)
    : m_archiveSize(data.size()), m_unpackedFloor(unpackedFloor) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src =
        zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &err);
    if (src) {
        m_zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
        // An opened archive owns its source, so it is freed here only when the open failed.
        if (!m_zip)
            zip_source_free(src);
    }
    if (!m_zip)
        m_error = libzipText(&err);
    zip_error_fini(&err);
}

ZipReader::~ZipReader() {
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipReader::contains(const char* name) const {
    return m_zip && zip_name_locate(m_zip, name, 0) >= 0;
}

// Hands the part to sink in order. False means a missing entry, a read error or an exceeded bound,
// each with a message in m_error, or a sink that returned false, for which no message is set here.
bool ZipReader::stream(const char* name, const std::function<bool(const char*, qsizetype)>& sink) {
    const zip_int64_t index = zip_name_locate(m_zip, name, 0);
    if (index < 0) {
        m_error = QStringLiteral("%1 is missing").arg(QString::fromUtf8(name));
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f) {
        m_error =
            QStringLiteral("cannot open %1 (%2)").arg(QString::fromUtf8(name), archiveError(m_zip));
        return false;
    }
    // Small parts get a small buffer: a zeroed megabyte per part would dominate them.
    zip_stat_t st;
    zip_uint64_t size = 1 << 20, expected = 0;
    qint64 packed = m_archiveSize; // the directory's figure cannot raise the bound further
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0) {
        if (st.valid & ZIP_STAT_SIZE) {
            expected = st.size;
            // One byte more than the stated size, at most 1 MiB: a 10-byte part gets 11 bytes, a 5
            // MiB part 1 << 20. The lower limit of 1 covers a stated size whose increment wraps to
            // 0.
            size = std::clamp<zip_uint64_t>(st.size + 1, 1, size);
        }
        // Capping at 1 << 40 before the cast keeps a huge unsigned figure from turning negative as
        // qint64 and winning the outer min.
        if (st.valid & ZIP_STAT_COMP_SIZE)
            packed =
                std::min<qint64>(packed, qint64(std::min<zip_uint64_t>(st.comp_size, 1ULL << 40)));
    }
    // A part may unpack to m_unpackedFloor bytes whatever its ratio; above that, the ratio to its
    // packed size decides.
    const qint64 bound = std::max(m_unpackedFloor, packed * kMaxRatio);
    qint64 total = 0;
    // Unpacks the next chunk into buf; 0 at the end, -1 on failure with m_error set.
    const auto unpack = [&](char* buf) -> zip_int64_t {
        const zip_int64_t n = zip_fread(f, buf, size);
        if (n < 0) {
            m_error = QStringLiteral("cannot read %1 (%2)")
                          .arg(QString::fromUtf8(name),
                               QString::fromUtf8(zip_error_strerror(zip_file_get_error(f))));
            return -1;
        }
        // Counts bytes really produced, not the stated size, and checks them before returning, so
        // the chunk that crosses the bound never reaches the sink.
        total += n;
        if (total > bound) {
            m_error = QStringLiteral("%1 unpacks to more than %2 bytes, over %3 times its "
                                     "packed size: refused as a zip bomb")
                          .arg(QString::fromUtf8(name))
                          .arg(bound)
                          .arg(kMaxRatio);
            return -1;
        }
        return n;
    };
    // A part without a stated size keeps expected at 0 and so takes the serial way.
    const bool ok = size >= kThreadedChunk && expected > 2 * kThreadedChunk
                        ? pipeline(unpack, size, sink)
                        : serial(unpack, size, sink);
    zip_fclose(f);
    return ok;
}

bool ZipReader::serial(const std::function<std::int64_t(char*)>& unpack, std::uint64_t size,
                       const std::function<bool(const char*, qsizetype)>& sink) {
    const auto buf = std::make_unique_for_overwrite<char[]>(size);
    for (;;) {
        // Zero is the normal end and gives true; a negative count is a failure whose message
        // unpack has already set.
        const zip_int64_t n = unpack(buf.get());
        if (n <= 0)
            return n == 0;
        if (!sink(buf.get(), qsizetype(n)))
            return false;
    }
}

// Inflating a large part takes as long as parsing it: a second thread unpacks the next
// chunks while the caller's sink works on this one.
bool ZipReader::pipeline(const std::function<std::int64_t(char*)>& unpack, std::uint64_t size,
                         const std::function<bool(const char*, qsizetype)>& sink) {
    struct Chunk {
        std::unique_ptr<char[]> data;
        zip_int64_t size = 0;
    };
    // Four buffers circulate between free and full, which holds memory to 4 * size: a worker that
    // gets ahead waits for a free one, and a caller that gets ahead waits on full.
    constexpr int kChunks = 4;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> free, full;
    bool stop = false, finished = false, failed = false;
    for (int i = 0; i < kChunks; ++i)
        free.push_back({std::make_unique_for_overwrite<char[]>(size), 0});

    std::thread worker([&] {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !free.empty(); });
                if (stop)
                    return;
                chunk = std::move(free.front());
                free.pop_front();
            }
            // Runs without the lock, so the caller can take and return chunks meanwhile. Until the
            // join, only this thread may touch what unpack uses, such as the open zip file and the
            // running total.
            chunk.size = unpack(chunk.data.get());
            std::lock_guard lock(mutex);
            if (chunk.size <= 0) {
                finished = true;
                failed = chunk.size < 0;
                changed.notify_all();
                return;
            }
            full.push_back(std::move(chunk));
            changed.notify_all();
        }
    });
    bool ok = true;
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return finished || !full.empty(); });
            // Being finished does not end the loop by itself: chunks unpacked before the end or an
            // error still go to the sink, and only then does failed decide the result.
            if (full.empty()) {
                ok = !failed;
                break;
            }
            chunk = std::move(full.front());
            full.pop_front();
        }
        ok = sink(chunk.data.get(), qsizetype(chunk.size));
        std::lock_guard lock(mutex);
        free.push_back(std::move(chunk));
        changed.notify_all();
        if (!ok)
            break;
    }
    {
        std::lock_guard lock(mutex);
        // After a sink gives up, the worker may be waiting for a free chunk or about to unpack
        // another; this makes it leave. It must be joined before returning, as it uses locals of
        // this function and the caller closes the zip file next.
        stop = true;
        changed.notify_all();
    }
    worker.join();
    return ok;
}

bool ZipReader::read(const char* name, QByteArray& out, qint64 limit) {
    out.clear();
    bool tooBig = false;
    const bool ok = stream(name, [&](const char* p, qsizetype n) {
        // Exactly limit bytes are accepted. With a limit of 100 and 60 bytes held, a chunk of 50
        // is refused and the 60 stay in out, so out is complete only when the result is true.
        if (out.size() + n > limit) {
            tooBig = true;
            return false;
        }
        out.append(p, n);
        return true;
    });
    if (tooBig)
        m_error = QStringLiteral("%1 is too large").arg(QString::fromUtf8(name));
    return ok;
}

namespace {

// Low byte first, as zip stores its numbers; bits above the sixteenth are dropped. put32 builds on
// this, so 0x04034b50 is appended as 50 4B 03 04.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The time stamp every entry gets, in the MS-DOS form zip keeps.
std::pair<unsigned, unsigned> dosNow() {
    // Taken once, so that date and time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Seconds are kept in steps of two and years count from 1980, with earlier ones clamped to 0.
    // 14:30:10 gives 14 << 11 | 30 << 5 | 5 = 29637, and 15 March 2024 gives 44 << 9 | 3 << 5 | 15
    // = 22639.
    return {unsigned(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            unsigned(std::max(d.year() - 1980, 0) << 9 | d.month() << 5 | d.day())};
}

// Also refused as a value itself, since zip uses all ones to say that the real figure is in a
// zip64 record.
constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFu;
constexpr unsigned kUtf8Names = 0x0800;
constexpr unsigned kDescriptor = 0x0008; // sizes and checksum follow the data
constexpr unsigned kDeflated = 8;

const QString kPartOpen = QStringLiteral("a part is still being written");
const QString kArchiveTooLarge =
    QStringLiteral("the workbook is larger than a zip archive can hold");

QString tooLarge(const std::string& name) {
    return QStringLiteral("%1 is larger than a zip archive can hold")
        .arg(QString::fromStdString(name));
}

} // namespace

// Deflates a part given in pieces on a thread of its own and hands the packed bytes to the
// sink as they come. zlib, as libdeflate packs only whole buffers.
class ZipWriter::Packer {
public:
    // Keeps a reference to the sink, which must outlive the packer. Negative window bits make zlib
    // emit raw deflate data, as zip entries need, and the clamp brings a level such as 12, valid
    // for libdeflate, down to zlib's 9.
    Packer(int level, const tessary::FileSink& sink) : m_sink(sink) {
        m_ok = deflateInit2(&m_z, std::clamp(level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8,
                            Z_DEFAULT_STRATEGY) == Z_OK;
        // Started last, because run() uses the stream set up above and reads m_ok.
        m_thread = std::thread([this] { run(); });
    }
    ~Packer() {
        {
            // Without finish() this abandons whatever is still queued. The worker must be gone
            // before deflateEnd() frees the stream it uses; after finish() the thread is no longer
            // joinable.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        deflateEnd(&m_z);
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // False once packing or the sink failed.
    bool push(std::string& piece) {
        std::unique_lock lock(m_mutex);
        // Only the caller's thread touches m_size, which is why tooLarge() reads it without the
        // lock.
        m_size += piece.size();
        if (m_size >= kZip32Limit)
            m_ok = false;
        // Holds the caller back while two pieces are queued, so a fast producer cannot pile up the
        // whole part in memory. A failure in the worker also ends the wait.
        m_changed.wait(lock, [&] { return !m_ok || m_full.size() < kQueued; });
        if (!m_ok)
            return false;
        m_full.push_back(std::move(piece));
        piece.clear();
        // The caller gets back an empty string, one with its old capacity if the worker has
        // returned any, so that refilling it need not allocate.
        if (!m_spare.empty()) {
            piece = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all();
        return true;
    }
    // Waits for the last packed bytes: false when packing or the sink failed.
    bool finish(Entry& e) {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
        m_thread.join();
        // The join makes the worker's results readable without the lock. The narrowed sizes count
        // only when the result is true, as both limits have then been kept.
        e.crc = m_crc;
        e.size = std::uint32_t(m_size);
        e.packed = std::uint32_t(m_z.total_out);
        return m_ok && m_z.total_out < kZip32Limit;
    }
    bool tooLarge() const { return m_size >= kZip32Limit; }

private:
    static constexpr std::size_t kQueued = 2;
    static constexpr std::size_t kOut = 256 * 1024;

    void run() {
        const auto out = std::make_unique_for_overwrite<Bytef[]>(kOut);
        for (;;) {
            std::string piece;
            bool last = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || m_ended || !m_full.empty(); });
                if (m_stopped || !m_ok)
                    return;
                if (!m_full.empty()) {
                    piece = std::move(m_full.front());
                    m_full.pop_front();
                }
                // If the end is announced after the last piece was taken, one more round runs with
                // an empty piece and last set, just to finish the deflate stream.
                last = m_ended && m_full.empty(); // nothing comes after an end
            }
            // Runs over the unpacked bytes and carries on from the previous piece. The checksum
            // and the stream belong to this thread until it is joined, so packing needs no lock.
            m_crc = std::uint32_t(libdeflate_crc32(m_crc, piece.data(), piece.size()));
            const bool ok = deflatePiece(piece, last, out.get());
            std::lock_guard lock(m_mutex);
            if (!ok)
                m_ok = false;
            piece.clear();
            m_spare.push_back(std::move(piece));
            m_changed.notify_all();
            if (last || !ok)
                return;
        }
    }

    bool deflatePiece(std::string& piece, bool last, Bytef* out) {
        m_z.next_in = reinterpret_cast<Bytef*>(piece.data());
        m_z.avail_in = uInt(piece.size());
        for (;;) {
            m_z.next_out = out;
            m_z.avail_out = uInt(kOut);
            const int rc = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                return false;
            const auto n = qsizetype(kOut - m_z.avail_out);
            if (n > 0 && !m_sink(QByteArrayView(reinterpret_cast<const char*>(out), n)))
                return false;
            // A completely filled buffer may mean more output is pending, so a piece is done only
            // when its input is used up and room is left. The extra call after an exact fill may
            // return Z_BUF_ERROR, which is harmless; hence only Z_STREAM_ERROR counts as failure
            // above.
            if (last ? rc == Z_STREAM_END : m_z.avail_in == 0 && m_z.avail_out != 0)
                return true;
        }
    }

    const tessary::FileSink& m_sink;
    z_stream m_z{};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_full;
    std::vector<std::string> m_spare;
    bool m_ok = true, m_ended = false, m_stopped = false;
    std::uint32_t m_crc = 0;
    std::uint64_t m_size = 0;
};

ZipWriter::ZipWriter(int level, tessary::FileSink sink)
    : m_level(level), m_sink(std::move(sink)), m_stamp(dosNow()) {}

// The sink captures this, so the writer must stay at its address. While a part is being streamed,
// the append runs on the packer's thread.
ZipWriter::ZipWriter(int level)
    : ZipWriter(level, [this](QByteArrayView piece) {
          m_memory.append(piece);
          return true;
      }) {}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::put(const char* data, std::size_t size) {
    m_offset += size;
    return m_sink(QByteArrayView(data, qsizetype(size)));
}

// What a part's local header and its directory entry share: from its flags to the length of
// its (empty) extra field.
void ZipWriter::putEntry(std::string& out, const Entry& e) const {
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, m_stamp.first);
    put16(out, m_stamp.second);
    put32(out, e.crc);
    put32(out, e.packed);
    put32(out, e.size);
    put16(out, unsigned(e.name.size()));
    put16(out, 0); // extra field
}

bool ZipWriter::header(const Entry& e) {
    // The packer's thread is writing to the same sink, so another header now would land in the
    // middle of its data.
    if (m_packer) {
        m_error = kPartOpen;
        return false;
    }
    if (m_offset >= kZip32Limit || m_entries.size() >= 0xFFFF) {
        m_error = kArchiveTooLarge;
        return false;
    }
    std::string h;
    put32(h, 0x04034b50);
    put16(h, 20); // version needed: deflate
    putEntry(h, e);
    h += e.name;
    return put(h.data(), h.size());
}

// Whole parts are packed with libdeflate: several times faster than zlib at the same ratio.
bool ZipWriter::add(const char* name, std::string data) {
    Entry e;
    e.name = name;
    if (data.size() >= kZip32Limit) {
        m_error = tooLarge(e.name);
        return false;
    }
    e.flags = kUtf8Names;
    // May cut off high bits, but header() refuses such an offset before the entry is recorded.
    e.offset = std::uint32_t(m_offset);
    e.size = std::uint32_t(data.size());
    e.crc = std::uint32_t(libdeflate_crc32(0, data.data(), data.size()));
    std::unique_ptr<char[]> buf;
    std::size_t n = 0;
    if (m_level > 0) {
        // A null compressor, for a level libdeflate does not take or for lack of memory, leaves n
        // at 0 and the part is stored unpacked.
        if (libdeflate_compressor* c = libdeflate_alloc_compressor(m_level)) {
            const std::size_t bound = libdeflate_deflate_compress_bound(c, data.size());
            buf = std::make_unique_for_overwrite<char[]>(bound);
            n = libdeflate_deflate_compress(c, data.data(), data.size(), buf.get(), bound);
            libdeflate_free_compressor(c);
        }
    }
    const bool deflated = n > 0 && n < data.size(); // else stored: packing would not help
    e.method = deflated ? kDeflated : 0;
    e.packed = deflated ? std::uint32_t(n) : e.size;
    if (!header(e) || !(deflated ? put(buf.get(), n) : put(data.data(), data.size())))
        return false;
    // Recorded only once header and data are written, so a failed add() leaves no directory entry.
    m_entries.push_back(std::move(e));
    return true;
}

bool ZipWriter::beginPart(const char* name) {
    Entry e;
    e.name = name;
    e.flags = kUtf8Names | kDescriptor;
    e.method = kDeflated;
    e.offset = std::uint32_t(m_offset);
    if (!header(e))
        return false;
    // Recorded before its checksum and sizes are known; endPart() fills them in on this same
    // entry, in time for close().
    m_entries.push_back(std::move(e));
    m_packer = std::make_unique<Packer>(m_level, m_sink);
    return true;
}

bool ZipWriter::write(std::string& piece) {
    // True only if a part is open and took the piece. Errors surface late, since packing runs
    // behind: a failed sink may show up on a later piece or only in endPart().
    if (!m_packer || m_packer->push(piece))
        return m_packer != nullptr;
    if (m_packer->tooLarge())
        m_error = tooLarge(m_entries.back().name);
    return false;
}

bool ZipWriter::endPart() {
    if (!m_packer)
        return false;
    Entry& e = m_entries.back();
    const bool packed = m_packer->finish(e);
    const bool large = m_packer->tooLarge();
    // The worker has been joined, so the sink is free for this thread again; dropping the packer
    // also lets header() and close() go ahead.
    m_packer.reset();
    if (!packed) {
        if (large)
            m_error = tooLarge(e.name);
        return false;
    }
    std::string d;
    put32(d, 0x08074b50);
    put32(d, e.crc);
    put32(d, e.packed);
    put32(d, e.size);
    // The packer calls the sink directly, past put(), so its bytes are added here. For a part
    // named a.xml at offset 0 that packs to 100 bytes, the header takes 35 and the descriptor 16,
    // so the next part starts at 151.
    m_offset += e.packed;
    return put(d.data(), d.size());
}

bool ZipWriter::close() {
    if (m_packer) {
        m_error = kPartOpen;
        return false;
    }
    std::string directory;
    for (const Entry& e : m_entries) {
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by: MS-DOS attributes, zip 2.0
        put16(directory, 20); // version needed: deflate
        putEntry(directory, e);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, e.offset);
        directory += e.name;
    }
    if (m_offset + directory.size() >= kZip32Limit) {
        m_error = kArchiveTooLarge;
        return false;
    }
    // Both figures are taken before the end record is appended to the same string: it must state
    // where the directory starts and its length without that record.
    const auto directoryAt = std::uint32_t(m_offset);
    const auto directorySize = std::uint32_t(directory.size());
    put32(directory, 0x06054b50);
    put16(directory, 0); // this disk
    put16(directory, 0); // directory's disk
    // Fits in 16 bits because header() refuses a part once 0xFFFF are recorded.
    put16(directory, unsigned(m_entries.size()));
    put16(directory, unsigned(m_entries.size()));
    put32(directory, directorySize);
    put32(directory, directoryAt);
    put16(directory, 0); // comment
    m_entries.clear();
    return put(directory.data(), directory.size());
}

QByteArray ZipWriter::finish() {
    // Hands over the collected bytes and leaves m_memory empty. An empty result means close()
    // failed, or that the writer was given a sink of its own and collected nothing here.
    return close() ? std::exchange(m_memory, {}) : QByteArray();
}

} // namespace wb::fileio
