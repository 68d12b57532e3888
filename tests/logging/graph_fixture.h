/*
 * Stands in for the results table behind the graph, so that graph tests can set cells directly and
 * read back what was plotted. Sheets, samples and columns are numbered from 1 as the TGraphData
 * interface expects, while the containers count from 0. The helpers below supply the column list
 * and a printer that needs no dialog.
 */
#pragma once
// An in-memory results table for the graph: sheets of columns of numbers.

#include "logging/graph.h"
#include "rig/rigcfg.h"
#include "test_application.h"

#include <QApplication>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace tessary::test {

class FakeGraphData : public TGraphData {
public:
    struct Sheet {
        QString name;
        std::map<int, std::vector<double>> columns; // column -> samples 1..n
    };
    std::vector<Sheet> sheets;
    std::map<int, QString> titles;
    std::map<int, QString> formats;

    int sheetCount() const override { return static_cast<int>(sheets.size()); }
    // Unlike the cell lookups this has no fallback: at() throws for a sheet number outside 1 to
    // sheetCount().
    QString sheetName(int sheet) const override { return sheets.at(std::size_t(sheet - 1)).name; }
    QString columnTitle(int column) const override {
        const auto it = titles.find(column);
        return it == titles.end() ? QString() : it->second;
    }
    QString columnFormat(int column) const override {
        const auto it = formats.find(column);
        return it == formats.end() ? QString() : it->second;
    }
    int sampleCount(int sheet) const override {
        if (sheet < 1 || sheet > sheetCount())
            return 0;
        // Columns may differ in length, so the longest one decides; the shorter ones read as empty
        // cells beyond their end.
        std::size_t n = 0;
        for (const auto& [c, values] : sheets[std::size_t(sheet - 1)].columns)
            n = std::max(n, values.size());
        return static_cast<int>(n);
    }
    double cellValue(int sheet, int sample, int column) const override {
        if (sheet < 1 || sheet > sheetCount())
            return kEmptyCell;
        const auto& cols = sheets[std::size_t(sheet - 1)].columns;
        const auto it = cols.find(column);
        if (it == cols.end() || sample < 1 || sample > static_cast<int>(it->second.size()))
            return kEmptyCell;
        return it->second[std::size_t(sample - 1)];
    }
    // Appends a sample row to the newest sheet.
    void addRow(const std::map<int, double>& values) {
        // Needs at least one sheet. A column left out of the row is not padded, so its next value
        // lands on an earlier sample number than the other columns.
        for (const auto& [c, v] : values)
            sheets.back().columns[c].push_back(v);
    }
};

// A printer choice that prints into the PDF file `path` and counts how often it was asked.
inline PrinterChoice pdfPrinter(const QString& path, int* asked = nullptr) {
    // The path is copied into the function, but the counter is held by pointer and must outlive
    // it.
    return [path, asked](QPrinter& printer) {
        if (asked)
            ++*asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

// Columns list from markers ("", "X", "XD", "Y", "YD"), entry 0 blank.
inline std::vector<TColumnStatus> columnsFrom(std::initializer_list<const char*> markers) {
    // The blank entry lets a column number index the list directly: the third marker becomes
    // list[3].
    std::vector<TColumnStatus> list(1);
    for (const char* m : markers) {
        const QString marker = QString::fromLatin1(m);
        TColumnStatus c;
        // An empty marker still gives an enabled column, just one that is marked for neither axis.
        c.enabled = true;
        c.plot_on_X_Axis = marker.startsWith(QLatin1Char('X'));
        c.plot_on_Y_Axis = marker.startsWith(QLatin1Char('Y'));
        c.DefPlot = marker.endsWith(QLatin1Char('D'));
        list.push_back(c);
    }
    return list;
}

} // namespace tessary::test
