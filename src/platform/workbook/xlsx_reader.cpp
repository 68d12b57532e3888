// Office Open XML workbooks (.xlsx, and .vts which holds the same bytes), read with expat
// straight from the zip entries: no document tree, so a 100,000-row sheet streams through.

#include "platform/workbook/fileio_p.h"
#include "platform/workbook/numfmt.h"
#include "platform/workbook/xmlparse.h"
#include "platform/workbook/zipfile.h"

#include <QHash>
#include <unordered_map>
#include <vector>

namespace wb::fileio {

namespace {

// Part names are relative to the part that refers to them ("worksheets/sheet1.xml" from
// xl/workbook.xml), or absolute from the package root ("/xl/worksheets/sheet1.xml").
QString resolvePart(const QString& base, const QString& target) {
    // An absolute target is returned without its leading slash, because the names passed on to the
    // zip reader carry none: "/xl/styles.xml" becomes "xl/styles.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    // The folder of the referring part, with its trailing slash: "xl/" for "xl/workbook.xml", and
    // empty for a part at the package root, where lastIndexOf gives -1.
    QString dir = base.left(base.lastIndexOf(u'/') + 1);
    QString t = target;
    // Each leading "../" drops one folder from dir. With dir "xl/worksheets/" and
    // "../media/a.png", the chop gives "xl/worksheets", the cut after its last slash gives "xl/",
    // and the result is "xl/media/a.png".
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        dir.chop(1);
        dir = dir.left(dir.lastIndexOf(u'/') + 1);
    }
    return dir + t;
}

// OOXML writes characters XML cannot hold as _xHHHH_ (and a literal "_x" as _x005F_x).
QString decodeEscapes(QString s) {
    // Few strings contain an escape, so the others are returned without building a copy.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape takes seven characters, hence the bound i + 6. Four characters that are not a
        // hexadecimal number fail toUInt, and the underscore is then copied like any other
        // character.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                // The loop's own ++i steps over the closing underscore, so decoded output is not
                // scanned again. "_x005F_x0041_" yields "_" and then the plain characters
                // "x0041_", not "A".
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Collects the text of one element (and its children) into a buffer on request.
class TextCollector : public XmlHandler {
public:
    bool wantText() const override { return m_into != nullptr; }
    // Raw texts may spell each character as a 7-character _xHHHH_ escape.
    void text(std::string_view chunk) override { appendText(*m_into, chunk, 7 * kMaxCellText); }

protected:
    // A cell's text: escapes decoded, at most kMaxCellText characters.
    QString cellText(const std::string& raw) {
        // Decoding comes before the length check because the limit is on decoded characters: an
        // escaped character takes seven in the raw buffer but counts as one here.
        QString t = decodeEscapes(QString::fromUtf8(raw));
        if (t.size() > kMaxCellText)
            failTooLong();
        return t;
    }

    // Where text goes; null means that text is not wanted. It points into a buffer owned by the
    // subclass, which sets it at a start tag and must clear it at the matching end tag, or
    // whitespace and text of later elements would be appended too. text() dereferences it
    // unchecked, so it relies on wantText() being asked first.
    std::string* m_into = nullptr;
};

// Reads a relationships part into two lookups: by Id, which is how the sheet list names its parts,
// and by type, for parts of which a workbook has one. Targets are resolved against m_part, the
// part that owns the relationships, not against the .rels file itself.
class RelsHandler : public TextCollector {
public:
    explicit RelsHandler(QString part) : m_part(std::move(part)) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name != "Relationship")
            return;
        const QString target = resolvePart(m_part, a.text("Target"));
        targets.insert(a.text("Id"), target);
        const QString type = a.text("Type");
        // Only the last segment is kept, so "…/relationships/styles" is found as "styles" whatever
        // namespace precedes it. A type that occurs more than once, such as worksheet, keeps only
        // its last target, so sheets have to be looked up through targets.
        byType.insert(type.mid(type.lastIndexOf(u'/') + 1), target);
    }
    void end(std::string_view) override {}
    QHash<QString, QString> targets;
    QHash<QString, QString> byType; // last segment of the relationship type -> part

private:
    QString m_part;
};

