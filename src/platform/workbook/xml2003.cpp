// Excel 2003 XML Spreadsheet ("SpreadsheetML 2003"): what the two legacy ".xls" save types
// write, since Excel and LibreOffice both open it. Formulas are in R1C1 notation there.

#include "platform/workbook/fileio_p.h"
#include "platform/workbook/numfmt.h"
#include "platform/workbook/xmlparse.h"

#include <QHash>
#include <cmath>

namespace wb::fileio {

namespace {

// Column widths: characters of the default font here, points there (7 px a character plus
// 5 px padding, at 96 dpi).
double widthToPoints(double chars) {
    // Ten characters give (10 * 7 + 5) * 0.75 = 56.25 points. pointsToWidth undoes the same sum,
    // so the two must change together or widths would shift between writing and reading.
    return (chars * 7.0 + 5.0) * 0.75;
}
// 56.25 points come back as (75 - 5) / 7 = 10 characters. Less than 3.75 points, the padding
// alone, would turn negative and is held at 0.
double pointsToWidth(double points) {
    return std::max(0.0, (points / 0.75 - 5.0) / 7.0);
}

// Named formats this format's files use besides format codes.
QString namedFormat(const QString& f) {
    // Built once, on the first call. A name missing from the table is returned as it came, so
    // ordinary format codes pass through unchanged.
    static const QHash<QString, QString> names = {
        {QStringLiteral("General Number"), QStringLiteral("General")},
        {QStringLiteral("Fixed"), QStringLiteral("0.00")},
        {QStringLiteral("Standard"), QStringLiteral("#,##0.00")},
        {QStringLiteral("Percent"), QStringLiteral("0.00%")},
        {QStringLiteral("Scientific"), QStringLiteral("0.00E+00")},
        {QStringLiteral("Short Date"), QStringLiteral("d/m/yyyy")},
        {QStringLiteral("Short Time"), QStringLiteral("h:mm")},
        {QStringLiteral("Long Time"), QStringLiteral("h:mm:ss")},
    };
    return names.value(f, f);
}

// Fills the book from parser events. Styles are gathered into m_styleIds, where cells look them
// up, so they have to come ahead of the cells that use them. A cell is collected over several
// events and stored only in endCell, since its value arrives after its attributes. m_row and m_col
// hold the last position used, counted from 1, because elements may leave out Index. The sheets
// must already exist in the book: start fetches them by number.
class Xml2003Handler : public XmlHandler {
public:
    explicit Xml2003Handler(Workbook& book) : m_book(book) {}
    // True only inside Data, so white space that indents the other elements does not reach m_data.
    bool wantText() const override { return m_inData; }
    void text(std::string_view chunk) override { appendText(m_data, chunk); }

    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "Style") {
            // Starting from a default style keeps settings of the previous Style from carrying
            // over. The child elements fill m_current until end("Style") stores it.
            m_current = CellStyle{};
            m_currentId = a.text("ID");
        } else if (name == "NumberFormat") {
            m_current.numberFormat = namedFormat(a.text("Format"));
        } else if (name == "Font" && !m_sheet) {
            // Taken only ahead of the first Worksheet: with prefixes dropped, a Font that marks up
            // rich text inside a cell has the same name as the one in a style.
            Font& f = m_current.font;
            if (a.get("FontName"))
                f.name = a.text("FontName");
            f.size = a.toDouble("Size", f.size);
            f.bold = a.toBool("Bold");
            f.italic = a.toBool("Italic");
            if (a.get("Color"))
                f.color = QColor(a.text("Color"));
        } else if (name == "Alignment") {
            const std::string_view h = a.view("Horizontal");
            CellStyle& s = m_current;
            s.hAlign = h == "Left"     ? HAlign::Left
                       : h == "Center" ? HAlign::Center
                       : h == "Right"  ? HAlign::Right
                                       : HAlign::General;
            s.wrap = a.toBool("WrapText");
        } else if (name == "Interior" && a.get("Color")) {
            Fill& f = m_current.fill;
            f.pattern = 1;
            f.foreground = QColor(a.text("Color"));
        } else if (name == "Worksheet") {
            // The nth Worksheet element fills sheet n. m_sheet stays null until the first one,
            // which is how the other branches tell the style section from the sheets.
            m_sheet = &m_book.sheet(++m_sheetCount);
            m_row = 0;
            m_col = 0;
        } else if (name == "Column" && m_sheet) {
            column(a);
        } else if (name == "Row" && m_sheet) {
            // Without an Index the row follows the one before: after Index 5 a bare Row is row 6.
            // m_col goes back to 0 so that its first bare Cell lands in column 1.
            m_row = a.toInt("Index", m_row + 1);
            m_col = 0;
            if (m_row < 1 || m_row > kMaxRows)
                failure = QStringLiteral("row %1 is beyond the sheet").arg(m_row);
            else if (a.get("Height"))
                m_sheet->setRowHeight(m_row, a.toDouble("Height"));
        } else if (name == "Cell" && m_sheet) {
            startCell(a);
        } else if (name == "Data" && m_sheet) {
            // Emptying m_data here also makes appendText start its length count again.
            m_type = a.text("Type");
            m_data.clear();
            m_inData = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "Data")
            m_inData = false;
        else if (name == "Cell" && m_sheet)
            endCell();
        else if (name == "Style")
            m_styleIds.insert(m_currentId, m_book.addStyle(m_current));
    }

private:
    // One Column element may stand for several, as Span counts the further ones. Index 3 with Span
    // 2 covers columns 3 to 5, and m_col ends at 5 so that a following Column without Index is 6.
    void column(const XmlAttrs& a) {
        m_col = a.toInt("Index", m_col + 1);
        // Clamped before it is added to m_col, so a huge Span cannot overflow the int.
        const int span = std::clamp(a.toInt("Span"), 0, kMaxCols);
        if (m_col < 1 || m_col > kMaxCols) {
            failure = QStringLiteral("column %1 is beyond the sheet").arg(m_col);
            return;
        }
        const int last = std::min(kMaxCols, m_col + span);
        for (int c = m_col; c <= last; ++c) {
            if (a.get("Width"))
                m_sheet->setColumnWidth(c, pointsToWidth(a.toDouble("Width")));
            if (a.toBool("Hidden"))
                m_sheet->setColumnHidden(c, true);
        }
        m_col = last;
    }
    void startCell(const XmlAttrs& a) {
        if (m_row == 0)
            m_row = 1;
        m_col = a.toInt("Index", m_col + 1);
        if (m_col < 1 || m_col > kMaxCols) {
            failure = QStringLiteral("column %1 is beyond the sheet").arg(m_col);
            return;
        }
        // The formula text waits for endCell, which converts it with the cell's own position:
        // RC[-1] in row 5, column 3 means B5.
        m_formula = a.text("Formula");
        // An absent or unknown StyleID gives 0, which endCell takes as no style to set.
        m_style = m_styleIds.value(a.text("StyleID"));
        // A Cell may have no Data element. Without this reset it would take over the type and text
        // of the cell before.
        m_type.clear();
        m_data.clear();
        m_span = std::clamp(a.toInt("MergeAcross"), 0, kMaxCols);
    }
    // Builds a value from the collected text by m_type, stores it alone or together with the
    // formula, then sets the style and moves m_col past a merged range. An empty m_type leaves the
    // value empty.
    void endCell() {
        const QString data = QString::fromUtf8(m_data);
        Value v;
        if (m_type == QLatin1String("Number")) {
            double d = 0;
            // The text must parse as a whole; an empty or garbled number is reported as a failure
            // rather than stored as 0.
            if (!parseDouble(m_data, d)) {
                failure = QStringLiteral("bad number \"%1\"").arg(data);
                return;
            }
            v = Value::number(d);
        } else if (m_type == QLatin1String("Boolean")) {
            v = Value::boolean(data.trimmed() == QLatin1String("1"));
        } else if (m_type == QLatin1String("Error")) {
            const auto e = parseErrorText(data.trimmed());
            v = e ? Value::error(*e) : Value::text(data);
        } else if (m_type == QLatin1String("DateTime")) {
            v = Value::number(dateTimeSerial(data));
        } else if (!m_type.isEmpty()) {
            v = Value::text(data);
        }
        // LibreOffice writes OpenFormula ("of:=[.A1]") here instead of R1C1.
        if (m_formula.startsWith(QLatin1String("of:=")))
            putFormula(*m_sheet, m_row, m_col, odsFormulaToA1(m_formula), v, failure);
        else if (m_formula.startsWith(u'='))
            putFormula(*m_sheet, m_row, m_col,
                       r1c1ToA1(QStringView(m_formula).mid(1), m_row, m_col), v, failure);
        else if (!v.isEmpty())
            m_sheet->setValue(m_row, m_col, v);
        // Not tied to a value, so a blank cell keeps its formatting.
        if (m_style > 0)
            m_sheet->setStyleIndex(m_row, m_col, m_style);
        // Skips the columns a merge covers: column 2 with MergeAcross 2 takes 2 to 4, so the next
        // Cell without Index is column 5.
        m_col = std::min(kMaxCols, m_col + m_span);
    }
    // "2024-03-01T12:30:00.000"
    double dateTimeSerial(const QString& s) const {
        // The parts are cut out by fixed position, so the layout above is required. Time parts
        // past the end of a shorter string read as 0: a date alone means midnight.
        const QStringView v(s);
        const double day = dateToSerial(v.mid(0, 4).toInt(), v.mid(5, 2).toInt(),
                                        v.mid(8, 2).toInt(), m_book.date1904());
        // For 12:30:00.000 this is 43200 + 1800 + 0 = 45000 seconds, and 45000 / 86400 adds about
        // 0.5208 of a day. The last part runs to the end of the string to keep fractions of a
        // second.
        const double secs =
            v.mid(11, 2).toInt() * 3600.0 + v.mid(14, 2).toInt() * 60.0 + v.mid(17).toDouble();
        return day + secs / 86400.0;
    }

