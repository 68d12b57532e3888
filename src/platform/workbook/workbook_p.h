#pragma once
// The private side of Workbook: storage, forms, runs, dependencies and recalculation.

#include "platform/workbook/engine.h"
#include "platform/workbook/evaluator.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>

namespace wb {

class WorkbookImpl {
public:
    using SheetData = detail::SheetData;
    using Cell = detail::Cell;
    using Form = detail::Form;

    WorkbookImpl();
    ~WorkbookImpl();

    Workbook* q = nullptr;

    // Sheets: `sheets` in tab order, `byId` by stable id (null once deleted).
    std::vector<std::unique_ptr<SheetData>> sheets;
    std::vector<SheetData*> byId;
    int current = 1;
    bool autoRecalc = true;
    bool date1904 = false;
    std::map<QString, QByteArray> parts; // the host program's own package parts
    std::function<double()> now;
    const std::uint64_t uid;
    std::shared_ptr<int> alive = std::make_shared<int>(0); // clipboard cut checks its source

    SheetData& data(int index) const { return *sheets.at(static_cast<std::size_t>(index - 1)); }
    SheetData* sheetById(int id) const {
        return id >= 0 && id < static_cast<int>(byId.size()) ? byId[static_cast<std::size_t>(id)]
                                                             : nullptr;
    }
    SheetData& addSheet(int index, const QString& name);
    void removeSheet(int index);
    void reset();

    // Strings of text cells and text results.
    std::vector<QString> strings;
    std::vector<std::uint32_t> freeStrings;
    std::uint32_t addString(const QString& s);
    void releaseString(std::uint32_t id);

    // Styles, interned; index 0 is the default style.
    std::vector<CellStyle> styles;
    // Styles of the last source workbook copied from: its index -> index here (-1: not yet).
    std::uint64_t stylesFromUid = 0;
    std::vector<int> stylesFrom;
    std::uint16_t internStyle(const CellStyle& s);
    std::uint16_t styleFrom(const WorkbookImpl& src, std::uint16_t index);

    // Compiled forms, interned by key.
    std::vector<std::unique_ptr<Form>> forms;
    std::vector<std::uint32_t> freeForms;
    QHash<QByteArray, std::uint32_t> formIndex;
    // Forms of other workbooks already translated here: uid -> (index, uid here).
    QHash<quint64, std::pair<std::uint32_t, std::uint64_t>> formsFrom;
    std::uint32_t internForm(Form&& draft);
    void releaseForm(std::uint32_t index);
    // Parses a formula as written in cell (row, col) of `sheet`.
    bool compile(const SheetData& sheet, int row, int col, const QString& text, std::uint32_t& form,
                 QString* error);
    QString formulaText(const SheetData& sheet, int row, int col, const Form& f,
                        bool filePrefixes = false) const;
    // The form to place at (row, col), given a form of `src` valid at (srcRow, srcCol).
    std::uint32_t formFrom(const WorkbookImpl& src, std::uint32_t srcForm, int srcSheetId,
                           int srcRow, int srcCol, int row, int col);

    // Cells.
    Value valueOf(const Cell& c) const;         // a formula gives its stored result
    Value read(SheetData& s, int row, int col); // recalculates first under AutoRecalc
    void setValue(SheetData& s, int row, int col, const Value& v);
    // Places a compiled form; the cell is dirty unless `result` is given.
    void setFormula(SheetData& s, int row, int col, std::uint32_t form, const Value* result);
    void clearContents(SheetData& s, int row, int col);
    // Rows row1+1..row2 of the range become copies of row row1 (Excel's fill down).
    void fillDown(SheetData& s, const Range& r);
    void storeResult(Cell& c, const Value& v);

    // Runs and dependencies.
    std::vector<detail::Run> runs;
    std::vector<std::uint32_t> freeRuns;
    std::vector<std::uint32_t> volatileRuns;
    void detach(SheetData& s, int row, int col); // takes a formula cell out of its run
    void attach(SheetData& s, int row, int col, std::uint32_t form);
    void registerRun(std::uint32_t run, bool add);
    void markDirty(SheetData& s, int row, int col); // the cell's dependents, transitively
    void markRunDirty(std::uint32_t run);
    void touchVolatile();
    void ensureClean(SheetData& s, int row, int col);
    // As ensureClean, and the dirty cells below it in its run, up to lastRow: for walks
    // that read them next.
    void ensureCleanDown(SheetData& s, int row, int col, int lastRow);
    void recalcAll();
    // The area a reference means for the formula in (row, col); no sheet when it is off
    // the sheet or its sheet was deleted.
    detail::Area resolve(const SheetData& s, int row, int col, const detail::RefSpec& r) const {
        using detail::RefSpec;
        SheetData* target = r.sheet < 0 ? const_cast<SheetData*>(&s) : sheetById(r.sheet);
        detail::Area a;
        if (!target)
            return a;
        a.r1 = r.flags & RefSpec::Row1Abs ? r.row1 : row + r.row1;
        a.r2 = r.flags & RefSpec::Row2Abs ? r.row2 : row + r.row2;
        a.c1 = r.flags & RefSpec::Col1Abs ? r.col1 : col + r.col1;
        a.c2 = r.flags & RefSpec::Col2Abs ? r.col2 : col + r.col2;
        if (a.r1 < 1 || a.r2 < 1 || a.c1 < 1 || a.c2 < 1 || a.r1 > kMaxRows || a.r2 > kMaxRows ||
            a.c1 > kMaxCols || a.c2 > kMaxCols)
            return detail::Area{};
        if (a.r1 > a.r2)
            std::swap(a.r1, a.r2);
        if (a.c1 > a.c2)
            std::swap(a.c1, a.c2);
        a.sheet = target;
        return a;
    }

    detail::Evaluator evaluator;

private:
    struct Pending {
        SheetData* sheet;
        int row, col;
    };
    std::vector<Pending> work; // reused by markDirty
    struct Frame {
        SheetData* sheet;
        int row, col;
        std::uint32_t ref;
        int cr, cc; // scan cursor inside the current reference
    };
    std::vector<Frame> frames; // reused by ensureClean
    bool nextDirtyPrecedent(Frame& f, Pending& found);
    bool precedentsClean(SheetData& s, int row, int last, int col, const Form& form);
    void propagate();
    int nextSheetId = 1;
};

} // namespace wb