// A sheet as listed in the workbook part. relId is a key into RelsHandler::targets, not a part
// name.
struct SheetEntry {
    QString name;
    QString relId;
};

// Collects the date system and the sheet list. The order of the sheet elements is kept because
// readXlsx turns the position in this vector into the sheet's index in the book.
class WorkbookHandler : public TextCollector {
public:
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "workbookPr")
            date1904 = a.toBool("date1904");
        else if (name == "sheet")
            sheets.push_back({a.text("name"), a.text("id")});
    }
    void end(std::string_view) override {}
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
};

// Builds the table that cells of type "s" index by position. Each si element adds exactly one
// string, even an empty one, since a skipped entry would shift the index of those after it.
class SharedStringsHandler : public TextCollector {
public:
    // The buffer is cleared at si and not at t, so the runs of a rich string are joined: two t
    // elements "ab" and "cd" in one si give "abcd". Text inside rPh is a reading aid for the
    // characters, not part of the string, and is passed over.
    void start(std::string_view name, const XmlAttrs&) override {
        if (name == "si")
            m_current.clear();
        else if (name == "rPh")
            ++m_phonetic;
        else if (name == "t" && m_phonetic == 0)
            m_into = &m_current;
    }
    void end(std::string_view name) override {
        if (name == "t")
            m_into = nullptr;
        else if (name == "rPh")
            --m_phonetic;
        else if (name == "si")
            strings.push_back(cellText(m_current));
    }
    std::vector<QString> strings;

private:
    std::string m_current;
    // Depth of open rPh elements; t is collected only while it is 0.
    int m_phonetic = 0;
};

