/*
 * Adapts the results table to the interface the graph draws from: titles, formats and cell values
 * are fetched from the table on each call, and the graph's settings are kept as a named part of
 * its workbook.
 */
#include "logging/graphtable.h"

#include "logging/table.h"

namespace tessary {

int TTableGraphData::sheetCount() const {
    return m_table.GetSheetCount();
}

QString TTableGraphData::sheetName(int sheet) const {
    return m_table.results().sheet(sheet).name();
}

QString TTableGraphData::columnTitle(int column) const {
    return m_table.GetColumnTitle(column);
}

QString TTableGraphData::columnFormat(int column) const {
    return m_table.GetColumnFormat(column);
}

namespace {
const QString kGraphPart = QStringLiteral("graph.xml");
} // namespace

// Reads the same part name that storeFormat writes.
QByteArray TTableGraphData::storedFormat() const {
    return m_table.results().packagePart(kGraphPart);
}

// Can be const because the workbook is reached through a reference and the adapter itself does not
// change.
void TTableGraphData::storeFormat(const QByteArray& xml) const {
    m_table.results().setPackagePart(kGraphPart, xml);
}

// Sheets count from 1. A last row of 5 gives 4 samples, and a last row of 0 gives 0, not -1.
int TTableGraphData::sampleCount(int sheet) const {
    if (sheet < 1 || sheet > sheetCount())
        return 0;
    // Row 1 holds the headings.
    return std::max(m_table.results().sheet(sheet).lastRow() - 1, 0);
}

double TTableGraphData::cellValue(int sheet, int sample, int column) const {
    if (sheet < 1 || sheet > sheetCount() || column < 1)
        return kEmptyCell;
    return m_table.GetCellValue(sheet, sample, column);
}

} // namespace tessary
