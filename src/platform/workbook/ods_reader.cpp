// OpenDocument spreadsheets: content.xml of an .ods package, or a flat .fods document
// (the same body). Values, formulas, sheet names and hidden columns; styles are not read.

#include "platform/workbook/fileio_p.h"
#include "platform/workbook/numfmt.h"
#include "platform/workbook/xmlparse.h"
#include "platform/workbook/zipfile.h"

#include <cmath>

namespace wb::fileio {

namespace {

struct PendingCell {
    int col;
    Value value;
    QString formula;
};

class OdsHandler : public XmlHandler {
public:
    explicit OdsHandler(Workbook& book) : m_book(book) {}
    bool wantText() const override { return m_inText; }
    void text(std::string_view chunk) override { appendText(m_text, chunk); }

    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "table" && !m_sheet) {
            m_sheet = &m_book.sheet(std::min(++m_sheetCount, m_book.sheetCount()));
            m_row = 1;
            m_tableCol = 1;
        } else if (!m_sheet) {
            return;
        } else if (name == "table-column") {
            const int n = std::clamp(a.toInt("number-columns-repeated", 1), 1, kMaxCols);
            const bool hidden = a.view("visibility") == "collapse";
            for (int i = 0; i < n && m_tableCol <= kMaxCols; ++i, ++m_tableCol)
                if (hidden)
                    m_sheet->setColumnHidden(m_tableCol, true);
        } else if (name == "table-row") {
            m_rowRepeat = std::clamp(a.toInt("number-rows-repeated", 1), 1, kMaxRows);
            m_col = 1;
            m_cells.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            startCell(a);
        } else if (name == "p" && m_inCell && m_skip == 0) {
            if (!m_text.empty())
                appendText(m_text, "\n"); // paragraphs of one cell are its lines
            m_inText = true;
        } else if (m_inText && name == "s") {
            appendText(m_text, std::string(std::size_t(std::clamp(a.toInt("c", 1), 1, 1024)), ' '));
        } else if (m_inText && name == "tab") {
            appendText(m_text, "\t");
        } else if (m_inText && name == "line-break") {
            appendText(m_text, "\n");
        } else if (name == "annotation") {
            m_inText = false; // comments are not cell text
            ++m_skip;
        }
    }
    void end(std::string_view name) override {
        if (name == "annotation") {
            --m_skip;
        } else if (name == "p") {
            m_inText = false;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            endCell();
        } else if (name == "table-row" && m_sheet) {
            endRow();
        } else if (name == "table") {
            m_sheet = nullptr;
        }
    }

private:
    void startCell(const XmlAttrs& a) {
        m_inCell = true;
        m_text.clear();
        m_cellRepeat = std::clamp(a.toInt("number-columns-repeated", 1), 1, kMaxCols);
        m_formula = a.text("formula");
        const std::string_view type = a.view("value-type");
        const char* calcType = a.exact("calcext:value-type");
        m_type = calcType && std::string_view(calcType) == "error" ? "error" : std::string(type);
        m_number = std::string(a.view("value"));
        if (type == "boolean")
            m_number = a.view("boolean-value") == "true" ? "1" : "0";
        else if (type == "date")
            m_number = a.view("date-value");
        else if (type == "time")
            m_number = a.view("time-value");
        else if (type == "string" && a.get("string-value"))
            m_stringValue = a.text("string-value");
        else
            m_stringValue.clear();
    }
    Value cellValue() {
        if (m_type == "float" || m_type == "percentage" || m_type == "currency" ||
            m_type == "boolean") {
            double d = 0;
            if (!parseDouble(m_number, d))
                failure = QStringLiteral("bad number \"%1\"").arg(QString::fromUtf8(m_number));
            return m_type == "boolean" ? Value::boolean(d != 0) : Value::number(d);
        }
        if (m_type == "date")
            return Value::number(dateSerial(m_number));
        if (m_type == "time")
            return Value::number(durationDays(m_number));
        if (m_type == "error") {
            const QString t = QString::fromUtf8(m_text);
            const auto e = parseErrorText(t);
            return e ? Value::error(*e) : Value::error(ErrorCode::Value);
        }
        if (m_type == "string")
            return Value::text(m_stringValue.isEmpty() ? QString::fromUtf8(m_text) : m_stringValue);
        return {};
    }
    void endCell() {
        m_inCell = false;
        if (!failure.isEmpty())
            return;
        const Value v = cellValue();
        const bool content = !v.isEmpty() || !m_formula.isEmpty();
        // Empty cells repeat to the sheet's end; only cells with content are kept.
        for (int i = 0; content && i < m_cellRepeat && m_col + i <= kMaxCols; ++i)
            m_cells.push_back({m_col + i, v, m_formula});
        m_col += m_cellRepeat;
    }
    void endRow() {
        const int reps = m_cells.empty() ? 0 : std::min(m_rowRepeat, kMaxRows - m_row + 1);
        // Repetition multiplies: a few bytes could otherwise ask for billions of cells.
        m_repeatedCells += qint64(reps) * qint64(m_cells.size());
        if (m_repeatedCells > kMaxRepeatedCells) {
            failure = QStringLiteral("too many repeated cells");
            return;
        }
        for (PendingCell& c : m_cells)
            c.formula = c.formula.isEmpty() ? QString() : odsFormulaToA1(c.formula);
        for (int r = 0; r < reps; ++r)
            for (const PendingCell& c : m_cells) {
                if (c.formula.isEmpty())
                    m_sheet->setValue(m_row + r, c.col, c.value);
                else if (!putFormula(*m_sheet, m_row + r, c.col, c.formula, c.value, failure))
                    return;
            }
        m_row = std::min(kMaxRows, m_row + m_rowRepeat);
        m_cells.clear();
    }
    // "2024-03-01" or "2024-03-01T12:30:00"
    double dateSerial(const std::string& s) const {
        const QString t = QString::fromLatin1(s.data(), qsizetype(s.size()));
        double serial =
            dateToSerial(QStringView(t).mid(0, 4).toInt(), QStringView(t).mid(5, 2).toInt(),
                         QStringView(t).mid(8, 2).toInt(), m_book.date1904());
        if (t.size() > 11)
            serial +=
                (QStringView(t).mid(11, 2).toInt() * 3600.0 +
                 QStringView(t).mid(14, 2).toInt() * 60.0 + QStringView(t).mid(17).toDouble()) /
                86400.0;
        return serial;
    }
    // ISO 8601 duration "PT12H30M00S" (days: "P1DT2H")
    static double durationDays(const std::string& s) {
        double days = 0, part = 0;
        std::string num;
        bool inTime = false;
        for (char c : s) {
            if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
                num += c;
                continue;
            }
            part = num.empty() ? 0 : std::atof(num.c_str());
            num.clear();
            if (c == 'T')
                inTime = true;
            else if (c == 'D')
                days += part;
            else if (c == 'H' && inTime)
                days += part / 24.0;
            else if (c == 'M' && inTime)
                days += part / 1440.0;
            else if (c == 'S' && inTime)
                days += part / 86400.0;
        }
        return days;
    }

    static constexpr qint64 kMaxRepeatedCells = 20'000'000;

    Workbook& m_book;
    Sheet* m_sheet = nullptr;
    std::vector<PendingCell> m_cells;
    qint64 m_repeatedCells = 0;
    std::string m_text, m_type, m_number;
    QString m_formula, m_stringValue;
    int m_sheetCount = 0, m_row = 1, m_col = 1, m_tableCol = 1, m_rowRepeat = 1, m_cellRepeat = 1,
        m_skip = 0;
    bool m_inCell = false, m_inText = false;
};

} // namespace

bool readOds(const QByteArray& data, Workbook& book, QString* error) {
    QByteArray content;
    if (data.startsWith("PK")) {
        ZipReader zip(data);
        if (!zip.isOpen()) {
            *error = QStringLiteral("damaged zip archive (%1)").arg(zip.error());
            return false;
        }
        if (!zip.read("content.xml", content, 1024 * 1024 * 1024)) {
            *error = zip.error();
            return false;
        }
    } else {
        content = data; // flat OpenDocument
    }
    std::vector<QString> names;
    if (!sheetNames(content.constData(), content.size(), "table", "name", names, error))
        return false;
    addSheets(book, names);
    OdsHandler handler(book);
    return XmlParser::parse(handler, QStringLiteral("content.xml"), content.constData(),
                            content.size(), error);
}

} // namespace wb::fileio