// Accepts an rgb value or an index into the basic palette. Other ways to give a colour, such as a
// theme number, return the fallback, which callers set to the colour already held.
QColor parseColor(const XmlAttrs& a, const QColor& fallback) {
    if (const std::string_view rgb = a.view("rgb"); rgb.size() == 8 || rgb.size() == 6) {
        bool ok = false;
        const uint v = QString::fromLatin1(rgb.data(), qsizetype(rgb.size())).toUInt(&ok, 16);
        // The alpha digits are overridden, so six and eight digits give the same opaque colour:
        // "00FF0000" and "FF0000" are both pure red.
        if (ok)
            return QColor::fromRgb(QRgb(v | 0xFF000000u));
    }
    // The first eight entries of the legacy palette (and their copies at 8..15).
    static const QRgb palette[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                    0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    // Indexes 8 to 15 repeat 0 to 7, so 10 % 8 picks entry 2, red. A missing index becomes -1 and
    // falls through to the fallback.
    const int indexed = a.toInt("indexed", -1);
    if (indexed >= 0 && indexed < 16)
        return QColor::fromRgb(palette[indexed % 8]);
    return fallback;
}

// Folds the format's border names into the fewer styles there are here. The medium dash-dot kinds
// keep their weight and lose their dashes, while mediumDashed keeps its dashes. An empty or
// unknown name means no border.
BorderStyle borderStyle(std::string_view s) {
    if (s == "thin")
        return BorderStyle::Thin;
    if (s == "medium" || s == "mediumDashDot" || s == "mediumDashDotDot")
        return BorderStyle::Medium;
    if (s == "thick")
        return BorderStyle::Thick;
    if (s == "dashed" || s == "mediumDashed" || s == "dashDot" || s == "dashDotDot" ||
        s == "slantDashDot")
        return BorderStyle::Dashed;
    if (s == "dotted")
        return BorderStyle::Dotted;
    if (s == "double")
        return BorderStyle::Double;
    if (s == "hair")
        return BorderStyle::Hair;
    return BorderStyle::None;
}

// Reads the style part as tables of fonts, fills and borders, plus the cellXfs entries that refer
// to them by position. m_section says which table the child elements belong to, since names such
// as color occur in several. References are resolved only in cellStyles(), after the whole part
// has been read.
class StylesHandler : public TextCollector {
public:
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "numFmt") {
            m_formats.insert(a.toInt("numFmtId", -1), a.text("formatCode"));
        } else if (name == "font") {
            // The entry is pushed before the section is set, so inSection can take back() without
            // checking for an empty vector. Fills and borders follow the same pattern.
            fonts.push_back(Font{});
            m_section = Section::Font;
        } else if (name == "fill") {
            fills.push_back(Fill{});
            m_section = Section::Fill;
        } else if (name == "border") {
            borders.push_back(Borders{});
            m_section = Section::Border;
        } else if (name == "cellXfs") {
            m_section = Section::Xfs;
        } else if (name == "cellStyleXfs" || name == "dxfs") {
            // Both lists hold elements that look like those of cellXfs or the tables above. With
            // no section, the xf entries of cellStyleXfs are ignored; counting them would shift
            // the style numbers that cells use.
            m_section = Section::None;
        } else {
            inSection(name, a);
        }
    }
    // Clearing m_side at the end of each side keeps a later color element from changing it, and
    // also means the pointer is no longer held when the next border is pushed and the vector may
    // move its elements.
    void end(std::string_view name) override {
        if (name == "cellXfs" || name == "fonts" || name == "fills" || name == "borders")
            m_section = Section::None;
        else if (name == "left" || name == "right" || name == "top" || name == "bottom")
            m_side = nullptr;
    }
    // The workbook's style index of each cellXfs entry.
    std::vector<int> cellStyles(Workbook& book) const {
        std::vector<int> out;
        out.reserve(m_xfs.size());
        // One index is produced per xf, in file order, so a cell's s attribute can index the
        // result directly. A font, fill or border number outside its table leaves that part of the
        // style at its default.
        for (const Xf& xf : m_xfs) {
            CellStyle s = xf.style;
            if (xf.numFmt > 0) {
                // A format code defined in the file wins over the built-in one with the same
                // number. If neither gives a code, the style's default number format stays.
                const QString code = m_formats.value(xf.numFmt, builtinFormatCode(xf.numFmt));
                if (!code.isEmpty())
                    s.numberFormat = code;
            }
            if (xf.font >= 0 && std::size_t(xf.font) < fonts.size())
                s.font = fonts[std::size_t(xf.font)];
            if (xf.fill >= 0 && std::size_t(xf.fill) < fills.size())
                s.fill = fills[std::size_t(xf.fill)];
            if (xf.border >= 0 && std::size_t(xf.border) < borders.size())
                s.borders = borders[std::size_t(xf.border)];
            out.push_back(book.addStyle(s));
        }
        return out;
    }

    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Borders> borders;

