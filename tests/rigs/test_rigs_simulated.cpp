// The sample rigs running on the simulated cards: every source their sheets make updates
// without a complaint, digital inputs follow the rig's switches, and what the sources drive
// (lines, the serial DAC, the stepped heater, the measuring vessel) reaches the rig.

#include "diagram/results.h"
#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "manual_clock.h"
#include "platform/workbook/fileio.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sim/cards/simulatedcards.h"
#include "sim/physics/rigmodel.h"
#include "sources/analogue.h"
#include "sources/controls.h"
#include "sources/datalist.h"
#include "sources/derived.h"
#include "sources/digital.h"
#include "sources/digitalimages.h"
#include "sources/twolookimage.h"
#include "test_application.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tessary {
namespace {

struct Exercise {
    const char* rig;
    int number;
};

class SimulatedRig {
public:
    SimulatedRig(const char* rigName, int exercise) {
        test::ensureApplication();
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/rigs/") + QLatin1String(rigName);
        model = std::make_shared<sim::RigModel>(sim::rigSetupFor(QString::fromLatin1(rigName)));
        config.PresetExercise = exercise;
        ok = config.Initialise(folder);
        if (!ok)
            return;
        table = std::make_unique<TTableForm>();
        TResultsMDI::Options options;
        options.cardDriver = [this] { return sim::simulatedRigCards({}, model); };
        options.startLogger = false;
        diagram = std::make_unique<TResultsMDI>(config, *table, options);
        ok = diagram->ok();
    }
    ~SimulatedRig() {
        diagram.reset();
        table.reset();
    }

    // One logger tick each `periodMs` of rig time.
    void ticks(int n, int periodMs = 1000) {
        for (int i = 0; i < n; ++i) {
            clock->advance(periodMs);
            diagram->Logger().Tick();
        }
    }
    const TKwList<TKwSource>& sources() const { return diagram->DataList()->Sources(); }
    template <class S> S& first() const {
        for (TKwSource* s : sources())
            if (auto* found = dynamic_cast<S*>(s))
                return *found;
        throw std::logic_error("no such source on the rig");
    }
    const wb::Sheet& run() const { return table->RunBook().book().sheet(1); }
    double live(int column) const { return run().number(2, column); }

