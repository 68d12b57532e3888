// Workbook files: round trips, readers of each format, broken files, safe saving.

#include "failing_disk.h"
#include "platform/workbook/f1book.h"
#include "platform/workbook/fileio.h"
#include "platform/workbook/fileio_p.h"
#include "platform/workbook/zipfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace wb;
using tessary::TF1Book;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Values compared exactly: doubles by their bits, so -0.0 and 0.1 must come back unchanged.
void expectSameValue(const Value& a, const Value& b, const QString& where) {
    ASSERT_EQ(int(a.type()), int(b.type())) << where.toStdString();
    if (a.isNumber())
        EXPECT_TRUE(sameBits(a.numberValue(), b.numberValue()))
            << where.toStdString() << ": " << a.numberValue() << " vs " << b.numberValue();
    else
        EXPECT_TRUE(a == b) << where.toStdString() << ": " << a.toText().toStdString() << " vs "
                            << b.toText().toStdString();
}

const double kNumbers[] = {0.1,
                           1.0 / 3.0,
                           1e-300,
                           -0.0,
                           1.7976931348623157e308,
                           4.9e-324,
                           123456789012345678.0,
                           -2.5,
                           6.02214076e23,
                           0.30000000000000004};

// A workbook using everything the OOXML writer stores.
void fillSample(Workbook& book) {
    book.setAutoRecalc(true);
    Sheet& s = book.sheet(1);
    book.renameSheet(1, QStringLiteral("Run 1"));
    for (int i = 0; i < int(std::size(kNumbers)); ++i)
        s.setNumber(i + 1, 1, kNumbers[i]);
    s.setText(1, 2, QStringLiteral("tab\there, new\nline & <xml> \"quoted\""));
    s.setText(2, 2, QStringLiteral("_x0041_ stays literal; \u00b0C \u03bc\u00b5 \U0001F600"));
    s.setText(3, 2,
              QStringLiteral("control\x01"
                             "char"));
    s.setText(4, 2, QStringLiteral("  spaces kept  "));
    s.setValue(5, 2, Value::boolean(true));
    s.setValue(6, 2, Value::boolean(false));
    s.setValue(7, 2, Value::error(ErrorCode::NA));
    s.setText(8, 2, QStringLiteral("text"));
    ASSERT_TRUE(s.setFormula(1, 3, QStringLiteral("=A1*2+$A$2")));
    ASSERT_TRUE(s.setFormula(2, 3, QStringLiteral("=1/0")));
    ASSERT_TRUE(s.setFormula(3, 3, QStringLiteral("=B8&\"!\"")));
    ASSERT_TRUE(s.setFormula(4, 3, QStringLiteral("=A1>0")));
    ASSERT_TRUE(s.setFormula(5, 3, QStringLiteral("='Second sheet'!A1+1")));
    ASSERT_TRUE(s.setFormula(6, 3, QStringLiteral("=IF(A1<1,\"<1\",\">=1\")")));
    CellStyle st;
    st.numberFormat = QStringLiteral("0.000");
    st.font.bold = true;
    st.font.color = QColor(200, 10, 20);
    st.font.name = QStringLiteral("Liberation Sans");
    st.font.size = 11.5;
    st.hAlign = HAlign::Center;
    st.vAlign = VAlign::Top;
    st.wrap = true;
    st.fill.pattern = 1;
    st.fill.foreground = QColor(236, 233, 216);
    st.borders.bottom = {BorderStyle::Thin, QColor(0, 0, 255)};
    st.borders.left = {BorderStyle::Double, Qt::black};
    s.setStyle(Range{1, 1, 3, 1}, st);
    s.setNumberFormat(Range{1, 3, 1, 3}, QStringLiteral("0.00E+00"));
    s.setNumberFormat(Range{2, 4, 2, 4}, QStringLiteral("[h]:mm:ss;@")); // styled, empty
    s.setColumnWidth(1, 17.25);
    s.setColumnWidth(3, 4.5);
    s.setColumnHidden(4, true);
    s.setColumnHeading(1, QStringLiteral("Temperature\nT1 (\u00b0C)"));
    s.setColumnHeading(5, QStringLiteral("Flow"));
    s.setRowHeight(1, 30.5);
    s.setRowHeight(12, 20); // a row with nothing but its height
    s.setHeadingHeight(42);
    s.printSettings().landscape = true;
    s.printSettings().gridLines = true;
    s.printSettings().header = QStringLiteral("Run & results");
    Sheet& t = book.insertSheet(2, QStringLiteral("Second sheet"));
    t.setNumber(1, 1, 41);
    t.setNumber(100000, 40, 1); // far corner
    book.setCurrentSheet(1);
}

void expectSameBooks(const Workbook& a, const Workbook& b) {
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    EXPECT_EQ(a.date1904(), b.date1904());
    for (int i = 1; i <= a.sheetCount(); ++i) {
        const Sheet& x = a.sheet(i);
        const Sheet& y = b.sheet(i);
        EXPECT_EQ(x.name(), y.name());
        EXPECT_EQ(x.lastRow(), y.lastRow());
        EXPECT_EQ(x.lastCol(), y.lastCol());
        x.forEachCell([&](const Sheet::CellInfo& c) {
            const QString where = x.name() + u'!' + cellName(c.row, c.col);
            expectSameValue(x.value(c.row, c.col), y.value(c.row, c.col), where);
            EXPECT_EQ(x.formula(c.row, c.col), y.formula(c.row, c.col)) << where.toStdString();
            EXPECT_TRUE(x.style(c.row, c.col) == y.style(c.row, c.col)) << where.toStdString();
        });
        for (int col : x.customColumns()) {
            EXPECT_EQ(x.columnWidth(col), y.columnWidth(col)) << col;
            EXPECT_EQ(x.columnHidden(col), y.columnHidden(col)) << col;
            EXPECT_EQ(x.columnHeading(col), y.columnHeading(col)) << col;
        }
        for (int row : x.customRows())
            EXPECT_EQ(x.rowHeight(row), y.rowHeight(row)) << row;
        EXPECT_EQ(x.headingHeight(), y.headingHeight());
        EXPECT_TRUE(x.printSettings() == y.printSettings());
    }
}

// A file that cannot be read, and the start of the error reading it gives.
struct BrokenFile {
    const char* name;
    QByteArray bytes;
    const char* error;
};

class FilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Reading `c` fails with its error and leaves the workbook it was read into untouched.
    void expectRefused(const BrokenFile& c);
    QTemporaryDir m_dir;
};

