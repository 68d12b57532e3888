#pragma once
// Internal structures of the workbook engine: compact cell storage, shared formula forms,
// runs of cells sharing a form, and the range-based dependency index.

#include "platform/workbook/workbook.h"

#include <QByteArray>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace wb::detail {

enum class Kind : std::uint8_t { Empty, Number, Text, Boolean, Error, Formula };

// 16 bytes per cell: a results sheet holds millions of them.
struct Cell {
    union {
        double num = 0.0;  // number, boolean (1/0) or error code
        std::uint32_t str; // string id of a text (or of a formula's text result)
    };
    std::uint32_t run = 0; // formula cells: the run of cells sharing one compiled form
    std::uint16_t style = 0;
    Kind kind = Kind::Empty;
    std::uint8_t flags = 0; // formula cells: result kind (bits 0-2), Dirty, Busy

    static constexpr std::uint8_t kResultMask = 7;
    static constexpr std::uint8_t kDirty = 8;
    static constexpr std::uint8_t kBusy = 16; // on the evaluation stack (cycle detection)

    Kind resultKind() const { return static_cast<Kind>(flags & kResultMask); }
    bool dirty() const { return (flags & kDirty) != 0; }
};
static_assert(sizeof(Cell) == 16);

// A column's cells in blocks of 64, held only where something was stored: a cell at the
// bottom of a column costs one block, and growing never copies cells, which matters when a
// results sheet grows by a row per sample. Blocks are kept in row order; in a column filled
// from the top, block n sits at position n, so lookups there need no search.
class CellBlocks {
public:
    static constexpr int kShift = 6;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;

    // One past the last index ever stored.
    std::size_t size() const { return m_size; }
    const Cell* find(std::size_t i) const {
        const std::size_t b = i >> kShift;
        if (b < m_blocks.size() && m_blocks[b].number == b)
            return &m_blocks[b].cells[i & (kBlock - 1)];
        const auto it = lowerBound(b);
        return it != m_blocks.end() && it->number == b ? &it->cells[i & (kBlock - 1)] : nullptr;
    }
    Cell* find(std::size_t i) {
        return const_cast<Cell*>(static_cast<const CellBlocks*>(this)->find(i));
    }
    // A cell known to be stored (a formula cell of a run, say).
    Cell& operator[](std::size_t i) { return *find(i); }
    const Cell& operator[](std::size_t i) const { return *find(i); }
    Cell& ensure(std::size_t i);

    // Calls f(index, cell) for the stored cells with index in [from, to), in order, until it
    // returns true; true when it did. f must not store new cells.
    template <class F> bool scan(std::size_t from, std::size_t to, F&& f) const {
        const std::size_t first = from >> kShift;
        // In a column filled from the top, block n sits at position n.
        auto it = first < m_blocks.size() && m_blocks[first].number == first
                      ? m_blocks.begin() + static_cast<std::ptrdiff_t>(first)
                      : lowerBound(first);
        for (; it != m_blocks.end(); ++it) {
            const std::size_t base = it->number << kShift;
            if (base >= to)
                break;
            const std::size_t end = std::min(to, base + kBlock);
            for (std::size_t i = std::max(from, base); i < end; ++i) {
                if (f(i, static_cast<const Cell&>(it->cells[i - base])))
                    return true;
            }
        }
        return false;
    }
    // The highest stored index whose cell satisfies pred, or -1.
    template <class P> std::ptrdiff_t findLast(P&& pred) const {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
            for (std::size_t k = kBlock; k-- > 0;) {
                if (pred(static_cast<const Cell&>(it->cells[k])))
                    return static_cast<std::ptrdiff_t>((it->number << kShift) + k);
            }
        }
        return -1;
    }
    // Block numbers (index >> kShift) of the stored blocks, ascending.
    template <class F> void forEachBlock(F&& f) const {
        for (const Block& b : m_blocks)
            f(b.number);
    }

private:
    // Blocks come from a pool of large slabs (see workbook_impl.cpp).
    struct FreeBlock {
        void operator()(Cell* cells) const;
    };
    struct Block {
        std::size_t number;
        std::unique_ptr<Cell[], FreeBlock> cells;
    };
    static Cell* newBlock();
    std::vector<Block>::const_iterator lowerBound(std::size_t number) const {
        return std::lower_bound(m_blocks.begin(), m_blocks.end(), number,
                                [](const Block& b, std::size_t n) { return b.number < n; });
    }
    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
};

