// The timing sources' arithmetic: the crossing-rate meter, the emptying timer, the tank's
// level bands and the identifier's reading of the inverter's replies.

#include "sources/pulsetiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary::test {
namespace {

// Input 1 rising through the middle at each of the given times (s), read 50 ms before and at
// each one; the last value written into the rate column. The first crossing has no valid
// interval before it (the meter starts at time 0).
std::optional<double> rateAfter(const std::vector<double>& crossings) {
    TCrossingRateMeter meter;
    std::optional<double> last;
    for (const double c : crossings) {
        if (const auto w = meter.Step(0, c - 0.05))
            last = w;
        if (const auto w = meter.Step(2000, c))
            last = w;
    }
    return last;
}

struct RateCase {
    const char* name;
    std::vector<double> crossings;
    double rate;
};

class CrossingRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CrossingRate, AveragesTheValidIntervals) {
    const auto rate = rateAfter(GetParam().crossings);
    ASSERT_TRUE(rate.has_value());
    EXPECT_NEAR(*rate, GetParam().rate, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CrossingRate,
    ::testing::Values(RateCase{"EverySecond", {10, 11, 12, 13}, 60.0},
                      RateCase{"TooSlowWritesZero", {10, 11, 12.3}, 0.0},
                      // 1300 ms is not averaged: the next valid interval stands alone.
                      RateCase{"TooSlowNotAveraged", {10, 10.85, 12.15, 13.15}, 60.0},
                      RateCase{"AveragesTheLastFive",
                               {10, 10.85, 11.85, 12.85, 13.85, 14.85, 16.05},
                               (3 * 60.0 + 60000.0 / 1000 + 60000.0 / 1200) / 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CrossingRate, WritesNothingBetweenCrossingsAndZeroWhenQuiet) {
    TCrossingRateMeter meter;
    meter.Step(0, 9.95);
    meter.Step(2000, 10.0);
    meter.Step(0, 10.95);
    EXPECT_EQ(meter.Step(2000, 11.0), 60.0);
    EXPECT_EQ(meter.Step(2000, 11.5), std::nullopt); // still high: no crossing, not yet quiet
    EXPECT_EQ(meter.Step(2000, 12.3), 0.0);          // no crossing for more than 1.25 s
}

struct DrainStep {
    bool aboveStart;
    bool aboveStop;
    double t;
    std::optional<double> elapsed;
    bool finished;
};

struct DrainCase {
    const char* name;
    std::vector<DrainStep> steps;
};

class DrainTimer : public ::testing::TestWithParam<DrainCase> {};

TEST_P(DrainTimer, TimesFromTheStartMarkToTheStopMark) {
    TDrainTimer timer;
    timer.Start();
    for (const DrainStep& s : GetParam().steps) {
        const auto r = timer.Step(s.aboveStart, s.aboveStop, s.t);
        EXPECT_EQ(r.elapsedS, s.elapsed) << "at " << s.t;
        EXPECT_EQ(r.finished, s.finished) << "at " << s.t;
    }
    EXPECT_FALSE(timer.timing());
}

INSTANTIATE_TEST_SUITE_P(
    Drains, DrainTimer,
    ::testing::Values(DrainCase{"WaitsThenTimes",
                                {{true, true, 0.0, std::nullopt, false},
                                 {true, true, 1.0, std::nullopt, false},
                                 {false, true, 2.0, 0.0, false},
                                 {false, true, 12.5, 10.5, false},
                                 {false, false, 13.0, 11.0, true}}},
                      // Below both marks already: the timing ends at once and a sample is taken.
                      DrainCase{"AlreadyEmpty", {{false, false, 5.0, 0.0, true}}}),
    [](const auto& p) { return std::string(p.param.name); });

struct BandCase {
    int counts;
    int height;
    bool full;
};

class TankBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(TankBand, CoversTheEmptyPart) {
    const TTankBand b = tankBand(GetParam().counts);
    EXPECT_EQ(b.height, GetParam().height);
    EXPECT_EQ(b.full, GetParam().full);
}

INSTANTIATE_TEST_SUITE_P(Bands, TankBand,
                         ::testing::Values(BandCase{2000, 10, true}, BandCase{1641, 10, true},
                                           BandCase{1640, 355, false}, BandCase{1000, 200, false},
                                           BandCase{400, 355, false}, BandCase{-5, 355, false}));

struct TypeCase {
    const char* name;
    const char* j01;
    const char* h10;
    int type;
};

class IdentifierType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(IdentifierType, FromTheTwoReplies) {
    EXPECT_EQ(identifierInverterType(QString::fromLatin1(GetParam().j01),
                                     QString::fromLatin1(GetParam().h10)),
              GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Types, IdentifierType,
    ::testing::Values(TypeCase{"Vxsm", "soh01ackRJ01 0001etx", "soh01ackRH10 0000etx", 1},
                      TypeCase{"TypeOnly", "", "soh01ackRH10 0000etx", 1},
                      TypeCase{"Vxr", "soh01ackRJ01 0001etx", "soh01nakRH10 0000etx", 2},
                      TypeCase{"Silent", "", "", 0},
                      TypeCase{"BothRefused", "soh01nakRJ01 0000etx", "soh01nak", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IdentifierProgram, ReadsFourHexDigitsFromPositionFourteen) {
    const QString r = QStringLiteral("soh01ackRA05 0034etx47");
    EXPECT_EQ(identifierProgram(r, 1), 52);
    EXPECT_EQ(identifierProgram(r, 2), 5);
    EXPECT_EQ(identifierProgram(QStringLiteral("soh01ackRA05 00"), 1), std::nullopt);
    EXPECT_EQ(identifierProgram(QStringLiteral("soh01ackRA05 0z34etx"), 1), std::nullopt);
}

TEST(EquipmentIndex, TheCaptionsFirstFourCharacters) {
    EXPECT_EQ(equipmentIndex(QStringLiteral("QH21 Something: Exercise 1")), 2);
    EXPECT_EQ(equipmentIndex(QStringLiteral("QH20C rig")), 1); // "QH20", not "QH20C"
    EXPECT_EQ(equipmentIndex(QStringLiteral("Heat exchanger")), 0);
}

} // namespace
} // namespace tessary::test
