// Runs of cells sharing a form, the range-based dependency index, dirty marking and
// demand-driven evaluation. Dirty marking and evaluation use explicit stacks, so a chain of
// any length neither recurses nor overflows.
//
// Invariant: every formula that depends on a dirty cell is dirty too. Writes mark the
// written cell's dependents dirty at once (cheap: flags only); reads evaluate what they need,
// precedents first.

#include "platform/workbook/workbook_p.h"

#include <algorithm>
#include <limits>

namespace wb {

using namespace detail;

namespace {

constexpr int kWideArea = 16; // areas wider than this many columns go to the "wide" list

int partValue(int v, bool abs, int at) {
    return abs ? v : at + v;
}

// The precedent columns of a run's reference: constant, since a run is one column.
bool precedentColumns(const Run& run, const RefSpec& r, int& ca, int& cb) {
    ca = partValue(r.col1, r.flags & RefSpec::Col1Abs, run.col);
    cb = partValue(r.col2, r.flags & RefSpec::Col2Abs, run.col);
    if (ca > cb)
        std::swap(ca, cb);
    ca = std::max(ca, 1);
    cb = std::min(cb, kMaxCols);
    return ca <= cb;
}

struct Interval {
    long long lo = std::numeric_limits<int>::min();
    long long hi = std::numeric_limits<int>::max();
    bool empty() const { return lo > hi; }
    Interval& operator&=(const Interval& o) {
        lo = std::max(lo, o.lo);
        hi = std::min(hi, o.hi);
        return *this;
    }
};
constexpr Interval kNone{1, 0};

// Formula rows r with f(r) <= R, where f(r) = abs ? K : r + K.
Interval atMost(bool abs, int k, int target) {
    if (abs)
        return k <= target ? Interval{} : kNone;
    return Interval{std::numeric_limits<int>::min(), static_cast<long long>(target) - k};
}
// Formula rows r with f(r) >= R.
Interval atLeast(bool abs, int k, int target) {
    if (abs)
        return k >= target ? Interval{} : kNone;
    return Interval{static_cast<long long>(target) - k, std::numeric_limits<int>::max()};
}

// The rows of a run whose reference covers row `target`. Corners that swap order (a mixed
// reference such as A$5:A1) are covered by taking both orders.
bool dependentRows(const Run& run, const DepEntry& e, int target, int& lo, int& hi) {
    const bool a1 = e.flags & RefSpec::Row1Abs, a2 = e.flags & RefSpec::Row2Abs;
    Interval forward = atMost(a1, e.row1, target);
    forward &= atLeast(a2, e.row2, target);
    Interval backward = atMost(a2, e.row2, target);
    backward &= atLeast(a1, e.row1, target);
    Interval all = forward;
    if (all.empty())
        all = backward;
    else if (!backward.empty())
        all = Interval{std::min(forward.lo, backward.lo), std::max(forward.hi, backward.hi)};
    all &= Interval{run.r1, run.r2};
    if (all.empty())
        return false;
    lo = static_cast<int>(all.lo);
    hi = static_cast<int>(all.hi);
    return true;
}

} // namespace

void WorkbookImpl::registerRun(std::uint32_t id, bool add) {
    const Run& run = runs[id];
    const Form& f = *forms[run.form];
    for (std::size_t i = 0; i < f.refs.size(); ++i) {
        const RefSpec& ref = f.refs[i];
        SheetData* target = sheetById(ref.sheet < 0 ? run.sheet : ref.sheet);
        int ca = 0, cb = 0;
        if (!target || !precedentColumns(run, ref, ca, cb))
            continue;
        const DepEntry e{id, static_cast<std::uint32_t>(i), ca, cb, ref.row1, ref.row2, ref.flags};
        const auto update = [&](std::vector<DepEntry>& list) {
            if (add) {
                list.push_back(e);
                return;
            }
            const auto it = std::find(list.begin(), list.end(), e);
            if (it != list.end()) {
                *it = list.back();
                list.pop_back();
            }
        };
        if (cb - ca >= kWideArea) {
            update(target->deps.wide);
            continue;
        }
        auto& byCol = target->deps.byCol;
        if (add && static_cast<int>(byCol.size()) < cb)
            byCol.resize(static_cast<std::size_t>(cb));
        for (int c = ca; c <= std::min(cb, static_cast<int>(byCol.size())); ++c)
            update(byCol[static_cast<std::size_t>(c - 1)]);
    }
}

void WorkbookImpl::attach(SheetData& s, int row, int col, std::uint32_t form) {
    Cell& c = s.ensure(row, col);
    c.kind = Kind::Formula;
    c.flags = 0;
    ++s.cols[static_cast<std::size_t>(col - 1)].formulas;
    // A formula copied down continues the run above (or below): no new dependency entries.
    if (const Cell* up = s.cell(row - 1, col); up && up->kind == Kind::Formula) {
        Run& r = runs[up->run];
        if (r.form == form && r.r2 == row - 1) {
            r.r2 = row;
            c.run = up->run;
            return;
        }
    }
    if (const Cell* down = s.cell(row + 1, col); down && down->kind == Kind::Formula) {
        Run& r = runs[down->run];
        if (r.form == form && r.r1 == row + 1) {
            r.r1 = row;
            c.run = down->run;
            return;
        }
    }
    std::uint32_t id;
    if (!freeRuns.empty()) {
        id = freeRuns.back();
        freeRuns.pop_back();
    } else {
        id = static_cast<std::uint32_t>(runs.size());
        runs.emplace_back();
    }
    runs[id] = Run{s.id, col, row, row, form, true};
    c.run = id;
    ++forms[form]->users;
    registerRun(id, true);
    if (forms[form]->isVolatile)
        volatileRuns.push_back(id);
}

void WorkbookImpl::detach(SheetData& s, int row, int col) {
    Cell& c = *s.cell(row, col);
    const std::uint32_t id = c.run;
    if (c.resultKind() == Kind::Text)
        releaseString(c.str);
    c.kind = Kind::Empty;
    c.flags = 0;
    c.run = 0;
    c.num = 0.0;
    --s.cols[static_cast<std::size_t>(col - 1)].formulas;
    Run& run = runs[id];
    if (run.r1 == run.r2) {
        registerRun(id, false);
        const std::uint32_t form = run.form;
        if (forms[form]->isVolatile)
            std::erase(volatileRuns, id);
        run = Run{};
        freeRuns.push_back(id);
        releaseForm(form);
    } else if (row == run.r1) {
        ++run.r1;
    } else if (row == run.r2) {
        --run.r2;
    } else {
        // Split: the rows below become a run of their own.
        std::uint32_t tail;
        if (!freeRuns.empty()) {
            tail = freeRuns.back();
            freeRuns.pop_back();
        } else {
            tail = static_cast<std::uint32_t>(runs.size());
            runs.emplace_back();
        }
        Run& head = runs[id];
        runs[tail] = Run{head.sheet, head.col, row + 1, head.r2, head.form, true};
        head.r2 = row - 1;
        ++forms[head.form]->users;
        auto& cells = s.cols[static_cast<std::size_t>(col - 1)].cells;
        for (int r = row + 1; r <= runs[tail].r2; ++r)
            cells[static_cast<std::size_t>(r - 1)].run = tail;
        registerRun(tail, true);
        if (forms[head.form]->isVolatile)
            volatileRuns.push_back(tail);
    }
}

void WorkbookImpl::propagate() {
    while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        const auto visit = [&](const DepEntry& e) {
            if (p.col < e.ca || p.col > e.cb)
                return;
            const Run& run = runs[e.run];
            int lo = 0, hi = 0;
            if (!dependentRows(run, e, p.row, lo, hi))
                return;
            SheetData* fs = sheetById(run.sheet);
            auto& cells = fs->cols[static_cast<std::size_t>(run.col - 1)].cells;
            for (int r = lo; r <= hi; ++r) {
                Cell& x = cells[static_cast<std::size_t>(r - 1)];
                if (!(x.flags & Cell::kDirty)) {
                    x.flags |= Cell::kDirty;
                    work.push_back(Pending{fs, r, run.col});
                }
            }
        };
        const DepIndex& d = p.sheet->deps;
        if (p.col <= static_cast<int>(d.byCol.size())) {
            for (const DepEntry& e : d.byCol[static_cast<std::size_t>(p.col - 1)])
                visit(e);
        }
        for (const DepEntry& e : d.wide)
            visit(e);
    }
}

