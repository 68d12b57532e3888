// Recalculation: dependency order, partial recalculation, cycles, volatile functions and
// the sharing of forms and dependencies by copied formulas.

#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>

using namespace wb;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(Recalc, DependentsUpdateBeforeTheNextRead) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormula(1, 3, S("=B1*2"))); // C1 depends on B1, which depends on A1
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1+1")));
    ASSERT_TRUE(s.setFormula(1, 4, S("=C1+B1"))); // diamond
    s.setNumber(1, 1, 10);
    EXPECT_EQ(s.number(1, 4), 22.0 + 11.0);
    s.setNumber(1, 1, 1);
    EXPECT_EQ(s.number(1, 3), 4.0);
    EXPECT_EQ(s.number(1, 4), 6.0);
    s.clearCell(1, 2);
    EXPECT_EQ(s.number(1, 4), 0.0);
}

TEST(Recalc, RangesWholeColumnsAndMixedReferencesTrackChanges) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormula(1, 5, S("=SUM(A:A)")));
    ASSERT_TRUE(s.setFormula(2, 5, S("=SUM(1:1)")));
    ASSERT_TRUE(s.setFormula(1, 3, S("=SUM(A$1:A1)"))); // running total, filled down
    s.fillDown(Range{1, 3, 4, 3});
    for (int r = 1; r <= 4; ++r)
        s.setNumber(r, 1, r);
    EXPECT_EQ(s.number(1, 5), 10.0);
    EXPECT_EQ(s.number(4, 3), 10.0);
    s.setNumber(500000, 1, 5);
    s.setNumber(1, 100, 2);
    EXPECT_EQ(s.number(1, 5), 15.0);
    EXPECT_EQ(s.number(2, 5), 1 + 1 + 15 + 2.0); // A1, C1, E1, CV1
    s.setNumber(2, 1, 20);
    EXPECT_EQ(s.number(3, 3), 24.0);
    EXPECT_EQ(s.number(1, 3), 1.0);
}

TEST(Recalc, AutoRecalcOffKeepsResultsUntilRecalc) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 1);
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1*3")));
    EXPECT_EQ(s.number(1, 2), 3.0);
    book.setAutoRecalc(false);
    s.setNumber(1, 1, 2);
    EXPECT_EQ(s.number(1, 2), 3.0);
    book.recalc();
    EXPECT_EQ(s.number(1, 2), 6.0);
}

TEST(Recalc, CyclesGiveRefErrorsAndNeverHang) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormula(1, 1, S("=A1+1")));
    EXPECT_EQ(s.value(1, 1), Value::error(ErrorCode::Ref));
    ASSERT_TRUE(s.setFormula(2, 1, S("=B2")));
    ASSERT_TRUE(s.setFormula(2, 2, S("=C2")));
    ASSERT_TRUE(s.setFormula(2, 3, S("=A2*2")));
    EXPECT_EQ(s.value(2, 2), Value::error(ErrorCode::Ref));
    EXPECT_EQ(s.value(2, 1), Value::error(ErrorCode::Ref));
    ASSERT_TRUE(s.setFormula(5, 4, S("=SUM(D1:D10)")));
    EXPECT_EQ(s.value(5, 4), Value::error(ErrorCode::Ref));
    // Breaking the cycle brings the values back.
    s.setNumber(2, 3, 7);
    EXPECT_EQ(s.number(2, 1), 7.0);
    s.setNumber(1, 1, 1);
    EXPECT_EQ(s.number(1, 1), 1.0);
}

TEST(Recalc, LongChainsNeitherRecurseNorOverflow) {
    Workbook book;
    Sheet& s = book.sheet(1);
    constexpr int n = 100000;
    s.setNumber(1, 1, 0);
    ASSERT_TRUE(s.setFormula(2, 1, S("=A1+1")));
    s.fillDown(Range{2, 1, n, 1});
    EXPECT_EQ(s.number(n, 1), n - 1.0);
    s.setNumber(1, 1, 5);
    EXPECT_EQ(s.number(n, 1), n + 4.0);
    // Closing the chain into a ring is a cycle, found without recursion too.
    ASSERT_TRUE(s.setFormula(1, 1, QStringLiteral("=A%1+1").arg(n)));
    EXPECT_EQ(s.value(n, 1), Value::error(ErrorCode::Ref));
}

