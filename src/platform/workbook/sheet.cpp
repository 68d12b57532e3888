// The public Sheet: contents, extents, formats, layout.

#include "platform/workbook/numfmt.h"
#include "platform/workbook/workbook_p.h"

namespace wb {

using namespace detail;

namespace {
bool validCell(int row, int col) {
    return row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxCols;
}
SheetData& own(const WorkbookImpl* book, int id) {
    return *book->sheetById(id);
}
} // namespace

QString Sheet::name() const {
    return own(m_owner, m_id).name;
}

Workbook& Sheet::workbook() const {
    return *m_owner->q;
}

Value Sheet::value(int row, int col) const {
    return m_owner->read(own(m_owner, m_id), row, col);
}

QString Sheet::text(int row, int col) const {
    return formattedText(row, col);
}

bool Sheet::isFormula(int row, int col) const {
    const Cell* c = own(m_owner, m_id).cell(row, col);
    return c && c->kind == Kind::Formula;
}

namespace {
QString formulaOf(const WorkbookImpl* book, int id, int row, int col, bool filePrefixes) {
    const SheetData& s = own(book, id);
    const Cell* c = s.cell(row, col);
    if (!c || c->kind != Kind::Formula)
        return {};
    return book->formulaText(s, row, col, *book->forms[book->runs[c->run].form], filePrefixes);
}
} // namespace

QString Sheet::formula(int row, int col) const {
    return formulaOf(m_owner, m_id, row, col, false);
}

QString Sheet::fileFormula(int row, int col) const {
    return formulaOf(m_owner, m_id, row, col, true);
}

void Sheet::setValue(int row, int col, const Value& v) {
    if (validCell(row, col))
        m_owner->setValue(own(m_owner, m_id), row, col, v);
}

void Sheet::setNumber(int row, int col, double v) {
    setValue(row, col, Value::number(v));
}

void Sheet::setText(int row, int col, const QString& s) {
    setValue(row, col, Value::text(s));
}

bool Sheet::setFormula(int row, int col, const QString& formula, QString* error) {
    if (!validCell(row, col)) {
        if (error)
            *error = QStringLiteral("Cell outside the sheet");
        return false;
    }
    SheetData& s = own(m_owner, m_id);
    std::uint32_t form = 0;
    if (!m_owner->compile(s, row, col, formula, form, error))
        return false;
    m_owner->setFormula(s, row, col, form, nullptr);
    return true;
}

bool Sheet::setEntry(int row, int col, const QString& entry, QString* error) {
    if (entry.size() > 1 && entry.startsWith(u'='))
        return setFormula(row, col, entry, error);
    if (entry.isEmpty()) {
        clearCell(row, col);
        return true;
    }
    const QString t = entry.trimmed();
    if (const auto n = parseNumber(t))
        setNumber(row, col, *n);
    else if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
             t.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        setValue(row, col, Value::boolean(t.size() == 4));
    else if (const auto e = parseErrorText(t))
        setValue(row, col, Value::error(*e));
    else
        setText(row, col, entry);
    return true;
}

void Sheet::clearCell(int row, int col) {
    m_owner->clearContents(own(m_owner, m_id), row, col);
}

void Sheet::clearRange(const Range& r, CopyWhat what) {
    SheetData& s = own(m_owner, m_id);
    const auto bits = static_cast<unsigned>(what);
    const int lastCol = std::min(r.col2, static_cast<int>(s.cols.size()));
    if (r.row2 < 1)
        return;
    for (int c = std::max(r.col1, 1); c <= lastCol; ++c) {
        // Clearing stores no new cells, so the scan may run across it.
        s.cols[static_cast<std::size_t>(c - 1)].cells.scan(
            static_cast<std::size_t>(std::max(r.row1, 1) - 1), static_cast<std::size_t>(r.row2),
            [&](std::size_t i, const Cell&) {
                const int row = static_cast<int>(i + 1);
                if (bits & (static_cast<unsigned>(CopyWhat::Values) |
                            static_cast<unsigned>(CopyWhat::Formulas)))
                    m_owner->clearContents(s, row, c);
                if (bits & static_cast<unsigned>(CopyWhat::Formats))
                    s.cell(row, c)->style = 0;
                return false;
            });
    }
}

namespace {

bool holdsSomething(const Cell& c) {
    return c.kind != Kind::Empty;
}

} // namespace

int Sheet::lastRow() const {
    const SheetData& s = own(m_owner, m_id);
    std::ptrdiff_t last = -1;
    for (const Column& col : s.cols)
        last = std::max(last, col.cells.findLast(holdsSomething));
    return static_cast<int>(last + 1);
}

int Sheet::lastCol() const {
    const SheetData& s = own(m_owner, m_id);
    for (int c = static_cast<int>(s.cols.size()); c >= 1; --c) {
        if (s.cols[static_cast<std::size_t>(c - 1)].cells.findLast(holdsSomething) >= 0)
            return c;
    }
    return 0;
}

int Sheet::maxRow() const {
    return std::max(own(m_owner, m_id).declaredRows, lastRow());
}

int Sheet::maxCol() const {
    return std::max(own(m_owner, m_id).declaredCols, lastCol());
}

void Sheet::setMaxRow(int rows) {
    own(m_owner, m_id).declaredRows = std::clamp(rows, 1, kMaxRows);
}

void Sheet::setMaxCol(int cols) {
    own(m_owner, m_id).declaredCols = std::clamp(cols, 1, kMaxCols);
}

const CellStyle& Sheet::style(int row, int col) const {
    return m_owner->styles[static_cast<std::size_t>(styleIndex(row, col))];
}

int Sheet::styleIndex(int row, int col) const {
    const Cell* c = own(m_owner, m_id).cell(row, col);
    return c ? c->style : 0;
}

void Sheet::setStyleIndex(int row, int col, int index) {
    if (!validCell(row, col) || index < 0 || index >= static_cast<int>(m_owner->styles.size()))
        return;
    SheetData& s = own(m_owner, m_id);
    if (Cell* c = s.cell(row, col))
        c->style = static_cast<std::uint16_t>(index);
    else if (index != 0)
        s.ensure(row, col).style = static_cast<std::uint16_t>(index);
}

namespace {
// Formatting whole columns or rows would create a million cells each: stop at what is used
// or declared.
Range formattable(const Sheet& sheet, const Range& r) {
    Range out = r;
    out.row1 = std::max(r.row1, 1);
    out.col1 = std::max(r.col1, 1);
    out.row2 = std::min(r.row2, std::max(sheet.lastRow(), std::min(r.row2, 16384)));
    out.col2 = std::min(r.col2, std::max(sheet.lastCol(), std::min(r.col2, 256)));
    return out;
}
} // namespace

void Sheet::setStyle(const Range& r, const CellStyle& style) {
    const int index = m_owner->internStyle(style);
    const Range a = formattable(*this, r);
    for (int c = a.col1; c <= a.col2; ++c) {
        for (int row = a.row1; row <= a.row2; ++row)
            setStyleIndex(row, c, index);
    }
}

QString Sheet::numberFormat(int row, int col) const {
    return style(row, col).numberFormat;
}

void Sheet::setNumberFormat(const Range& r, const QString& code) {
    const Range a = formattable(*this, r);
    std::map<int, int> changed; // old style -> new style
    for (int c = a.col1; c <= a.col2; ++c) {
        for (int row = a.row1; row <= a.row2; ++row) {
            const int old = styleIndex(row, c);
            auto it = changed.find(old);
            if (it == changed.end()) {
                CellStyle s = m_owner->styles[static_cast<std::size_t>(old)];
                s.numberFormat = code;
                it = changed.emplace(old, m_owner->internStyle(s)).first;
            }
            setStyleIndex(row, c, it->second);
        }
    }
}

QString Sheet::formattedText(int row, int col) const {
    const Value v = value(row, col);
    if (v.isEmpty())
        return {};
    const QString& code = style(row, col).numberFormat;
    if (v.isText() && code == u"General")
        return v.textValue();
    return formatValue(v, code, m_owner->date1904).text;
}

double Sheet::columnWidth(int col) const {
    const auto& w = own(m_owner, m_id).colWidths;
    const auto it = w.find(col);
    return it == w.end() ? defaultColumnWidth() : it->second;
}

void Sheet::setColumnWidth(int col, double width) {
    own(m_owner, m_id).colWidths[col] = std::max(0.0, width);
}

bool Sheet::columnHidden(int col) const {
    return own(m_owner, m_id).hiddenCols.count(col) != 0;
}

void Sheet::setColumnHidden(int col, bool hidden) {
    if (hidden)
        own(m_owner, m_id).hiddenCols.insert(col);
    else
        own(m_owner, m_id).hiddenCols.erase(col);
}

QString Sheet::columnHeading(int col) const {
    const auto& h = own(m_owner, m_id).headings;
    const auto it = h.find(col);
    return it == h.end() ? QString() : it->second;
}

void Sheet::setColumnHeading(int col, const QString& text) {
    if (text.isEmpty())
        own(m_owner, m_id).headings.erase(col);
    else
        own(m_owner, m_id).headings[col] = text;
}

double Sheet::rowHeight(int row) const {
    const auto& h = own(m_owner, m_id).rowHeights;
    const auto it = h.find(row);
    return it == h.end() ? defaultRowHeight() : it->second;
}

void Sheet::setRowHeight(int row, double height) {
    own(m_owner, m_id).rowHeights[row] = std::max(0.0, height);
}

double Sheet::headingHeight() const {
    return own(m_owner, m_id).headingHeight;
}

void Sheet::setHeadingHeight(double height) {
    own(m_owner, m_id).headingHeight = std::max(0.0, height);
}

double Sheet::defaultColumnWidth() const {
    return 8.43;
}

double Sheet::defaultRowHeight() const {
    return 12.75;
}

Range Sheet::selection() const {
    return own(m_owner, m_id).selection;
}

void Sheet::setSelection(const Range& r) {
    own(m_owner, m_id).selection = r;
}

PrintSettings& Sheet::printSettings() {
    return own(m_owner, m_id).print;
}

const PrintSettings& Sheet::printSettings() const {
    return own(m_owner, m_id).print;
}

void Sheet::forEachCell(const std::function<void(const CellInfo&)>& visit) const {
    visitStored(visit, 1, kMaxRows, true);
}

void Sheet::forEachValue(const std::function<void(const CellInfo&)>& visit, int firstRow,
                         int lastRow) const {
    visitStored(visit, firstRow, lastRow, false);
}

void Sheet::visitStored(const std::function<void(const CellInfo&)>& visit, int firstRow,
                        int lastRow, bool styled) const {
    SheetData& s = own(m_owner, m_id);
    if (firstRow > lastRow || lastRow < 1)
        return;
    // Row order over the stored blocks only: a band of rows at a time, through the columns
    // holding a block in that band.
    const std::size_t from = static_cast<std::size_t>(std::max(firstRow, 1) - 1);
    const std::size_t to = static_cast<std::size_t>(lastRow); // one past the last index
    std::vector<std::pair<std::size_t, int>> blocks;          // (block number, column)
    for (std::size_t c = 0; c < s.cols.size(); ++c)
        s.cols[c].cells.forEachBlock([&](std::size_t number) {
            if (number >= from >> CellBlocks::kShift && (number << CellBlocks::kShift) < to)
                blocks.emplace_back(number, static_cast<int>(c + 1));
        });
    std::sort(blocks.begin(), blocks.end());
    CellInfo info;
    std::vector<std::pair<const Cell*, int>> band; // a band's blocks: first cell, column
    for (auto b = blocks.begin(); b != blocks.end();) {
        const std::size_t number = b->first;
        const std::size_t first = number << CellBlocks::kShift;
        band.clear();
        for (; b != blocks.end() && b->first == number; ++b)
            band.emplace_back(&s.cols[static_cast<std::size_t>(b->second - 1)].cells[first],
                              b->second);
        const std::size_t end = std::min(first + CellBlocks::kBlock, to);
        for (std::size_t i = std::max(first, from); i < end; ++i) {
            for (const auto& [cells, col] : band) {
                const Cell& cell = cells[i - first];
                if (cell.kind == Kind::Empty && (cell.style == 0 || !styled))
                    continue;
                info.row = static_cast<int>(i + 1);
                info.col = col;
                info.formula = cell.kind == Kind::Formula;
                info.group = info.formula ? static_cast<int>(m_owner->runs[cell.run].form) + 1 : 0;
                // Recalculating stores results in cells already there: the scan goes on.
                if (info.formula && cell.dirty() && m_owner->autoRecalc)
                    m_owner->ensureCleanDown(s, info.row, info.col, lastRow);
                info.value = m_owner->valueOf(cell);
                info.style = cell.style;
                visit(info);
            }
        }
    }
}

Value Sheet::cachedValue(int row, int col) const {
    const Cell* c = own(m_owner, m_id).cell(row, col);
    return c ? m_owner->valueOf(*c) : Value();
}

bool Sheet::setFormulaCached(int row, int col, const QString& formula, const Value& result,
                             QString* error) {
    if (!validCell(row, col)) {
        if (error)
            *error = QStringLiteral("Cell outside the sheet");
        return false;
    }
    SheetData& s = own(m_owner, m_id);
    std::uint32_t form = 0;
    if (!m_owner->compile(s, row, col, formula, form, error))
        return false;
    m_owner->setFormula(s, row, col, form, &result);
    return true;
}

bool Sheet::setSharedFormula(int row, int col, int fromRow, int fromCol, const Value& result) {
    SheetData& s = own(m_owner, m_id);
    const Cell* from = s.cell(fromRow, fromCol);
    if (!validCell(row, col) || !from || from->kind != Kind::Formula)
        return false;
    const std::uint32_t form = m_owner->formFrom(*m_owner, m_owner->runs[from->run].form, s.id,
                                                 fromRow, fromCol, row, col);
    m_owner->setFormula(s, row, col, form, &result);
    return true;
}

bool Sheet::setFormulaRange(const Range& r, const QString& formula, QString* error) {
    SheetData& s = own(m_owner, m_id);
    std::uint32_t form = 0;
    if (!validCell(r.row1, r.col1) || !validCell(r.row2, r.col2)) {
        if (error)
            *error = QStringLiteral("Range outside the sheet");
        return false;
    }
    if (!m_owner->compile(s, r.row1, r.col1, formula, form, error))
        return false;
    for (int c = r.col1; c <= r.col2; ++c) {
        for (int row = r.row1; row <= r.row2; ++row) {
            const std::uint32_t f = m_owner->formFrom(*m_owner, form, s.id, r.row1, r.col1, row, c);
            m_owner->setFormula(s, row, c, f, nullptr);
        }
    }
    return true;
}

int Sheet::formulaGroup(int row, int col) const {
    const Cell* c = own(m_owner, m_id).cell(row, col);
    return c && c->kind == Kind::Formula ? static_cast<int>(m_owner->runs[c->run].form) + 1 : 0;
}

std::vector<int> Sheet::customColumns() const {
    const SheetData& s = own(m_owner, m_id);
    std::set<int> cols(s.hiddenCols.begin(), s.hiddenCols.end());
    for (const auto& [c, w] : s.colWidths)
        cols.insert(c);
    for (const auto& [c, h] : s.headings)
        cols.insert(c);
    return {cols.begin(), cols.end()};
}

std::vector<int> Sheet::customRows() const {
    std::vector<int> rows;
    for (const auto& [r, h] : own(m_owner, m_id).rowHeights)
        rows.push_back(r);
    return rows;
}

void Sheet::fillDown(const Range& r) {
    m_owner->fillDown(own(m_owner, m_id), r);
}

void Sheet::fillRight(const Range& r) {
    const int index = workbook().findSheet(name());
    for (int col = r.col1 + 1; col <= r.col2; ++col)
        workbook().copyRange(workbook(), index, Range{r.row1, r.col1, r.row2, r.col1}, index,
                             r.row1, col);
}

} // namespace wb
