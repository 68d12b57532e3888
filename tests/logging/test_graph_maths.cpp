// The graph's arithmetic: round axis ticks with room for the end points, logarithmic ranges
// and fitted lines with their refusals.

#include "logging/graphmaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessary;

namespace {

// Table-driven checks of the graph's arithmetic, in three groups that share one pattern. A row of
// inputs and expected results goes through one parameterised test body, and plain tests beside it
// cover the inputs that need no table. The axis groups check round ticks and whole decades, and
// the fit group checks coefficients, R², the equation text and the wording of refusals. Besides
// the table's numbers, the tick and fit bodies check rules that hold for a whole class of rows, so
// a new row is tested for more than its own figures.
struct TickCase {
    const char* what;
    double lo, hi, pixels;
    AxisTicks expected;
};

// The instances are registered as Table/NiceTicks, so the plain tests further down can use the
// bare suite name with a different fixture.
class NiceTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(NiceTicks, RoundStepsAndEndsWithRoomForTheEndPoints) {
    const TickCase& c = GetParam();
    const AxisTicks t = niceTicks(c.lo, c.hi, c.pixels);
    // The tolerance is relative for large ends, but the floor of 1 makes it a flat 1e-9 for small
    // ones. An end of 1.1e-6 is therefore checked to about a thousandth of its value.
    EXPECT_NEAR(t.min, c.expected.min, 1e-9 * std::max(1.0, std::abs(c.expected.min))) << c.what;
    EXPECT_NEAR(t.max, c.expected.max, 1e-9 * std::max(1.0, std::abs(c.expected.max))) << c.what;
    // The step has no such floor: even 5e-7 must match to twelve digits.
    EXPECT_NEAR(t.step, c.expected.step, 1e-12 * c.expected.step) << c.what;
    // Whatever the case: the data lie inside, at least the margin away from either end...
    const double margin = kAxisMarginPx * (t.max - t.min) / std::max(c.pixels, 120.0);
    // The margin is a pixel distance turned into axis units. Widths below 120 count as 120, so the
    // 10 px row is judged as if it were 120 px wide. min and max are needed because one row passes
    // its ends reversed, and the factor 0.999 leaves room for rounding when the data sit exactly
    // on the margin.
    EXPECT_LE(t.min, std::min(c.lo, c.hi) - margin * 0.999) << c.what;
    EXPECT_GE(t.max, std::max(c.lo, c.hi) + margin * 0.999) << c.what;
    // ...and labels are no closer than the spacing a label needs.
    EXPECT_GE(t.step * std::max(c.pixels, 120.0) / (t.max - t.min), kTickSpacingPx * 0.999)
        << c.what;
}

// The generated names are case0, case1 and so on, because test names may not hold the spaces found
// in the descriptions. The description is printed with a failure instead.
INSTANTIATE_TEST_SUITE_P(
    Table, NiceTicks,
    ::testing::Values(
        // 0..100 on 600 px: step 10 would need 11 labels; 20 it is, ends half a step out.
        TickCase{"zero to hundred", 0, 100, 600, {-10, 110, 20}},
        TickCase{"sample numbers", 1, 50, 600, {0, 55, 10}},
        TickCase{"a short axis takes fewer ticks", 0, 100, 200, {-10, 110, 50}},
        TickCase{"friction factors", 0.021, 0.048, 400, {0.02, 0.049, 0.005}},
        TickCase{"negative temperatures", -12.3, 4.2, 500, {-13, 5, 5}},
        TickCase{"Reynolds numbers", 1530, 48700, 900, {1000, 50000, 5000}},
        TickCase{"reversed ends", 100, 0, 600, {-10, 110, 20}},
        TickCase{"a single value", 5, 5, 600, {4.4, 5.6, 0.2}},
        TickCase{"a single zero", 0, 0, 600, {-1.1, 1.1, 0.5}},
        TickCase{"tiny values", 1.2e-6, 3.4e-6, 600, {1.1e-6, 3.5e-6, 5e-7}},
        TickCase{"a tiny axis still gets two ticks", 0, 1, 10, {-0.5, 1.5, 1}}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// One row has a bad lower end and the other a bad upper end, so checking only one of them would
// not pass.
TEST(NiceTicks, NotFiniteGivesADefaultAxis) {
    EXPECT_EQ(niceTicks(std::nan(""), 1, 600), AxisTicks{});
    EXPECT_EQ(niceTicks(0, INFINITY, 600), AxisTicks{});
}

// The step is rounded up, not to the nearest: 0.13 becomes 0.2 and 7 becomes 10, while 5 and 1e6
// are already round and stay. Rounding down would put labels closer than asked. Zero and negative
// input give 0, so a caller has to expect a zero step.
TEST(NiceTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    EXPECT_DOUBLE_EQ(niceStep(0.13), 0.2);
    EXPECT_DOUBLE_EQ(niceStep(3), 5);
    EXPECT_DOUBLE_EQ(niceStep(5), 5);
    EXPECT_DOUBLE_EQ(niceStep(7), 10);
    EXPECT_DOUBLE_EQ(niceStep(1e6), 1e6);
    EXPECT_EQ(niceStep(0), 0.0);
    EXPECT_EQ(niceStep(-1), 0.0);
}

// Unlike niceTicks, the ends given are kept exactly, even when they are not round. Step 10 over
// the 94 units from 3 to 97 puts ticks about 64 px apart on 600 px.
TEST(NiceTicks, FixedRangeKeepsItsEndsWithARoundStep) {
    const AxisTicks t = ticksWithin(3, 97, 600);
    EXPECT_EQ(t.min, 3);
    EXPECT_EQ(t.max, 97);
    EXPECT_EQ(t.step, 10);
}

struct LogCase {
    const char* what;
    double lo, hi;
    double min, max;
};

class LogRange : public ::testing::TestWithParam<LogCase> {};

// An end that already lies on a decade still moves out by one, so 1000 gives 100 as the minimum
// and no point sits on the frame. A range that reaches zero has no logarithm and falls back to
// 1..10.
TEST_P(LogRange, EndsOnWholeDecadesOutsideTheData) {
    const LogCase& c = GetParam();
    const AxisTicks t = niceLogRange(c.lo, c.hi, 600);
    EXPECT_DOUBLE_EQ(t.min, c.min) << c.what;
    EXPECT_DOUBLE_EQ(t.max, c.max) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogRange,
    ::testing::Values(LogCase{"Reynolds numbers", 1530, 48700, 1000, 100000},
                      LogCase{"a data end on a decade moves out", 1000, 40000, 100, 100000},
                      LogCase{"friction factors within a decade", 0.021, 0.048, 0.01, 0.1},
                      LogCase{"one value", 3, 3, 1, 10},
                      LogCase{"not positive gives one decade", 0, 10, 1, 10}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// The meaning of a and b depends on the kind: y = bx + a for linear, y = b ln(x) + a for
// logarithmic, a times x to the power b for power, and a times e to the bx for exponential. The
// last field holds the equation when ok is true and the refusal otherwise.
struct FitCase {
    const char* what;
    FitKind kind;
    std::vector<QPointF> points;
    bool ok;
    double a, b, r2;
    const char* equationOrReason;
};

class Fits : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fits, CoefficientsRSquaredAndReasons) {
    const FitCase& c = GetParam();
    const CurveFit fit = fitCurve(c.kind, c.points);
    ASSERT_EQ(fit.ok, c.ok) << c.what << ": " << fit.reason.toStdString();
    // A refused fit is judged by its reason alone, so the zeros for a, b and r2 in those rows are
    // only fillers.
    if (!c.ok) {
        EXPECT_EQ(fit.reason, QString::fromUtf8(c.equationOrReason)) << c.what;
        return;
    }
    EXPECT_NEAR(fit.a, c.a, 1e-9 * std::max(1.0, std::abs(c.a))) << c.what;
    EXPECT_NEAR(fit.b, c.b, 1e-9 * std::max(1.0, std::abs(c.b))) << c.what;
    EXPECT_NEAR(fit.r2, c.r2, 1e-9) << c.what;
    // The equation shows rounded coefficients, for example 0.1667 for 1/6, which is why a and b
    // are compared separately above.
    EXPECT_EQ(fitEquation(fit), QString::fromUtf8(c.equationOrReason)) << c.what;
    // The drawn line goes through the points of an exact fit.
    if (c.r2 != 1.0)
        return;
    for (const QPointF& p : c.points) {
        EXPECT_NEAR(fitValue(fit, p.x()), p.y(), 1e-9 * std::max(1.0, std::abs(p.y()))) << c.what;
    }
}

// Three points lying exactly on one power curve, so the fit must give back 0.316 and -0.25 with an
// R² of 1.
const std::vector<QPointF> blasius{{4000, 0.316 * std::pow(4000, -0.25)},
                                   {10000, 0.316 * std::pow(10000, -0.25)},
                                   {50000, 0.316 * std::pow(50000, -0.25)}};

// In the scattered row the residuals are -1/6, 1/3 and -1/6. Their squares sum to 1/6 against a
// total of 2/3, hence 1 - 1/4 = 0.75. The flat row has no spread in Y, where that quotient would
// be 0/0, and 1 is expected. Refusals count points from 1 and name the offending value.
INSTANTIATE_TEST_SUITE_P(
    Table, Fits,
    ::testing::Values(
        FitCase{
            "linear exact", FitKind::Linear, {{0, 1}, {1, 3}, {2, 5}}, true, 1, 2, 1, "y = 2x + 1"},
        FitCase{"linear falling",
                FitKind::Linear,
                {{0, 1}, {1, -1}, {2, -3}},
                true,
                1,
                -2,
                1,
                "y = -2x + 1"},
        // Least squares through (0,0) (1,1) (2,1): slope 0.5, intercept 1/6, R² 0.75.
        FitCase{"linear scattered",
                FitKind::Linear,
                {{0, 0}, {1, 1}, {2, 1}},
                true,
                1.0 / 6,
                0.5,
                0.75,
                "y = 0.5x + 0.1667"},
        FitCase{
            "linear flat", FitKind::Linear, {{0, 2}, {1, 2}, {5, 2}}, true, 2, 0, 1, "y = 0x + 2"},
        FitCase{"Blasius power law", FitKind::Power, blasius, true, 0.316, -0.25, 1,
                "y = 0.316x^-0.25"},
        FitCase{"exponential decay",
                FitKind::Exponential,
                {{0, 5}, {1, 5 * std::exp(-0.3)}, {4, 5 * std::exp(-1.2)}},
                true,
                5,
                -0.3,
                1,
                "y = 5e^(-0.3x)"},
        FitCase{"logarithmic",
                FitKind::Logarithmic,
                {{1, 2}, {std::exp(1.0), 5}, {std::exp(2.0), 8}},
                true,
                2,
                3,
                1,
                "y = 3 ln(x) + 2"},
        FitCase{"power refuses a zero X",
                FitKind::Power,
                {{1, 1}, {0, 2}, {3, 3}},
                false,
                0,
                0,
                0,
                "a power fit needs X and Y values above zero; point 2 has X = 0"},
        FitCase{"power refuses a negative Y",
                FitKind::Power,
                {{1, 1}, {2, -0.5}},
                false,
                0,
                0,
                0,
                "a power fit needs X and Y values above zero; point 2 has Y = -0.5"},
        FitCase{"exponential refuses a zero Y",
                FitKind::Exponential,
                {{1, 0}, {2, 1}},
                false,
                0,
                0,
                0,
                "an exponential fit needs Y values above zero; point 1 has Y = 0"},
        FitCase{"logarithmic refuses a negative X",
                FitKind::Logarithmic,
                {{-1, 1}, {2, 1}},
                false,
                0,
                0,
                0,
                "a logarithmic fit needs X values above zero; point 1 has X = -1"},
        FitCase{"one point",
                FitKind::Linear,
                {{1, 1}},
                false,
                0,
                0,
                0,
                "a fitted line needs at least two points"},
        FitCase{"no points",
                FitKind::Power,
                {},
                false,
                0,
                0,
                0,
                "a fitted line needs at least two points"},
        FitCase{"a vertical line",
                FitKind::Linear,
                {{2, 1}, {2, 5}},
                false,
                0,
                0,
                0,
                "all X values are equal"}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

} // namespace
