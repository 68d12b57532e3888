#pragma once
// The workbook engine: sheets of cells with formulas that recalculate at once.
//
// Thread rule: a Workbook is used from one thread at a time; nothing here locks.

#include "platform/workbook/cellref.h"
#include "platform/workbook/style.h"
#include "platform/workbook/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace wb {

class Workbook;
class WorkbookImpl;

struct PrintSettings {
    QString header;
    QString footer;
    bool gridLines = false;
    bool rowColHeadings = false;
    bool landscape = false;
    int scalePercent = 100;
    double marginLeft = 0.75, marginRight = 0.75, marginTop = 1.0, marginBottom = 1.0; // inches
    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

// What copyRange/paste carry over.
enum class CopyWhat : unsigned { Values = 1, Formulas = 2, Formats = 4, All = 7 };

// A sheet of a workbook. Obtained from Workbook::sheet(); owned by the workbook.
class Sheet {
public:
    QString name() const;
    Workbook& workbook() const;

    // Contents. Reading a formula cell gives its result, recalculated first when
    // the workbook's AutoRecalc is on and something it depends on changed.
    Value value(int row, int col) const;
    double number(int row, int col) const { return value(row, col).toNumber(); }
    QString text(int row, int col) const; // the cell's text as shown (formatted), "" when empty
    bool isFormula(int row, int col) const;
    QString formula(int row, int col) const; // "=A1*2" in A1 notation; "" when not a formula
    // As formula(), with the "_xlfn." prefix OOXML files need on functions newer than
    // Excel 2007 (IFNA, XOR).
    QString fileFormula(int row, int col) const;

    void setValue(int row, int col, const Value& v);
    void setNumber(int row, int col, double v);
    void setText(int row, int col, const QString& s); // always text, never parsed
    // Formula with or without the leading "="; false and a message on a syntax error
    // (the cell is then left unchanged).
    bool setFormula(int row, int col, const QString& formula, QString* error = nullptr);
    // As typed by a user: "=..." formula, number, TRUE/FALSE, error literal, else text.
    bool setEntry(int row, int col, const QString& entry, QString* error = nullptr);
    void clearCell(int row, int col); // contents only
    void clearRange(const Range& r, CopyWhat what = CopyWhat::All);

    // Extents: last row/column holding something; declared size (settable).
    int lastRow() const;
    int lastCol() const;
    int maxRow() const;
    int maxCol() const;
    void setMaxRow(int rows);
    void setMaxCol(int cols);

    // Formats.
    const CellStyle& style(int row, int col) const;
    void setStyle(const Range& r, const CellStyle& style);
    QString numberFormat(int row, int col) const;
    void setNumberFormat(const Range& r, const QString& code);
    QString formattedText(int row, int col) const;

    // Layout. Widths are in characters of the default font (Excel's unit), heights in points.
    double columnWidth(int col) const;
    void setColumnWidth(int col, double width);
    bool columnHidden(int col) const;
    void setColumnHidden(int col, bool hidden);
    QString columnHeading(int col) const; // the custom heading text, "" for the letters
    void setColumnHeading(int col, const QString& text);
    double rowHeight(int row) const;
    void setRowHeight(int row, double height);
    double headingHeight() const;
    void setHeadingHeight(double height);
    double defaultColumnWidth() const;
    double defaultRowHeight() const;

    Range selection() const;
    void setSelection(const Range& r);

    PrintSettings& printSettings();
    const PrintSettings& printSettings() const;

    // Copies the formulas and formats of the range's first row into its other rows,
    // relative references moving with the row (Excel's fill down).
    void fillDown(const Range& r);
    void fillRight(const Range& r);