private:
    enum class Section { None, Font, Fill, Border, Xfs };
    struct Xf {
        int numFmt = 0, font = -1, fill = -1, border = -1;
        CellStyle style;
    };

    void inSection(std::string_view name, const XmlAttrs& a) {
        switch (m_section) {
        case Section::Font:
            fontPart(fonts.back(), name, a);
            break;
        case Section::Fill:
            fillPart(fills.back(), name, a);
            break;
        case Section::Border:
            borderPart(borders.back(), name, a);
            break;
        case Section::Xfs:
            xfPart(name, a);
            break;
        case Section::None:
            break;
        }
    }
    static void fontPart(Font& f, std::string_view name, const XmlAttrs& a) {
        // <b/> means bold; <b val="0"/> does not.
        const bool on = a.toBool("val", true);
        if (name == "b")
            f.bold = on;
        else if (name == "i")
            f.italic = on;
        else if (name == "strike")
            f.strikeout = on;
        else if (name == "u")
            f.underline = a.view("val") != "none";
        else if (name == "sz")
            f.size = a.toDouble("val", f.size);
        else if (name == "name")
            f.name = a.text("val");
        else if (name == "color")
            f.color = parseColor(a, f.color);
    }
    static void fillPart(Fill& f, std::string_view name, const XmlAttrs& a) {
        if (name == "patternFill") {
            const std::string_view p = a.view("patternType");
            // The pattern number is the position of the name in kFillPatterns, so the order of
            // that table matters. An unknown name leaves the pattern as it was.
            for (int i = 0; i < int(std::size(kFillPatterns)); ++i)
                if (p == kFillPatterns[i])
                    f.pattern = i;
        } else if (name == "fgColor") {
            f.foreground = parseColor(a, f.foreground);
        } else if (name == "bgColor") {
            f.background = parseColor(a, f.background);
        }
    }
    // A side element selects m_side and the color inside it applies to that side. For other
    // elements, such as diagonal, m_side is null by then, so they and their colours have no
    // effect.
    void borderPart(Borders& b, std::string_view name, const XmlAttrs& a) {
        if (name == "left")
            m_side = &b.left;
        else if (name == "right")
            m_side = &b.right;
        else if (name == "top")
            m_side = &b.top;
        else if (name == "bottom")
            m_side = &b.bottom;
        else if (name == "color" && m_side)
            m_side->color = parseColor(a, m_side->color);
        // Reached with a side just opened, whose style is an attribute of the same element. A
        // color element has no style attribute and would reset the side to None, so it is
        // excluded.
        if (m_side && name != "color")
            m_side->style = borderStyle(a.view("style"));
    }
    void xfPart(std::string_view name, const XmlAttrs& a) {
        if (name == "xf") {
            Xf xf;
            xf.numFmt = a.toInt("numFmtId");
            // -1 marks a missing number, which cellStyles() treats like one out of range. 0 would
            // wrongly select the first table entry.
            xf.font = a.toInt("fontId", -1);
            xf.fill = a.toInt("fillId", -1);
            xf.border = a.toInt("borderId", -1);
            m_xfs.push_back(xf);
        } else if (name == "alignment" && !m_xfs.empty()) {
            // The alignment element is a child of xf, so it belongs to the entry pushed last.
            // Values not listed below, such as "general" or "bottom", leave the default alignment.
            CellStyle& s = m_xfs.back().style;
            const std::string_view h = a.view("horizontal");
            if (h == "left")
                s.hAlign = HAlign::Left;
            else if (h == "center" || h == "centerContinuous")
                s.hAlign = HAlign::Center;
            else if (h == "right")
                s.hAlign = HAlign::Right;
            else if (h == "fill")
                s.hAlign = HAlign::Fill;
            else if (h == "justify" || h == "distributed")
                s.hAlign = HAlign::Justify;
            const std::string_view v = a.view("vertical");
            if (v == "center")
                s.vAlign = VAlign::Center;
            else if (v == "top")
                s.vAlign = VAlign::Top;
            s.wrap = a.toBool("wrapText");
        }
    }

    Section m_section = Section::None;
    BorderSide* m_side = nullptr;
    QHash<int, QString> m_formats;
    std::vector<Xf> m_xfs;
};

// Parses "AB12" into (row, col); false when it is not a cell reference.
bool parseRef(std::string_view s, int& row, int& col) {
    std::size_t i = 0;
    col = 0;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z' && i < 3)
        col = col * 26 + (s[i++] - 'A' + 1);
    row = 0;
    const std::size_t digits = i;
    // At most eight digits are read, which cannot overflow an int. Longer numbers, lower-case
    // letters and "$" leave characters unread, so the i == s.size() test below rejects them. row
    // and col are written even when the result is false.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 8)
        row = row * 10 + (s[i++] - '0');
    return i == s.size() && i > digits && digits > 0 && col <= kMaxCols && row >= 1 &&
           row <= kMaxRows;
}

// Streams one worksheet into a Sheet. Start tags record a cell's position, type and style, the
// text between goes into m_value or m_formula, and endCell() stores the lot, since value and
// formula are both known only then. The strings and style indexes are held by reference, so they
// must be complete beforehand and outlive the handler.
class SheetHandler : public TextCollector {
public:
    SheetHandler(Sheet& sheet, const std::vector<QString>& strings, const std::vector<int>& styles)
        : m_sheet(sheet), m_strings(strings), m_styles(styles) {}

