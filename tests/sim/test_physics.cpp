// Sanity of the rig physics: time constants, flows, energy balance, sensors, safety
// switches, the inverter's frames, the distillation column.

#include "cardbench.h"

#include <cmath>
#include <numbers>

namespace tessary::test {
namespace {

using sim::FlowArrangement;
using sim::HeatExchanger;
using sim::RigModel;
using sim::Sensor;

// Lines and outputs of the sample rig.
constexpr int PumpLine = 0;
constexpr int HeaterLine = 1;
constexpr int ColdValveLine = 2;
constexpr int CoCurrentLine = 3;
constexpr int WatchdogLine = 7;
constexpr int HeaterOutput = 0;
constexpr int PumpOutput = 1;

struct EffCase {
    FlowArrangement arrangement;
    double ntu;
    double ratio;
    double expected;
};

class Effectiveness : public ::testing::TestWithParam<EffCase> {};

TEST_P(Effectiveness, MatchesTextbookValues) {
    const EffCase& c = GetParam();
    EXPECT_NEAR(HeatExchanger::effectiveness(c.arrangement, c.ntu, c.ratio), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Textbook, Effectiveness,
    ::testing::Values(EffCase{FlowArrangement::CounterCurrent, 1.0, 1.0, 0.5},
                      EffCase{FlowArrangement::CounterCurrent, 2.0, 0.5, 0.7746},
                      EffCase{FlowArrangement::CounterCurrent, 1.0, 0.0, 0.6321},
                      EffCase{FlowArrangement::CoCurrent, 1.0, 0.0, 0.6321},
                      EffCase{FlowArrangement::CoCurrent, 1.0, 1.0, 0.4323},
                      EffCase{FlowArrangement::CoCurrent, 50.0, 1.0, 0.5},
                      EffCase{FlowArrangement::CounterCurrent, 0.0, 0.5, 0.0}));

// Pump at full speed, cold water on, heater at `heater` (0..1) of full power.
void runExchanger(RigModel& rig, double heater, bool coCurrent = false) {
    rig.setDigitalOutput(PumpLine, true);
    rig.setDigitalOutput(ColdValveLine, true);
    rig.setDigitalOutput(CoCurrentLine, coCurrent);
    rig.setAnalogueOutputVolts(PumpOutput, 5.0);
    rig.setDigitalOutput(HeaterLine, heater > 0.0);
    rig.setAnalogueOutputVolts(HeaterOutput, 5.0 * heater);
}

TEST(RigPhysics, HeaterRaisesHotInletAsAFirstOrderLag) {
    RigModel rig;
    runExchanger(rig, 0.0);
    rig.step(120.0); // flows settle, water at mains and room temperature
    const double start = rig.sensorValue(Sensor::HotAtA);
    runExchanger(rig, 1.0);
    std::vector<double> rise; // per second
    for (int t = 0; t < 1500; ++t) {
        rig.step(1.0);
        rise.push_back(rig.sensorValue(Sensor::HotAtA) - start);
    }
    const double final = rise.back();
    EXPECT_NEAR(rise[1399], final, 0.05) << "steady by the end";
    EXPECT_GT(final, 15.0);
    EXPECT_TRUE(std::is_sorted(rise.begin(), rise.end()));
    const auto t63 =
        std::find_if(rise.begin(), rise.end(), [&](double r) { return r >= 0.632 * final; }) -
        rise.begin() + 1;
    EXPECT_GE(t63, 20);
    EXPECT_LE(t63, 300);
    EXPECT_NEAR(rise[std::size_t(2 * t63 - 1)] / final, 0.865, 0.03)
        << "first order: 86.5% at 2 tau";
}

TEST(RigPhysics, PumpOffStopsTheFlow) {
    sim::RigWiring w = sim::heatexWiring();
    w.noiseVolts = 0.0;
    RigModel rig(w);
    runExchanger(rig, 0.0);
    rig.step(60.0);
    EXPECT_NEAR(rig.sensorValue(Sensor::HotFlow), 4.0, 0.01);
    rig.setDigitalOutput(PumpLine, false);
    rig.step(40.0);
    EXPECT_LT(rig.sensorValue(Sensor::HotFlow), 0.01);
    EXPECT_NEAR(rig.analogueInputVolts(8), 0.15, 0.01) << "the meter's zero offset";
    // The hand valve sets the mains flow; the solenoid valve shuts it and the flow switch opens.
    EXPECT_NEAR(rig.sensorValue(Sensor::ColdFlow), 2.0, 0.01);
    rig.setHandValve(0.25);
    rig.step(40.0);
    EXPECT_NEAR(rig.sensorValue(Sensor::ColdFlow), 1.0, 0.01);
    EXPECT_TRUE(rig.digitalInput(1));
    rig.setDigitalOutput(ColdValveLine, false);
    rig.step(40.0);
    EXPECT_FALSE(rig.digitalInput(1));
}

struct Steady {
    double heaterW, hotW, coldW, coldOut, hotOut;
};

Steady steadyState(bool coCurrent) {
    RigModel rig;
    runExchanger(rig, 1.0, coCurrent);
    rig.step(1500.0);
    const auto rate = [](double lpm) { return lpm / 60.0 * 4186.0; }; // W/K
    const double coldIn = rig.sensorValue(coCurrent ? Sensor::ColdAtA : Sensor::ColdAtB);
    const double coldOut = rig.sensorValue(coCurrent ? Sensor::ColdAtB : Sensor::ColdAtA);
    const double hotOut = rig.sensorValue(Sensor::HotAtB);
    return {rig.physics().heaterPowerW(),
            rate(rig.sensorValue(Sensor::HotFlow)) * (rig.sensorValue(Sensor::HotAtA) - hotOut),
            rate(rig.sensorValue(Sensor::ColdFlow)) * (coldOut - coldIn), coldOut, hotOut};
}

TEST(RigPhysics, EnergyBalanceHoldsAtSteadyState) {
    for (const bool co : {false, true}) {
        const Steady s = steadyState(co);
        EXPECT_NEAR(s.heaterW, 2000.0, 1.0);
        EXPECT_NEAR(s.hotW, s.coldW, 0.02 * s.heaterW) << "hot gives what cold takes";
        // The rest of the heater's power warms the room through the loop's walls.
        EXPECT_GT(s.coldW, 0.85 * s.heaterW) << co;
        EXPECT_LT(s.coldW, s.heaterW) << co;
    }
}

TEST(RigPhysics, CounterCurrentTransfersMoreThanCoCurrent) {
    const Steady counter = steadyState(false);
    const Steady co = steadyState(true);
    // Same heater power, so the better exchanger runs the loop cooler: compare how much of
    // the hot side's temperature difference each one takes out per kelvin.
    EXPECT_LT(co.coldOut, co.hotOut) << "co-current cold outlet stays below the hot outlet";
    RigModel a, b;
    runExchanger(a, 1.0, false);
    runExchanger(b, 1.0, true);
    a.step(600.0);
    b.step(600.0);
    EXPECT_GT(a.physics().effectiveness(), b.physics().effectiveness());
    EXPECT_LT(a.physics().loopC(), b.physics().loopC());
    EXPECT_NEAR(counter.coldW, co.coldW, 0.05 * counter.heaterW) << "both carry the heater's power";
}

TEST(RigPhysics, TemperaturesRunMonotonicallyAlongTheExchanger) {
    for (const bool co : {false, true}) {
        RigModel rig;
        runExchanger(rig, 1.0, co);
        rig.step(1500.0);
        const auto& hot = rig.physics().hot();
        const auto& cold = rig.physics().cold();
        EXPECT_TRUE(std::is_sorted(hot.rbegin(), hot.rend())) << "hot cools from end A";
        if (co)
            EXPECT_TRUE(std::is_sorted(cold.begin(), cold.end())) << "cold warms from end A";
        else
            EXPECT_TRUE(std::is_sorted(cold.rbegin(), cold.rend())) << "cold warms from end B";
    }
}

TEST(RigPhysics, ThermostatHoldsADryRunningLoopBelowItsCutout) {
    RigModel rig;
    rig.setDigitalOutput(HeaterLine, true);
    rig.setAnalogueOutputVolts(HeaterOutput, 5.0);
    double hottest = 0.0;
    bool cutOut = false;
    for (int t = 0; t < 4 * 3600; ++t) {
        rig.step(1.0);
        hottest = std::max(hottest, rig.physics().loopC());
        cutOut = cutOut || rig.physics().heaterPowerW() == 0.0;
    }
    EXPECT_TRUE(cutOut);
    EXPECT_LT(hottest, 81.0);
    EXPECT_GT(hottest, 79.0);
}

TEST(RigPhysics, LowLevelAndStoppedWatchdogTakeTheHeaterOff) {
    RigModel rig;
    runExchanger(rig, 1.0);
    rig.step(1.0);
    EXPECT_GT(rig.physics().heaterPowerW(), 0.0) << "runs before the watchdog was ever seen";
    bool state = false;
    for (int t = 0; t < 20; ++t) { // the program toggles its watchdog line once a second
        rig.setDigitalOutput(WatchdogLine, state = !state);
        rig.step(1.0);
        ASSERT_GT(rig.physics().heaterPowerW(), 0.0) << t;
    }
    rig.step(4.0);
    EXPECT_GT(rig.physics().heaterPowerW(), 0.0);
    rig.step(2.0);
    EXPECT_EQ(rig.physics().heaterPowerW(), 0.0) << "program stopped: heater drops out";
    rig.setDigitalOutput(WatchdogLine, !state);
    rig.step(1.0);
    EXPECT_GT(rig.physics().heaterPowerW(), 0.0);
    rig.setLoopLevel(0.25);
    rig.step(1.0);
    EXPECT_EQ(rig.physics().heaterPowerW(), 0.0) << "level switch open";
    EXPECT_FALSE(rig.digitalInput(0));
}

TEST(RigSensors, VoltsAndCountsStayInRangeAcrossTheOperatingRange) {
    sim::RigWiring w = sim::heatexWiring();
    w.noiseVolts = 0.02; // ten times the usual noise, to push readings against the rails
    CardBench bench(sim::SimulatedCards::fastPair(),
                    std::make_shared<RigModel>(w, sim::HeatExchangerParams{}, 7));
    const auto h = bench.open(card::fFileName1);
    RigModel& rig = *bench.rig;
    int reads = 0;
    // Cold start, full heat with flow, then dry heating to the thermostat.
    for (const auto& [heater, pump] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {1.0, 0.0}}) {
        rig.setDigitalOutput(PumpLine, pump > 0.0);
        rig.setDigitalOutput(ColdValveLine, pump > 0.0);
        rig.setAnalogueOutputVolts(PumpOutput, 5.0 * pump);
        rig.setDigitalOutput(HeaterLine, heater > 0.0);
        rig.setAnalogueOutputVolts(HeaterOutput, 5.0 * heater);
        for (int t = 0; t < 3600; t += 10) {
            rig.step(10.0);
            for (int ch = 0; ch < 16; ++ch) {
                const double v = rig.analogueInputVolts(ch);
                ASSERT_GE(v, 0.0);
                ASSERT_LE(v, 5.0);
            }
            const auto scan = bench.read(h, card::GetSCAN, 0, 64);
            ASSERT_TRUE(scan);
            for (int ch = 0; ch < 16; ++ch) {
                const int counts = quint16(card::replyWord(*scan, 2 * ch)) - 2048;
                ASSERT_GE(counts, 0) << ch; // sensors give 0..5 V
                ASSERT_LE(counts, 2047) << ch;
                ++reads;
            }
        }
    }
    EXPECT_EQ(reads, 3 * 360 * 16);
}

TEST(RigSensors, NoiseRepeatsForTheSameSeedOnly) {
    const auto readings = [](std::uint64_t seed) {
        RigModel rig(sim::heatexWiring(), {}, seed);
        runExchanger(rig, 0.5);
        std::vector<double> v;
        for (int i = 0; i < 50; ++i) {
            rig.step(0.5);
            v.push_back(rig.analogueInputVolts(i % 10));
        }
        return v;
    };
    EXPECT_EQ(readings(42), readings(42));
    EXPECT_NE(readings(42), readings(43));
    // The noise is small: a couple of millivolts around the noise-free value.
    RigModel noisy(sim::heatexWiring(), {}, 5);
    double sum = 0.0;
    double sumSq = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double d = noisy.analogueInputVolts(7) - 2.001;
        sum += d;
        sumSq += d * d;
    }
    EXPECT_NEAR(sum / 2000, 0.0, 0.0003);
    EXPECT_NEAR(std::sqrt(sumSq / 2000), 0.002, 0.0003);
}

// The friction bench: pump speed sets the flow through a 3 mm pipe, 0.4 m between tappings.
double benchPressureDrop(double flowLpm) {
    const sim::RigSetup setup = sim::rigSetupFor(u"flowbench");
    RigModel rig(setup);
    rig.setDigitalOutput(0, true);
    rig.setAnalogueOutputVolts(0, 5.0 * flowLpm / setup.params.hotFlowMaxLpm);
    rig.step(60.0);
    EXPECT_NEAR(rig.sensorValue(Sensor::HotFlow), flowLpm, 1e-6);
    EXPECT_EQ(rig.physics().heaterPowerW(), 0.0) << "the bench has no heater";
    EXPECT_EQ(rig.physics().coldFlowLpm(), 0.0) << "nor a cold stream";
    EXPECT_NEAR(rig.physics().loopC(), 20.0, 1e-6);
    return rig.sensorValue(Sensor::PipePressureDrop);
}

TEST(FrictionBench, PressureDropFollowsPipeFriction) {
    // Laminar: Hagen-Poiseuille, 128 mu L Q / (pi d^4) with mu = 1.0 mPa s at 20 degrees C.
    const double q = 0.1 / 60000.0;
    EXPECT_NEAR(benchPressureDrop(0.1),
                128 * 1.002e-3 * 0.4 * q / (std::numbers::pi * std::pow(0.003, 4)) / 100, 0.05);
    EXPECT_NEAR(benchPressureDrop(0.2) / benchPressureDrop(0.1), 2.0, 0.02);
    // Smooth-pipe turbulent flow: pressure drop goes with the flow to the power 1.75.
    EXPECT_NEAR(benchPressureDrop(2.0) / benchPressureDrop(1.0), std::pow(2.0, 1.75), 0.03);
    EXPECT_LT(benchPressureDrop(2.0), 500.0) << "within the pressure cell's range";
    EXPECT_EQ(benchPressureDrop(0.0), 0.0);
}

TEST(FrictionBench, RigsAreChosenByFolderName) {
    EXPECT_EQ(sim::rigSetupFor(u"FlowBench").wiring.testPipeBoreMm, 3.0);
    const sim::RigSetup other = sim::rigSetupFor(u"some-other-rig");
    EXPECT_EQ(other.wiring.analogueInputs.size(), sim::heatexWiring().analogueInputs.size());
}

// ---- Distillation column ----

sim::DistillationColumn boilingColumn(bool reflux) {
    sim::DistillationColumn c;
    c.inputs().heaterDemand = 1.0;
    c.inputs().reflux = reflux;
    c.step(1200);
    return c;
}

TEST(ColumnPhysics, ChargeBoilsAtItsBubblePointAndTheTrayAnswersAfterItsDeadTime) {
    sim::DistillationColumn c = boilingColumn(true);
    const sim::ColumnParams p;
    EXPECT_DOUBLE_EQ(c.reboilerC(), p.bubblePointC);
    EXPECT_GT(c.boilUpW(), 500.0);
    EXPECT_LT(c.jacketC(), 100.0) << "the jacket's water must not boil";
    EXPECT_GT(c.trayC(), p.lightC);
    EXPECT_LT(c.trayC(), p.bubblePointC);
    // Less heat: the jacket cools at once, the tray only after its dead time, then by lag.
    const double tray = c.trayC();
    const double jacket = c.jacketC();
    c.inputs().heaterDemand = 0.2;
    c.step(p.trayDeadS * 0.6);
    EXPECT_LT(c.jacketC(), jacket - 0.5);
    EXPECT_NEAR(c.trayC(), tray, 0.15);
    c.step(120);
    EXPECT_LT(c.trayC(), tray - 0.5);
}

TEST(ColumnPhysics, RefluxCoolsTheHeadAndHoldsBackTheDistillate) {
    const sim::DistillationColumn total = boilingColumn(true);
    const sim::DistillationColumn drawn = boilingColumn(false);
    EXPECT_LT(total.topC(), drawn.topC() - 1.0);
    EXPECT_GT(total.refluxShare(), 0.99);
    EXPECT_LT(total.distillateL(), 0.01);
    EXPECT_GT(drawn.distillateL(), 0.05);
}

TEST(ColumnPhysics, OnlyTheColumnRigHasAColumnDrivenByItsOutputs) {
    EXPECT_EQ(RigModel(sim::rigSetupFor(u"heatex")).column(), nullptr);
    RigModel rig(sim::rigSetupFor(u"column"));
    ASSERT_NE(rig.column(), nullptr);
    rig.setAnalogueOutputVolts(0, 5.0); // heater power, full
    rig.step(60);
    EXPECT_NEAR(rig.sensorValue(Sensor::ColumnJacket), 20.0, 0.01) << "contactor open";
    rig.setDigitalOutput(0, true);
    rig.setDigitalOutput(1, true); // reflux splitter
    rig.step(60);
    EXPECT_GT(rig.sensorValue(Sensor::ColumnJacket), 25.0);
    EXPECT_GT(rig.column()->refluxShare(), 0.9);
}

struct InverterCase {
    sim::InverterType type;
    int program;
    const char* request;
    const char* reply; // without SOH and checksum; empty: no answer
};

class InverterFrames : public ::testing::TestWithParam<InverterCase> {};

TEST_P(InverterFrames, AnswerLikeTheInverterTypes) {
    const InverterCase& c = GetParam();
    sim::InverterModel inv;
    inv.type = c.type;
    inv.program = c.program;
    const QByteArray reply = inv.answer(sim::InverterModel::requestFrame("01", c.request));
    const QByteArray expected(c.reply);
    if (expected.isEmpty()) {
        EXPECT_TRUE(reply.isEmpty());
        return;
    }
    ASSERT_EQ(reply.size(), 16);
    EXPECT_EQ(reply[0], '\x01');
    EXPECT_EQ(reply.mid(1, 13), expected);
    EXPECT_EQ(reply.mid(14), sim::InverterModel::checksum(reply.mid(1, 13)));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, InverterFrames,
    ::testing::Values(InverterCase{sim::InverterType::VXSM, 3, "RJ01 0000", "01\x06RJ01 0001\x03"},
                      InverterCase{sim::InverterType::VXSM, 3, "RH10 0000", "01\x06RH10 0000\x03"},
                      InverterCase{sim::InverterType::VXR, 3, "RH10 0000", "01\x15RH10 0000\x03"},
                      InverterCase{sim::InverterType::VXSM, 52, "RA05 0000", "01\x06RA05 0034\x03"},
                      InverterCase{sim::InverterType::VXR, 5, "RA05 0000", "01\x06RA05 0032\x03"},
                      InverterCase{sim::InverterType::VXSM, 3, "WJ01 0001", "01\x15WJ01 0000\x03"},
                      InverterCase{sim::InverterType::None, 3, "RJ01 0000", ""}));

TEST(InverterFrames, ChecksumsOfTheIdentificationQueries) {
    EXPECT_EQ(sim::InverterModel::requestFrame("01", "RJ01 0000").right(2), "46");
    EXPECT_EQ(sim::InverterModel::requestFrame("01", "RH10 0000").right(2), "44");
    EXPECT_EQ(sim::InverterModel::requestFrame("01", "RA05 0000").right(2), "41");
}

TEST(InverterFrames, DamagedOrForeignFramesGetNoAnswer) {
    sim::InverterModel inv;
    inv.type = sim::InverterType::VXSM;
    QByteArray frame = sim::InverterModel::requestFrame("01", "RJ01 0000");
    ASSERT_FALSE(inv.answer(frame).isEmpty());
    frame[15] = '0';
    EXPECT_TRUE(inv.answer(frame).isEmpty()) << "bad checksum";
    EXPECT_TRUE(inv.answer(sim::InverterModel::requestFrame("02", "RJ01 0000")).isEmpty());
    EXPECT_TRUE(inv.answer(frame.left(10)).isEmpty());
}

} // namespace
} // namespace tessary::test
