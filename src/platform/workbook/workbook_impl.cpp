// Storage of the workbook: sheets, strings, styles, forms and cell writes.

#include "platform/workbook/formula.h"
#include "platform/workbook/numfmt.h"
#include "platform/workbook/workbook_p.h"

#include <QDateTime>
#include <atomic>
#include <mutex>
#include <sys/mman.h>
#include <type_traits>

namespace wb {

using namespace detail;

namespace {
std::uint64_t nextUid() {
    static std::atomic<std::uint64_t> counter{1};
    return counter++;
}

double systemNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return dateToSerial(d.year(), d.month(), d.day()) + t.msecsSinceStartOfDay() / 86400000.0;
}
} // namespace

Cell& SheetData::ensure(int row, int col) {
    if (static_cast<int>(cols.size()) < col)
        cols.resize(static_cast<std::size_t>(col));
    return cols[static_cast<std::size_t>(col - 1)].cells.ensure(static_cast<std::size_t>(row - 1));
}

Cell& CellBlocks::ensure(std::size_t i) {
    const std::size_t b = i >> kShift;
    m_size = std::max(m_size, i + 1);
    if (Cell* c = find(i))
        return *c;
    const auto at = m_blocks.begin() + (lowerBound(b) - m_blocks.cbegin());
    return m_blocks.insert(at, Block{b, std::unique_ptr<Cell[], FreeBlock>(newBlock())})
        ->cells[i & (kBlock - 1)];
}

namespace {

// Cell blocks are carved from 2 MB slabs the kernel may back with huge pages: filled from
// the general heap, a sheet of millions of cells costs a page fault every 4 KB, a third of
// the time it takes to open a large file. A slab goes back to the system once its last
// block is freed (one is kept, so that a sheet growing and shrinking at a boundary does
// not map and unmap it every time).
class BlockPool {
public:
    // Never destroyed: workbooks held in statics may free their cells after it.
    static BlockPool& instance() {
        static auto* pool = new BlockPool;
        return *pool;
    }

    void* take() {
        std::lock_guard lock(m_mutex);
        if (!m_partial)
            link(newSlab());
        Slab* s = m_partial;
        void* block = s->free;
        if (block)
            s->free = *static_cast<void**>(block);
        else
            block = reinterpret_cast<char*>(s) + kBlockBytes * s->fresh++;
        if (++s->used == kPerSlab)
            unlink(s);
        return block;
    }

    void give(void* block) {
        std::lock_guard lock(m_mutex);
        const auto s = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) &
                                               ~std::uintptr_t(kSlabBytes - 1));
        if (s->used-- == kPerSlab)
            link(s);
        *static_cast<void**>(block) = s->free;
        s->free = block;
        if (s->used == 1 && (s->next || s->prev)) {
            unlink(s);
            ::munmap(s, kSlabBytes);
        }
    }

private:
    static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
    static constexpr std::size_t kBlockBytes = sizeof(Cell) * CellBlocks::kBlock;
    // The slab's first block holds its header.
    static constexpr std::size_t kPerSlab = kSlabBytes / kBlockBytes;

    struct Slab {
        Slab* prev = nullptr; // among the slabs with free blocks
        Slab* next = nullptr;
        void* free = nullptr;  // a freed block, holding the next one
        std::size_t used = 1;  // the header
        std::size_t fresh = 1; // blocks from here on were never handed out
    };
    static_assert(sizeof(Slab) <= kBlockBytes);

    static Slab* newSlab() {
        // Twice the size, to cut an aligned slab out of it.
        void* p = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~std::uintptr_t(kSlabBytes - 1);
        if (aligned > start)
            ::munmap(p, aligned - start);
        if (const std::uintptr_t tail = start + 2 * kSlabBytes - (aligned + kSlabBytes))
            ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), tail);
        void* slab = reinterpret_cast<void*>(aligned);
        ::madvise(slab, kSlabBytes, MADV_HUGEPAGE); // a hint: without it, small pages
        return new (slab) Slab;
    }
    void link(Slab* s) {
        s->prev = nullptr;
        s->next = m_partial;
        if (m_partial)
            m_partial->prev = s;
        m_partial = s;
    }
    void unlink(Slab* s) {
        if (s->prev)
            s->prev->next = s->next;
        else
            m_partial = s->next;
        if (s->next)
            s->next->prev = s->prev;
        s->prev = s->next = nullptr;
    }

    std::mutex m_mutex;
    Slab* m_partial = nullptr; // slabs with free blocks
};

} // namespace