void WorkbookImpl::markDirty(SheetData& s, int row, int col) {
    work.push_back(Pending{&s, row, col});
    propagate();
}

void WorkbookImpl::markRunDirty(std::uint32_t id) {
    const Run& run = runs[id];
    SheetData* s = sheetById(run.sheet);
    auto& cells = s->cols[static_cast<std::size_t>(run.col - 1)].cells;
    for (int r = run.r1; r <= run.r2; ++r) {
        Cell& x = cells[static_cast<std::size_t>(r - 1)];
        x.flags |= Cell::kDirty;
        work.push_back(Pending{s, r, run.col});
    }
    propagate();
}

void WorkbookImpl::touchVolatile() {
    for (std::size_t i = 0; i < volatileRuns.size(); ++i)
        markRunDirty(volatileRuns[i]);
}

bool WorkbookImpl::nextDirtyPrecedent(Frame& f, Pending& found) {
    const Cell& me = f.sheet->cols[static_cast<std::size_t>(f.col - 1)]
                         .cells[static_cast<std::size_t>(f.row - 1)];
    const Form& form = *forms[runs[me.run].form];
    for (; f.ref < form.refs.size(); ++f.ref, f.cr = 0) {
        const Area a = resolve(*f.sheet, f.row, f.col, form.refs[f.ref]);
        if (!a.sheet)
            continue;
        int c = f.cr == 0 ? a.c1 : f.cc;
        int r = f.cr == 0 ? a.r1 : f.cr;
        const int lastCol = std::min(a.c2, static_cast<int>(a.sheet->cols.size()));
        for (; c <= lastCol; ++c, r = a.r1) {
            const Column& column = a.sheet->cols[static_cast<std::size_t>(c - 1)];
            if (column.formulas == 0)
                continue;
            const bool hit =
                column.cells.scan(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(a.r2),
                                  [&](std::size_t i, const Cell& x) {
                                      if (x.kind != Kind::Formula || !x.dirty())
                                          return false;
                                      f.cr = static_cast<int>(i + 1);
                                      f.cc = c;
                                      found = Pending{a.sheet, f.cr, c};
                                      return true;
                                  });
            if (hit)
                return true;
        }
    }
    return false;
}

