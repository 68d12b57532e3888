#pragma once
// TF1Book: the spreadsheet control's programming interface over the workbook engine, as the
// host program's code calls it (current sheet and cell, Read/Write with file type codes).
// It adds nothing of its own beyond the current cell; book() gives the engine itself.

#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace tessary {

class TF1Book {
public:
    TF1Book() = default;

    wb::Workbook& book() { return m_book; }
    const wb::Workbook& book() const { return m_book; }

    // Files. Read returns the file's type code (wb::FileType), 0 when the file could not be
    // read: the workbook is then unchanged and LastError() names the file and the reason.
    int Read(const QString& path);
    bool Write(const QString& path, int typeCode);
    const QString& LastError() const { return m_error; }

    // Sheets, numbered from 1.
    int SheetCount() const { return m_book.sheetCount(); }
    int Sheet() const { return m_book.currentSheet(); }
    void setSheet(int index) { m_book.setCurrentSheet(index); }
    QString SheetName(int index) const { return m_book.sheet(index).name(); }
    bool setSheetName(int index, const QString& name) { return m_book.renameSheet(index, name); }

    // Current cell of the current sheet.
    int Row() const { return m_row; }
    void setRow(int row) { m_row = std::clamp(row, 1, wb::kMaxRows); }
    int Col() const { return m_col; }
    void setCol(int col) { m_col = std::clamp(col, 1, wb::kMaxCols); }
    QString Text() const { return TextRC(m_row, m_col); }
    void setText(const QString& text) { setTextRC(m_row, m_col, text); }
    double Number() const { return NumberRC(m_row, m_col); }
    void setNumber(double v) { setNumberRC(m_row, m_col, v); }
    QString Formula() const { return current().formula(m_row, m_col); }
    bool setFormula(const QString& f) { return setFormulaRC(m_row, m_col, f); }
    QString FormattedText() const { return current().formattedText(m_row, m_col); }
    QString NumberFormat() const { return current().numberFormat(m_row, m_col); }
    void setNumberFormat(const QString& code) {
        current().setNumberFormat(wb::Range{m_row, m_col, m_row, m_col}, code);
    }

    // Cells by (row, column) of the current sheet; an empty cell reads as "" and 0.
    QString TextRC(int row, int col) const { return current().text(row, col); }
    double NumberRC(int row, int col) const { return current().number(row, col); }
    void setTextRC(int row, int col, const QString& text) { current().setText(row, col, text); }
    void setNumberRC(int row, int col, double v) { current().setNumber(row, col, v); }
    bool setFormulaRC(int row, int col, const QString& f) {
        return current().setFormula(row, col, f);
    }

    // Extents of the current sheet.
    int LastRow() const { return current().lastRow(); }
    int LastCol() const { return current().lastCol(); }
    int MaxRow() const { return current().maxRow(); }
    void setMaxRow(int rows) { current().setMaxRow(rows); }
    int MaxCol() const { return current().maxCol(); }
    void setMaxCol(int cols) { current().setMaxCol(cols); }

    bool AutoRecalc() const { return m_book.autoRecalc(); }
    void setAutoRecalc(bool on) { m_book.setAutoRecalc(on); }
    void Recalc() { m_book.recalc(); }

    // "Now" for NOW() and TODAY(); kept across Read, which replaces the workbook.
    void setNowProvider(std::function<double()> now);

private:
    wb::Sheet& current() { return m_book.sheet(m_book.currentSheet()); }
    const wb::Sheet& current() const { return m_book.sheet(m_book.currentSheet()); }

    wb::Workbook m_book;
    std::function<double()> m_now;
    QString m_error;
    int m_row = 1;
    int m_col = 1;
};

} // namespace tessary