Cell* CellBlocks::newBlock() {
    auto* cells = static_cast<Cell*>(BlockPool::instance().take());
    std::uninitialized_value_construct_n(cells, kBlock);
    return cells;
}

// Blocks go back to the pool without their cells' destructors.
static_assert(std::is_trivially_destructible_v<Cell>);

void CellBlocks::FreeBlock::operator()(Cell* cells) const {
    BlockPool::instance().give(cells);
}

WorkbookImpl::WorkbookImpl() : now(systemNow), uid(nextUid()) {
    reset();
}

WorkbookImpl::~WorkbookImpl() = default;

void WorkbookImpl::reset() {
    sheets.clear();
    byId.assign(1, nullptr);
    strings.clear();
    freeStrings.clear();
    styles.assign(1, CellStyle{});
    stylesFromUid = 0;
    stylesFrom.clear();
    forms.clear();
    freeForms.clear();
    formIndex.clear();
    formsFrom.clear();
    runs.assign(1, Run{}); // run 0 is never used: cells default to it
    freeRuns.clear();
    volatileRuns.clear();
    current = 1;
    addSheet(1, QStringLiteral("Sheet1"));
}

SheetData& WorkbookImpl::addSheet(int index, const QString& name) {
    auto s = std::make_unique<SheetData>();
    s->id = nextSheetId++;
    s->name = name;
    s->facade.reset(new Sheet(this, s->id));
    if (static_cast<int>(byId.size()) <= s->id)
        byId.resize(static_cast<std::size_t>(s->id + 1), nullptr);
    byId[static_cast<std::size_t>(s->id)] = s.get();
    SheetData& ref = *s;
    sheets.insert(sheets.begin() + (index - 1), std::move(s));
    return ref;
}

void WorkbookImpl::removeSheet(int index) {
    SheetData& s = data(index);
    // Formulas elsewhere that read this sheet become #REF! at their next evaluation.
    std::vector<std::uint32_t> readers;
    const auto collect = [&](const std::vector<DepEntry>& list) {
        for (const DepEntry& e : list) {
            if (runs[e.run].sheet != s.id)
                readers.push_back(e.run);
        }
    };
    for (const auto& list : s.deps.byCol)
        collect(list);
    collect(s.deps.wide);
    for (std::size_t id = 1; id < runs.size(); ++id) {
        Run& run = runs[id];
        if (!run.used || run.sheet != s.id)
            continue;
        registerRun(static_cast<std::uint32_t>(id), false);
        const std::uint32_t form = run.form;
        if (forms[form]->isVolatile)
            std::erase(volatileRuns, static_cast<std::uint32_t>(id));
        run = Run{};
        freeRuns.push_back(static_cast<std::uint32_t>(id));
        releaseForm(form);
    }
    for (const auto& col : s.cols) {
        col.cells.scan(0, col.cells.size(), [&](std::size_t, const Cell& c) {
            if (c.kind == Kind::Text || (c.kind == Kind::Formula && c.resultKind() == Kind::Text))
                releaseString(c.str);
            return false;
        });
    }
    byId[static_cast<std::size_t>(s.id)] = nullptr;
    sheets.erase(sheets.begin() + (index - 1));
    for (std::uint32_t run : readers) {
        if (runs[run].used)
            markRunDirty(run);
    }
}

std::uint32_t WorkbookImpl::addString(const QString& s) {
    if (!freeStrings.empty()) {
        const std::uint32_t id = freeStrings.back();
        freeStrings.pop_back();
        strings[id] = s;
        return id;
    }
    strings.push_back(s);
    return static_cast<std::uint32_t>(strings.size() - 1);
}

