// Sheets, cells, extents, copying with reference adjustment, the clipboard and formats.

#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>
#include <memory>

using namespace wb;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(Model, EmptyCellsReadAsEmptyTextAndZero) {
    Workbook book;
    Sheet& s = book.sheet(1);
    EXPECT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(s.name(), S("Sheet1"));
    EXPECT_TRUE(s.value(5, 5).isEmpty());
    EXPECT_EQ(s.text(5, 5), QString());
    EXPECT_EQ(s.number(5, 5), 0.0);
    EXPECT_EQ(s.lastRow(), 0);
    EXPECT_EQ(s.lastCol(), 0);
    s.setText(3, 2, S("x"));
    EXPECT_EQ(s.number(3, 2), 0.0);
    EXPECT_EQ(s.lastRow(), 3);
    EXPECT_EQ(s.lastCol(), 2);
    s.clearCell(3, 2);
    EXPECT_EQ(s.lastRow(), 0);
    EXPECT_GE(s.maxRow(), 1);
    s.setMaxRow(20000);
    EXPECT_EQ(s.maxRow(), 20000);
}

TEST(Model, EntriesAreTypedAsAUserTypesThem) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setEntry(1, 1, S("12.5"));
    s.setEntry(2, 1, S("true"));
    s.setEntry(3, 1, S("#N/A"));
    s.setEntry(4, 1, S("hello"));
    s.setEntry(5, 1, S("=A1*2"));
    EXPECT_TRUE(s.value(1, 1).isNumber());
    EXPECT_TRUE(s.value(2, 1).isBoolean());
    EXPECT_TRUE(s.value(3, 1).isError());
    EXPECT_EQ(s.value(4, 1), Value::text(S("hello")));
    EXPECT_EQ(s.number(5, 1), 25.0);
    EXPECT_EQ(s.text(2, 1), S("TRUE"));
}

TEST(Model, SheetsInsertDeleteRenameAndCurrent) {
    Workbook book;
    book.insertSheet(2, S("Data"));
    book.insertSheet(1, S("First"));
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheet(1).name(), S("First"));
    EXPECT_EQ(book.sheet(2).name(), S("Sheet1"));
    EXPECT_EQ(book.findSheet(S("data")), 3);
    EXPECT_FALSE(book.renameSheet(1, S("DATA")));
    EXPECT_FALSE(book.renameSheet(1, QString()));
    EXPECT_FALSE(book.renameSheet(1, S("a/b")));
    EXPECT_TRUE(book.renameSheet(1, S("Front")));
    book.setCurrentSheet(3);
    book.deleteSheet(1);
    EXPECT_EQ(book.currentSheet(), 2);
    EXPECT_EQ(book.sheet(2).name(), S("Data"));
    book.deleteSheet(1);
    book.deleteSheet(1); // the last sheet stays
    EXPECT_EQ(book.sheetCount(), 1);
}

TEST(Model, ReferencesToOtherSheetsFollowRenameAndBreakOnDelete) {
    Workbook book;
    book.insertSheet(2, S("In put"));
    Sheet& main = book.sheet(1);
    book.sheet(2).setNumber(1, 1, 7);
    ASSERT_TRUE(main.setFormula(1, 1, S("='In put'!A1*2")));
    EXPECT_EQ(main.number(1, 1), 14.0);
    book.sheet(2).setNumber(1, 1, 8);
    EXPECT_EQ(main.number(1, 1), 16.0);
    ASSERT_TRUE(book.renameSheet(2, S("Inputs")));
    EXPECT_EQ(main.formula(1, 1), S("=Inputs!A1*2"));
    EXPECT_EQ(main.number(1, 1), 16.0);
    book.deleteSheet(2);
    EXPECT_EQ(main.value(1, 1), Value::error(ErrorCode::Ref));
    EXPECT_EQ(main.formula(1, 1), S("=#REF!*2"));
    // A new sheet of the same name does not revive the reference.
    book.insertSheet(2, S("Inputs"));
    book.recalc();
    EXPECT_EQ(main.value(1, 1), Value::error(ErrorCode::Ref));
}

