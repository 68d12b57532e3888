// The timing and identification sources on the pump test set's simulated legacy cards: pump
// speed and flow-meter counts against the pulses the rig makes, the drain timer against the
// measuring tank's switches, the identifier against the rig's inverter.

#include "sim/cards/simulatedcards.h"
#include "sourcerig.h"
#include "sources/timingsources.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace tessary::test {
namespace {

constexpr int FullScale = 2047;

// The pump test set without sensor noise on a fast main card.
struct PumpRig : SourceRig {
    explicit PumpRig(sim::RigWiring wiring = sim::rigSetupFor(u"pumptest").wiring) {
        wiring.noiseVolts = 0.0;
        rig = std::make_shared<sim::RigModel>(wiring, sim::rigSetupFor(u"pumptest").params);
        auto cards = std::make_unique<sim::SimulatedCards>(
            rig, std::vector<sim::CardSlot>{sim::SimulatedCards::fastPair().front()});
        cards->setClock(&tessary::clock());
        config.Using_IOX = true;
        config.UsingSingleEndedChannels = true;
        device = std::make_unique<TKwIOX>(config, std::move(cards));
        device->setPause([this](int ms) { clock->advance(ms); });
    }

    // Pump on at `percent` of full speed, running long enough to settle.
    void runPump(double percent) {
        device->SetDigitalOutputValueLeg(0, 1);
        device->SetAnalogueValue(0, percent / 100.0 * FullScale);
        for (int i = 0; i < 20; ++i)
            step();
    }
    // One logger tick a second: the device read, then every source.
    void step() {
        clock->advance(1000);
        device->SampleNow();
        tick();
    }

    std::shared_ptr<sim::RigModel> rig;
};

struct SpeedCase {
    const char* name;
    double percent;
};

class PulseReadings : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PulseReadings, FrequencySourceCountsShaftPulsesASecond) {
    PumpRig r;
    r.build({Row{.kind = FREQUENCY_DATASRC, .column = 3, .channel = 6}});
    r.runPump(GetParam().percent);
    const double hz = r.rig->pumpSpeedRpm() / 60.0;
    EXPECT_NEAR(r.cell(3), hz, 1.5);
    auto& f = r.source<TKwFrequencySource>();
    EXPECT_EQ(f.Frequency, r.cell(3));
    f.DataDisplay();
    EXPECT_EQ(f.Display_Box->text(), QString::number(f.Frequency) + QStringLiteral(" Hz"));
}

