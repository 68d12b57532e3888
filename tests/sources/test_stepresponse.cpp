// Step-response figures against responses whose figures are known in closed form: a first-order
// lag, an underdamped second-order loop, a loop that oscillates for ever, a step down, no step
// at all, and a first-order lag under measurement noise.

#include "sources/stepresponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tessary {
namespace {

constexpr double Dt = 0.25; // the loop's tick

// Normalised responses r(t): 0 at the change, 1 at the new set point.
double firstOrder(double t) {
    return 1.0 - std::exp(-t / 10.0);
}

// Damping 0.3, natural frequency 0.1 rad/s.
double secondOrder(double t) {
    const double z = 0.3, wn = 0.1, root = std::sqrt(1.0 - z * z);
    return 1.0 - std::exp(-z * wn * t) / root * std::sin(wn * root * t + std::acos(z));
}

double oscillating(double t) {
    return firstOrder(t) + 0.1 * std::sin(0.5 * t);
}

// Repeatable noise, uniform in -1..1.
double noise(int k) {
    const unsigned h = unsigned(k) * 2654435761u;
    return double(h % 20001u) / 10000.0 - 1.0;
}

struct StepCase {
    const char* name;
    double from, to;
    std::function<double(double)> r;
    double lengthS;
    double noiseOfStep; // noise amplitude as a share of the step
    TStepSummary::State state;
    double rise, overshoot, settling, iae; // expected; settling < 0: never settles
    double tolerance;                      // on the times, seconds
};

std::vector<TStepSample> sampled(const StepCase& c) {
    std::vector<TStepSample> out;
    const int n = int(c.lengthS / Dt);
    for (int k = 1; k <= n; ++k) {
        const double t = k * Dt;
        const double v = c.from + (c.to - c.from) * (c.r(t) + c.noiseOfStep * noise(k));
        out.push_back({t, v});
    }
    return out;
}

class StepFigures : public testing::TestWithParam<StepCase> {};

TEST_P(StepFigures, RiseOvershootSettlingAndIae) {
    const StepCase& c = GetParam();
    const TStepSummary s = AnalyseStep(c.from, c.to, sampled(c));
    EXPECT_EQ(s.state, c.state);
    if (c.state == TStepSummary::State::NoStep)
        return;
    ASSERT_TRUE(s.hasRise);
    EXPECT_NEAR(s.riseTimeS, c.rise, c.tolerance);
    EXPECT_NEAR(s.overshootPercent, c.overshoot, 0.5 + c.noiseOfStep * 100);
    EXPECT_EQ(s.hasSettled, c.settling >= 0.0);
    if (c.settling >= 0.0) {
        EXPECT_NEAR(s.settlingTimeS, c.settling, c.tolerance);
        EXPECT_NEAR(s.iae, c.iae, c.iae * 0.02);
    } else {
        // Without settling the integral runs to the last reading.
        EXPECT_GT(s.iae, c.iae);
    }
}

using State = TStepSummary::State;

// First order (tau 10 s): rise tau ln 9, settling tau ln 50, IAE step x tau x (1 - 1/50).
// Second order (damping 0.3, 0.1 rad/s): overshoot exp(-pi z / sqrt(1 - z^2)) = 37.2 %, the
// times from a fine evaluation of the same curve.
INSTANTIATE_TEST_SUITE_P(
    Responses, StepFigures,
    testing::Values(StepCase{"CleanFirstOrder", 20, 30, firstOrder, 200, 0, State::Settled, 21.97,
                             0, 39.12, 98.0, 0.1},
                    StepCase{"OvershootingSecondOrder", 20, 30, secondOrder, 300, 0, State::Settled,
                             13.21, 37.23, 112.3, 229.8, 0.2},
                    StepCase{"NeverSettles", 20, 30, oscillating, 600, 0, State::Responding, 15.0,
                             10.0, -1, 100.0, 8.0},
                    StepCase{"NeverSettlesWithinTheWindow", 20, 30, oscillating, StepWindowS + 10,
                             0, State::NotSettled, 15.0, 10.0, -1, 100.0, 8.0},
                    StepCase{"StepDown", 30, 20, firstOrder, 200, 0, State::Settled, 21.97, 0,
                             39.12, 98.0, 0.1},
                    StepCase{"ZeroSizeStep", 25, 25, firstOrder, 100, 0, State::NoStep, 0, 0, 0, 0,
                             0},
                    StepCase{"NoisyFirstOrder", 20, 30, firstOrder, 200, 0.005, State::Settled,
                             21.97, 0, 39.12, 98.0, 3.0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StepFigures, NotSettledUntilInsideTheBandForTheHoldTime) {
    StepCase c{"", 0, 10, firstOrder, 39.12 + SettledHoldS - 1, 0, State::Responding, 0,
               0,  0, 0,  0};
    EXPECT_EQ(AnalyseStep(0, 10, sampled(c)).state, State::Responding);
    c.lengthS += 2;
    EXPECT_EQ(AnalyseStep(0, 10, sampled(c)).state, State::Settled);
}

// ---- One analysis from a change to the next ----

TEST(StepAnalysis, FeedsUntilSettledThenKeepsItsFigures) {
    TStepAnalysis a;
    EXPECT_EQ(StepStatusText(a),
              QStringLiteral("Change the set point in Automatic to record a step response."));
    a.start(1000.0, 20.0, 20.0, 30.0);
    EXPECT_TRUE(a.active());
    for (int k = 1; k <= 400; ++k)
        a.add(1000.0 + k * Dt, 20.0 + 10.0 * firstOrder(k * Dt));
    EXPECT_FALSE(a.active());
    EXPECT_EQ(StepStatusText(a), QStringLiteral("Settled"));
    const double settled = a.summary().settlingTimeS;
    a.add(1200.0, 50.0); // after settling nothing changes
    EXPECT_DOUBLE_EQ(a.summary().settlingTimeS, settled);
    EXPECT_EQ(StepSummaryText(a, QStringLiteral("TIC1"), QStringLiteral("°C")).toStdString(),
              std::string("Step response, TIC1\n"
                          "Set point: 20.0 °C -> 30.0 °C (measured 20.0 °C at the change)\n"
                          "Rise time (10-90 %): 22.0 s\n"
                          "Overshoot: 0.0 %\n"
                          "Settling time (\u00b12 %): 39.1 s\n"
                          "IAE: 98.0 °C s\n"
                          "Status: Settled"));
}

TEST(StepAnalysis, AbandonKeepsTheFiguresSoFarAndANewChangeStartsAgain) {
    TStepAnalysis a;
    a.start(0.0, 20.0, 20.0, 30.0);
    for (int k = 1; k <= 40; ++k)
        a.add(k * Dt, 20.0 + 10.0 * firstOrder(k * Dt));
    a.abandon(QStringLiteral("Abandoned: the loop left Automatic."));
    EXPECT_FALSE(a.active());
    a.add(11.0, 29.0);
    EXPECT_EQ(StepStatusText(a), QStringLiteral("Abandoned: the loop left Automatic."));
    EXPECT_FALSE(a.summary().hasRise);
    EXPECT_GT(a.summary().iae, 0.0);

    a.start(20.0, 29.0, 30.0, 25.0);
    EXPECT_TRUE(a.active());
    EXPECT_EQ(StepStatusText(a), QStringLiteral("Responding"));
}

TEST(StepAnalysis, ZeroStepIsNotAnalysed) {
    TStepAnalysis a;
    a.start(0.0, 25.0, 20.0, 25.0);
    EXPECT_FALSE(a.active());
    EXPECT_EQ(StepStatusText(a), QStringLiteral("No step: the set point did not change."));
}

} // namespace
} // namespace tessary