TEST(Recalc, OnlyWhatDependsOnAChangeIsComputed) {
    Workbook book;
    Sheet& s = book.sheet(1);
    int calls = 0;
    book.setNowProvider([&calls] {
        ++calls;
        return 100.0;
    });
    // B1 reads NOW() through a volatile cell; C1 does not depend on it.
    ASSERT_TRUE(s.setFormula(1, 1, S("=NOW()")));
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1+1")));
    EXPECT_EQ(s.number(1, 2), 101.0);
    const int afterFirst = calls;
    EXPECT_EQ(s.number(1, 2), 101.0);
    EXPECT_EQ(calls, afterFirst); // nothing changed: no evaluation
    s.setNumber(5, 5, 1);         // any write refreshes volatile cells
    book.setNowProvider([] { return 200.0; });
    EXPECT_EQ(s.number(1, 2), 201.0);
}

TEST(Recalc, EditingAFormulaInsideACopiedRunKeepsTheRestCorrect) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int r = 1; r <= 10; ++r)
        s.setNumber(r, 1, r);
    ASSERT_TRUE(s.setFormula(1, 2, S("=A1*2")));
    s.fillDown(Range{1, 2, 10, 2});
    const int group = s.formulaGroup(1, 2);
    EXPECT_EQ(s.formulaGroup(10, 2), group);
    ASSERT_TRUE(s.setFormula(5, 2, S("=A5*100")));
    EXPECT_NE(s.formulaGroup(5, 2), group);
    EXPECT_EQ(s.formulaGroup(6, 2), group);
    s.setNumber(5, 1, 1);
    s.setNumber(8, 1, 1);
    s.setNumber(3, 1, 1);
    EXPECT_EQ(s.number(5, 2), 100.0);
    EXPECT_EQ(s.number(8, 2), 2.0);
    EXPECT_EQ(s.number(3, 2), 2.0);
    s.setNumber(5, 2, 0);
    s.setNumber(9, 1, 3);
    EXPECT_EQ(s.number(9, 2), 6.0);
}

TEST(Recalc, FormulasTypedRowByRowShareTheFormAbove) {
    Workbook book;
    Sheet& s = book.sheet(1);
    for (int r = 1; r <= 5; ++r) {
        s.setNumber(r, 1, r);
        ASSERT_TRUE(s.setFormula(r, 2, QStringLiteral("=A%1*2+$A$1").arg(r)));
    }
    EXPECT_EQ(s.formulaGroup(1, 2), s.formulaGroup(5, 2));
    EXPECT_EQ(s.number(5, 2), 11.0);
    ASSERT_TRUE(s.setFormula(6, 2, S("=A5*2+$A$1"))); // not the same form moved down
    EXPECT_NE(s.formulaGroup(6, 2), s.formulaGroup(5, 2));
    EXPECT_EQ(s.formula(6, 2), S("=A5*2+$A$1"));
}

TEST(Recalc, ResultsTableOf100kRowsSharesItsForms) {
    Workbook live, results;
    Sheet& l = live.sheet(1);
    ASSERT_TRUE(l.setFormula(1, 2, S("=A1*2")));
    ASSERT_TRUE(l.setFormula(1, 3, S("=SUM($A$1:A1)")));
    for (int row = 1; row <= 100000; ++row) {
        l.setNumber(1, 1, 1);
        results.copyRange(live, 1, Range{1, 1, 1, 3}, 1, row, 1);
    }
    Sheet& r = results.sheet(1);
    EXPECT_EQ(r.formulaGroup(1, 2), r.formulaGroup(100000, 2));
    EXPECT_EQ(r.number(100000, 3), 100000.0);
    r.setNumber(50000, 1, 2);
    EXPECT_EQ(r.number(100000, 3), 100001.0);
    EXPECT_EQ(r.number(50000, 2), 4.0);
    EXPECT_EQ(r.number(49999, 3), 49999.0);
}

// A run filled down column C over inputs in A (and formulas in B) goes dirty as a whole when
// the inputs change. A walk over the rows (as writers and the journal make) and recalc() may
// evaluate a dirty stretch of the run in one go; read bottom-up, one cell at a time, every
// cell goes through the evaluation stack alone. Both must agree.
struct StretchCase {
    const char* name;
    const char* formula; // in C2, filled down to C30
    int row;             // a row whose result is known
    Value expected;
};

