// Office Open XML writer. Parts are written by hand into strings (no document tree) and
// zipped at a low deflate level; worksheets go to the file in pieces, packed on a second
// thread while the next piece is made, so that a 100,000-row sheet is never whole in memory.
//
// Column heading texts and the heading height have no place in SpreadsheetML. They go into
// a part of our own, tessary/layout.xml, linked from the package relationships with the
// type "urn:tessary:layout"; Excel and LibreOffice ignore it, and the reader here restores
// them from it. The host program's own parts (Workbook::packagePart) go beside it under
// tessary/, each linked with the type "urn:tessary:part".

#include "platform/workbook/fileio_p.h"
#include "platform/workbook/numfmt.h"
#include "platform/workbook/xmlparse.h"
#include "platform/workbook/zipfile.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace wb::fileio {

namespace {

// Deflate level 1: about three times faster than the default 6 on sheet XML, for files
// some 30% larger.
constexpr int kDeflateLevel = 1;

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void appendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Text in SpreadsheetML: controls other than tab/LF/CR, and a literal "_xHHHH_", are
// written as _xHHHH_ escapes.
void appendCellText(std::string& out, const QString& s) {
    bool plain = true;
    for (qsizetype i = 0; i < s.size() && plain; ++i)
        plain = (s[i].unicode() >= 0x20 || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r') &&
                !(s[i] == u'_' && i + 1 < s.size() && s[i + 1] == u'x');
    if (plain) {
        appendEscaped(out, s);
        return;
    }
    QString t;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool control = c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        if (control || (c == u'_' && i + 1 < s.size() && s[i + 1] == u'x'))
            t += QStringLiteral("_x") +
                 QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        else
            t += c;
    }
    appendEscaped(out, t);
}

std::string argb(const QColor& c) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", c.red(), c.green(), c.blue());
    return buf;
}

