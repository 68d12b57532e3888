#pragma once
// Cell and range addresses. Rows and columns count from 1, as in the sheets.

#include <QString>
#include <optional>

namespace wb {

// Excel's sheet limits; references beyond them are #REF!.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;
inline constexpr int kMaxCellText = 32767; // characters (UTF-16 units) of a text cell

struct CellRef {
    int row = 0;
    int col = 0;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

struct Range {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1; // inclusive, row1 <= row2, col1 <= col2
    int rows() const { return row2 - row1 + 1; }
    int cols() const { return col2 - col1 + 1; }
    bool contains(int r, int c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
    friend bool operator==(const Range&, const Range&) = default;
};

QString columnName(int col);                          // 1 -> "A", 27 -> "AA"
int columnNumber(QStringView letters);                // "AA" -> 27; 0 when not letters
QString cellName(int row, int col);                   // (2, 3) -> "C2"
std::optional<CellRef> parseCellName(QStringView a1); // "C2" / "$C$2" -> (2, 3)

} // namespace wb
