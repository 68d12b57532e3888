#pragma once
// Internals shared by the file readers and writers.

#include "platform/files/safefile.h"
#include "platform/workbook/fileio.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace wb::fileio {

// Each reader fills a fresh workbook; false with a reason (without the file name) on failure.
bool readXlsx(const QByteArray& data, Workbook& book, QString* error);
bool readOds(const QByteArray& data, Workbook& book, QString* error);
bool readXml2003(const QByteArray& data, Workbook& book, QString* error);
bool readTabText(const QByteArray& data, Workbook& book, QString* error);

// The large formats are written piece by piece to `sink`: false when it refused a piece, or
// with a reason of the writer's own. Excel 2003 XML is returned whole.
bool writeXlsx(const Workbook& book, const tessary::FileSink& sink, QString* error);
QByteArray writeXml2003(const Workbook& book);
bool writeTabText(const Workbook& book, const tessary::FileSink& sink);

// Pieces of about this size go to a sink: large enough that a write call costs nothing, small
// enough to stay in the cache and never build a whole file in memory.
inline constexpr std::size_t kSinkPiece = std::size_t{1} << 20;

// The format of a file's bytes; Unknown when none fits.
FileType sniffFormat(const QByteArray& data);

// OOXML's pattern fill names; Fill::pattern is the index.
inline constexpr const char* kFillPatterns[] = {
    "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
    "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
    "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
    "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};

// Shortest text that reads back as the same double ("0.1", "1e-300", "-0").
void appendNumber(std::string& out, double v);
QString numberText(double v);

// Formula text conversions; formulas are given and returned without the leading "=".
// A1 <-> R1C1 relative to the formula's own cell (row, col).
QString a1ToR1C1(QStringView a1, int row, int col);
QString r1c1ToA1(QStringView r1c1, int row, int col);
// OpenDocument "of:=[.A1]+[Sheet2.B2:.C3]" -> "A1+Sheet2!B2:C3".
QString odsFormulaToA1(QStringView of);

// Gives a fresh workbook its sheets before any cell is read, so that formulas can refer to
// sheets further on in the file. An unusable name keeps the default one.
void addSheets(Workbook& book, const std::vector<QString>& names);
// The names of the sheets of an XML document: the attribute `attr` of each `element`.
bool sheetNames(const char* data, qsizetype size, std::string_view element, std::string_view attr,
                std::vector<QString>& names, QString* error);

// Stores a formula read from a file with its cached result. A formula the engine cannot
// parse gives false and `failure` naming the cell and the reason: the reader then refuses
// the file rather than dropping the formula unnoticed.
bool putFormula(Sheet& sheet, int row, int col, const QString& formula, const Value& cached,
                QString& failure);

} // namespace wb::fileio