    // --- Bulk access for file readers and writers ---
    struct CellInfo {
        int row = 0;
        int col = 0;
        Value value;          // a formula's result, as value() gives it (recalculated)
        bool formula = false; // formula(row, col) gives its text
        int group = 0;        // formulaGroup(row, col)
        int style = 0;        // index into Workbook::styleAt()
    };
    // Visits every cell holding contents or a non-default style, row by row, left to right.
    void forEachCell(const std::function<void(const CellInfo&)>& visit) const;
    // As forEachCell, only the cells holding a value or a formula (not a style alone), in
    // rows firstRow..lastRow.
    void forEachValue(const std::function<void(const CellInfo&)>& visit, int firstRow = 1,
                      int lastRow = kMaxRows) const;
    // The value, or a formula's stored result, without recalculating.
    Value cachedValue(int row, int col) const;
    // A formula with the result a file stored for it: not evaluated until something it
    // depends on changes or recalc() runs. False and a message on a syntax error.
    bool setFormulaCached(int row, int col, const QString& formula, const Value& result,
                          QString* error = nullptr);
    // A file's shared formula: the formula of (fromRow, fromCol) moved to (row, col), with
    // its stored result. False when that cell holds no formula.
    bool setSharedFormula(int row, int col, int fromRow, int fromCol, const Value& result);
    // One formula, written as for the range's top-left cell, into every cell of the range.
    bool setFormulaRange(const Range& r, const QString& formula, QString* error = nullptr);
    // Cells sharing one compiled form (a formula copied down or across) report the same
    // group (> 0) while the workbook is unchanged; 0 when not a formula.
    int formulaGroup(int row, int col) const;
    int styleIndex(int row, int col) const;
    void setStyleIndex(int row, int col, int index); // an index from Workbook::addStyle()
    std::vector<int> customColumns() const;          // columns with a width, hidden flag or heading
    std::vector<int> customRows() const;             // rows with a height

private:
    friend class Workbook;
    friend class WorkbookImpl;
    Sheet(WorkbookImpl* owner, int id) : m_owner(owner), m_id(id) {}
    void visitStored(const std::function<void(const CellInfo&)>& visit, int firstRow, int lastRow,
                     bool styled) const;
    WorkbookImpl* m_owner;
    int m_id; // stable identity, survives insertions and deletions of other sheets
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Sheets, numbered from 1. A new workbook holds one sheet, "Sheet1".
    int sheetCount() const;
    Sheet& sheet(int index);
    const Sheet& sheet(int index) const;
    int findSheet(const QString& name) const;                // 0 when absent; letter case ignored
    Sheet& insertSheet(int index, const QString& name = {}); // before index; count+1 appends
    void deleteSheet(int index);                             // the last sheet cannot go
    bool renameSheet(int index, const QString& name);        // false: empty, too long or taken
    int currentSheet() const;
    void setCurrentSheet(int index);
    void clear(); // back to one empty sheet

    bool autoRecalc() const;
    void setAutoRecalc(bool on);
    void recalc(); // everything dirty, and volatile functions

    bool date1904() const;
    void setDate1904(bool on);

    // Parts of the host program's own kept with the workbook in OOXML files (other formats
    // drop them), named like "graph.xml". Empty bytes remove a part; clear() removes all.
    QByteArray packagePart(const QString& name) const;
    void setPackagePart(const QString& name, const QByteArray& bytes);
    QStringList packagePartNames() const;

    // "Now" for NOW() and TODAY() as an Excel serial date; defaults to the system clock.
    void setNowProvider(std::function<double()> now);

    // Interned styles: equal styles share one index; index 0 is the default style.
    int styleCount() const;
    const CellStyle& styleAt(int index) const;
    int addStyle(const CellStyle& style);

    // Copies a range from another (or this) workbook; relative references in formulas
    // move by the distance copied, those pushed off the sheet become #REF!.
    void copyRange(const Workbook& from, int fromSheet, const Range& range, int toSheet, int toRow,
                   int toCol, CopyWhat what = CopyWhat::All);

    // Clipboard of the process (shared by all workbooks), as the edit commands use it.
    void copy(int sheet, const Range& range);
    void cut(int sheet, const Range& range);
    void paste(int sheet, int row, int col);

private:
    friend class Sheet;
    friend class WorkbookImpl;
    std::unique_ptr<WorkbookImpl> d;
};

} // namespace wb