void appendAttr(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// The workbook's interned styles become cellXfs in the same order, so a cell's style index
// is its s attribute.
class StyleTable {
public:
    explicit StyleTable(const Workbook& book) {
        for (int i = 0; i < book.styleCount(); ++i)
            m_styles.push_back(book.styleAt(i));
    }

    std::string xml() const {
        std::vector<QString> codes; // custom number formats, ids from 164
        std::vector<Font> fonts;
        std::vector<Fill> fills{Fill{}, Fill{18, Qt::white, Qt::white}}; // none, gray125: required
        std::vector<Borders> borders{Borders{}};
        std::string xfs;
        for (const CellStyle& s : m_styles) {
            int fmt = builtinFormatId(s.numberFormat);
            if (fmt < 0)
                fmt = 164 + int(find(codes, s.numberFormat));
            xfs += "<xf numFmtId=\"";
            appendInt(xfs, fmt);
            xfs += "\" fontId=\"";
            appendInt(xfs, long(find(fonts, s.font)));
            xfs += "\" fillId=\"";
            appendInt(xfs, long(find(fills, s.fill)));
            xfs += "\" borderId=\"";
            appendInt(xfs, long(find(borders, s.borders)));
            xfs += "\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" "
                   "applyBorder=\"1\" applyAlignment=\"1\"><alignment";
            static const char* const hNames[] = {"general", "left", "center",
                                                 "right",   "fill", "justify"};
            static const char* const vNames[] = {"bottom", "center", "top"};
            appendAttr(xfs, "horizontal", hNames[int(s.hAlign)]);
            appendAttr(xfs, "vertical", vNames[int(s.vAlign)]);
            if (s.wrap)
                xfs += " wrapText=\"1\"";
            xfs += "/></xf>";
        }
        std::string out = kXmlHead;
        out += "<styleSheet xmlns=\"";
        out += kMainNs;
        out += "\"><numFmts count=\"";
        appendInt(out, long(codes.size()));
        out += "\">";
        for (std::size_t i = 0; i < codes.size(); ++i) {
            out += "<numFmt numFmtId=\"";
            appendInt(out, 164 + long(i));
            out += "\" formatCode=\"";
            appendEscaped(out, codes[i]);
            out += "\"/>";
        }
        out += "</numFmts><fonts count=\"";
        appendInt(out, long(fonts.size()));
        out += "\">";
        for (const Font& f : fonts)
            appendFont(out, f);
        out += "</fonts><fills count=\"";
        appendInt(out, long(fills.size()));
        out += "\">";
        for (const Fill& f : fills)
            appendFill(out, f);
        out += "</fills><borders count=\"";
        appendInt(out, long(borders.size()));
        out += "\">";
        for (const Borders& b : borders)
            appendBorders(out, b);
        out += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
               "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"";
        appendInt(out, long(m_styles.size()));
        out += "\">";
        out += xfs;
        out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
               "builtinId=\"0\"/></cellStyles></styleSheet>";
        return out;
    }

private:
    template <typename T> static std::size_t find(std::vector<T>& list, const T& item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == item)
                return i;
        list.push_back(item);
        return list.size() - 1;
    }
    static void appendFont(std::string& out, const Font& f) {
        out += "<font>";
        if (f.bold)
            out += "<b/>";
        if (f.italic)
            out += "<i/>";
        if (f.strikeout)
            out += "<strike/>";
        if (f.underline)
            out += "<u/>";
        out += "<sz val=\"";
        appendNumber(out, f.size);
        out += "\"/><color rgb=\"" + argb(f.color) + "\"/><name val=\"";
        appendEscaped(out, f.name);
        out += "\"/></font>";
    }
    static void appendFill(std::string& out, const Fill& f) {
        const int p = f.pattern >= 0 && f.pattern < int(std::size(kFillPatterns)) ? f.pattern : 0;
        out += "<fill><patternFill patternType=\"";
        out += kFillPatterns[p];
        out += '"';
        if (p == 0) {
            out += "/></fill>";
            return;
        }
        out += "><fgColor rgb=\"" + argb(f.foreground) + "\"/><bgColor rgb=\"" +
               argb(f.background) + "\"/></patternFill></fill>";
    }
    static void appendBorders(std::string& out, const Borders& b) {
        static const char* const styles[] = {"",       "thin",   "medium", "thick",
                                             "dashed", "dotted", "double", "hair"};
        out += "<border>";
        const std::pair<const char*, const BorderSide*> sides[] = {
            {"left", &b.left}, {"right", &b.right}, {"top", &b.top}, {"bottom", &b.bottom}};
        for (const auto& [name, side] : sides) {
            out += '<';
            out += name;
            if (side->style != BorderStyle::None) {
                out += " style=\"";
                out += styles[int(side->style)];
                out += "\"><color rgb=\"" + argb(side->color) + "\"/></";
                out += name;
                out += '>';
            } else {
                out += "/>";
            }
        }
        out += "<diagonal/></border>";
    }

    std::vector<CellStyle> m_styles;
};

class SharedStrings {
public:
    void intern(const QString& s) {
        if (!m_index.contains(s)) {
            m_index.insert(s, int(m_strings.size()));
            m_strings.push_back(s);
        }
    }
    // Of an interned string; safe from several threads once interning is over.
    int indexOf(const QString& s) const { return m_index.value(s); }
    std::string xml() const {
        std::string out = kXmlHead;
        out += "<sst xmlns=\"";
        out += kMainNs;
        out += "\" uniqueCount=\"";
        appendInt(out, long(m_strings.size()));
        out += "\">";
        for (const QString& s : m_strings) {
            out += "<si><t xml:space=\"preserve\">";
            appendCellText(out, s);
            out += "</t></si>";
        }
        out += "</sst>";
        return out;
    }

private:
    QHash<QString, int> m_index;
    std::vector<QString> m_strings;
};

