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

namespace wb::fileio {

namespace {

QString libzipText(zip_error_t* e) {
    return QString::fromUtf8(zip_error_strerror(e));
}

QString archiveError(zip* z) {
    return QString::fromUtf8(zip_strerror(z));
}

} // namespace

ZipReader::ZipReader(const QByteArray& data, qint64 unpackedFloor)
    : m_archiveSize(data.size()), m_unpackedFloor(unpackedFloor) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src =
        zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &err);
    if (src) {
        m_zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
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
            size = std::clamp<zip_uint64_t>(st.size + 1, 1, size);
        }
        if (st.valid & ZIP_STAT_COMP_SIZE)
            packed =
                std::min<qint64>(packed, qint64(std::min<zip_uint64_t>(st.comp_size, 1ULL << 40)));
    }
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

void put16(QByteArray& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The time stamp every entry gets, in the MS-DOS form zip keeps.
std::pair<unsigned, unsigned> dosNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {unsigned(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            unsigned(std::max(d.year() - 1980, 0) << 9 | d.month() << 5 | d.day())};
}

constexpr std::uint32_t kZip32Limit = 0xFFFFFFFFu;

} // namespace

ZipWriter::ZipWriter(int level) : m_level(level) {}

// Packs a part with libdeflate: several times faster than zlib at the same ratio. Large
// parts are packed on another thread while the caller builds the next.
bool ZipWriter::add(const char* name, std::string data) {
    if (data.size() >= kZip32Limit) {
        m_error =
            QStringLiteral("%1 is larger than a zip archive can hold").arg(QString::fromUtf8(name));
        return false;
    }
    Entry e;
    e.name = name;
    e.size = std::uint32_t(data.size());
    const int level = m_level;
    auto pack = [level, data = std::move(data)]() mutable {
        Packed out;
        out.crc = std::uint32_t(libdeflate_crc32(0, data.data(), data.size()));
        if (level > 0) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(level);
            if (c) {
                const std::size_t bound = libdeflate_deflate_compress_bound(c, data.size());
                const auto buf = std::make_unique_for_overwrite<char[]>(bound);
                const std::size_t n =
                    libdeflate_deflate_compress(c, data.data(), data.size(), buf.get(), bound);
                libdeflate_free_compressor(c);
                if (n > 0 && n < data.size()) {
                    out.bytes.assign(buf.get(), n);
                    out.deflated = true;
                    return out;
                }
            }
        }
        out.bytes = std::move(data); // stored: packing would not make it smaller
        return out;
    };
    constexpr std::size_t kBackground = 1 << 20;
    e.packing = std::async(e.size > kBackground ? std::launch::async : std::launch::deferred,
                           std::move(pack));
    m_entries.push_back(std::move(e));
    return true;
}

QByteArray ZipWriter::finish() {
    const auto [time, date] = dosNow();
    std::vector<Packed> packed;
    qsizetype total = 0;
    for (Entry& e : m_entries) {
        packed.push_back(e.packing.get());
        total += qsizetype(packed.back().bytes.size() + 2 * e.name.size()) + 128;
    }
    QByteArray out, directory;
    out.reserve(total);
    int count = 0;
    for (Entry& e : m_entries) {
        const Packed& p = packed[std::size_t(count)];
        const auto offset = qint64(out.size());
        if (offset + qint64(p.bytes.size()) + 4096 >= qint64(kZip32Limit) || count == 0xFFFF) {
            m_error = QStringLiteral("the workbook is larger than a zip archive can hold");
            return {};
        }
        // Local header and central directory entry share everything from "version needed".
        QByteArray common;
        put16(common, 20);     // version needed: deflate
        put16(common, 0x0800); // names are UTF-8
        put16(common, p.deflated ? 8 : 0);
        put16(common, time);
        put16(common, date);
        put32(common, p.crc);
        put32(common, std::uint32_t(p.bytes.size()));
        put32(common, e.size);
        put16(common, unsigned(e.name.size()));
        put16(common, 0); // extra field

        put32(out, 0x04034b50);
        out += common;
        out.append(e.name.data(), qsizetype(e.name.size()));
        out.append(p.bytes.data(), qsizetype(p.bytes.size()));

        put32(directory, 0x02014b50);
        put16(directory, 20); // made by: MS-DOS attributes, zip 2.0
        directory += common;
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, std::uint32_t(offset));
        directory.append(e.name.data(), qsizetype(e.name.size()));
        ++count;
    }
    const auto directoryAt = std::uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0); // this disk
    put16(out, 0); // directory's disk
    put16(out, unsigned(count));
    put16(out, unsigned(count));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryAt);
    put16(out, 0); // comment
    m_entries.clear();
    return out;
}

} // namespace wb::fileio
