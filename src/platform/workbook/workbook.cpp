// The public Workbook: sheets, recalculation switches, styles.

#include "platform/workbook/workbook.h"

#include "platform/workbook/workbook_p.h"

namespace wb {

Workbook::Workbook() : d(std::make_unique<WorkbookImpl>()) {
    d->q = this;
}

Workbook::~Workbook() = default;

Workbook::Workbook(Workbook&& other) noexcept : d(std::move(other.d)) {
    d->q = this;
    other.d = std::make_unique<WorkbookImpl>();
    other.d->q = &other;
}

Workbook& Workbook::operator=(Workbook&& other) noexcept {
    std::swap(d, other.d);
    d->q = this;
    other.d->q = &other;
    return *this;
}

int Workbook::sheetCount() const {
    return static_cast<int>(d->sheets.size());
}

Sheet& Workbook::sheet(int index) {
    return *d->data(index).facade;
}

const Sheet& Workbook::sheet(int index) const {
    return *d->data(index).facade;
}

int Workbook::findSheet(const QString& name) const {
    for (std::size_t i = 0; i < d->sheets.size(); ++i) {
        if (d->sheets[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i + 1);
    }
    return 0;
}

namespace {
bool validSheetName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.trimmed().isEmpty() || name.size() > 31)
        return false;
    for (QChar c : name) {
        if (forbidden.contains(c))
            return false;
    }
    return true;
}
} // namespace

Sheet& Workbook::insertSheet(int index, const QString& name) {
    index = std::clamp(index, 1, sheetCount() + 1);
    QString n = name;
    if (!validSheetName(n) || findSheet(n) != 0) {
        for (int k = sheetCount() + 1;; ++k) {
            n = QStringLiteral("Sheet%1").arg(k);
            if (findSheet(n) == 0)
                break;
        }
    }
    Sheet& s = *d->addSheet(index, n).facade;
    if (d->current >= index && sheetCount() > 1)
        ++d->current;
    return s;
}

void Workbook::deleteSheet(int index) {
    if (sheetCount() <= 1 || index < 1 || index > sheetCount())
        return;
    d->removeSheet(index);
    if (d->current > index || d->current > sheetCount())
        --d->current;
}

bool Workbook::renameSheet(int index, const QString& name) {
    if (index < 1 || index > sheetCount() || !validSheetName(name))
        return false;
    const int other = findSheet(name);
    if (other != 0 && other != index)
        return false;
    d->data(index).name = name;
    return true;
}

int Workbook::currentSheet() const {
    return d->current;
}

void Workbook::setCurrentSheet(int index) {
    if (index >= 1 && index <= sheetCount())
        d->current = index;
}

void Workbook::clear() {
    const bool recalcOn = d->autoRecalc;
    d->reset();
    d->autoRecalc = recalcOn;
    d->date1904 = false;
    d->parts.clear();
}

QByteArray Workbook::packagePart(const QString& name) const {
    const auto it = d->parts.find(name);
    return it == d->parts.end() ? QByteArray() : it->second;
}

void Workbook::setPackagePart(const QString& name, const QByteArray& bytes) {
    if (bytes.isEmpty())
        d->parts.erase(name);
    else
        d->parts[name] = bytes;
}

QStringList Workbook::packagePartNames() const {
    QStringList names;
    for (const auto& [name, bytes] : d->parts)
        names << name;
    return names;
}

bool Workbook::autoRecalc() const {
    return d->autoRecalc;
}

void Workbook::setAutoRecalc(bool on) {
    d->autoRecalc = on;
}

void Workbook::recalc() {
    d->recalcAll();
}

bool Workbook::date1904() const {
    return d->date1904;
}

void Workbook::setDate1904(bool on) {
    d->date1904 = on;
}

void Workbook::setNowProvider(std::function<double()> now) {
    d->now = std::move(now);
}

int Workbook::styleCount() const {
    return static_cast<int>(d->styles.size());
}

const CellStyle& Workbook::styleAt(int index) const {
    return d->styles.at(static_cast<std::size_t>(index));
}

int Workbook::addStyle(const CellStyle& style) {
    return d->internStyle(style);
}

} // namespace wb