void appendColumns(std::string& out, const Sheet& sheet) {
    std::string cols;
    for (const int c : sheet.customColumns()) {
        const double w = sheet.columnWidth(c);
        const bool hidden = sheet.columnHidden(c);
        if (w == sheet.defaultColumnWidth() && !hidden)
            continue; // a heading text only
        cols += "<col min=\"";
        appendInt(cols, c);
        cols += "\" max=\"";
        appendInt(cols, c);
        cols += "\" width=\"";
        appendNumber(cols, w);
        cols += "\" customWidth=\"1\"";
        if (hidden)
            cols += " hidden=\"1\"";
        cols += "/>";
    }
    if (!cols.empty())
        out += "<cols>" + cols + "</cols>";
}

// Cells' markup gathered in a buffer and appended to the piece a row or so at a time: a
// cell written with a dozen small appends costs more than formatting it. Parts of unbounded
// length (texts, a run's formula text) go straight to the piece after what is gathered.
class CellMarkup {
public:
    explicit CellMarkup(std::string& out) : m_out(out) {}
    CellMarkup(const CellMarkup&) = delete;
    CellMarkup& operator=(const CellMarkup&) = delete;
    ~CellMarkup() { flush(); }

    // Before each cell: room for its bounded parts.
    void makeRoom() {
        if (std::size_t(std::end(m_buf) - m_end) < kCellRoom)
            flush();
    }
    template <std::size_t N> void put(const char (&s)[N]) {
        std::memcpy(m_end, s, N - 1);
        m_end += N - 1;
    }
    void put(char c) { *m_end++ = c; }
    void put(std::string_view s) {
        if (s.size() > std::size_t(std::end(m_buf) - m_end)) {
            flush();
            m_out.append(s);
            return;
        }
        std::memcpy(m_end, s.data(), s.size());
        m_end += s.size();
    }
    void putInt(long long v) { m_end = std::to_chars(m_end, m_end + 24, v).ptr; }
    void putNumber(double v) { m_end = std::to_chars(m_end, m_end + 32, v).ptr; }
    // The piece, for what is appended without a bound; what was gathered goes first.
    std::string& out() {
        flush();
        return m_out;
    }

private:
    void flush() {
        m_out.append(m_buf, m_end);
        m_end = m_buf;
    }
    // The largest bounded cell: reference, style, type, shared formula tag, number.
    static constexpr std::size_t kCellRoom = 192;
    std::string& m_out;
    char m_buf[16 * 1024];
    char* m_end = m_buf;
};

// Vertical runs of cells sharing one compiled formula are written as Excel's shared
// formulas: the first cell carries the text and the range, the others only the group
// number. Reading them back compiles one formula, not one per row.
// One pass over a sheet before its cells are written, in the order they are written:
// runs of shared formulas, the shared strings, and formula results brought up to date.
class SheetPrepass {
public:
    SheetPrepass(const Sheet& sheet, SharedStrings& strings) {
        std::vector<Run> open;
        sheet.forEachCell([&](const Sheet::CellInfo& cell) {
            if (!cell.formula) {
                if (cell.value.isText())
                    strings.intern(cell.value.textValue());
                return;
            }
            const int group = cell.group;
            if (std::size_t(cell.col) > open.size())
                open.resize(std::size_t(cell.col));
            Run& run = open[std::size_t(cell.col) - 1];
            if (group > 0 && run.group == group && run.last == cell.row - 1) {
                run.last = cell.row;
                return;
            }
            close(cell.col, run);
            run = {group, cell.row, cell.row, 0};
        });
        for (std::size_t c = 0; c < open.size(); ++c)
            close(int(c) + 1, open[c]);
    }
    // Appends the <f> element of a formula cell.
    void append(CellMarkup& out, const Sheet& sheet, int row, int col) const {
        const Run* run = runAt(row, col);
        if (run && row > run->first) {
            out.put("<f t=\"shared\" si=\"");
            out.putInt(run->si);
            out.put("\"/>");
            return;
        }
        std::string& text = out.out();
        if (run) {
            text += "<f t=\"shared\" ref=\"";
            text += cellName(run->first, col).toStdString() + ':' +
                    cellName(run->last, col).toStdString();
            text += "\" si=\"";
            appendInt(text, run->si);
            text += "\">";
        } else {
            text += "<f>";
        }
        const QString f = sheet.formula(row, col);
        appendEscaped(text, QStringView(f).mid(f.startsWith(u'=') ? 1 : 0).toString());
        text += "</f>";
    }

private:
    struct Run {
        int group = 0, first = 0, last = 0, si = 0;
    };
    void close(int col, const Run& run) {
        if (run.group <= 0 || run.last == run.first)
            return;
        if (std::size_t(col) > m_runs.size())
            m_runs.resize(std::size_t(col));
        m_runs[std::size_t(col) - 1].push_back({run.group, run.first, run.last, m_next++});
    }
    const Run* runAt(int row, int col) const {
        if (std::size_t(col) > m_runs.size())
            return nullptr;
        const std::vector<Run>& runs = m_runs[std::size_t(col) - 1];
        const auto it = std::partition_point(runs.begin(), runs.end(),
                                             [row](const Run& r) { return r.last < row; });
        return it != runs.end() && it->first <= row ? &*it : nullptr;
    }
    std::vector<std::vector<Run>> m_runs; // per column, in row order
    int m_next = 0;
};