TEST(Copy, RelativeReferencesMoveAbsoluteOnesStay) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 1);
    s.setNumber(2, 1, 2);
    s.setNumber(1, 5, 100);
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1+$E$1+A$1+$A1")));
    book.copyRange(book, 1, Range{1, 2, 1, 2}, 1, 2, 3);
    EXPECT_EQ(s.formula(2, 3), S("=B2+$E$1+B$1+$A2"));
    s.setNumber(2, 2, 5);
    EXPECT_EQ(s.number(2, 3), 5 + 100 + 103 + 2); // B1 holds 1+100+1+1
}

TEST(Copy, ReferencesPushedOffTheSheetBecomeRefErrors) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormula(5, 5, S("=D4+$A$1+SUM(D3:E4)")));
    book.copyRange(book, 1, Range{5, 5, 5, 5}, 1, 2, 2);
    EXPECT_EQ(s.formula(2, 2), S("=A1+$A$1+SUM(#REF!)"));
    book.copyRange(book, 1, Range{5, 5, 5, 5}, 1, 1, 5);
    EXPECT_EQ(s.formula(1, 5), S("=#REF!+$A$1+SUM(#REF!)"));
    EXPECT_EQ(s.value(1, 5), Value::error(ErrorCode::Ref));
    // And at the far edge.
    ASSERT_TRUE(s.setFormula(1, 1, S("=B1")));
    book.copyRange(book, 1, Range{1, 1, 1, 1}, 1, 1, kMaxCols);
    EXPECT_EQ(s.formula(1, kMaxCols), S("=#REF!"));
    // Targets before the first row or column are ignored.
    book.copyRange(book, 1, Range{1, 1, 1, 1}, 1, 0, 0);
    book.copyRange(book, 1, Range{1, 1, 1, 1}, 1, -5, 2);
    EXPECT_EQ(s.formula(1, 1), S("=B1"));
}

TEST(Copy, BetweenWorkbooksCarriesValuesFormulasAndFormats) {
    Workbook live, results;
    results.insertSheet(2, S("Other"));
    Sheet& l = live.sheet(1);
    l.setNumber(1, 1, 2);
    l.setText(1, 2, S("label"));
    ASSERT_TRUE(l.setFormula(1, 3, S("=A1*10")));
    CellStyle st;
    st.numberFormat = S("0.00");
    st.font.bold = true;
    l.setStyle(Range{1, 1, 1, 3}, st);
    for (int row = 2; row <= 4; ++row) {
        l.setNumber(1, 1, row);
        results.copyRange(live, 1, Range{1, 1, 1, 3}, 2, row, 1);
    }
    Sheet& r = results.sheet(2);
    EXPECT_EQ(r.formula(4, 3), S("=A4*10"));
    EXPECT_EQ(r.number(3, 3), 30.0);
    EXPECT_EQ(r.text(4, 1), S("4.00"));
    EXPECT_TRUE(r.style(4, 3).font.bold);
    EXPECT_EQ(r.value(2, 2), Value::text(S("label")));
    // The copied rows share one compiled form.
    EXPECT_EQ(r.formulaGroup(2, 3), r.formulaGroup(4, 3));
    // Values only: formulas arrive as their results.
    results.copyRange(live, 1, Range{1, 1, 1, 3}, 2, 10, 1, CopyWhat::Values);
    EXPECT_FALSE(r.isFormula(10, 3));
    EXPECT_EQ(r.number(10, 3), 40.0);
    EXPECT_EQ(r.style(10, 3), CellStyle{});
}

TEST(Copy, OtherSheetReferencesAreMatchedByName) {
    Workbook a, b;
    a.insertSheet(2, S("Cal"));
    a.sheet(2).setNumber(1, 1, 3);
    ASSERT_TRUE(a.sheet(1).setFormula(1, 1, S("=Cal!A1+1")));
    b.copyRange(a, 1, Range{1, 1, 1, 1}, 1, 1, 1);
    EXPECT_EQ(b.sheet(1).value(1, 1), Value::error(ErrorCode::Ref));
    b.insertSheet(2, S("cal"));
    b.sheet(2).setNumber(1, 1, 10);
    b.copyRange(a, 1, Range{1, 1, 1, 1}, 1, 2, 1);
    // Forms translated before the sheet existed stay cached as #REF!; a fresh workbook
    // with the sheet present resolves it.
    Workbook c;
    c.insertSheet(2, S("Cal"));
    c.sheet(2).setNumber(2, 1, 5);
    c.copyRange(a, 1, Range{1, 1, 1, 1}, 1, 2, 1);
    EXPECT_EQ(c.sheet(1).formula(2, 1), S("=Cal!A2+1"));
    EXPECT_EQ(c.sheet(1).number(2, 1), 6.0);
}