void WorkbookImpl::releaseString(std::uint32_t id) {
    strings[id] = QString();
    freeStrings.push_back(id);
}

std::uint16_t WorkbookImpl::internStyle(const CellStyle& s) {
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles[i] == s)
            return static_cast<std::uint16_t>(i);
    }
    if (styles.size() >= 0xFFFF)
        return 0; // the table is full: fall back to the default style
    styles.push_back(s);
    return static_cast<std::uint16_t>(styles.size() - 1);
}

std::uint16_t WorkbookImpl::styleFrom(const WorkbookImpl& src, std::uint16_t index) {
    if (&src == this)
        return index;
    if (stylesFromUid != src.uid) {
        stylesFromUid = src.uid;
        stylesFrom.clear();
    }
    if (stylesFrom.size() <= index)
        stylesFrom.resize(std::size_t{index} + 1, -1);
    int& mine = stylesFrom[index];
    if (mine < 0)
        mine = internStyle(src.styles[index]);
    return static_cast<std::uint16_t>(mine);
}

std::uint32_t WorkbookImpl::internForm(Form&& draft) {
    if (const auto it = formIndex.constFind(draft.key); it != formIndex.constEnd())
        return *it;
    std::uint32_t id;
    if (!freeForms.empty()) {
        id = freeForms.back();
        freeForms.pop_back();
    } else {
        id = static_cast<std::uint32_t>(forms.size());
        forms.emplace_back();
    }
    draft.uid = nextUid();
    draft.users = 0;
    forms[id] = std::make_unique<Form>(std::move(draft));
    formIndex.insert(forms[id]->key, id);
    return id;
}

void WorkbookImpl::releaseForm(std::uint32_t index) {
    if (--forms[index]->users > 0)
        return;
    formIndex.remove(forms[index]->key);
    forms[index].reset();
    freeForms.push_back(index);
}

bool WorkbookImpl::compile(const SheetData& sheet, int row, int col, const QString& text,
                           std::uint32_t& form, QString* error) {
    // A results sheet sets each row's formula as the text of the row above moved down one:
    // writing the form above for this cell is cheaper than parsing, and keeps the run.
    if (const Cell* up = sheet.cell(row - 1, col); up && up->kind == Kind::Formula) {
        const std::uint32_t above = runs[up->run].form;
        if (formulaText(sheet, row, col, *forms[above]) ==
            (text.startsWith(u'=') ? text : u'=' + text)) {
            form = above;
            return true;
        }
    }
    Form draft;
    const SheetFinder find = [this](QStringView name) {
        for (const auto& s : sheets) {
            if (s->name.compare(name, Qt::CaseInsensitive) == 0)
                return s->id;
        }
        return -1;
    };
    if (!parseFormula(text, row, col, find, draft, error))
        return false;
    form = internForm(std::move(draft));
    return true;
}

QString WorkbookImpl::formulaText(const SheetData& sheet, int row, int col, const Form& f,
                                  bool filePrefixes) const {
    Q_UNUSED(sheet);
    const SheetNamer namer = [this](int id) -> std::optional<QString> {
        if (const SheetData* s = sheetById(id))
            return s->name;
        return std::nullopt;
    };
    return u'=' + writeFormula(f, row, col, namer, filePrefixes);
}

std::uint32_t WorkbookImpl::formFrom(const WorkbookImpl& src, std::uint32_t srcForm, int srcSheetId,
                                     int srcRow, int srcCol, int row, int col) {
    std::uint32_t f = srcForm;
    if (&src != this) {
        const Form& sf = *src.forms[srcForm];
        const auto it = formsFrom.constFind(sf.uid);
        if (it != formsFrom.constEnd() && it->first < forms.size() && forms[it->first] &&
            forms[it->first]->uid == it->second) {
            f = it->first;
        } else {
            // Other sheets are found by name in this workbook; missing ones become #REF!.
            const SheetData* from = src.sheetById(srcSheetId);
            const QString text = src.formulaText(*from, srcRow, srcCol, sf);
            if (!compile(*from, srcRow, srcCol, text, f, nullptr)) {
                Form broken;
                broken.code.push_back(Instr{Op::Err, static_cast<std::uint8_t>(ErrorCode::Ref)});
                finishForm(broken);
                f = internForm(std::move(broken));
            }
            formsFrom.insert(sf.uid, {f, forms[f]->uid});
        }
    }
    if (auto clipped = clipForm(*forms[f], row, col))
        f = internForm(std::move(*clipped));
    return f;
}