    void start(std::string_view name, const XmlAttrs& a) override {
        // Every cell opens two or three of the one-letter elements.
        if (name.size() == 1) {
            switch (name[0]) {
            case 'c':
                startCell(a);
                return;
            case 'v':
                collect(m_value);
                return;
            case 'f':
                startFormula(a);
                return;
            case 't':
                if (m_inCell)
                    collect(m_value); // <is><t>
                return;
            default:
                return;
            }
        }
        if (name == "row")
            startRow(a);
        else if (name == "col")
            column(a);
        else
            printPart(name, a);
    }
    void end(std::string_view name) override {
        if (name.size() == 1) {
            if (name[0] == 'c')
                endCell();
            else if (name[0] == 'v' || name[0] == 'f' || name[0] == 't')
                m_into = nullptr;
        } else if (name == "oddHeader" || name == "oddFooter")
            endHeaderFooter(name);
    }

private:
    enum class Kind { Number, Shared, Str, Inline, Bool, Error };
    // The cell that carried the text of a shared formula.
    struct Master {
        int row, col;
    };

    // Clears the buffer first, because m_value serves cell after cell and the header and footer
    // texts as well.
    void collect(std::string& into) {
        into.clear();
        m_into = &into;
    }
    void printPart(std::string_view name, const XmlAttrs& a) {
        // Attributes that are missing keep the margins and scale the sheet already has, which are
        // passed as the defaults.
        PrintSettings& p = m_sheet.printSettings();
        if (name == "printOptions") {
            p.gridLines = a.toBool("gridLines");
            p.rowColHeadings = a.toBool("headings");
        } else if (name == "pageMargins") {
            p.marginLeft = a.toDouble("left", p.marginLeft);
            p.marginRight = a.toDouble("right", p.marginRight);
            p.marginTop = a.toDouble("top", p.marginTop);
            p.marginBottom = a.toDouble("bottom", p.marginBottom);
        } else if (name == "pageSetup") {
            p.landscape = a.view("orientation") == "landscape";
            p.scalePercent = a.toInt("scale", p.scalePercent);
        } else if (name == "oddHeader" || name == "oddFooter") {
            collect(m_value);
        }
    }
    void endHeaderFooter(std::string_view name) {
        m_into = nullptr;
        PrintSettings& p = m_sheet.printSettings();
        (name == "oddHeader" ? p.header : p.footer) = QString::fromUtf8(m_value);
    }
    void startRow(const XmlAttrs& a) {
        const char* r = a.get("r");
        // The r attribute is optional; a row without it follows the previous one. One that does
        // not parse becomes 0, so the range check below reports it together with numbers off the
        // sheet.
        int row = m_row + 1; // m_row is a valid row, so this cannot overflow
        if (r && !parseInt(r, row))
            row = 0;
        if (row < 1 || row > kMaxRows) {
            failure = QStringLiteral("bad row number \"%1\"")
                          .arg(r ? QString::fromUtf8(r) : QString::number(row));
            return;
        }
        m_row = row;
        // Cells without a reference are counted from the start of their row.
        m_col = 0;
        if (a.toBool("customHeight"))
            m_sheet.setRowHeight(m_row, a.toDouble("ht", m_sheet.defaultRowHeight()));
    }
    void column(const XmlAttrs& a) {
        // The range is clipped to the sheet. Without max it covers one column, and with max below
        // min the loop does not run.
        const int first = std::max(1, a.toInt("min", 1));
        const int last = std::min(kMaxCols, a.toInt("max", first));
        const char* width = a.get("width");
        const bool hidden = a.toBool("hidden");
        // A trailing <col> covering the rest of the sheet only repeats the default.
        for (int c = first; c <= last && (width || hidden); ++c) {
            if (width && a.toBool("customWidth", true))
                m_sheet.setColumnWidth(c, a.toDouble("width"));
            if (hidden)
                m_sheet.setColumnHidden(c, true);
        }
    }
    void startCell(const XmlAttrs& a) {
        // Tells startCell's children apart from a t element elsewhere in the sheet, which start()
        // ignores.
        m_inCell = true;
        const char* r = nullptr;
        std::string_view t;
        m_style = 0;
        a.forEach([&](std::string_view name, const char* value) {
            if (name == "r")
                r = value;
            else if (name == "t")
                t = value;
            else if (name == "s" && !parseInt(value, m_style))
                m_style = 0;
        });
        if (r) {
            // parseRef also sets m_col, so a following cell without a reference continues from
            // here: after "C5" comes column 4.
            if (!parseRef(r, m_cellRow, m_col)) {
                failure = QStringLiteral("bad cell reference \"%1\"").arg(QString::fromUtf8(r));
                return;
            }
        } else {
            // A cell without a reference takes the current row, or row 1 if no row has been opened
            // yet.
            m_cellRow = std::max(m_row, 1);
            ++m_col;
        }
        // Matters for counted columns; parseRef has already checked the written ones.
        if (m_col > kMaxCols) {
            failure = QStringLiteral("too many columns");
            return;
        }
        // Dates in ISO form ("d") are kept as their text. A missing or unknown type is read as a
        // number.
        m_kind = t == "s"           ? Kind::Shared
                 : t == "str"       ? Kind::Str
                 : t == "inlineStr" ? Kind::Inline
                 : t == "b"         ? Kind::Bool
                 : t == "e"         ? Kind::Error
                 : t == "d"         ? Kind::Str
                                    : Kind::Number;
        // Reset for each cell, as v and f are both optional and would otherwise leave the previous
        // cell's contents behind.
        m_value.clear();
        m_formula.clear();
        m_hasFormula = false;
        m_sharedIndex = -1;
    }
    void startFormula(const XmlAttrs& a) {
        const std::string_view t = a.view("t");
        // Returning before m_hasFormula is set makes endCell() store the cell's value as a
        // constant, and since nothing is collected the element's text is dropped.
        if (t == "dataTable")
            return; // what-if tables are kept as their values
        m_hasFormula = true;
        if (t == "shared")
            m_sharedIndex = a.toInt("si", -1);
        collect(m_formula);
    }
    Value cachedValue() {
        switch (m_kind) {
        case Kind::Number: {
            double d = 0;
            // A cell may have only a style, so no text means an empty value, not zero and not an
            // error.
            if (m_value.empty())
                return {};
            if (!parseDouble(m_value, d))
                failure = QStringLiteral("bad number \"%1\"").arg(QString::fromUtf8(m_value));
            return Value::number(d);
        }
        case Kind::Shared: {
            int index = -1;
            // The index comes from the file, so it is checked against the table before use.
            if (!parseInt(m_value, index) || index < 0 || std::size_t(index) >= m_strings.size()) {
                failure = QStringLiteral("bad shared string index \"%1\"")
                              .arg(QString::fromUtf8(m_value));
                return {};
            }
            return Value::text(m_strings[std::size_t(index)]);
        }
        case Kind::Str:
        case Kind::Inline:
            return Value::text(cellText(m_value));
        case Kind::Bool:
            return Value::boolean(m_value == "1" || m_value == "true");
        case Kind::Error: {
            const QString e = QString::fromUtf8(m_value);
            if (const auto code = parseErrorText(e))
                return Value::error(*code);
            // An error name that parseErrorText does not know is kept as plain text.
            return Value::text(e);
        }
        }
        return {};
    }
    void endCell() {
        m_inCell = false;
        // A failure found in startRow or startCell leaves the position or the per-cell state unset
        // for this cell, so nothing may be stored.
        if (!failure.isEmpty())
            return;
        const Value v = cachedValue();
        if (m_hasFormula) {
            const QString f = QString::fromUtf8(m_formula);
            // Only the first cell of a shared formula has its text. If B1 has si="0" and the text
            // A1*2, it is stored as master {1, 2}; B2, with si="0" and no text, finds that entry
            // and copies B1's formula. When the copy is refused, or no master is known, the cell
            // falls back to its stored value.
            const auto master =
                m_sharedIndex >= 0 && f.isEmpty() ? m_masters.find(m_sharedIndex) : m_masters.end();
            if (master != m_masters.end()) {
                // Followers of a shared formula reuse the master's compiled form.
                if (!m_sheet.setSharedFormula(m_cellRow, m_col, master->second.row,
                                              master->second.col, v) &&
                    !v.isEmpty())
                    m_sheet.setValue(m_cellRow, m_col, v);
            } else if (!f.isEmpty()) {
                if (m_sharedIndex >= 0)
                    m_masters[m_sharedIndex] = {m_cellRow, m_col};
                putFormula(m_sheet, m_cellRow, m_col, f, v, failure);
            } else if (!v.isEmpty()) {
                m_sheet.setValue(m_cellRow, m_col, v);
            }
        } else if (!v.isEmpty()) {
            m_sheet.setValue(m_cellRow, m_col, v);
        }
        // Applied whether or not the cell has a value, so empty formatted cells keep their look.
        // m_styles translates the file's style number into the book's index; numbers beyond the
        // table are ignored.
        if (m_style > 0 && std::size_t(m_style) < m_styles.size())
            m_sheet.setStyleIndex(m_cellRow, m_col, m_styles[std::size_t(m_style)]);
    }
    Sheet& m_sheet;
    const std::vector<QString>& m_strings;
    const std::vector<int>& m_styles;
    // Keyed by the si number. A handler serves one sheet, so equal numbers in different sheets do
    // not mix.
    std::unordered_map<int, Master> m_masters;
    std::string m_value, m_formula;
    Kind m_kind = Kind::Number;
    // m_row is the row element's number, while m_cellRow comes from the cell's own reference where
    // it has one. m_col is the column of the latest cell.
    int m_row = 0, m_col = 0, m_cellRow = 0, m_style = 0, m_sharedIndex = -1;
    bool m_inCell = false, m_hasFormula = false;
};