TEST_F(FilesTest, VtsRoundTripKeepsEverything) {
    Workbook book;
    fillSample(book);
    for (const FileType type : {FileType::Vts3, FileType::Xlsx}) {
        const QString file =
            path(type == FileType::Xlsx ? QStringLiteral("r.xlsx") : QStringLiteral("r.vts"));
        QString error;
        ASSERT_TRUE(writeWorkbook(book, file, type, &error)) << error.toStdString();
        Workbook back;
        const ReadResult r = readWorkbook(file, back);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        expectSameBooks(book, back);
    }
}

TEST_F(FilesTest, VtsRoundTripKeepsDate1904AndCachedResults) {
    Workbook book;
    book.setDate1904(true);
    book.setAutoRecalc(false);
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 2);
    ASSERT_TRUE(s.setFormula(1, 2, QStringLiteral("=A1*10")));
    book.recalc();
    const QString file = path(QStringLiteral("d.vts"));
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Vts2, nullptr));
    Workbook back;
    ASSERT_TRUE(readWorkbook(file, back).ok);
    EXPECT_TRUE(back.date1904());
    EXPECT_EQ(back.sheet(1).cachedValue(1, 2).numberValue(), 20.0);
}

// A column of one formula copied down is stored as one shared formula and reads back as
// one compiled form.
TEST_F(FilesTest, FormulaCopiedDownIsWrittenShared) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int r = 2; r <= 2001; ++r) {
        s.setNumber(r, 1, r * 0.5);
        s.setNumber(r, 2, r);
    }
    ASSERT_TRUE(s.setFormulaRange(Range{2, 3, 2001, 3}, QStringLiteral("=A2*B2+$A$2")));
    const QString file = path(QStringLiteral("shared.vts"));
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Vts3, nullptr));

    const QByteArray bytes = readAll(file);
    fileio::ZipReader zip(bytes);
    QByteArray sheetXml;
    ASSERT_TRUE(zip.read("xl/worksheets/sheet1.xml", sheetXml));
    EXPECT_EQ(sheetXml.count("A2*B2+$A$2"), 1);
    EXPECT_TRUE(sheetXml.contains("<f t=\"shared\" ref=\"C2:C2001\" si=\"0\">"));

    Workbook back;
    ASSERT_TRUE(readWorkbook(file, back).ok);
    const Sheet& b = back.sheet(1);
    EXPECT_EQ(b.formula(2001, 3), QStringLiteral("=A2001*B2001+$A$2"));
    EXPECT_EQ(b.formulaGroup(2, 3), b.formulaGroup(2001, 3));
    EXPECT_EQ(b.value(1500, 3).numberValue(), 750.0 * 1500 + 1);
}

// A large sheet is written in two halves at once: strings shared across the halves, a
// formula run and tall rows on both sides of the cut, and results due for recalculation
// all come back as they were.
TEST_F(FilesTest, LargeSheetWrittenInHalvesReadsBackWhole) {
    Workbook book;
    Sheet& s = book.sheet(1);
    constexpr int rows = 4000, cols = 60;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c)
            s.setNumber(r, c, r * 0.25 + c);
        s.setText(r, cols + 1, r % 3 ? QStringLiteral("warm-up") : QStringLiteral("steady"));
    }
    s.setText(rows / 2 + 1, cols + 2, QStringLiteral("only below"));
    ASSERT_TRUE(s.setFormulaRange(Range{1, cols + 3, rows, cols + 3}, QStringLiteral("=A1*2")));
    for (const int r : {3, rows / 2, rows / 2 + 1, rows - 1, rows + 5})
        s.setRowHeight(r, 20);
    s.setNumber(rows / 2 + 1, 1, -7); // its formula result is due for recalculation
    const QString file = path(QStringLiteral("halves.xlsx"));
    QString error;
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Xlsx, &error)) << error.toStdString();

    Workbook back;
    const ReadResult r = readWorkbook(file, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    expectSameBooks(book, back);
    EXPECT_EQ(back.sheet(1).cachedValue(rows / 2 + 1, cols + 3).numberValue(), -14.0);

    const QByteArray bytes = readAll(file);
    fileio::ZipReader zip(bytes);
    QByteArray strings;
    ASSERT_TRUE(zip.read("xl/sharedStrings.xml", strings));
    EXPECT_TRUE(strings.contains("uniqueCount=\"3\"")) << strings.toStdString();
}

// Cells are gathered a row or so at a time before they join the piece: a row far wider
// than that, texts longer than it and formulas between them come back cell for cell.
TEST_F(FilesTest, WideRowsAndLongTextsReadBackWhole) {
    Workbook book;
    Sheet& s = book.sheet(1);
    const QString longText = QStringLiteral("a<b & \"c\" _x0041_ ").repeated(1500);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3000; ++c) {
            if (c % 100 == 0)
                s.setText(r, c, longText + QString::number(c));
            else if (c % 7 == 0)
                ASSERT_TRUE(s.setFormula(r, c, QStringLiteral("=A%1*%2").arg(r).arg(c)));
            else if (c % 3 != 0) // gaps: cells written with their reference
                s.setNumber(r, c, r * 1e-7 + c * 1234.5);
        }
    }
    ASSERT_TRUE(s.setFormula(4, 1, QStringLiteral("=REPT(\"x<\",9000)")));
    const QString file = path(QStringLiteral("wide.xlsx"));
    QString error;
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Xlsx, &error)) << error.toStdString();
    Workbook back;
    const ReadResult r = readWorkbook(file, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    expectSameBooks(book, back);
    EXPECT_EQ(back.sheet(1).cachedValue(4, 1).textValue().size(), 18000);
}

// Parts as Excel writes them, with what our writer never produces.
QByteArray excelStyleFile(const std::string& sheetXml) {
    const std::string ns =
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    fileio::ZipWriter zip(6);
    zip.add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.add(
        "xl/workbook.xml",
        "<workbook " + ns +
            "><workbookPr date1904=\"true\"/><sheets>"
            "<sheet name=\"Data &amp; more\" sheetId=\"7\" r:id=\"rId3\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"/xl/worksheets/data.xml\"/>"
            "<Relationship Id=\"rId4\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "sharedStrings\" Target=\"strings.xml\"/>"
            "<Relationship Id=\"rId5\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>"
            "</Relationships>");
    zip.add("xl/strings.xml",
            "<sst " + ns +
                "><si><t>plain</t></si><si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r>"
                "<rPh><t>skip</t></rPh></si><si><t>a_x000D_b</t></si></sst>");
    zip.add("xl/styles.xml",
            "<styleSheet " + ns +
                "><numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"0.0&quot; "
                "kW&quot;\"/></numFmts>"
                "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><i "
                "val=\"0\"/><sz val=\"14\"/><color rgb=\"FF00FF00\"/><name "
                "val=\"Arial\"/></font></fonts>"
                "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                "patternType=\"gray125\"/></fill>"
                "<fill><patternFill patternType=\"solid\"><fgColor "
                "rgb=\"FFECE9D8\"/></patternFill></fill></fills>"
                "<borders><border/><border><bottom style=\"medium\"><color "
                "rgb=\"FF0000FF\"/></bottom></border></borders>"
                "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                "<xf numFmtId=\"2\" fontId=\"1\" fillId=\"2\" borderId=\"1\"><alignment "
                "horizontal=\"center\" wrapText=\"1\"/></xf>"
                "<xf numFmtId=\"170\" fontId=\"0\" fillId=\"0\" "
                "borderId=\"0\"/></cellXfs></styleSheet>");
    zip.add("xl/worksheets/data.xml", "<worksheet " + ns + ">" + sheetXml + "</worksheet>");
    return zip.finish();
}