TEST_P(PulseReadings, TwinFrequenciesCountShaftAndMeterInTurn) {
    PumpRig r;
    r.build({Row{.kind = TWIN_FREQS_DATASRC, .column = 4, .channel = 6, .initial = FullScale}});
    r.runPump(GetParam().percent);
    const double shaftHz = r.rig->pumpSpeedRpm() / 60.0;
    const double meterHz = r.rig->sensorValue(sim::Sensor::HotFlow) * 100.0 / 60.0;
    EXPECT_NEAR(r.cell(4), shaftHz, 1.5);
    EXPECT_NEAR(r.cell(5), meterHz, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PulseReadings,
                         ::testing::Values(SpeedCase{"Quarter", 25}, SpeedCase{"Half", 50},
                                           SpeedCase{"Full", 100}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TwinFrequencies, WithoutAFullScaleCountTheCountsPassUnscaled) {
    PumpRig r;
    r.build({Row{.kind = TWIN_FREQS_DATASRC, .column = 4, .channel = 6}});
    EXPECT_EQ(r.device->MaximumFrequency, TKwTwinFreqs::DefaultFullScale);
}

// The drain timer in digital mode: not-empty switch on input 0, full switch on input 1.
Row drainTimer() {
    return Row{.kind = PUMPTIMER_DATASRC,
               .column = 10,
               .channel = -1,
               .initial = -2,
               .longText = QStringLiteral("Time the tank drain"),
               .width = 160};
}

TEST(DrainTimer, TimesTheTankBetweenItsMarksAndTakesOneSample) {
    PumpRig r;
    int samples = 0;
    r.build({drainTimer()});
    r.list->SampleNow = [&] { ++samples; };
    r.runPump(100);
    auto& timer = r.source<TKwPumpTimerSource>();
    EXPECT_FALSE(timer.analogue);
    EXPECT_EQ(timer.Channel, 0);
    EXPECT_EQ(timer.Channel2, 1);
    ASSERT_TRUE(timer.StartButton->isEnabled()) << "a full tank lets the timing start";

    timer.StartButton->click();
    EXPECT_TRUE(timer.Timing());
    EXPECT_FALSE(timer.StartButton->isEnabled());
    r.device->SetDigitalOutputValueLeg(1, 1); // divert: the tank drains at the pump's flow
    for (int i = 0; i < 40 && timer.Timing(); ++i)
        r.step();
    EXPECT_FALSE(timer.Timing());
    EXPECT_EQ(samples, 1);
    // 10 L between the marks at 60 L/min: 10 s, to a tick either way.
    EXPECT_NEAR(r.cell(10) * 86400.0, 10.0, 1.0);
    r.step();
    EXPECT_FALSE(timer.StartButton->isEnabled()) << "an empty tank cannot be timed";
}

TEST(DrainTimer, OffersTheCommandsNoMore) {
    PumpRig r;
    std::vector<bool> switched;
    r.list = nullptr;
    // The hooks must be in place before the sources are built: build through a list made
    // here, as the rig session does.
    r.list =
        std::make_unique<TKwDataList>(&r.panel, r.config, *r.device, r.run, r.factory, &r.host);
    r.list->EnableSampleCommands = [&](bool on) { switched.push_back(on); };
    const Row row = drainTimer();
    bool given = false;
    r.list->Initialise(r.table, [&]() -> std::unique_ptr<TDataSource_Definition> {
        if (given)
            return nullptr;
        given = true;
        return row.make(1);
    });
    EXPECT_EQ(switched, std::vector<bool>{false});
}

TEST(DrainTimer, AnEmptyTankEndsAtOnceWithASample) {
    PumpRig r;
    int samples = 0;
    r.build({drainTimer()});
    r.list->SampleNow = [&] { ++samples; };
    r.runPump(100);
    r.device->SetDigitalOutputValueLeg(1, 1);
    for (int i = 0; i < 20; ++i)
        r.step();
    ASSERT_EQ(samples, 0);
    auto& timer = r.source<TKwPumpTimerSource>();
    timer.Start();
    EXPECT_FALSE(timer.Timing());
    EXPECT_EQ(samples, 1);
}

// The burst: flow (input 9) and head (input 8) captured into columns 5 and 6.
struct BurstCase {
    const char* name;
    int first, second;
    double firstValue, secondValue; // expected, 0 for an input without a source
};

class Burst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(Burst, CapturesBothInputsThroughTheirCalibrations) {
    PumpRig r;
    r.config.MasterValues.Duration = 2000;
    r.build({Row{.kind = IOX_DATASRC, .column = 5, .channel = 9, .pairs = {{0, 0}, {5, 75}}},
             Row{.kind = IOX_DATASRC, .column = 6, .channel = 8, .pairs = {{0, 0}, {5, 2.5}}},
             Row{.kind = BURST_DATASRC,
                 .column = 5,
                 .dataX = GetParam().first,
                 .dataY = GetParam().second}});
    r.runPump(100);
    auto& burst = r.source<TKwBurstSource>(2);
    EXPECT_EQ(burst.Samples, 2000);
    EXPECT_EQ(burst.TriggerChannel, 0);
    const std::size_t before = r.table.rows.size();
    burst.Start();
    EXPECT_EQ(r.table.rows.size(), before + 1) << "the live row goes into results row 2 first";
    ASSERT_EQ(r.table.captures.size(), 1u);
    const TCaptureColumns& c = r.table.captures.front();
    EXPECT_NEAR(c.periodS * 1999, 1.555222, 1e-9);
    ASSERT_EQ(c.columns.size(), 2u);
    EXPECT_EQ(c.columns[0].first, 5);
    EXPECT_EQ(c.columns[1].first, 6);
    for (const auto& [column, values] : c.columns) {
        ASSERT_EQ(values.size(), 2000u);
        const double expected = column == 5 ? GetParam().firstValue : GetParam().secondValue;
        EXPECT_NEAR(values.front(), expected, 0.05 * std::max(1.0, expected)) << column;
        EXPECT_NEAR(values.back(), expected, 0.05 * std::max(1.0, expected)) << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, Burst,
    ::testing::Values(BurstCase{"FlowAndHead", 9, 8, 60.0, 2.0 * 0.4},
                      // Input 3 has no analogue input row: it reads 0 throughout.
                      BurstCase{"InputWithoutASource", 3, 8, 0.0, 2.0 * 0.4}),
    [](const auto& p) { return std::string(p.param.name); });

// The identifier on the legacy card: the links on inputs 2 and 3 report apparatus 3 (QH22).
struct IdentifierRig : PumpRig {
    IdentifierRig(sim::InverterType type, int program, const QString& title) {
        rig->inverter().type = type;
        rig->inverter().program = program;
        config.SpreadSheet_title = title;
        build({Row{.kind = IOX7_IDENTIFIER_DATASRC}});
    }
    TKwIOX7Identifier& id() { return source<TKwIOX7Identifier>(); }
    void runTicks(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }
};

TEST(Identifier, WarnsWhenTheSoftwareDoesNotSuitTheApparatus) {
    IdentifierRig r(sim::InverterType::VXSM, 3, QStringLiteral("QH21 Rig: Exercise 1"));
    r.runTicks(6);
    ASSERT_TRUE(r.id().CheckedInverter);
    EXPECT_EQ(r.id().InverterType, 1);
    EXPECT_EQ(r.id().InverterProgram, 3);
    EXPECT_EQ(r.id().Apparatus, 3);
    EXPECT_EQ(r.id().Software, 2);
    ASSERT_EQ(r.messages->recorded.size(), 1u) << "the program suits the apparatus";
    EXPECT_EQ(r.messages->recorded.front().text,
              QStringLiteral("This software (QH21) does not match the apparatus you are "
                             "connected to (QH22). You should load the correct program now."));
    r.runTicks(3);
    EXPECT_EQ(r.messages->recorded.size(), 1u) << "reported once";
}

TEST(Identifier, VxrProgramInTenthsAndAProgramWithoutAnEntry) {
    IdentifierRig r(sim::InverterType::VXR, 52, QStringLiteral("QH22 Pump Test Set"));
    r.runTicks(6);
    ASSERT_TRUE(r.id().CheckedInverter);
    EXPECT_EQ(r.id().InverterType, 2);
    EXPECT_EQ(r.id().InverterProgram, 52);
    ASSERT_EQ(r.messages->recorded.size(), 1u);
    EXPECT_EQ(r.messages->recorded.front().text,
              QStringLiteral("Inverter is currently programmed for program 52, and is "
                             "connected to QH22"));
}

TEST(Identifier, RetriesSilentlyWhileNoInverterAnswers) {
    IdentifierRig r(sim::InverterType::None, 0, QStringLiteral("QH22 Pump Test Set"));
    r.runTicks(12);
    EXPECT_FALSE(r.id().CheckedInverter);
    EXPECT_EQ(r.id().InverterType, 0);
    EXPECT_TRUE(r.messages->recorded.empty());
}

} // namespace
} // namespace tessary::test