TEST(Copy, OverlappingCopyWithinASheetUsesTheOriginalCells) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int r = 1; r <= 3; ++r)
        s.setNumber(r, 1, r);
    book.copyRange(book, 1, Range{1, 1, 3, 1}, 1, 2, 1);
    EXPECT_EQ(s.number(2, 1), 1.0);
    EXPECT_EQ(s.number(3, 1), 2.0);
    EXPECT_EQ(s.number(4, 1), 3.0);
}

TEST(Copy, FillDownAndRight) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int r = 1; r <= 5; ++r)
        s.setNumber(r, 1, r);
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1*2")));
    s.fillDown(Range{1, 2, 5, 2});
    EXPECT_EQ(s.formula(5, 2), S("=A5*2"));
    EXPECT_EQ(s.number(5, 2), 10.0);
    s.fillRight(Range{1, 2, 1, 4});
    EXPECT_EQ(s.formula(1, 4), S("=C1*2"));
    EXPECT_EQ(s.number(1, 4), 8.0); // B1=2, C1=4, D1=8
}

// Fill down is the top row copied onto each row below: formulas move with the row, values,
// texts and styles repeat, and what the rows held before (an empty top cell) is cleared.
TEST(Copy, FillDownMatchesCopyingTheTopRowOntoEachRow) {
    CellStyle bold;
    bold.font.bold = true;
    const auto build = [&](Workbook& book) {
        Sheet& s = book.sheet(1);
        for (int r = 1; r <= 40; ++r)
            s.setNumber(r, 1, r);
        s.setNumber(2, 2, 7.5);
        s.setText(2, 3, S("label"));
        EXPECT_TRUE(s.setFormula(2, 4, S("=A2*$B$2+C3")));
        s.setStyle(Range{2, 5, 2, 5}, bold); // styled, empty
        s.setNumber(20, 6, 99);              // under an empty top cell: cleared
        EXPECT_TRUE(s.setFormula(30, 4, S("=1/0")));
        s.setText(35, 5, S("old"));
    };
    Workbook filled, copied;
    build(filled);
    build(copied);
    filled.sheet(1).fillDown(Range{2, 2, 38, 6});
    for (int r = 3; r <= 38; ++r)
        copied.copyRange(copied, 1, Range{2, 2, 2, 6}, 1, r, 2);
    const Sheet& a = filled.sheet(1);
    const Sheet& b = copied.sheet(1);
    for (int r = 1; r <= 40; ++r)
        for (int c = 1; c <= 7; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(a.formula(r, c), b.formula(r, c));
            EXPECT_EQ(a.value(r, c), b.value(r, c));
            EXPECT_EQ(a.style(r, c), b.style(r, c));
        }
    EXPECT_EQ(a.formula(38, 4), S("=A38*$B$2+C39"));
    EXPECT_TRUE(a.value(20, 6).isEmpty());
    EXPECT_EQ(a.text(35, 5), QString());
    EXPECT_TRUE(a.style(35, 5).font.bold);
}

TEST(Clipboard, CopyPasteAndCutBetweenWorkbooks) {
    Workbook a, b;
    Sheet& s = a.sheet(1);
    s.setNumber(1, 1, 4);
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1+1")));
    a.copy(1, Range{1, 1, 1, 2});
    b.paste(1, 3, 3);
    EXPECT_EQ(b.sheet(1).formula(3, 4), S("=C3+1"));
    EXPECT_EQ(b.sheet(1).number(3, 4), 5.0);
    b.paste(1, 5, 3); // a copy pastes again
    EXPECT_EQ(b.sheet(1).number(5, 4), 5.0);
    a.cut(1, Range{1, 1, 1, 2});
    a.paste(1, 1, 2); // overlaps the source: the pasted cells stay
    EXPECT_TRUE(s.value(1, 1).isEmpty());
    EXPECT_EQ(s.number(1, 2), 4.0);
    EXPECT_EQ(s.formula(1, 3), S("=B1+1"));
    EXPECT_EQ(s.number(1, 3), 5.0);
    a.paste(1, 9, 9); // a cut pastes once
    EXPECT_TRUE(s.value(9, 9).isEmpty());
}