TEST_F(FilesTest, ReadsExcelParts) {
    const QString file = path(QStringLiteral("excel.xlsx"));
    writeAll(
        file,
        excelStyleFile(
            "<cols><col min=\"2\" max=\"3\" width=\"20.5\" customWidth=\"1\"/><col min=\"4\" "
            "max=\"4\" width=\"9\" hidden=\"1\"/></cols>"
            "<sheetData><row r=\"1\" ht=\"25\" customHeight=\"1\">"
            "<c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\" s=\"1\"><v>1</v></c><c "
            "t=\"inlineStr\"><is><t>inline</t></is></c>"
            "<c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c><c r=\"F1\" "
            "s=\"2\"><v>3</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:A4\" si=\"0\">A1*2</f><v>3</v></c>"
            "<c r=\"B2\" t=\"str\"><f>_xlfn.CONCAT(\"x\",\"y\")</f><v>xy</v></c>"
            "<c r=\"C2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"D2\" "
            "t=\"b\"><f>A1&gt;1</f><v>1</v></c>"
            "<c r=\"E2\" t=\"s\"><v>2</v></c></row>"
            "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
            "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>12</v></c></row>"
            "</sheetData>"));
    Workbook book;
    const ReadResult r = readWorkbook(file, book);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(int(r.type), int(FileType::Xlsx));
    const Sheet& s = book.sheet(1);
    EXPECT_EQ(s.name(), QStringLiteral("Data & more"));
    EXPECT_TRUE(book.date1904());
    EXPECT_EQ(s.value(1, 1).numberValue(), 1.5);
    EXPECT_EQ(s.value(1, 2).textValue(), QStringLiteral("rich text"));
    EXPECT_EQ(s.value(1, 3).textValue(), QStringLiteral("inline"));
    EXPECT_TRUE(s.value(1, 4) == Value::boolean(true));
    EXPECT_TRUE(s.value(1, 5) == Value::error(ErrorCode::NA));
    EXPECT_EQ(s.formula(4, 1), QStringLiteral("=A3*2"));
    EXPECT_EQ(s.cachedValue(4, 1).numberValue(), 12.0);
    EXPECT_EQ(s.formulaGroup(2, 1), s.formulaGroup(4, 1));
    EXPECT_TRUE(s.isFormula(2, 2));
    EXPECT_EQ(s.cachedValue(2, 2).textValue(), QStringLiteral("xy"));
    EXPECT_TRUE(s.cachedValue(2, 3) == Value::error(ErrorCode::Div0));
    EXPECT_TRUE(s.cachedValue(2, 4) == Value::boolean(true));
    EXPECT_EQ(s.value(2, 5).textValue(), QStringLiteral("a\rb"));
    EXPECT_EQ(s.columnWidth(2), 20.5);
    EXPECT_EQ(s.columnWidth(3), 20.5);
    EXPECT_TRUE(s.columnHidden(4));
    EXPECT_FALSE(s.columnHidden(3));
    EXPECT_EQ(s.rowHeight(1), 25.0);
    const CellStyle& st = s.style(1, 2);
    EXPECT_EQ(st.numberFormat, QStringLiteral("0.00")); // built-in id 2
    EXPECT_TRUE(st.font.bold);
    EXPECT_FALSE(st.font.italic);
    EXPECT_EQ(st.font.size, 14.0);
    EXPECT_EQ(st.font.color, QColor(0, 255, 0));
    EXPECT_EQ(st.fill.pattern, 1);
    EXPECT_EQ(st.fill.foreground, QColor(236, 233, 216));
    EXPECT_EQ(int(st.borders.bottom.style), int(BorderStyle::Medium));
    EXPECT_EQ(int(st.hAlign), int(HAlign::Center));
    EXPECT_TRUE(st.wrap);
    EXPECT_EQ(s.formattedText(1, 6), QStringLiteral("3.0 kW"));
}

TEST_F(FilesTest, TabTextRoundTripOfValues) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int i = 0; i < int(std::size(kNumbers)); ++i)
        s.setNumber(i + 1, 1, kNumbers[i]);
    s.setText(1, 3, QStringLiteral("caf\u00e9 \u00b0C"));
    s.setText(2, 3, QStringLiteral("\"quoted\" start"));
    s.setValue(3, 3, Value::boolean(true));
    s.setValue(4, 3, Value::error(ErrorCode::Div0));
    ASSERT_TRUE(s.setFormula(5, 3, QStringLiteral("=A3*3")));
    const QString file = path(QStringLiteral("t.txt"));
    ASSERT_TRUE(writeWorkbook(book, file, FileType::TabText, nullptr));
    Workbook back;
    const ReadResult r = readWorkbook(file, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(int(r.type), int(FileType::TabText));
    s.forEachCell([&](const Sheet::CellInfo& c) {
        expectSameValue(s.value(c.row, c.col), back.sheet(1).value(c.row, c.col),
                        cellName(c.row, c.col));
    });
    EXPECT_FALSE(back.sheet(1).isFormula(5, 3)); // text files hold values
}