    test::ScopedClock clock;
    test::ScopedMessages said;
    std::shared_ptr<sim::RigModel> model;
    TRigConfig config;
    std::unique_ptr<TTableForm> table;
    std::unique_ptr<TResultsMDI> diagram;
    bool ok = false;
};

class EveryExercise : public ::testing::TestWithParam<Exercise> {};

TEST_P(EveryExercise, EverySourceUpdatesWithoutAComplaint) {
    SimulatedRig rig(GetParam().rig, GetParam().number);
    ASSERT_TRUE(rig.ok) << rig.said->texts().join(u'|').toStdString();
    rig.ticks(5);
    EXPECT_TRUE(rig.said->recorded.empty()) << rig.said->texts().join(u'|').toStdString();
    EXPECT_TRUE(rig.diagram->Device()->PortsOpen);
    EXPECT_EQ(rig.diagram->Device()->IOXStatus, iox::Open); // a device error closes the link

    // One listed source per sheet row but the frames and the kinds that act on their own.
    wb::Workbook sheet;
    ASSERT_TRUE(wb::readWorkbook(rig.config.DataSrc_Spreadsheet, sheet).ok);
    const wb::Sheet& ds = sheet.sheet(1);
    int listed = 0;
    for (int r = 1; r <= ds.lastRow(); ++r) {
        const int code = int(ds.number(r, 1));
        listed += code == 10 || code == 15 || code == 16 || code == 36 ? 0 : 1;
    }
    EXPECT_EQ(rig.sources().Count(), listed);
    // Every line, warning light and two-state picture found its picture in the rig folder.
    for (const TTwoLookImage* image : rig.diagram->Mimic()->findChildren<TTwoLookImage*>()) {
        if (!image->isHidden()) {
            EXPECT_FALSE(image->Picture().isNull())
                << "image at " << image->x() << "," << image->y();
        }
    }
    for (const TKwSource* s : rig.sources()) {
        if (s->Column() > 0) {
            EXPECT_FALSE(rig.run().value(2, s->Column()).isError())
                << s->long_text().toStdString() << " in column " << s->Column();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRigs, EveryExercise,
                         ::testing::Values(Exercise{"heatex", 1}, Exercise{"heatex", 2},
                                           Exercise{"flowbench", 1}));

// Heat exchanger: LS1 on input 0 (results column 20), FS1 on input 1 (column 21).
TEST(HeatExchangerOnCards, DigitalInputsFollowTheRigsSwitches) {
    SimulatedRig rig("heatex", 1);
    ASSERT_TRUE(rig.ok);
    rig.ticks(2);
    TKwDigitalInputSource& level = rig.sources().FindDigitalInput(0);
    TKwDigitalInputSource& coldFlow = rig.sources().FindDigitalInput(1);
    EXPECT_TRUE(level.InputState());
    EXPECT_FALSE(coldFlow.InputState());
    EXPECT_EQ(rig.live(20), 1);

    rig.model->setLoopLevel(0.2);
    QTest::mouseClick(rig.sources().FindDigitalOutput(2).DisplayButton, Qt::LeftButton); // SV1
    rig.ticks(3);
    EXPECT_TRUE(rig.model->digitalOutput(2));
    EXPECT_FALSE(level.InputState());
    EXPECT_EQ(rig.live(20), 0);
    EXPECT_TRUE(coldFlow.InputState());
    EXPECT_EQ(rig.live(21), 1);
}

TEST(HeatExchangerOnCards, OutputsThermostatAndPumpPictureReachTheRig) {
    SimulatedRig rig("heatex", 1);
    ASSERT_TRUE(rig.ok);
    rig.ticks(2);
    // The tank is cold: the thermostat holds the heater contactor on, and its image
    // cannot be clicked.
    TKwDigitalOutputSource& heater = rig.sources().FindDigitalOutput(1);
    EXPECT_TRUE(rig.model->digitalOutput(1));
    EXPECT_FALSE(heater.DisplayButton->isEnabled());
    rig.first<TKwGateSource>().DataValue = 5.0; // below the tank's temperature
    rig.ticks(1);
    EXPECT_FALSE(rig.model->digitalOutput(1));
    EXPECT_EQ(rig.live(42), 5.0);

    auto& pumpPicture = rig.first<TKwVarImage3Source>();
    EXPECT_FALSE(pumpPicture.Display->Center());
    QTest::mouseClick(rig.sources().FindDigitalOutput(0).DisplayButton, Qt::LeftButton);
    rig.ticks(5);
    EXPECT_TRUE(rig.model->digitalOutput(0));
    EXPECT_GT(rig.model->sensorValue(sim::Sensor::HotFlow), 1.0);
    EXPECT_TRUE(pumpPicture.Display->Center());
}

TEST(HeatExchangerOnCards, WatchdogKeepsTheHeaterAlive) {
    SimulatedRig rig("heatex", 1);
    ASSERT_TRUE(rig.ok);
    const bool before = rig.model->digitalOutput(7);
    // The watchdog's own one-second timer toggles line 7.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.model->digitalOutput(7) != before; }, 5000));
    EXPECT_FALSE(rig.model->watchdogTripped());
}

// Flow bench: the drain valve (line 5) follows the pump (line 0), inverted.
TEST(FlowBenchOnCards, DrainValveFollowsThePumpInverted) {
    SimulatedRig rig("flowbench", 1);
    ASSERT_TRUE(rig.ok);
    rig.ticks(1);
    EXPECT_TRUE(rig.model->digitalOutput(5));
    EXPECT_FALSE(rig.sources().FindDigitalOutput(5).DisplayButton->isEnabled());
    QTest::mouseClick(rig.sources().FindDigitalOutput(0).DisplayButton, Qt::LeftButton);
    rig.ticks(1);
    EXPECT_TRUE(rig.model->digitalOutput(0));
    EXPECT_FALSE(rig.model->digitalOutput(5));
}

TEST(FlowBenchOnCards, SerialDacClosesTheControlValve) {
    SimulatedRig rig("flowbench", 1);
    ASSERT_TRUE(rig.ok);
    QTest::mouseClick(rig.sources().FindDigitalOutput(0).DisplayButton, Qt::LeftButton);
    rig.ticks(20); // the pump runs up with a 4 s time constant
    const double open = rig.model->sensorValue(sim::Sensor::HotFlow);
    EXPECT_NEAR(open, 1.0, 0.05); // pump at 50 %
    auto& valve = rig.first<TKwDACSource>();
    valve.AnalogueDataBox->setValue(75);
    EXPECT_NEAR(rig.model->valveOpening(), 0.25, 0.01);
    rig.ticks(20);
    EXPECT_NEAR(rig.model->sensorValue(sim::Sensor::HotFlow), open * 0.25, 0.02);
    EXPECT_EQ(rig.live(25), 75);
    valve.AnalogueDataBox->setValue(0);
    EXPECT_NEAR(rig.model->valveOpening(), 1.0, 1e-9);
}

TEST(FlowBenchOnCards, HeaterPulsesStepTheSettingToTheDemand) {
    SimulatedRig rig("flowbench", 1);
    ASSERT_TRUE(rig.ok);
    auto& heater = rig.first<TKwHeaterControllerSource>();
    heater.AnalogueDataBox->setValue(10);
    // Each tick starts a pulse train of 50 ms steps; the next tick waits for it to end.
    for (int i = 0; i < 6; ++i) {
        rig.ticks(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heater.PulseTimer->isActive(); }, 5000));
    }
    EXPECT_NEAR(rig.model->sensorValue(sim::Sensor::HeaterSetting), 10.0, 0.8);
    EXPECT_TRUE(rig.model->digitalOutput(6));
    EXPECT_TRUE(rig.model->digitalOutput(7));
    EXPECT_EQ(rig.live(23), 10);
    EXPECT_NEAR(rig.live(27), 10.0, 0.8); // the power read back
}

// Start shuts the vessel's dump valve; the button reads "Wait" while the vessel fills and
// "Clear" once it is full; Clear opens the valve again.
TEST(FlowBenchOnCards, MeasuringVesselCycle) {
    SimulatedRig rig("flowbench", 1);
    ASSERT_TRUE(rig.ok);
    QTest::mouseClick(rig.sources().FindDigitalOutput(0).DisplayButton, Qt::LeftButton);
    rig.ticks(20);
    auto& vessel = rig.first<TKwAccumulatorControl>();
    QTest::mouseClick(vessel.StartButton, Qt::LeftButton);
    EXPECT_GT(rig.model->analogueOutputVolts(1), 4.9);
    rig.ticks(2);
    EXPECT_EQ(vessel.StartButton->text(), QStringLiteral("Wait"));
    EXPECT_FALSE(vessel.StartButton->isEnabled());
    rig.ticks(30, 5000); // 1 L/min into a 2 L vessel
    EXPECT_NEAR(rig.live(26), 2.0, 0.02);
    EXPECT_EQ(vessel.StartButton->text(), QStringLiteral("Clear"));
    ASSERT_TRUE(vessel.StartButton->isEnabled());
    QTest::mouseClick(vessel.StartButton, Qt::LeftButton);
    EXPECT_EQ(vessel.StartButton->text(), QStringLiteral("Start"));
    rig.ticks(10);
    EXPECT_NEAR(rig.live(26), 0.0, 0.02);
}

TEST(FlowBenchOnCards, ConductivityShownAsConductivityOrDissolvedSolids) {
    SimulatedRig rig("flowbench", 1);
    ASSERT_TRUE(rig.ok);
    rig.ticks(2);
    auto& cell = rig.first<TKwAnalogueConductivitySource>();
    EXPECT_NEAR(rig.live(18), 405.0, 5.0); // 450 µS/cm at 25 °C, 2 % less per kelvin at 20 °C
    EXPECT_NEAR(rig.live(19), 0.65 * rig.live(18), 1e-9);
    EXPECT_TRUE(cell.Display_Box->text().endsWith(QStringLiteral("µS/cm")));
    // The display option is not a listed source: find its radio group on the diagram.
    QRadioButton* solids = nullptr;
    for (QRadioButton* b : rig.diagram->Mimic()->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("Dissolved solids"))
            solids = b;
    ASSERT_NE(solids, nullptr);
    QTest::mouseClick(solids, Qt::LeftButton);
    rig.ticks(1);
    EXPECT_TRUE(cell.Display_Box->text().endsWith(QStringLiteral("mg/L")))
        << cell.Display_Box->text().toStdString();
}

} // namespace
} // namespace tessary