TEST(Formats, StylesAreInternedAndNumberFormatsShowInText) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 0.25);
    s.setNumber(2, 1, 1234.5);
    s.setNumberFormat(Range{1, 1, 2, 1}, S("0%"));
    EXPECT_EQ(s.formattedText(1, 1), S("25%"));
    EXPECT_EQ(s.numberFormat(2, 1), S("0%"));
    EXPECT_EQ(s.styleIndex(1, 1), s.styleIndex(2, 1));
    const int before = book.styleCount();
    CellStyle st = s.style(1, 1);
    s.setStyle(Range{5, 5, 6, 6}, st);
    EXPECT_EQ(book.styleCount(), before);
    st.fill.pattern = 1;
    EXPECT_EQ(book.addStyle(st), book.addStyle(st));
}

TEST(Layout, WidthsHeadingsHiddenColumnsAndRowHeights) {
    Workbook book;
    Sheet& s = book.sheet(1);
    EXPECT_DOUBLE_EQ(s.columnWidth(3), s.defaultColumnWidth());
    s.setColumnWidth(3, 20);
    s.setColumnHidden(5, true);
    s.setColumnHeading(2, S("Temp"));
    s.setRowHeight(4, 30);
    EXPECT_DOUBLE_EQ(s.columnWidth(3), 20);
    EXPECT_TRUE(s.columnHidden(5));
    EXPECT_EQ(s.columnHeading(2), S("Temp"));
    EXPECT_EQ(s.columnHeading(1), QString());
    EXPECT_DOUBLE_EQ(s.rowHeight(4), 30);
    EXPECT_EQ(s.customColumns(), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(s.customRows(), (std::vector<int>{4}));
    s.setSelection(Range{2, 2, 3, 4});
    EXPECT_EQ(s.selection(), (Range{2, 2, 3, 4}));
    s.printSettings().landscape = true;
    EXPECT_TRUE(s.printSettings().landscape);
}

TEST(Bulk, CellsAreVisitedInRowOrderWithStoredResults) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(2, 3, 1);
    s.setText(1, 5, S("a"));
    ASSERT_TRUE(s.setFormulaCached(2, 1, S("=C2*2"), Value::number(99)));
    CellStyle st;
    st.font.italic = true;
    s.setStyle(Range{3, 2, 3, 2}, st);
    std::vector<std::pair<int, int>> order;
    s.forEachCell([&](const Sheet::CellInfo& c) { order.emplace_back(c.row, c.col); });
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 5}, {2, 1}, {2, 3}, {3, 2}}));
    // A stored result is kept until something the formula reads changes.
    EXPECT_EQ(s.number(2, 1), 99.0);
    s.setNumber(2, 3, 4);
    EXPECT_EQ(s.number(2, 1), 8.0);
}

// Writers and the journal take formula results from the walk: out-of-date ones are
// recalculated on the way (C1 reads B1, itself out of date), unless the book does not
// recalculate.
TEST(Bulk, WalksGiveFormulasTheirCurrentResult) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 2);
    ASSERT_TRUE(s.setFormula(1, 3, S("=B1+1")));
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1*3")));
    s.setNumber(1, 1, 5);
    std::vector<Value> seen;
    const auto walk = [&] {
        seen.clear();
        s.forEachCell([&](const Sheet::CellInfo& c) { seen.push_back(c.value); });
    };
    walk();
    EXPECT_EQ(seen, (std::vector{Value::number(5), Value::number(15), Value::number(16)}));
    book.setAutoRecalc(false);
    s.setNumber(1, 1, 1);
    walk();
    EXPECT_EQ(seen, (std::vector{Value::number(1), Value::number(15), Value::number(16)}));
}