// UTF-16 bytes, little- or big-endian.
QByteArray utf16(const char16_t* text, bool littleEndian) {
    QByteArray out;
    for (const char16_t* p = text; *p; ++p) {
        const char lo = char(*p & 0xFF), hi = char(*p >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

TEST_F(FilesTest, TabTextEncodingsAndFields) {
    struct Case {
        QByteArray bytes;
        int row, col;
        Value expected;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a\tb\r\n1.5\t2",
         2, 2, Value::number(2)},
        {"caf\xE9\t\x80", 1, 1, Value::text(QStringLiteral("caf\u00e9"))}, // Windows-1252
        {"caf\xE9\t\x80", 1, 2, Value::text(QStringLiteral("\u20ac"))},
        {"x\t\"tab\there\nand \"\"quote\"\"\"\ty", 1, 2,
         Value::text(QStringLiteral("tab\there\nand \"quote\""))},
        {"x\t\"tab\there\nand \"\"quote\"\"\"\ty", 1, 3, Value::text(QStringLiteral("y"))},
        {"2\t=A1*4", 1, 2, Value::number(8)},
        {"true\tFALSE\t#N/A", 1, 1, Value::boolean(true)},
        {"true\tFALSE\t#N/A", 1, 3, Value::error(ErrorCode::NA)},
        {"1e3\t 7 \tinf\t1,5", 1, 1, Value::number(1000)},
        {"1e3\t 7 \tinf\t1,5", 1, 3, Value::text(QStringLiteral("inf"))},
        {"1e3\t 7 \tinf\t1,5", 1, 4, Value::text(QStringLiteral("1,5"))},
        {"a\n\nb", 3, 1, Value::text(QStringLiteral("b"))},
        {"+12.5\t\xC2\xA0"
         "7\xC2\xA0\t\xCE\xBCs\t\"2\"",
         1, 1, Value::number(12.5)},
        {"+12.5\t\xC2\xA0"
         "7\xC2\xA0\t\xCE\xBCs\t\"2\"",
         1, 2, Value::number(7)}, // no-break spaces around a number, as in UTF-16
        {"+12.5\t\xC2\xA0"
         "7\xC2\xA0\t\xCE\xBCs\t\"2\"",
         1, 3, Value::text(QStringLiteral("\u03bcs"))},
        {"+12.5\t\xC2\xA0"
         "7\xC2\xA0\t\xCE\xBCs\t\"2\"",
         1, 4, Value::number(2)},
        // Within the cell's limit in characters although not in bytes.
        {"x\t" + QByteArray("\xC3\xA9").repeated(20000), 1, 2,
         Value::text(QString(20000, QChar(0xE9)))},
        {utf16(u"\uFEFFx\t\u00b5s\r\n1.5\t2", true), 1, 2, Value::text(QStringLiteral("\u00b5s"))},
        {utf16(u"\uFEFFx\t\u00b5s\r\n1.5\t2", false), 2, 1, Value::number(1.5)},
    };
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("in.txt"));
        writeAll(file, c.bytes);
        Workbook book;
        ASSERT_TRUE(readWorkbook(file, book).ok);
        book.setAutoRecalc(true);
        expectSameValue(book.sheet(1).value(c.row, c.col), c.expected,
                        QString::fromLatin1(c.bytes.toPercentEncoding()));
    }
}

TEST_F(FilesTest, Xml2003RoundTripOfValuesAndFormulas) {
    Workbook book;
    book.setAutoRecalc(true);
    Sheet& s = book.sheet(1);
    book.renameSheet(1, QStringLiteral("Run 1"));
    Sheet& t = book.insertSheet(2, QStringLiteral("Other"));
    t.setNumber(3, 2, 7);
    for (int i = 0; i < int(std::size(kNumbers)); ++i)
        s.setNumber(i + 1, 1, kNumbers[i]);
    s.setText(1, 2, QStringLiteral("a < b & \"c\"\n2nd line"));
    s.setValue(2, 2, Value::boolean(false));
    s.setValue(3, 2, Value::error(ErrorCode::Ref));
    ASSERT_TRUE(s.setFormula(4, 3, QStringLiteral("=A1+$A$2+A$3*$A4+SUM(A1:A3)")));
    ASSERT_TRUE(s.setFormula(5, 3, QStringLiteral("=Other!B3*2+ROUND(A2,1)")));
    ASSERT_TRUE(s.setFormula(6, 3, QStringLiteral("=\"R1C1\"&\"x\"")));
    s.setNumberFormat(Range{1, 1, 1, 1}, QStringLiteral("0.00%"));
    s.setColumnHidden(2, true);
    const QString file = path(QStringLiteral("x.xls"));
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Excel5, nullptr));
    const QByteArray bytes = readAll(file);
    EXPECT_TRUE(
        bytes.contains("ss:Formula=\"=R[-3]C[-2]+R2C1+R3C[-2]*RC1+SUM(R[-3]C[-2]:R[-1]C[-2])\""));
    Workbook back;
    const ReadResult r = readWorkbook(file, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(int(r.type), int(FileType::Excel5));
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(2).name(), QStringLiteral("Other"));
    s.forEachCell([&](const Sheet::CellInfo& c) {
        const QString where = cellName(c.row, c.col);
        expectSameValue(s.value(c.row, c.col), back.sheet(1).value(c.row, c.col), where);
        EXPECT_EQ(s.formula(c.row, c.col), back.sheet(1).formula(c.row, c.col))
            << where.toStdString();
    });
    EXPECT_EQ(back.sheet(1).numberFormat(1, 1), QStringLiteral("0.00%"));
    EXPECT_TRUE(back.sheet(1).columnHidden(2));
}

