#pragma once
// Reading and writing whole workbooks. Formats are recognised by content, not by name.

#include "platform/workbook/workbook.h"

#include <QString>

namespace wb {

// The file type codes the host program uses (also the save dialog's filter positions),
// plus the formats this engine adds.
enum class FileType : int {
    Unknown = 0,
    Vts2 = 1,    // "Formula One 2.x file (*.vts)": written as OOXML
    Excel4 = 2,  // "Excel 4.0 file (*.xls)": written as Excel 2003 XML Spreadsheet
    TabText = 3, // "Tab-delimited text file (*.txt)": UTF-8
    Excel5 = 4,  // "Excel 5.0 file (*.xls)": written as Excel 2003 XML Spreadsheet
    Vts3 = 5,    // "Formula One 3.x file (*.vts)": OOXML
    Xlsx = 6,    // "Excel workbook (*.xlsx)": OOXML
    Ods = 7,     // OpenDocument spreadsheet, read only
};

struct ReadResult {
    bool ok = false;
    FileType type = FileType::Unknown; // the format found in the file
    QString error;                     // names the file and the reason when !ok
};

// Replaces `book` with the file's contents only when the whole file was read.
ReadResult readWorkbook(const QString& path, Workbook& book);

// Writes through a temporary file beside `path`, renamed over it once complete and synced
// to the disk; on failure the earlier file stays and `error` names the file and the reason.
bool writeWorkbook(const Workbook& book, const QString& path, FileType type, QString* error);

// The type to write for a file name's extension (.vts, .xlsx, .txt, .xls).
FileType fileTypeForPath(const QString& path);

// Compiles every formula anew and recalculates the workbook, discarding the results a file
// stored: what a check against another spreadsheet's results needs.
void recalculateAll(Workbook& book);

} // namespace wb