void appendRowStart(std::string& out, const Sheet& sheet, int row) {
    out += "<row r=\"";
    appendInt(out, row);
    out += '"';
    const double h = sheet.rowHeight(row);
    if (h != sheet.defaultRowHeight()) {
        out += " ht=\"";
        appendNumber(out, h);
        out += "\" customHeight=\"1\"";
    }
    out += '>';
}

// The rest of a <c> element after its reference and style: type, formula, value.
// Formula results that are text are written inline (t="str"), as Excel does.
void appendCellBody(CellMarkup& out, const Sheet& sheet, const Sheet::CellInfo& cell,
                    const SharedStrings& strings, const SheetPrepass& formulas) {
    // A formula's result as the host would read it (recalculated under AutoRecalc).
    const Value& value = cell.value;
    const bool infinite = value.isNumber() && !std::isfinite(value.numberValue());
    const Value::Type type = infinite ? Value::Type::Error : value.type();
    const bool shared = type == Value::Type::Text && !cell.formula;
    switch (type) {
    case Value::Type::Text:
        if (shared)
            out.put(" t=\"s\">");
        else
            out.put(" t=\"str\">");
        break;
    case Value::Type::Boolean:
        out.put(" t=\"b\">");
        break;
    case Value::Type::Error:
        out.put(" t=\"e\">");
        break;
    case Value::Type::Number:
    case Value::Type::Empty:
        out.put('>');
        break;
    }
    if (cell.formula)
        formulas.append(out, sheet, cell.row, cell.col);
    if (type == Value::Type::Empty)
        return;
    out.put("<v>");
    switch (type) {
    case Value::Type::Number:
        out.putNumber(value.numberValue());
        break;
    case Value::Type::Text:
        if (shared)
            out.putInt(strings.indexOf(value.textValue()));
        else
            appendCellText(out.out(), value.textValue());
        break;
    case Value::Type::Boolean:
        out.put(value.booleanValue() ? '1' : '0');
        break;
    case Value::Type::Error:
        // No file format holds infinities.
        appendEscaped(out.out(), errorText(infinite ? ErrorCode::Num : value.errorValue()));
        break;
    case Value::Type::Empty:
        break;
    }
    out.put("</v>");
}

// Hands `out` to the part being written once it holds a piece's worth; false once the
// archive failed.
bool flushPiece(std::string& out, ZipWriter& zip, bool ok) {
    if (!ok || out.size() < kSinkPiece)
        return ok;
    ok = zip.write(out);
    out.reserve(kSinkPiece + 64 * 1024);
    return ok;
}