TEST(FormulaText, ConversionsBetweenNotations) {
    struct Case {
        const char* a1;
        int row, col;
        const char* r1c1;
    };
    const Case cases[] = {
        {"A1+B2", 2, 2, "R[-1]C[-1]+RC"},
        {"$A$1*A$1+$A1", 3, 3, "R1C1*R1C[-2]+R[-2]C1"},
        {"SUM(A1:B3)/Sheet2!C4", 1, 1, "SUM(RC:R[2]C[1])/Sheet2!R[3]C[2]"},
        {"'My sheet'!A1&\"A1\"", 1, 1, "'My sheet'!RC&\"A1\""},
        {"LOG10(A1)+ROUND(B1,2)", 1, 2, "LOG10(RC[-1])+ROUND(RC,2)"},
        {"SUM(A:B)+SUM(2:3)", 5, 5, "SUM(C[-4]:C[-3])+SUM(R[-3]:R[-2])"},
        {"1.5E+3*XFD1048576", 1, 1, "1.5E+3*R[1048575]C[16383]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileio::a1ToR1C1(QString::fromLatin1(c.a1), c.row, c.col),
                  QString::fromLatin1(c.r1c1))
            << c.a1;
        EXPECT_EQ(fileio::r1c1ToA1(QString::fromLatin1(c.r1c1), c.row, c.col),
                  QString::fromLatin1(c.a1))
            << c.r1c1;
    }
    EXPECT_EQ(fileio::r1c1ToA1(u"R[-5]C", 2, 1), QStringLiteral("#REF!"));
    EXPECT_EQ(fileio::r1c1ToA1(u"ROUND(RC[1],0)+RAND()", 1, 1),
              QStringLiteral("ROUND(B1,0)+RAND()"));

    const std::pair<const char*, const char*> ods[] = {
        {"of:=[.A1]+1", "A1+1"},
        {"of:=SUM([.A1:.B3];[$Sheet2.C1])", "SUM(A1:B3,Sheet2!C1)"},
        {"of:=['My sheet'.$A$1:.B2]&\"[.x];\"", "'My sheet'!$A$1:B2&\"[.x];\""},
        {"of:=IF([.A1]>0;1;0)", "IF(A1>0,1,0)"},
    };
    for (const auto& [in, out] : ods)
        EXPECT_EQ(fileio::odsFormulaToA1(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(NumberText, ShortestRoundTrip) {
    for (const double v : kNumbers) {
        const QString t = fileio::numberText(v);
        bool ok = false;
        EXPECT_TRUE(sameBits(t.toDouble(&ok), v)) << t.toStdString();
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(fileio::numberText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(fileio::numberText(-0.0), QStringLiteral("-0"));
}

std::string nestedIfs(int n) {
    std::string f;
    for (int i = 0; i < n; ++i)
        f += "IF(A1,";
    f += '7';
    for (int i = 0; i < n; ++i)
        f += ",0)";
    return f;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A flat OpenDocument spreadsheet with one cell holding `cellBody`.
QByteArray fods(const std::string& cellBody, const std::string& before = {}) {
    return QByteArray::fromStdString(
        "<office:document office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:body><office:spreadsheet><table:table table:name=\"S\">" +
        before + "<table:table-row><table:table-cell office:value-type=\"string\">" + cellBody +
        "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document>");
}

// An Excel 2003 XML workbook with one row holding `cells`.
QByteArray xml2003(const std::string& cells, const std::string& rowAttrs = {}) {
    return QByteArray::fromStdString(
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\">"
        "<Table><Row" +
        rowAttrs + ">" + cells + "</Row></Table></Worksheet></Workbook>");
}

QByteArray validXlsx() {
    Workbook book;
    book.sheet(1).setNumber(1, 1, 5);
    QByteArray bytes;
    QString error;
    fileio::writeXlsx(
        book,
        [&](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        },
        &error);
    return bytes;
}

QByteArray xlsxWithSheet(const std::string& sheet) {
    const QByteArray good = validXlsx();
    fileio::ZipReader in(good);
    fileio::ZipWriter out(1);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                             "xl/_rels/workbook.xml.rels", "xl/styles.xml"}) {
        QByteArray b;
        in.read(part, b);
        out.add(part, b.toStdString());
    }
    out.add("xl/worksheets/sheet1.xml", sheet);
    return out.finish();
}

void FilesTest::expectRefused(const BrokenFile& c) {
    const QString file = path(QString::fromLatin1(c.name));
    writeAll(file, c.bytes);
    Workbook book;
    book.sheet(1).setText(3, 3, QStringLiteral("keep me"));
    const ReadResult r = readWorkbook(file, book);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.error.startsWith(QString::fromLatin1(c.error))) << r.error.toStdString();
    EXPECT_EQ(book.sheetCount(), 1) << c.name;
    EXPECT_EQ(book.sheet(1).value(3, 3).textValue(), QStringLiteral("keep me")) << c.name;
}

TEST_F(FilesTest, BrokenFilesGiveAnErrorAndLeaveTheWorkbookAlone) {
    const QByteArray good = validXlsx();
    const BrokenFile cases[] = {
        {"empty.vts", QByteArray(), "empty.vts: the file is empty"},
        {"cut.vts", good.left(good.size() / 2), "cut.vts: damaged zip archive ("},
        {"picture.vts", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "picture.vts: not a spreadsheet file"},
        {"other.zip",
         [] {
             fileio::ZipWriter z(1);
             z.add("readme.txt", "hello");
             return z.finish();
         }(),
         "other.zip: not a spreadsheet file"},
        {"garbage.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row><c r=\"A1\"><v>1</v></c></row>\n<<<"),
         "garbage.xlsx: XML error at line 2 of xl/worksheets/sheet1.xml: "},
        {"badref.xlsx",
         xlsxWithSheet(
             "<worksheet><sheetData><row><c r=\"1A\"><v>1</v></c></row></sheetData></worksheet>"),
         "badref.xlsx: bad cell reference \"1A\" at line 1 of xl/worksheets/sheet1.xml"},
        {"badnum.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row><c "
                       "r=\"A1\"><v>1.2.3</v></c></row></sheetData></worksheet>"),
         "badnum.xlsx: bad number \"1.2.3\""},
        {"badxml.xls",
         "<?xml version=\"1.0\"?><Workbook "
         "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet>",
         "badxml.xls: XML error at line 1 of the workbook: "},
        {"hugerow.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row r=\"99999999999\"><c><v>1</v></c></row>"
                       "</sheetData></worksheet>"),
         "hugerow.xlsx: bad row number \"99999999999\" at line 1 of xl/worksheets/sheet1.xml"},
        {"pastend.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row r=\"1048576\"/><row><c><v>1</v></c></row>"
                       "</sheetData></worksheet>"),
         "pastend.xlsx: bad row number \"1048577\""},
        {"deepif.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row><c r=\"B2\"><f>" + nestedIfs(65) +
                       "</f><v>7</v></c></row></sheetData></worksheet>"),
         "deepif.xlsx: cannot read the formula in Sheet1!B2 (More than 64 levels"},
        {"longtext.xlsx",
         xlsxWithSheet("<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                       std::string(32768, 'x') + "</t></is></c></row></sheetData></worksheet>"),
         "longtext.xlsx: text longer than 32767 characters at line 1 of "
         "xl/worksheets/sheet1.xml"},
        {"spaces.fods", fods("<text:p>a" + repeated("<text:s text:c=\"1024\"/>", 32) + "</text:p>"),
         "spaces.fods: text longer than 32767 characters at line 1 of content.xml"},
        {"longtext.xls",
         xml2003("<Cell><Data ss:Type=\"String\">" + std::string(32768, 'x') + "</Data></Cell>"),
         "longtext.xls: text longer than 32767 characters at line 1 of the workbook"},
        {"longtext.txt", QByteArray("a\t") + QByteArray(32768, 'x'),
         "longtext.txt: the text in B1 is longer than 32767 characters"},
    };
    for (const BrokenFile& c : cases)
        expectRefused(c);
    Workbook book;
    EXPECT_EQ(readWorkbook(path(QStringLiteral("missing.vts")), book).error.left(25),
              QStringLiteral("missing.vts: cannot open "));
}