class RunRecalc : public testing::TestWithParam<StretchCase> {
protected:
    static constexpr int kLast = 30;
    // Inputs A1:A30 and B1:B30 = A*2, the run C2:C30, read once; then every input changes:
    // A = row + 100, but A7 = 3. Gives the run's results before the change.
    static std::vector<Value> build(Workbook& book) {
        Sheet& s = book.sheet(1);
        Sheet& other = book.insertSheet(2, S("Sheet2"));
        for (int r = 1; r <= kLast; ++r) {
            s.setNumber(r, 1, r);
            other.setNumber(r, 1, 10 * r);
        }
        EXPECT_TRUE(s.setFormula(1, 2, S("=A1*2")));
        s.fillDown(Range{1, 2, kLast, 2});
        EXPECT_TRUE(s.setFormula(2, 3, S(GetParam().formula)));
        s.fillDown(Range{2, 3, kLast, 3});
        std::vector<Value> before(kLast + 1);
        book.recalc();
        for (int r = 2; r <= kLast; ++r)
            before[std::size_t(r)] = s.value(r, 3);
        for (int r = 1; r <= kLast; ++r)
            s.setNumber(r, 1, r == 7 ? 3 : r + 100);
        return before;
    }
    static std::vector<Value> bottomUp() {
        Workbook book;
        build(book);
        std::vector<Value> out(kLast + 1);
        for (int r = kLast; r >= 2; --r)
            out[std::size_t(r)] = book.sheet(1).value(r, 3);
        return out;
    }
};

TEST_P(RunRecalc, WalksGiveWhatCellByCellReadsGive) {
    const std::vector<Value> want = bottomUp();
    EXPECT_EQ(want[std::size_t(GetParam().row)], GetParam().expected);
    Workbook book;
    build(book);
    const Sheet& s = book.sheet(1);
    std::vector<Value> got(kLast + 1);
    const auto keep = [&](const Sheet::CellInfo& cell) {
        if (cell.col == 3)
            got[std::size_t(cell.row)] = cell.value;
    };
    s.forEachValue(keep, 5, 12); // a walk over part of the run first
    for (int r = 5; r <= 12; ++r)
        EXPECT_EQ(got[std::size_t(r)], want[std::size_t(r)]) << "row " << r;
    s.forEachCell(keep);
    for (int r = 2; r <= kLast; ++r)
        EXPECT_EQ(got[std::size_t(r)], want[std::size_t(r)]) << "row " << r;
}

TEST_P(RunRecalc, RecalcAfterAutoRecalcOffGivesTheSame) {
    const std::vector<Value> want = bottomUp();
    Workbook book;
    book.setAutoRecalc(false);
    const std::vector<Value> before = build(book);
    const Sheet& s = book.sheet(1);
    for (int r = 2; r <= kLast; ++r)
        EXPECT_EQ(s.value(r, 3), before[std::size_t(r)]) << "row " << r;
    book.recalc();
    for (int r = 2; r <= kLast; ++r)
        EXPECT_EQ(s.value(r, 3), want[std::size_t(r)]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunRecalc,
    testing::Values(StretchCase{"Inputs", "=A2*2", 8, Value::number(216)},
                    StretchCase{"DirtyFormulasBeside", "=B2+A2", 8, Value::number(324)},
                    StretchCase{"ChainDown", "=C1+A2", 8, Value::number(631)},
                    StretchCase{"ChainUp", "=C3+A2", 29, Value::number(130 + 129)},
                    StretchCase{"RowsAboveAndBelow", "=A1+A3", 8, Value::number(112)},
                    StretchCase{"RunningTotal", "=SUM(A$2:A2)", 8, Value::number(631)},
                    StretchCase{"Errors", "=1/(A2-3)", 7, Value::error(ErrorCode::Div0)},
                    StretchCase{"TextResults", "=IF(A2>100,\"big\",\"small\")", 7,
                                Value::text(S("small"))},
                    StretchCase{"OtherSheet", "=Sheet2!A2+A2", 8, Value::number(188)},
                    StretchCase{"SelfReference", "=C2+1", 8, Value::error(ErrorCode::Ref)}),
    [](const testing::TestParamInfo<StretchCase>& c) { return std::string(c.param.name); });

} // namespace