// Feeds the part to the handler chunk by chunk. finish() is called only after a complete read, and
// the parser's message is preferred over the zip reader's because it tells what in the part was
// wrong.
bool parsePart(ZipReader& zip, const QString& part, XmlHandler& handler, QString* error) {
    XmlParser parser(handler, part);
    const QByteArray name = part.toUtf8();
    const bool read =
        zip.stream(name.constData(), [&](const char* p, qsizetype n) { return parser.feed(p, n); });
    if (read && parser.finish())
        return true;
    *error = !parser.error().isEmpty() ? parser.error() : zip.error();
    return false;
}

bool parseOptionalPart(ZipReader& zip, const QString& part, XmlHandler& handler, QString* error) {
    // An absent part counts as success and leaves the handler empty; a part that is present but
    // cannot be parsed is still an error.
    return !zip.contains(part.toUtf8().constData()) || parsePart(zip, part, handler, error);
}

// Our own part with the column heading texts and heading heights (see xlsx_writer.cpp).
class LayoutHandler : public TextCollector {
public:
    explicit LayoutHandler(Workbook& book) : m_book(book) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "sheet") {
            const int index = a.toInt("index");
            // An index outside the book gives a null sheet, and the headings under it are then not
            // collected.
            m_sheet = index >= 1 && index <= m_book.sheetCount() ? &m_book.sheet(index) : nullptr;
            if (m_sheet && a.get("headingHeight"))
                m_sheet->setHeadingHeight(a.toDouble("headingHeight"));
        } else if (name == "heading" && m_sheet) {
            m_col = a.toInt("col");
            collect();
        }
    }
    void end(std::string_view name) override {
        // m_into is set only when a sheet was selected, so m_sheet can be used here without
        // another check.
        if (name == "heading" && m_into) {
            m_into = nullptr;
            if (m_col >= 1 && m_col <= kMaxCols)
                m_sheet->setColumnHeading(m_col, QString::fromUtf8(m_text));
        }
    }