// A fault thousands of rows into a sheet fails the whole file: none of the rows read
// before it reach the workbook.
TEST_F(FilesTest, FaultsDeepInALargeSheetGiveAnErrorAndLeaveTheWorkbookAlone) {
    std::string rows;
    for (int r = 1; r <= 3000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) +
                "</v></c><c><f>A" + std::to_string(r) + "*2</f><v>" + std::to_string(2 * r) +
                "</v></c></row>";
    const auto sheet = [&](const std::string& last) {
        return xlsxWithSheet("<worksheet><sheetData>" + rows + "<row r=\"3001\">" + last +
                             "</row></sheetData></worksheet>");
    };
    const BrokenFile cases[] = {
        {"deepif.xlsx", sheet("<c r=\"B3001\"><f>" + nestedIfs(65) + "</f><v>7</v></c>"),
         "deepif.xlsx: cannot read the formula in Sheet1!B3001 (More than 64 levels"},
        {"longtext.xlsx",
         sheet("<c r=\"A3001\" t=\"inlineStr\"><is><t>" + std::string(32768, 'x') +
               "</t></is></c>"),
         "longtext.xlsx: text longer than 32767 characters"},
        {"badshared.xlsx", sheet("<c r=\"A3001\" t=\"s\"><v>12</v></c>"),
         "badshared.xlsx: bad shared string index \"12\" at line 1"},
        {"badnum.xlsx", sheet("<c r=\"A3001\"><v>1e</v></c>"), "badnum.xlsx: bad number \"1e\""},
    };
    for (const BrokenFile& c : cases)
        expectRefused(c);
    // Without the fault, every row arrives.
    writeAll(path(QStringLiteral("good.xlsx")), sheet("<c><v>5</v></c>"));
    Workbook book;
    ASSERT_TRUE(readWorkbook(path(QStringLiteral("good.xlsx")), book).ok);
    EXPECT_EQ(book.sheet(1).lastRow(), 3001);
    EXPECT_EQ(book.sheet(1).number(2999, 2), 5998.0);
    EXPECT_EQ(book.sheet(1).formula(3000, 2), QStringLiteral("=A3000*2"));
}

// A save that fails half-way (here: the file size limit, as a full disc would) leaves the
// old file as it was and no temporary file behind.
TEST_F(FilesTest, FailedSaveLeavesTheOldFile) {
    const QString file = path(QStringLiteral("results.vts"));
    Workbook small;
    small.sheet(1).setNumber(1, 1, 1);
    ASSERT_TRUE(writeWorkbook(small, file, FileType::Vts3, nullptr));
    const QByteArray before = readAll(file);

    Workbook big;
    for (int r = 1; r <= 20000; ++r)
        for (int c = 1; c <= 5; ++c)
            big.sheet(1).setNumber(r, c, r * 1.1 + c / 3.0);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(before.size() + 4096);
    setrlimit(RLIMIT_FSIZE, &limited);
    QString error;
    const bool saved = writeWorkbook(big, file, FileType::Vts3, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.startsWith(QStringLiteral("results.vts: "))) << error.toStdString();
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("results.vts")});

    EXPECT_FALSE(
        writeWorkbook(small, path(QStringLiteral("no/such/folder/x.vts")), FileType::Vts3, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("x.vts: "))) << error.toStdString();
}

// A disk that fills up during the save: every writer's file type reports it with the
// system's reason and keeps the earlier file.
class SaveOnAFullDisk : public ::testing::TestWithParam<FileType> {};

TEST_P(SaveOnAFullDisk, ReportsTheReasonAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run1.out"));
    Workbook earlier;
    earlier.sheet(1).setNumber(2, 1, 17);
    ASSERT_TRUE(writeWorkbook(earlier, file, GetParam(), nullptr));
    const QByteArray before = readAll(file);

    Workbook more;
    for (int r = 2; r <= 2000; ++r)
        for (int c = 1; c <= 5; ++c)
            more.sheet(1).setNumber(r, c, r * 1.1 + c / 3.0);
    QString error;
    {
        tessary::test::ScopedFailingDisk full(tessary::test::FailingDisk::Fault::Full,
                                              before.size());
        EXPECT_FALSE(writeWorkbook(more, file, GetParam(), &error));
    }
    EXPECT_EQ(error, QStringLiteral("run1.out: cannot write the file: No space left on device"));
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("run1.out")});
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveOnAFullDisk,
                         ::testing::Values(FileType::Vts2, FileType::Xlsx, FileType::TabText,
                                           FileType::Excel5));

// Large sheets go to the disk in pieces while the rest is still being made (for .xlsx on
// a second thread): a disk filling up after some of them stops the save with the disk's
// reason, keeps the earlier file, and the next save on a disk with room is whole again.
class StreamedSaveOnAFullDisk : public ::testing::TestWithParam<FileType> {};

TEST_P(StreamedSaveOnAFullDisk, StopsPartWayAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("day.out"));
    Workbook earlier;
    earlier.sheet(1).setText(1, 1, QStringLiteral("earlier"));
    ASSERT_TRUE(writeWorkbook(earlier, file, GetParam(), nullptr));
    const QByteArray before = readAll(file);

    Workbook day;
    Sheet& s = day.sheet(1);
    for (int r = 1; r <= 40000; ++r)
        for (int c = 1; c <= 12; ++c)
            s.setNumber(r, c, r * 1.37 + c / 7.0);
    ASSERT_TRUE(s.setFormulaRange(Range{1, 13, 40000, 13}, QStringLiteral("=A1+L1")));
    const QString whole = dir.filePath(QStringLiteral("whole.out"));
    ASSERT_TRUE(writeWorkbook(day, whole, GetParam(), nullptr));
    const qint64 size = QFileInfo(whole).size();
    ASSERT_GT(size, qint64(2 * fileio::kSinkPiece)) << "too small to need several pieces";

    QString error;
    {
        tessary::test::ScopedFailingDisk full(tessary::test::FailingDisk::Fault::Full, size / 2);
        EXPECT_FALSE(writeWorkbook(day, file, GetParam(), &error));
    }
    EXPECT_EQ(error, QStringLiteral("day.out: cannot write the file: No space left on device"));
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("day.out"), QStringLiteral("whole.out")}));

    ASSERT_TRUE(writeWorkbook(day, file, GetParam(), &error)) << error.toStdString();
    Workbook back;
    const ReadResult r = readWorkbook(file, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(back.sheet(1).lastRow(), 40000);
    EXPECT_EQ(back.sheet(1).number(40000, 12), 40000 * 1.37 + 12 / 7.0);
    EXPECT_EQ(back.sheet(1).number(40000, 13), s.number(40000, 13));
}

INSTANTIATE_TEST_SUITE_P(Writers, StreamedSaveOnAFullDisk,
                         ::testing::Values(FileType::Xlsx, FileType::TabText));