// The <row> elements, appended to `out` and handed on in pieces: rows are written for their
// cells, and rows without cells for their height.
bool appendRows(std::string& out, ZipWriter& zip, const Sheet& sheet, const SharedStrings& strings,
                const SheetPrepass& formulas) {
    const std::vector<int> tall = sheet.customRows();
    auto nextTall = tall.begin();
    int openRow = 0;
    CellMarkup markup(out);
    const auto emptyRowsBefore = [&](int row) {
        for (; nextTall != tall.end() && *nextTall < row; ++nextTall)
            if (*nextTall > openRow) {
                appendRowStart(markup.out(), sheet, *nextTall);
                markup.out() += "</row>";
            }
    };
    std::vector<std::string> colNames(1);
    int lastCol = 0;
    bool ok = true;
    sheet.forEachCell([&](const Sheet::CellInfo& cell) {
        if (!ok)
            return;
        if (cell.row != openRow) {
            std::string& piece = markup.out();
            if (openRow)
                piece += "</row>";
            ok = flushPiece(piece, zip, ok);
            emptyRowsBefore(cell.row);
            appendRowStart(markup.out(), sheet, cell.row);
            openRow = cell.row;
            lastCol = 0;
        }
        markup.makeRoom();
        markup.put("<c");
        // A cell next to the previous one goes without its reference, which readers
        // (Excel, LibreOffice, ours) infer: a quarter less XML to write, zip and parse.
        if (cell.col != lastCol + 1) {
            while (colNames.size() <= std::size_t(cell.col))
                colNames.push_back(columnName(int(colNames.size())).toStdString());
            markup.put(" r=\"");
            markup.put(colNames[std::size_t(cell.col)]);
            markup.putInt(cell.row);
            markup.put('"');
        }
        lastCol = cell.col;
        if (cell.style != 0) {
            markup.put(" s=\"");
            markup.putInt(cell.style);
            markup.put('"');
        }
        appendCellBody(markup, sheet, cell, strings, formulas);
        markup.put("</c>");
    });
    if (openRow)
        markup.out() += "</row>";
    emptyRowsBefore(kMaxRows + 1);
    return ok;
}

// A worksheet part, written while it is packed.
bool writeSheet(ZipWriter& zip, const std::string& part, const Sheet& sheet,
                SharedStrings& strings) {
    const SheetPrepass formulas(sheet, strings);
    if (!zip.beginPart(part.c_str()))
        return false;
    std::string out;
    out.reserve(kSinkPiece + 64 * 1024);
    out += kXmlHead;
    out += "<worksheet xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kRelNs;
    out += "\"><sheetFormatPr defaultRowHeight=\"";
    appendNumber(out, sheet.defaultRowHeight());
    out += "\" baseColWidth=\"8\" defaultColWidth=\"";
    appendNumber(out, sheet.defaultColumnWidth());
    out += "\"/>";
    appendColumns(out, sheet);
    out += "<sheetData>";
    bool ok = appendRows(out, zip, sheet, strings, formulas);
    out += "</sheetData>";
    const PrintSettings& p = sheet.printSettings();
    if (p.gridLines || p.rowColHeadings) {
        out += "<printOptions";
        if (p.gridLines)
            out += " gridLines=\"1\"";
        if (p.rowColHeadings)
            out += " headings=\"1\"";
        out += "/>";
    }
    out += "<pageMargins left=\"";
    appendNumber(out, p.marginLeft);
    out += "\" right=\"";
    appendNumber(out, p.marginRight);
    out += "\" top=\"";
    appendNumber(out, p.marginTop);
    out += "\" bottom=\"";
    appendNumber(out, p.marginBottom);
    out += "\" header=\"0.5\" footer=\"0.5\"/><pageSetup orientation=\"";
    out += p.landscape ? "landscape" : "portrait";
    out += "\" scale=\"";
    appendInt(out, p.scalePercent);
    out += "\"/>";
    if (!p.header.isEmpty() || !p.footer.isEmpty()) {
        out += "<headerFooter><oddHeader>";
        appendEscaped(out, p.header);
        out += "</oddHeader><oddFooter>";
        appendEscaped(out, p.footer);
        out += "</oddFooter></headerFooter>";
    }
    out += "</worksheet>";
    return ok && zip.write(out) && zip.endPart();
}