    Workbook& m_book;
    CellStyle m_current;
    QString m_currentId;
    QHash<QString, int> m_styleIds;
    Sheet* m_sheet = nullptr;
    int m_style = 0;
    QString m_formula, m_type;
    std::string m_data;
    int m_sheetCount = 0, m_row = 0, m_col = 0, m_span = 0;
    bool m_inData = false;
};

void appendStyle(std::string& out, int id, const CellStyle& s) {
    out += "<Style ss:ID=\"s" + std::to_string(id) + "\"><NumberFormat ss:Format=\"";
    appendEscaped(out, s.numberFormat);
    out += "\"/><Font ss:FontName=\"";
    appendEscaped(out, s.font.name);
    out += "\" ss:Size=\"";
    appendNumber(out, s.font.size);
    out += "\" ss:Color=\"" + s.font.color.name().toStdString() + '"';
    if (s.font.bold)
        out += " ss:Bold=\"1\"";
    if (s.font.italic)
        out += " ss:Italic=\"1\"";
    out += "/>";
    // Indexed by the enumerator's value, so the order here must follow HAlign.
    static const char* const h[] = {"Automatic", "Left", "Center", "Right", "Fill", "Justify"};
    out += "<Alignment ss:Horizontal=\"";
    out += h[int(s.hAlign)];
    out += s.wrap ? "\" ss:WrapText=\"1\"/>" : "\"/>";
    if (s.fill.pattern == 1)
        out += "<Interior ss:Color=\"" + s.fill.foreground.name().toStdString() +
               "\" ss:Pattern=\"Solid\"/>";
    out += "</Style>";
}