struct Column {
    CellBlocks cells; // index row-1; shorter than the sheet where the rest is empty
    int formulas = 0; // formula cells: a scan for dirty precedents skips columns without any
};

// A reference of a compiled form. Relative parts hold offsets from the formula's cell.
struct RefSpec {
    enum : std::uint8_t {
        Row1Abs = 1,
        Col1Abs = 2,
        Row2Abs = 4,
        Col2Abs = 8,
        Area = 16,      // two corners (A1:B2)
        WholeCols = 32, // A:B
        WholeRows = 64, // 1:2
    };
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    int sheet = -1; // sheet id; -1: the formula's own sheet
    std::uint8_t flags = 0;
    bool area() const { return (flags & Area) != 0; }
};

enum class Op : std::uint8_t {
    Num,     // nums[idx]
    Str,     // strs[idx]
    Bool,    // a
    Err,     // a = ErrorCode
    Missing, // an omitted argument
    Ref,     // refs[idx]
    Name,    // strs[idx]: an undefined name, #NAME?
    Neg,
    Plus,
    Percent,
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Paren,       // kept only to write the formula back as typed
    Call,        // idx = function id, argc
    CallUnknown, // strs[idx] = name, argc: #NAME?
};

struct Instr {
    Op op;
    std::uint8_t a = 0;
    std::uint16_t argc = 0;
    std::uint32_t idx = 0;
};

// One compiled formula, shared by every cell whose formula has the same relative form.
struct Form {
    std::vector<Instr> code; // reverse Polish
    std::vector<double> nums;
    std::vector<QString> strs;
    std::vector<RefSpec> refs;
    QByteArray key;
    std::uint64_t uid = 0; // unique in the process; keys the cross-workbook translation cache
    int users = 0;         // runs using the form
    bool isVolatile = false;
    // Extremes of relative offsets, for the cheap "pushed off the sheet" test on copy.
    int minDr = 0, maxDr = 0, minDc = 0, maxDc = 0;
    bool hasRelRow = false, hasRelCol = false;
};

// A vertical run of formula cells sharing a form; dependency entries belong to runs.
struct Run {
    int sheet = 0; // sheet id
    int col = 0;
    int r1 = 0, r2 = 0;
    std::uint32_t form = 0;
    bool used = false;
};

// One reference of a run: copies of what dirty marking needs, to spare the indirections.
struct DepEntry {
    std::uint32_t run;
    std::uint32_t ref;
    int ca, cb;     // precedent columns
    int row1, row2; // the reference's rows (offsets unless absolute)
    std::uint8_t flags;
    friend bool operator==(const DepEntry& a, const DepEntry& b) {
        return a.run == b.run && a.ref == b.ref;
    }
};

// Entries whose precedent area lies on one sheet, found by precedent column.
struct DepIndex {
    std::vector<std::vector<DepEntry>> byCol; // index col-1
    std::vector<DepEntry> wide;               // areas spanning many columns
};

struct SheetData {
    int id = 0;
    QString name;
    std::vector<Column> cols; // index col-1
    int declaredRows = 16384;
    int declaredCols = 256;
    std::map<int, double> colWidths;
    std::set<int> hiddenCols;
    std::map<int, QString> headings;
    std::map<int, double> rowHeights;
    double headingHeight = 12.75;
    Range selection;
    PrintSettings print;
    DepIndex deps;
    std::unique_ptr<Sheet> facade;

    const Cell* cell(int row, int col) const {
        if (col < 1 || col > static_cast<int>(cols.size()))
            return nullptr;
        const auto& v = cols[col - 1].cells;
        return row >= 1 && row <= static_cast<int>(v.size())
                   ? v.find(static_cast<std::size_t>(row - 1))
                   : nullptr;
    }
    Cell* cell(int row, int col) {
        return const_cast<Cell*>(static_cast<const SheetData*>(this)->cell(row, col));
    }
    Cell& ensure(int row, int col);
    int columnLength(int col) const {
        return col >= 1 && col <= static_cast<int>(cols.size())
                   ? static_cast<int>(cols[col - 1].cells.size())
                   : 0;
    }
};

// An area resolved for one formula cell; sheet null when the sheet was deleted.
struct Area {
    SheetData* sheet = nullptr;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

} // namespace wb::detail