TEST(Bulk, SharedFormulasMoveFromTheirMasterCell) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormulaCached(1, 2, S("=A1+$A$1"), Value::number(0)));
    ASSERT_TRUE(s.setSharedFormula(3, 2, 1, 2, Value::number(5)));
    EXPECT_EQ(s.formula(3, 2), S("=A3+$A$1"));
    EXPECT_EQ(s.cachedValue(3, 2), Value::number(5));
    EXPECT_FALSE(s.setSharedFormula(3, 3, 1, 1, Value()));
    ASSERT_TRUE(s.setFormulaRange(Range{1, 4, 3, 5}, S("=A1")));
    EXPECT_EQ(s.formula(3, 5), S("=B3"));
    EXPECT_EQ(s.formulaGroup(1, 4), s.formulaGroup(3, 5));
}

// Storage and walks cost what the cells cost: a row of cells at the bottom of the sheet
// and one in its last cell hold a block each, and every walk skips the empty rows between.
TEST(Bulk, CellsAtTheEndsOfTheSheetCostWhatTheyHold) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 0.5);
    for (int c = 1; c <= 1024; ++c)
        s.setNumber(kMaxRows, c, c);
    s.setText(kMaxRows, kMaxCols, S("end"));
    EXPECT_EQ(s.lastRow(), kMaxRows);
    EXPECT_EQ(s.lastCol(), kMaxCols);

    std::vector<std::pair<int, int>> order;
    s.forEachCell([&](const Sheet::CellInfo& c) { order.emplace_back(c.row, c.col); });
    ASSERT_EQ(order.size(), 1026u);
    EXPECT_EQ(order.front(), std::pair(1, 1));
    EXPECT_EQ(order[1], std::pair(kMaxRows, 1));
    EXPECT_EQ(order[1024], std::pair(kMaxRows, 1024));
    EXPECT_EQ(order.back(), std::pair(kMaxRows, kMaxCols));

    ASSERT_TRUE(s.setFormula(2, 2, S("=SUM(A:A)+COUNT(A1048576:AMJ1048576)")));
    EXPECT_EQ(s.number(2, 2), 1.5 + 1024);

    // Whole columns copied onto columns holding cells of their own.
    book.copyRange(book, 1, Range{1, 1, kMaxRows, 2}, 1, 1, 3);
    EXPECT_EQ(s.number(1, 3), 0.5);
    EXPECT_EQ(s.number(kMaxRows, 3), 1.0);
    EXPECT_EQ(s.number(kMaxRows, 4), 2.0);
    EXPECT_EQ(s.formula(2, 4), S("=SUM(C:C)+COUNT(C1048576:AML1048576)"));
    EXPECT_EQ(s.number(2, 4), 1.5 + 1022);

    s.clearRange(Range{1, 1, kMaxRows, kMaxCols});
    EXPECT_EQ(s.lastRow(), 0);
    EXPECT_EQ(s.lastCol(), 0);
}

} // namespace

// Cell storage comes from slabs shared by all workbooks: books filled side by side over
// several slabs, one emptied and one dropped while another fills, keep every cell apart.
TEST(Model, LargeBooksSideBySideKeepTheirCells) {
    constexpr int rows = 6000, cols = 50; // over two slabs of cells each
    const auto fill = [](Workbook& book, double base) {
        for (int c = 1; c <= cols; ++c)
            for (int r = 1; r <= rows; ++r)
                book.sheet(1).setNumber(r, c, base + r * 100 + c);
    };
    const auto same = [](const Workbook& book, double base) {
        int wrong = 0;
        for (int c = 1; c <= cols; ++c)
            for (int r = 1; r <= rows; ++r)
                wrong += book.sheet(1).number(r, c) != base + r * 100 + c;
        return wrong;
    };
    Workbook kept, emptied;
    fill(kept, 0.5);
    fill(emptied, 1e7);
    {
        auto dropped = std::make_unique<Workbook>();
        fill(*dropped, 2e7);
        emptied.clear();
        Workbook late;
        fill(late, 3e7);
        dropped.reset();
        fill(emptied, 4e7);
        EXPECT_EQ(same(late, 3e7), 0);
    }
    EXPECT_EQ(same(kept, 0.5), 0);
    EXPECT_EQ(same(emptied, 4e7), 0);
    Workbook again; // after slabs went back to the system
    fill(again, 5e7);
    EXPECT_EQ(same(again, 5e7), 0);
    EXPECT_EQ(same(kept, 0.5), 0);
}