// The closing tag is shared by the cases after the switch, so Empty has to return early to write
// nothing at all.
void appendData(std::string& out, const Value& v) {
    switch (v.type()) {
    case Value::Type::Number:
        if (std::isfinite(v.numberValue())) {
            out += "<Data ss:Type=\"Number\">";
            appendNumber(out, v.numberValue());
        } else {
            out += "<Data ss:Type=\"Error\">#NUM!";
        }
        break;
    case Value::Type::Text:
        out += "<Data ss:Type=\"String\">";
        appendEscaped(out, v.textValue());
        break;
    case Value::Type::Boolean:
        out += "<Data ss:Type=\"Boolean\">";
        out += v.booleanValue() ? '1' : '0';
        break;
    case Value::Type::Error:
        out += "<Data ss:Type=\"Error\">";
        appendEscaped(out, errorText(v.errorValue()));
        break;
    case Value::Type::Empty:
        return;
    }
    out += "</Data>";
}

} // namespace

// Goes over the document twice. The first pass gathers the Worksheet names so that the sheets
// exist before the handler fills them. If the second pass fails, book keeps what was read up to
// then.
bool readXml2003(const QByteArray& data, Workbook& book, QString* error) {
    std::vector<QString> names;
    if (!sheetNames(data.constData(), data.size(), "Worksheet", "Name", names, error))
        return false;
    addSheets(book, names);
    Xml2003Handler handler(book);
    return XmlParser::parse(handler, QStringLiteral("the workbook"), data.constData(), data.size(),
                            error);
}