// A part given in pieces reads back byte for byte beside whole parts, and a writer dropped
// with a part still open stops its packing thread.
TEST(ZipWriter, PartsInPiecesReadBackWhole) {
    std::string expected;
    QByteArray data;
    {
        fileio::ZipWriter zip(1);
        ASSERT_TRUE(zip.add("first.txt", "before"));
        ASSERT_TRUE(zip.beginPart("big.xml"));
        for (int i = 0; i < 300; ++i) {
            std::string piece;
            for (int k = 0; k < 2000; ++k)
                piece += "<c>" + std::to_string(i * 2000 + k) + "</c>";
            expected += piece;
            ASSERT_TRUE(zip.write(piece));
            EXPECT_TRUE(piece.empty());
        }
        ASSERT_TRUE(zip.endPart());
        ASSERT_TRUE(zip.add("last.txt", "after"));
        data = zip.finish();
    }
    fileio::ZipReader zip(data);
    ASSERT_TRUE(zip.isOpen()) << zip.error().toStdString();
    QByteArray big, last;
    ASSERT_TRUE(zip.read("big.xml", big)) << zip.error().toStdString();
    EXPECT_TRUE(big.toStdString() == expected);
    ASSERT_TRUE(zip.read("last.txt", last));
    EXPECT_EQ(last, QByteArray("after"));

    fileio::ZipWriter dropped(1);
    ASSERT_TRUE(dropped.beginPart("open.xml"));
    std::string piece(100000, 'x');
    ASSERT_TRUE(dropped.write(piece));
    EXPECT_FALSE(dropped.close()); // a part is still open
}

TEST_F(FilesTest, F1BookReadsAndWritesWithTypeCodes) {
    TF1Book f1;
    f1.setRow(2);
    f1.setCol(3);
    f1.setNumber(2.5);
    f1.setNumberFormat(QStringLiteral("0.00"));
    f1.setFormulaRC(2, 4, QStringLiteral("=C2*2"));
    EXPECT_EQ(f1.FormattedText(), QStringLiteral("2.50"));
    EXPECT_EQ(f1.NumberRC(2, 4), 5.0);
    EXPECT_EQ(f1.LastRow(), 2);
    EXPECT_EQ(f1.LastCol(), 4);
    const QString file = path(QStringLiteral("f1.vts"));
    ASSERT_TRUE(f1.Write(file, 1));
    TF1Book other;
    other.setNowProvider([] { return 45000.5; });
    EXPECT_EQ(other.Read(file), int(FileType::Vts2));
    EXPECT_EQ(other.NumberRC(2, 4), 5.0);
    EXPECT_EQ(other.TextRC(2, 3), QStringLiteral("2.50"));
    other.setFormulaRC(1, 1, QStringLiteral("=NOW()"));
    EXPECT_EQ(other.NumberRC(1, 1), 45000.5); // the clock survives Read

    writeAll(path(QStringLiteral("bad.vts")), "PK\x03\x04"
                                              "broken");
    EXPECT_EQ(other.Read(path(QStringLiteral("bad.vts"))), 0);
    EXPECT_TRUE(other.LastError().startsWith(QStringLiteral("bad.vts: damaged zip archive")));
    EXPECT_EQ(other.NumberRC(2, 4), 5.0);
    EXPECT_FALSE(other.Write(path(QStringLiteral("x.ods")), int(FileType::Ods)));
}

struct ToolRun {
    int exitCode;
    QString out, err;
};

