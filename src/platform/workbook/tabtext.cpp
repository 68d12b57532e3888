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

QString decodeText(const QByteArray& data) {
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE);
        return utf16(data.mid(2));
    }
    const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(body);
    return utf8.hasError() ? decodeWindows1252(body) : text;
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

} // namespace

bool readTabText(const QByteArray& data, Workbook& book, QString* error) {
    const QString text = decodeText(data);
    Sheet& sheet = book.sheet(1);
    int row = 1, col = 1;
    QString quoted;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto delimiter = [&](qsizetype k) {
        return text[k] == u'\t' || text[k] == u'\n' || text[k] == u'\r';
    };
    while (i < n) {
        QStringView field;
        if (text[i] == u'"') {
            // A field that starts with a quote runs to the closing quote ("" is one quote)
            // and may hold tabs and line breaks, as Excel writes them.
            quoted.clear();
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        quoted += u'"';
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
            field = quoted;
        } else {
            const qsizetype start = i;
            while (i < n && !delimiter(i))
                ++i;
            field = QStringView(text).mid(start, i - start);
        }
        if (row > kMaxRows || col > kMaxCols) {
            *error = QStringLiteral("line %1 is beyond the sheet's %2 rows and %3 columns")
                         .arg(row)
                         .arg(kMaxRows)
                         .arg(kMaxCols);
            return false;
        }
        if (field.size() > kMaxCellText) {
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
        const Value v = cell.formula ? sheet.value(r, c) : cell.value;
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
