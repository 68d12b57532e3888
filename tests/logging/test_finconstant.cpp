// The fin constant search behind the table's Iterate command.

#include "logging/finconstant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Equals 1 at x = 0 whatever m is. For x above 0 and up to 0.35 it stays below 1 for positive m
// and falls as m grows, which is why a ratio of 1.5 has no solution.
double ratio(double x, double m) {
    return std::cosh((0.35 - x) * m) / std::cosh(0.35 * m);
}

struct FinCase {
    const char* name;
    double x;
    double theta;
    bool converges;
};

class FinConstantTest : public ::testing::TestWithParam<FinCase> {};

TEST_P(FinConstantTest, FindsTheFirstStepWithinTolerance) {
    const FinCase& c = GetParam();
    const std::optional<double> m = tessary::finConstant(c.x, c.theta);
    ASSERT_EQ(m.has_value(), c.converges);
    // Rows without a solution end here, since there is no value to check.
    if (!m)
        return;
    EXPECT_LE(std::abs(ratio(c.x, *m) - c.theta), 0.0001);
    // The step before it was not close enough (or there is none).
    const double before = *m - 0.0001;
    // A result at the first step, 1.0001, has 1.0 before it, which was not tried. The limit
    // 1.00005 lies half a step higher, so rounding cannot upset the comparison.
    EXPECT_TRUE(before <= 1.00005 || std::abs(ratio(c.x, before) - c.theta) > 0.0001);
}

// The row names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FinConstantTest,
                         ::testing::Values(FinCase{"NearTheBase", 0.05, ratio(0.05, 5.0), true},
                                           FinCase{"MidFin", 0.15, ratio(0.15, 7.25), true},
                                           FinCase{"NearTheTip", 0.3, ratio(0.3, 2.0), true},
                                           FinCase{"AtTheBaseEveryStepFits", 0.0, 1.0, true},
                                           FinCase{"RatioAboveOne", 0.1, 1.5, false},
                                           FinCase{"BeyondTheSearchRange", 0.3, ratio(0.3, 20.0),
                                                   false},
                                           FinCase{"ZeroRatio", 0.2, 0.0, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FinConstant, AtTheBaseTheFirstStepIsTaken) {
    EXPECT_DOUBLE_EQ(*tessary::finConstant(0.0, 1.0), 1.0001);
}

} // namespace