ToolRun sheetTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TESSARY_BINARY_DIR "/bin/tessary-sheet"), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST_F(FilesTest, SheetToolEvalListsEveryCell) {
    Workbook book;
    book.renameSheet(1, QStringLiteral("Run 1"));
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 0.1);
    s.setText(1, 2, QStringLiteral("a\tb\\c\nd"));
    s.setValue(1, 3, Value::boolean(true));
    ASSERT_TRUE(s.setFormula(1, 4, QStringLiteral("=1/0")));
    ASSERT_TRUE(s.setFormula(2, 1, QStringLiteral("=A1*3")));
    s.setNumberFormat(Range{2, 1, 2, 1}, QStringLiteral("0.00"));
    ASSERT_TRUE(book.insertSheet(2, QStringLiteral("S2")).setFormula(1, 1, QStringLiteral("=1/3")));
    const QString file = path(QStringLiteral("in.vts"));
    ASSERT_TRUE(writeWorkbook(book, file, FileType::Vts3, nullptr));

    const ToolRun r = sheetTool({QStringLiteral("eval"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString expected = QStringLiteral("Run 1!A1\tn\t0.10000000000000001\t0.1\n"
                                            "Run 1!B1\ts\ta\\tb\\\\c\\nd\ta\\tb\\\\c\\nd\n"
                                            "Run 1!C1\tb\tTRUE\tTRUE\n"
                                            "Run 1!D1\te\t#DIV/0!\t#DIV/0!\n"
                                            "Run 1!A2\tn\t0.30000000000000004\t0.30\n"
                                            "S2!A1\tn\t0.33333333333333331\t") +
                             book.sheet(2).formattedText(1, 1) + u'\n';
    EXPECT_EQ(r.out, expected);
}

TEST_F(FilesTest, SheetToolConvertsAndReportsErrors) {
    Workbook book;
    book.sheet(1).setNumber(1, 1, 2.5);
    ASSERT_TRUE(book.sheet(1).setFormula(1, 2, QStringLiteral("=A1*2")));
    const QString in = path(QStringLiteral("in.vts"));
    ASSERT_TRUE(writeWorkbook(book, in, FileType::Vts3, nullptr));
    for (const char* out : {"out.xlsx", "out.txt", "out.xls", "out.vts"}) {
        const QString target = path(QString::fromLatin1(out));
        EXPECT_EQ(sheetTool({QStringLiteral("convert"), in, target}).exitCode, 0) << out;
        Workbook back;
        ASSERT_TRUE(readWorkbook(target, back).ok) << out;
        back.setAutoRecalc(true);
        EXPECT_EQ(back.sheet(1).value(1, 2).numberValue(), 5.0) << out;
    }
    writeAll(path(QStringLiteral("empty.vts")), QByteArray());
    const ToolRun bad = sheetTool({QStringLiteral("eval"), path(QStringLiteral("empty.vts"))});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, QStringLiteral("empty.vts: the file is empty\n"));
    EXPECT_EQ(sheetTool({QStringLiteral("eval")}).exitCode, 2);
    EXPECT_EQ(sheetTool({QStringLiteral("convert"), in, path(QStringLiteral("x.pdf"))}).exitCode,
              2);
}

// A row of 1,024 cells at the bottom of the sheet, in each format read: a few hundred bytes
// that once asked for 16 GB.
struct BottomRowCase {
    const char* name;
    QByteArray (*bytes)();
};

class BottomRowFiles : public FilesTest, public ::testing::WithParamInterface<BottomRowCase> {};

TEST_P(BottomRowFiles, AreReadCellForCell) {
    const QString file = path(QString::fromLatin1(GetParam().name));
    writeAll(file, GetParam().bytes());
    Workbook book;
    const ReadResult r = readWorkbook(file, book);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Sheet& s = book.sheet(1);
    EXPECT_EQ(s.lastRow(), kMaxRows);
    EXPECT_EQ(s.lastCol(), 1024);
    EXPECT_EQ(s.cachedValue(kMaxRows, 1024), Value::number(7));
    int cells = 0;
    s.forEachCell([&](const Sheet::CellInfo& c) { cells += c.row == kMaxRows; });
    EXPECT_EQ(cells, 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BottomRowFiles,
    ::testing::Values(
        BottomRowCase{"bottom.xlsx",
                      [] {
                          return xlsxWithSheet("<worksheet><sheetData><row r=\"1048576\">" +
                                               repeated("<c><v>7</v></c>", 1024) +
                                               "</row></sheetData></worksheet>");
                      }},
        BottomRowCase{
            "bottom.fods",
            [] {
                return QByteArray::fromStdString(
                    "<office:document office:mimetype=\"application/"
                    "vnd.oasis.opendocument.spreadsheet\"><office:body><office:"
                    "spreadsheet><table:table table:name=\"S\"><table:table-row "
                    "table:number-rows-repeated=\"1048575\"/><table:table-row><table:"
                    "table-cell table:number-columns-repeated=\"1024\" "
                    "office:value-type=\"float\" office:value=\"7\"/></table:table-row>"
                    "</table:table></office:spreadsheet></office:body></office:document>");
            }},
        BottomRowCase{"bottom.xls",
                      [] {
                          return xml2003(
                              repeated("<Cell><Data ss:Type=\"Number\">7</Data></Cell>", 1024),
                              " ss:Index=\"1048576\"");
                      }},
        BottomRowCase{"bottom.txt",
                      [] {
                          QByteArray b(kMaxRows - 1, '\n');
                          for (int c = 0; c < 1024; ++c)
                              b += c ? "\t7" : "7";
                          return b;
                      }}),
    [](const auto& param) {
        std::string n = param.param.name;
        return n.substr(n.find('.') + 1);
    });

// Parts that unpack far beyond their packed size are refused, naming the part; a part that
// packs as real data does passes the same bound.
TEST(ZipReader, PartsUnpackingFarBeyondTheirSizeAreRefused) {
    std::string noise(3 << 20, ' ');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char('a' + (x >> 16) % 26);
    }
    fileio::ZipWriter zip(9);
    zip.add("xl/sharedStrings.xml", std::string(3 << 20, 'x'));
    zip.add("noise.xml", noise);
    const QByteArray data = zip.finish();
    ASSERT_LT(data.size(), 3 << 20);

    fileio::ZipReader small(data, 1 << 20);
    QByteArray out;
    EXPECT_FALSE(small.read("xl/sharedStrings.xml", out, 1 << 30));
    EXPECT_TRUE(
        small.error().startsWith(QStringLiteral("xl/sharedStrings.xml unpacks to more than")))
        << small.error().toStdString();
    EXPECT_TRUE(small.error().endsWith(QStringLiteral("zip bomb")));
    EXPECT_TRUE(small.read("noise.xml", out, 1 << 30)) << small.error().toStdString();
    EXPECT_EQ(out.size(), 3 << 20);

    fileio::ZipReader usual(data);
    EXPECT_TRUE(usual.read("xl/sharedStrings.xml", out, 1 << 30));
}

// Large parts are unpacked on a second thread: a reader that stops early, a damaged part
// and a whole one all end cleanly, with the part named.
TEST(ZipReader, LargePartsStopCleanly) {
    std::string text;
    for (int i = 0; text.size() < (6u << 20); ++i)
        text += "<c><v>" + std::to_string(i * 0.37) + "</v></c>";
    fileio::ZipWriter zip(1);
    zip.add("xl/worksheets/sheet1.xml", text);
    const QByteArray data = zip.finish();

    fileio::ZipReader reader(data);
    QByteArray out;
    EXPECT_FALSE(reader.read("xl/worksheets/sheet1.xml", out, 1 << 20));
    EXPECT_EQ(reader.error(), QStringLiteral("xl/worksheets/sheet1.xml is too large"));
    ASSERT_TRUE(reader.read("xl/worksheets/sheet1.xml", out, 64 << 20));
    EXPECT_TRUE(out.toStdString() == text);

    QByteArray damaged = data;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    fileio::ZipReader broken(damaged);
    ASSERT_TRUE(broken.isOpen());
    EXPECT_FALSE(broken.read("xl/worksheets/sheet1.xml", out, 64 << 20));
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("cannot read xl/worksheets/sheet1.xml")))
        << broken.error().toStdString();
}

// Devices never end and pipes may never answer: both are refused before reading.
TEST_F(FilesTest, DevicesAndPipesAreRefused) {
    const QString pipe = path(QStringLiteral("pipe.vts"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& file : {QStringLiteral("/dev/zero"), pipe, m_dir.path()}) {
        Workbook book;
        const ReadResult r = readWorkbook(file, book);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QFileInfo(file).fileName() + QStringLiteral(": not a regular file"));
    }
    const ToolRun tool = sheetTool({QStringLiteral("eval"), QStringLiteral("/dev/zero")});
    EXPECT_EQ(tool.exitCode, 1);
    EXPECT_EQ(tool.err, QStringLiteral("zero: not a regular file\n"));
}

// A formula Excel accepts (50 nested IFs) survives a conversion; one it would not is an
// error, never a silent loss.
TEST_F(FilesTest, SheetToolConvertKeepsDeepFormulas) {
    const QString in = path(QStringLiteral("deep.xlsx"));
    writeAll(in, xlsxWithSheet("<worksheet><sheetData><row><c r=\"A1\" t=\"b\"><v>1</v></c>"
                               "<c r=\"B1\"><f>" +
                               nestedIfs(50) + "</f><v>7</v></c></row></sheetData></worksheet>"));
    const QString out = path(QStringLiteral("deep.xls"));
    const ToolRun run = sheetTool({QStringLiteral("convert"), in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    Workbook back;
    ASSERT_TRUE(readWorkbook(out, back).ok);
    EXPECT_EQ(back.sheet(1).formula(1, 2), QString::fromStdString('=' + nestedIfs(50)));

    writeAll(in, xlsxWithSheet("<worksheet><sheetData><row><c r=\"B1\"><f>" + nestedIfs(65) +
                               "</f><v>7</v></c></row></sheetData></worksheet>"));
    const ToolRun refused = sheetTool({QStringLiteral("convert"), in, out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.startsWith(QStringLiteral("deep.xlsx: cannot read the formula in Sheet1!B1")))
        << refused.err.toStdString();
}

} // namespace