std::string layoutXml(const Workbook& book) {
    std::string out = kXmlHead;
    out += "<layout xmlns=\"urn:tessary:layout\">";
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Sheet& sheet = book.sheet(i);
        out += "<sheet index=\"";
        appendInt(out, i);
        out += "\" headingHeight=\"";
        appendNumber(out, sheet.headingHeight());
        out += "\">";
        for (const int c : sheet.customColumns()) {
            const QString h = sheet.columnHeading(c);
            if (h.isEmpty())
                continue;
            out += "<heading col=\"";
            appendInt(out, c);
            out += "\">";
            appendEscaped(out, h);
            out += "</heading>";
        }
        out += "</sheet>";
    }
    out += "</layout>";
    return out;
}

} // namespace

bool writeXlsx(const Workbook& book, const tessary::FileSink& sink, QString* error) {
    const StyleTable styles(book);
    SharedStrings strings;
    ZipWriter zip(kDeflateLevel, sink);
    const int n = book.sheetCount();

    std::string types = kXmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/"
             "vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    std::string wbXml = kXmlHead;
    wbXml += "<workbook xmlns=\"";
    wbXml += kMainNs;
    wbXml += "\" xmlns:r=\"";
    wbXml += kRelNs;
    wbXml += "\"><workbookPr";
    if (book.date1904())
        wbXml += " date1904=\"1\"";
    wbXml += "/><bookViews><workbookView activeTab=\"";
    appendInt(wbXml, std::max(0, book.currentSheet() - 1));
    wbXml += "\"/></bookViews><sheets>";
    std::string wbRels = kXmlHead;
    wbRels +=
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

    bool ok = true;
    for (int i = 1; i <= n && ok; ++i) {
        const std::string num = std::to_string(i);
        types += "<Override PartName=\"/xl/worksheets/sheet" + num +
                 ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        wbXml += "<sheet name=\"";
        appendEscaped(wbXml, book.sheet(i).name());
        wbXml += "\" sheetId=\"" + num + "\" r:id=\"rId" + num + "\"/>";
        wbRels += "<Relationship Id=\"rId" + num +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "worksheet\" Target=\"worksheets/sheet" +
                  num + ".xml\"/>";
        ok = writeSheet(zip, "xl/worksheets/sheet" + num + ".xml", book.sheet(i), strings);
    }
    types += "</Types>";
    wbXml += "</sheets></workbook>";
    const std::string next = std::to_string(n + 1);
    wbRels += "<Relationship Id=\"rId" + next +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId" +
              std::to_string(n + 2) +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    std::string rootRels = kXmlHead;
    rootRels +=
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"urn:tessary:layout\" "
        "Target=\"tessary/layout.xml\"/>";
    int relId = 3;
    for (const QString& name : book.packagePartNames()) {
        const std::string part = "tessary/" + name.toStdString();
        rootRels += "<Relationship Id=\"rId" + std::to_string(relId++) +
                    "\" Type=\"urn:tessary:part\" Target=\"";
        appendEscaped(rootRels, QString::fromStdString(part));
        rootRels += "\"/>";
        const QByteArray bytes = book.packagePart(name);
        ok = ok && zip.add(part.c_str(), std::string(bytes.constData(), bytes.size()));
    }
    rootRels += "</Relationships>";

    ok = ok && zip.add("[Content_Types].xml", std::move(types)) &&
         zip.add("_rels/.rels", std::move(rootRels)) &&
         zip.add("xl/workbook.xml", std::move(wbXml)) &&
         zip.add("xl/_rels/workbook.xml.rels", std::move(wbRels)) &&
         zip.add("xl/styles.xml", styles.xml()) && zip.add("xl/sharedStrings.xml", strings.xml()) &&
         zip.add("tessary/layout.xml", layoutXml(book)) && zip.close();
    if (!ok)
        *error = zip.error();
    return ok;
}

} // namespace wb::fileio
