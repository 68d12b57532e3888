// Copying ranges between workbooks, and the process clipboard.

#include "platform/workbook/workbook_p.h"

namespace wb {

using namespace detail;

namespace {

struct Snap {
    int row = 0, col = 0; // in the source
    Value value;
    std::uint32_t form = 0;
    bool formula = false;
    bool exists = false;
    std::uint16_t style = 0;
};

// The process clipboard: the copied cells live in a workbook of their own, at their original
// position and with the source's sheet names, so that pasting is an ordinary copyRange.
struct Clipboard {
    std::unique_ptr<Workbook> book;
    int sheet = 0;
    Range range;
    bool cut = false;
    std::weak_ptr<int> cutAlive;
    WorkbookImpl* cutBook = nullptr;
    int cutSheetId = 0;
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

} // namespace

void Workbook::copyRange(const Workbook& from, int fromSheet, const Range& range, int toSheet,
                         int toRow, int toCol, CopyWhat what) {
    WorkbookImpl& src = *from.d;
    if (fromSheet < 1 || fromSheet > from.sheetCount() || toSheet < 1 || toSheet > sheetCount())
        return;
    SheetData& ss = src.data(fromSheet);
    SheetData& ds = d->data(toSheet);
    const auto bits = static_cast<unsigned>(what);
    const bool contents = bits & (static_cast<unsigned>(CopyWhat::Values) |
                                  static_cast<unsigned>(CopyWhat::Formulas));
    const bool formulas = bits & static_cast<unsigned>(CopyWhat::Formulas);
    const bool formats = bits & static_cast<unsigned>(CopyWhat::Formats);
    const Range r{std::max(range.row1, 1), std::max(range.col1, 1), std::min(range.row2, kMaxRows),
                  std::min(range.col2, kMaxCols)};
    if (r.row1 > r.row2 || r.col1 > r.col2)
        return;
    // Snapshot first: source and target may overlap. Only stored cells take part, so a
    // whole-column copy of a sparse sheet costs what its cells cost.
    std::vector<Snap> snap;
    const int lastSrcCol = std::min(r.col2, static_cast<int>(ss.cols.size()));
    for (int c = r.col1; c <= lastSrcCol; ++c) {
        ss.cols[static_cast<std::size_t>(c - 1)].cells.scan(
            static_cast<std::size_t>(r.row1 - 1), static_cast<std::size_t>(r.row2),
            [&](std::size_t i, const Cell& cell) {
                Snap s;
                s.row = static_cast<int>(i + 1);
                s.col = c;
                s.exists = true;
                s.style = cell.style;
                if (cell.kind == Kind::Formula && formulas) {
                    s.formula = true;
                    s.form = src.runs[cell.run].form;
                } else if (contents) {
                    s.value = src.read(ss, s.row, c);
                }
                snap.push_back(std::move(s));
                return false;
            });
    }
    // Target cells with nothing copied onto them are cleared.
    const auto byPosition = [](const Snap& a, const Snap& b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    };
    std::sort(snap.begin(), snap.end(), byPosition);
    const std::size_t copied = snap.size();
    for (int c = r.col1; c <= r.col2; ++c) {
        const int tc = toCol + c - r.col1;
        if (tc < 1 || tc > static_cast<int>(ds.cols.size()))
            continue;
        const long long first = std::max(1LL, 1LL * toRow);
        const long long last = std::min(1LL * kMaxRows, 1LL * toRow + r.row2 - r.row1);
        if (first > last)
            continue;
        ds.cols[static_cast<std::size_t>(tc - 1)].cells.scan(
            static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last),
            [&](std::size_t i, const Cell&) {
                Snap s;
                s.row = static_cast<int>(i + 1) - toRow + r.row1;
                s.col = c;
                if (!std::binary_search(snap.begin(), snap.begin() + copied, s, byPosition))
                    snap.push_back(std::move(s));
                return false;
            });
    }
    std::sort(snap.begin(), snap.end(), byPosition);
    for (const Snap& s : snap) {
        const int tr = toRow + s.row - r.row1;
        const int tc = toCol + s.col - r.col1;
        if (tr < 1 || tc < 1 || tr > kMaxRows || tc > kMaxCols)
            continue;
        if (s.formula)
            d->setFormula(ds, tr, tc, d->formFrom(src, s.form, ss.id, s.row, s.col, tr, tc),
                          nullptr);
        else if (contents)
            d->setValue(ds, tr, tc, s.value);
        if (formats) {
            const std::uint16_t st = d->styleFrom(src, s.style);
            if (Cell* cell = ds.cell(tr, tc))
                cell->style = st;
            else if (st != 0)
                ds.ensure(tr, tc).style = st;
        }
    }
}

// As copyRange of the top row onto each row below, column by column: the top cell is looked
// at once, not once per row (an oscilloscope capture grows a sheet by thousands of rows).
void WorkbookImpl::fillDown(SheetData& s, const Range& range) {
    const Range r{std::max(range.row1, 1), std::max(range.col1, 1), std::min(range.row2, kMaxRows),
                  std::min(range.col2, kMaxCols)};
    for (int c = r.col1; c <= r.col2; ++c) {
        // Taken out first: the cells written below may move the column's storage.
        const Cell* top = s.cell(r.row1, c);
        const bool formula = top != nullptr && top->kind == Kind::Formula;
        const std::uint32_t form = formula ? runs[top->run].form : 0;
        const std::uint16_t style = top != nullptr ? top->style : 0;
        const Value value = top != nullptr && !formula ? read(s, r.row1, c) : Value();
        for (int row = r.row1 + 1; row <= r.row2; ++row) {
            if (formula)
                setFormula(s, row, c, formFrom(*this, form, s.id, r.row1, c, row, c), nullptr);
            else
                setValue(s, row, c, value);
            if (Cell* cell = s.cell(row, c))
                cell->style = style;
            else if (style != 0)
                s.ensure(row, c).style = style;
        }
    }
}

void Workbook::copy(int sheet, const Range& range) {
    if (sheet < 1 || sheet > sheetCount())
        return;
    Clipboard& clip = clipboard();
    clip = Clipboard{};
    clip.book = std::make_unique<Workbook>();
    Workbook& b = *clip.book;
    for (int i = 1; i <= sheetCount(); ++i) {
        if (i == 1)
            b.renameSheet(1, d->data(1).name);
        else
            b.insertSheet(i, d->data(i).name);
    }
    b.setAutoRecalc(false);
    b.copyRange(*this, sheet, range, sheet, range.row1, range.col1);
    clip.sheet = sheet;
    clip.range = range;
}

void Workbook::cut(int sheet, const Range& range) {
    copy(sheet, range);
    Clipboard& clip = clipboard();
    if (!clip.book)
        return;
    clip.cut = true;
    clip.cutAlive = d->alive;
    clip.cutBook = d.get();
    clip.cutSheetId = d->data(sheet).id;
}

void Workbook::paste(int sheet, int row, int col) {
    Clipboard& clip = clipboard();
    if (!clip.book || sheet < 1 || sheet > sheetCount())
        return;
    copyRange(*clip.book, clip.sheet, clip.range, sheet, row, col);
    if (!clip.cut)
        return;
    // A cut moves the cells once: clear what was not pasted over, then forget the cut.
    if (!clip.cutAlive.expired()) {
        WorkbookImpl& owner = *clip.cutBook;
        if (SheetData* s = owner.sheetById(clip.cutSheetId)) {
            const Range& r = clip.range;
            const Range pasted{row, col, row + r.rows() - 1, col + r.cols() - 1};
            const bool sameSheet = &owner == d.get() && s == &d->data(sheet);
            const int lastCol = std::min(r.col2, static_cast<int>(s->cols.size()));
            for (int c = std::max(r.col1, 1); c <= lastCol; ++c) {
                // Clearing stores no new cells, so the scan may run across it.
                s->cols[static_cast<std::size_t>(c - 1)].cells.scan(
                    static_cast<std::size_t>(std::max(r.row1, 1) - 1),
                    static_cast<std::size_t>(std::max(r.row2, 0)), [&](std::size_t i, const Cell&) {
                        const int rr = static_cast<int>(i + 1);
                        if (!(sameSheet && pasted.contains(rr, c))) {
                            owner.clearContents(*s, rr, c);
                            s->cell(rr, c)->style = 0;
                        }
                        return false;
                    });
            }
        }
    }
    clip = Clipboard{};
}

} // namespace wb
