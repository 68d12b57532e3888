#pragma once
// The graph's view of the results table.

#include "logging/graph.h"

namespace tessary {

class TTableForm;

class TTableGraphData : public TGraphData {
public:
    // The graph's settings go into the table's workbook, so they are saved with it.
    explicit TTableGraphData(TTableForm& table) : m_table(table) {}
    int sheetCount() const override;
    QString sheetName(int sheet) const override;
    QString columnTitle(int column) const override;
    QString columnFormat(int column) const override;
    QByteArray storedFormat() const override;
    void storeFormat(const QByteArray& xml) const override;
    int sampleCount(int sheet) const override;
    double cellValue(int sheet, int sample, int column) const override;

private:
    TTableForm& m_table;
};

} // namespace tessary