private:
    void collect() {
        m_text.clear();
        m_into = &m_text;
    }
    Workbook& m_book;
    Sheet* m_sheet = nullptr;
    std::string m_text;
    int m_col = 0;
};

// The host program's own parts (see xlsx_writer.cpp). Their contents are the program's
// to judge: one that cannot be unpacked is left out rather than failing the workbook.
class PackagePartsHandler : public TextCollector {
public:
    void start(std::string_view name, const XmlAttrs& a) override {
        const QString target = a.text("Target");
        // Besides the type, the target must lie directly in the one folder: exactly one slash is
        // allowed, so a name with a subfolder is not taken. The target is used as a zip entry name
        // as it stands.
        if (name == "Relationship" && a.text("Type") == QLatin1String("urn:tessary:part") &&
            target.startsWith(QLatin1String("tessary/")) && target.count(u'/') == 1)
            parts << target;
    }
    void end(std::string_view) override {}
    QStringList parts;
};

void readPackageParts(ZipReader& zip, Workbook& book) {
    PackagePartsHandler rels;
    QString ignored;
    if (!parseOptionalPart(zip, QStringLiteral("_rels/.rels"), rels, &ignored))
        return;
    for (const QString& part : rels.parts) {
        QByteArray bytes;
        // The book knows the part by its name without the folder; the writer's side of the name
        // starts after the slash.
        if (zip.read(part.toUtf8().constData(), bytes))
            book.setPackagePart(part.mid(part.indexOf(u'/') + 1), bytes);
    }
}

} // namespace

