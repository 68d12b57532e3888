#include "platform/workbook/f1book.h"

namespace tessary {

int TF1Book::Read(const QString& path) {
    const wb::ReadResult r = wb::readWorkbook(path, m_book);
    if (!r.ok) {
        m_error = r.error;
        return 0;
    }
    m_error.clear();
    if (m_now)
        m_book.setNowProvider(m_now);
    m_row = m_col = 1;
    return static_cast<int>(r.type);
}

bool TF1Book::Write(const QString& path, int typeCode) {
    m_error.clear();
    return wb::writeWorkbook(m_book, path, static_cast<wb::FileType>(typeCode), &m_error);
}

void TF1Book::setNowProvider(std::function<double()> now) {
    m_now = std::move(now);
    m_book.setNowProvider(m_now);
}

} // namespace tessary