QByteArray writeXml2003(const Workbook& book) {
    std::string sheets;
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Sheet& sheet = book.sheet(i);
        sheets += "<Worksheet ss:Name=\"";
        appendEscaped(sheets, sheet.name());
        sheets += "\"><Table>";
        for (const int c : sheet.customColumns()) {
            if (sheet.columnWidth(c) == sheet.defaultColumnWidth() && !sheet.columnHidden(c))
                continue;
            sheets += "<Column ss:Index=\"" + std::to_string(c) + "\" ss:Width=\"";
            appendNumber(sheets, widthToPoints(sheet.columnWidth(c)));
            sheets += sheet.columnHidden(c) ? "\" ss:Hidden=\"1\"/>" : "\"/>";
        }
        // The row whose tag is open, or 0 for none. This relies on forEachCell handing over the
        // cells of a row together; otherwise a row would be opened twice.
        int openRow = 0;
        sheet.forEachCell([&](const Sheet::CellInfo& cell) {
            const int row = cell.row, col = cell.col;
            if (row != openRow) {
                if (openRow)
                    sheets += "</Row>";
                // Index is written each time because rows and cells without content are left out:
                // after row 2 the next one may be row 7.
                sheets += "<Row ss:Index=\"" + std::to_string(row) + '"';
                if (sheet.rowHeight(row) != sheet.defaultRowHeight()) {
                    sheets += " ss:Height=\"";
                    appendNumber(sheets, sheet.rowHeight(row));
                    sheets += '"';
                }
                sheets += '>';
                openRow = row;
            }
            sheets += "<Cell ss:Index=\"" + std::to_string(col) + '"';
            if (cell.style > 0)
                sheets += " ss:StyleID=\"s" + std::to_string(cell.style) + '"';
            if (cell.formula) {
                // The '=' is written here and the formula's own first character is cut off below,
                // before the conversion relative to this cell.
                sheets += " ss:Formula=\"=";
                appendEscaped(sheets,
                              a1ToR1C1(QStringView(sheet.formula(row, col)).mid(1), row, col));
                sheets += '"';
            }
            sheets += '>';
            appendData(sheets, cell.value);
            sheets += "</Cell>";
        });
        if (openRow)
            sheets += "</Row>";
        sheets += "</Table></Worksheet>";
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<?mso-application progid=\"Excel.Sheet\"?>\n"
                      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
                      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
                      "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/>";
    // Starts at 1 because index 0 is the Default style written above; cells with style 0 carry no
    // StyleID. The "s" and number form must match the one used for the cells.
    for (int i = 1; i < book.styleCount(); ++i)
        appendStyle(out, i, book.styleAt(i));
    out += "</Styles>";
    out += sheets;
    out += "</Workbook>\n";
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace wb::fileio