Value WorkbookImpl::valueOf(const Cell& c) const {
    return cellVal(*this, &c).toValue();
}

Value WorkbookImpl::read(SheetData& s, int row, int col) {
    Cell* c = s.cell(row, col);
    if (!c)
        return {};
    if (c->kind == Kind::Formula && c->dirty() && autoRecalc)
        ensureClean(s, row, col);
    return valueOf(*c);
}

void WorkbookImpl::storeResult(Cell& c, const Value& v) {
    if (c.resultKind() == Kind::Text)
        releaseString(c.str);
    Kind k = Kind::Empty;
    switch (v.type()) {
    case Value::Type::Empty:
        c.num = 0.0;
        break;
    case Value::Type::Number:
        k = Kind::Number;
        c.num = v.numberValue();
        break;
    case Value::Type::Text:
        k = Kind::Text;
        c.str = addString(v.textValue());
        break;
    case Value::Type::Boolean:
        k = Kind::Boolean;
        c.num = v.numberValue();
        break;
    case Value::Type::Error:
        k = Kind::Error;
        c.num = v.numberValue();
        break;
    }
    c.flags = static_cast<std::uint8_t>((c.flags & ~Cell::kResultMask) | static_cast<int>(k));
}

void WorkbookImpl::setValue(SheetData& s, int row, int col, const Value& v) {
    Cell* existing = s.cell(row, col);
    if (!existing && v.isEmpty())
        return;
    Cell& c = existing ? *existing : s.ensure(row, col);
    if (c.kind == Kind::Formula)
        detach(s, row, col);
    else if (c.kind == Kind::Text)
        releaseString(c.str);
    switch (v.type()) {
    case Value::Type::Empty:
        c.kind = Kind::Empty;
        c.num = 0.0;
        break;
    case Value::Type::Number:
        c.kind = Kind::Number;
        c.num = v.numberValue();
        break;
    case Value::Type::Text:
        c.kind = Kind::Text;
        c.str = addString(v.textValue());
        break;
    case Value::Type::Boolean:
        c.kind = Kind::Boolean;
        c.num = v.numberValue();
        break;
    case Value::Type::Error:
        c.kind = Kind::Error;
        c.num = v.numberValue();
        break;
    }
    markDirty(s, row, col);
    if (autoRecalc && !volatileRuns.empty())
        touchVolatile();
}

void WorkbookImpl::setFormula(SheetData& s, int row, int col, std::uint32_t form,
                              const Value* result) {
    Cell& c = s.ensure(row, col);
    const bool hadContent = c.kind != Kind::Empty;
    if (c.kind == Kind::Formula && runs[c.run].form == form) {
        c.flags |= Cell::kDirty; // same formula: only its value may need refreshing
    } else {
        if (c.kind == Kind::Formula)
            detach(s, row, col);
        else if (c.kind == Kind::Text)
            releaseString(c.str);
        attach(s, row, col, form);
    }
    Cell& placed = *s.cell(row, col);
    if (result) {
        storeResult(placed, *result);
        placed.flags &= static_cast<std::uint8_t>(~Cell::kDirty);
    } else {
        placed.flags |= Cell::kDirty;
    }
    // A file's stored results are trusted: a cell filled for the first time from a file
    // does not invalidate the results stored beside it.
    if (!result || hadContent)
        markDirty(s, row, col);
    if (autoRecalc && !volatileRuns.empty())
        touchVolatile();
}

void WorkbookImpl::clearContents(SheetData& s, int row, int col) {
    if (const Cell* c = s.cell(row, col); c && c->kind != Kind::Empty)
        setValue(s, row, col, Value());
}

} // namespace wb
