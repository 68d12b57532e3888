// Tab-delimited text: one sheet, one line per row. Read as UTF-8 (with or without BOM),
// UTF-16 with BOM, or Windows-1252 when the bytes are not valid UTF-8.

#include "platform/workbook/fileio_p.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace wb::fileio {

namespace {

QString decodeWindows1252(const QByteArray& data) {
    // 0x80..0x9F differ from Latin-1; 0 marks the five unassigned codes (kept as is).
    static const char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QString out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 && high[b - 0x80] ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

// Text other than UTF-8, decoded whole.
QString decodeText(const QByteArray& body, bool utf16) {
    if (utf16) {
        QStringDecoder decoder(body.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return decoder(body.mid(2));
    }
    return decodeWindows1252(body);
}

bool parseNumberField(QStringView field, double& out) {
    field = field.trimmed();
    if (field.startsWith(u'+'))
        field = field.mid(1);
    // Numbers are short and ASCII: parsed from a stack copy, without converting the text.
    char buf[64];
    if (field.isEmpty() || field.size() > qsizetype(sizeof buf))
        return false;
    for (qsizetype k = 0; k < field.size(); ++k) {
        const char16_t u = field[k].unicode();
        if (u >= 0x80)
            return false;
        buf[k] = char(u);
    }
    const char* end = buf + field.size();
    const auto [p, ec] = std::from_chars(buf, end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

void putField(Sheet& sheet, int row, int col, QStringView field) {
    double number = 0;
    if (field.isEmpty())
        return;
    if (field.startsWith(u'=') && field.size() > 1 && sheet.setFormula(row, col, field.toString()))
        return;
    if (parseNumberField(field, number))
        sheet.setNumber(row, col, number);
    else if (field.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        sheet.setValue(row, col, Value::boolean(true));
    else if (field.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        sheet.setValue(row, col, Value::boolean(false));
    else if (const auto e = parseErrorText(field.toString()))
        sheet.setValue(row, col, Value::error(*e));
    else
        sheet.setText(row, col, field.toString());
}

// A field of UTF-8 bytes: numbers, most of a results file, straight from the bytes; the
// rest as text.
void putField(Sheet& sheet, int row, int col, std::string_view field) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string_view t = field;
    while (!t.empty() && space(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && space(t.back()))
        t.remove_suffix(1);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    double number = 0;
    const char* end = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data(), end, number);
    if (!t.empty() && ec == std::errc() && p == end && std::isfinite(number))
        sheet.setNumber(row, col, number);
    else if (!field.empty())
        putField(sheet, row, col, QString::fromUtf8(field.data(), qsizetype(field.size())));
}

qsizetype fieldLength(QStringView field) {
    return field.size();
}

qsizetype fieldLength(std::string_view field) {
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    return qsizetype(field.size()) <= kMaxCellText
               ? qsizetype(field.size())
               : QString::fromUtf8(field.data(), qsizetype(field.size())).size();
}

// The fields of `text` (QStringView, or std::string_view of valid UTF-8) into the sheet;
// Quoted collects a quoted field (QString or std::string).
template <class Quoted, class View> bool readFields(View text, Sheet& sheet, QString* error) {
    int row = 1, col = 1;
    Quoted quoted;
    std::size_t i = 0;
    const std::size_t n = std::size_t(text.size());
    const auto delimiter = [&](std::size_t k) {
        return text[k] == u'\t' || text[k] == u'\n' || text[k] == u'\r';
    };
    while (i < n) {
        View field;
        if (text[i] == u'"') {
            // A field that starts with a quote runs to the closing quote ("" is one quote)
            // and may hold tabs and line breaks, as Excel writes them.
            quoted.clear();
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        quoted += text[i];
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += text[i++];
            }
            for (; i < n && !delimiter(i); ++i)
                quoted += text[i];
            field = View(quoted);
        } else {
            const std::size_t start = i;
            while (i < n && !delimiter(i))
                ++i;
            field = View(text.data() + start, qsizetype(i - start));
        }
        if (row > kMaxRows || col > kMaxCols) {
            *error = QStringLiteral("line %1 is beyond the sheet's %2 rows and %3 columns")
                         .arg(row)
                         .arg(kMaxRows)
                         .arg(kMaxCols);
            return false;
        }
        if (fieldLength(field) > kMaxCellText) {
            *error = QStringLiteral("the text in %1 is longer than %2 characters")
                         .arg(cellName(row, col))
                         .arg(kMaxCellText);
            return false;
        }
        putField(sheet, row, col, field);
        if (i >= n)
            break;
        if (text[i] == u'\t') {
            ++col;
        } else {
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++row;
            col = 1;
        }
        ++i;
    }
    return true;
}

} // namespace

bool readTabText(const QByteArray& data, Workbook& book, QString* error) {
    Sheet& sheet = book.sheet(1);
    const bool utf16 = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    const QByteArrayView body =
        QByteArrayView(data).sliced(!utf16 && data.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    // UTF-8, by far the most usual, is read from the bytes without decoding it whole.
    if (!utf16 && body.isValidUtf8())
        return readFields<std::string>(std::string_view(body.data(), std::size_t(body.size())),
                                       sheet, error);
    const QString text = decodeText(body.toByteArray(), utf16);
    return readFields<QString>(QStringView(text), sheet, error);
}

bool writeTabText(const Workbook& book, const tessary::FileSink& sink) {
    const Sheet& sheet = book.sheet(std::max(1, book.currentSheet()));
    std::string out;
    out.reserve(kSinkPiece + 4096);
    bool ok = true;
    const auto flush = [&] {
        ok = ok && sink(QByteArrayView(out.data(), qsizetype(out.size())));
        out.clear();
    };
    int row = 1, col = 1;
    sheet.forEachCell([&](const Sheet::CellInfo& cell) {
        const int r = cell.row, c = cell.col;
        const Value& v = cell.value;
        if (v.isEmpty() || !ok)
            return;
        if (out.size() >= kSinkPiece)
            flush();
        for (; row < r; ++row, col = 1)
            out += "\r\n";
        for (; col < c; ++col)
            out += '\t';
        if (v.isNumber()) {
            appendNumber(out, v.numberValue());
            return;
        }
        QString field = v.toText();
        field.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        if (field.startsWith(u'"'))
            field = u'"' + field.replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        out += field.toStdString();
    });
    if (row > 1 || col > 1)
        out += "\r\n";
    flush();
    return ok;
}

} // namespace wb::fileio