// Whether no dirty formula lies among the precedents of rows row..last of a run.
bool WorkbookImpl::precedentsClean(SheetData& s, int row, int last, int col, const Form& form) {
    for (const RefSpec& ref : form.refs) {
        const Area top = resolve(s, row, col, ref), bottom = resolve(s, last, col, ref);
        if (!top.sheet || !bottom.sheet)
            return false; // off the sheet for some rows, or a deleted sheet
        // Each corner moves with the row or stays: the areas' union spans the two ends.
        const int r1 = std::min(top.r1, bottom.r1), r2 = std::max(top.r2, bottom.r2);
        const int lastCol = std::min(top.c2, static_cast<int>(top.sheet->cols.size()));
        for (int c = top.c1; c <= lastCol; ++c) {
            const Column& column = top.sheet->cols[static_cast<std::size_t>(c - 1)];
            if (column.formulas != 0 &&
                column.cells.scan(static_cast<std::size_t>(r1 - 1), static_cast<std::size_t>(r2),
                                  [](std::size_t, const Cell& x) {
                                      return x.kind == Kind::Formula && x.dirty();
                                  }))
                return false;
        }
    }
    return true;
}

void WorkbookImpl::ensureCleanDown(SheetData& s, int row, int col, int lastRow) {
    Cell* start = s.cell(row, col);
    if (!start || start->kind != Kind::Formula || !start->dirty())
        return;
    auto& cells = s.cols[static_cast<std::size_t>(col - 1)].cells;
    const Run& run = runs[start->run];
    const int end = std::min(run.r2, lastRow);
    int last = row;
    while (last < end && cells[static_cast<std::size_t>(last)].dirty())
        ++last;
    const Form& form = *forms[run.form];
    // A run copied down a results sheet goes dirty as a whole, usually over inputs that are
    // not: then one check of the precedents serves every cell, evaluated top to bottom.
    if (last > row && precedentsClean(s, row, last, col, form)) {
        for (int r = row; r <= last; ++r) {
            Cell& c = cells[static_cast<std::size_t>(r - 1)];
            storeResult(c, evaluator.run(*this, s, r, col, form));
            c.flags &= static_cast<std::uint8_t>(~Cell::kDirty);
        }
        return;
    }
    // Else cell by cell, but the whole stretch now: the failed check above is not repeated
    // for each of its cells.
    for (int r = row; r <= last; ++r)
        ensureClean(s, r, col);
}

void WorkbookImpl::ensureClean(SheetData& s, int row, int col) {
    Cell* start = s.cell(row, col);
    if (!start || start->kind != Kind::Formula || !start->dirty())
        return;
    start->flags |= Cell::kBusy;
    frames.clear();
    frames.push_back(Frame{&s, row, col, 0, 0, 0});
    while (!frames.empty()) {
        Frame& f = frames.back();
        Cell& c = f.sheet->cols[static_cast<std::size_t>(f.col - 1)]
                      .cells[static_cast<std::size_t>(f.row - 1)];
        Pending p{};
        if (nextDirtyPrecedent(f, p)) {
            Cell& pc = p.sheet->cols[static_cast<std::size_t>(p.col - 1)]
                           .cells[static_cast<std::size_t>(p.row - 1)];
            if (!(pc.flags & Cell::kBusy)) {
                pc.flags |= Cell::kBusy;
                frames.push_back(Frame{p.sheet, p.row, p.col, 0, 0, 0});
                continue;
            }
            // A cycle: this cell gets #REF!, and the cells of the cycle inherit it.
            storeResult(c, Value::error(ErrorCode::Ref));
        } else {
            storeResult(c, evaluator.run(*this, *f.sheet, f.row, f.col, *forms[runs[c.run].form]));
        }
        c.flags &= static_cast<std::uint8_t>(~(Cell::kDirty | Cell::kBusy));
        frames.pop_back();
    }
}

void WorkbookImpl::recalcAll() {
    touchVolatile();
    for (const auto& s : sheets) {
        for (std::size_t c = 0; c < s->cols.size(); ++c) {
            if (s->cols[c].formulas == 0)
                continue;
            const auto& cells = s->cols[c].cells;
            // ensureClean stores no new cells, so the scan may run across it.
            cells.scan(0, cells.size(), [&](std::size_t r, const Cell& x) {
                if (x.kind == Kind::Formula && x.dirty())
                    ensureCleanDown(*s, static_cast<int>(r + 1), static_cast<int>(c + 1), kMaxRows);
                return false;
            });
        }
    }
}

} // namespace wb