// Loads a whole workbook, in an order set by what each step looks up: relationships give the part
// names, strings and styles must be ready before cells refer to them, and layout needs the sheets
// to exist. On false, *error has the reason and book may already hold styles, sheets and cells, so
// the caller must not use it as a loaded workbook. error must not be null.
bool readXlsx(const QByteArray& data, Workbook& book, QString* error) {
    ZipReader zip(data);
    if (!zip.isOpen()) {
        *error = QStringLiteral("damaged zip archive (%1)").arg(zip.error());
        return false;
    }
    const QString wbPart = QStringLiteral("xl/workbook.xml");
    RelsHandler rels(wbPart);
    WorkbookHandler workbook;
    if (!parsePart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels, error) ||
        !parsePart(zip, wbPart, workbook, error))
        return false;
    if (workbook.sheets.empty()) {
        *error = QStringLiteral("the workbook has no sheets");
        return false;
    }
    // The relationship type decides where a part is; the usual name is only tried when no such
    // relationship is listed.
    const auto partOr = [&](const QString& type, const QString& fallback) {
        return rels.byType.value(type, fallback);
    };
    SharedStringsHandler strings;
    StylesHandler styles;
    if (!parseOptionalPart(
            zip, partOr(QStringLiteral("sharedStrings"), QStringLiteral("xl/sharedStrings.xml")),
            strings, error) ||
        !parseOptionalPart(zip, partOr(QStringLiteral("styles"), QStringLiteral("xl/styles.xml")),
                           styles, error))
        return false;
    // Adds the styles to the book and keeps their indexes for the sheets. Without a style part the
    // list is empty and cells keep the default style.
    const std::vector<int> cellStyles = styles.cellStyles(book);

    book.setDate1904(workbook.date1904);
    std::vector<QString> names;
    for (const SheetEntry& entry : workbook.sheets)
        names.push_back(entry.name);
    // All sheets are created before any is read, so a formula in the first sheet can name a later
    // one.
    addSheets(book, names);
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const SheetEntry& entry = workbook.sheets[i];
        const QString part = rels.targets.value(entry.relId);
        if (part.isEmpty()) {
            *error = QStringLiteral("sheet \"%1\" has no part").arg(entry.name);
            return false;
        }
        // Sheets are numbered from 1 in the book and from 0 in the list.
        Sheet& sheet = book.sheet(int(i) + 1);
        SheetHandler handler(sheet, strings.strings, cellStyles);
        if (!parsePart(zip, part, handler, error))
            return false;
    }
    LayoutHandler layout(book);
    if (!parseOptionalPart(zip, QStringLiteral("tessary/layout.xml"), layout, error))
        return false;
    readPackageParts(zip, book);
    return true;
}

} // namespace wb::fileio
