#include "platform/workbook/zipfile.h"

#include <algorithm>
#include <memory>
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
    zip_uint64_t size = 1 << 20;
    qint64 packed = m_archiveSize; // the directory's figure cannot raise the bound further
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0) {
        if (st.valid & ZIP_STAT_SIZE)
            size = std::clamp<zip_uint64_t>(st.size + 1, 1, size);
        if (st.valid & ZIP_STAT_COMP_SIZE)
            packed =
                std::min<qint64>(packed, qint64(std::min<zip_uint64_t>(st.comp_size, 1ULL << 40)));
    }
    const qint64 bound = std::max(m_unpackedFloor, packed * kMaxRatio);
    const auto buf = std::make_unique_for_overwrite<char[]>(size);
    bool ok = true;
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf.get(), size);
        if (n < 0) {
            m_error = QStringLiteral("cannot read %1 (%2)")
                          .arg(QString::fromUtf8(name),
                               QString::fromUtf8(zip_error_strerror(zip_file_get_error(f))));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (total > bound) {
            m_error = QStringLiteral("%1 unpacks to more than %2 bytes, over %3 times its "
                                     "packed size: refused as a zip bomb")
                          .arg(QString::fromUtf8(name))
                          .arg(bound)
                          .arg(kMaxRatio);
            ok = false;
            break;
        }
        if (!sink(buf.get(), qsizetype(n))) {
            ok = false;
            break;
        }
    }
    zip_fclose(f);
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

ZipWriter::ZipWriter(int level) : m_level(level) {
    zip_error_t err;
    zip_error_init(&err);
    m_target = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (m_target) {
        zip_source_keep(m_target); // read back after zip_close
        m_zip = zip_open_from_source(m_target, ZIP_TRUNCATE, &err);
        if (!m_zip)
            zip_source_free(m_target); // drops the reference given to the archive
    }
    if (!m_zip)
        m_error = libzipText(&err);
    zip_error_fini(&err);
}

ZipWriter::~ZipWriter() {
    if (m_zip)
        zip_discard(m_zip);
    if (m_target)
        zip_source_free(m_target);
}

bool ZipWriter::add(const char* name, std::string data) {
    if (!m_zip)
        return false;
    m_parts.push_back(std::make_unique<std::string>(std::move(data)));
    const std::string& part = *m_parts.back();
    zip_source_t* src = zip_source_buffer(m_zip, part.data(), part.size(), 0);
    const zip_int64_t index = src ? zip_file_add(m_zip, name, src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (src)
            zip_source_free(src);
        m_error = archiveError(m_zip);
        return false;
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), m_level ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                             zip_uint32_t(m_level));
    return true;
}

QByteArray ZipWriter::finish() {
    if (!m_zip)
        return {};
    if (zip_close(m_zip) != 0) {
        m_error = archiveError(m_zip);
        return {};
    }
    m_zip = nullptr;
    m_parts.clear();
    QByteArray out;
    zip_stat_t st;
    if (zip_source_stat(m_target, &st) != 0 || zip_source_open(m_target) != 0) {
        m_error = QStringLiteral("cannot read the built archive");
        return {};
    }
    out.resize(qsizetype(st.size));
    const zip_int64_t n = zip_source_read(m_target, out.data(), st.size);
    zip_source_close(m_target);
    if (n != zip_int64_t(st.size)) {
        m_error = QStringLiteral("cannot read the built archive");
        return {};
    }
    return out;
}

} // namespace wb::fileio
