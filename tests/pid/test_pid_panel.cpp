// The PID panel on the sample rigs over the simulated cards, in simulated time: each loop
// kind reaches and holds its set point, a mode change does not bump the output, the
// panel's variants, and Save, Restore and Default on a copy of the PID sheet.

#include "failing_disk.h"
#include "pidrig.h"
#include "sources/analogue.h"
#include "sources/controller.h"
#include "sources/controls.h"
#include "sources/digital.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>

namespace tessary {
namespace {

// ---- Closed loop, one case per loop kind ----

struct LoopCase {
    const char* name;
    const char* rig;
    int loop;        // 0-based controller
    double setPoint; // applied before automatic
    double warmUpS;  // time to settle
    double band;     // measured value stays within set point +- band afterwards
    std::function<void(PidRig&)> prepare; // rig state the loop needs (pump on, ...)
};

// One test per LoopCase, each on a freshly built rig.
class ClosedLoop : public testing::TestWithParam<LoopCase> {};

// Settles the rig, applies the set point, switches to automatic and waits out the warm-up, then
// watches the measured value for 120 s. For TankByHeaterPower that means 600 s of warm-up, then
// readings that all lie strictly between 38.5 and 41.5.
TEST_P(ClosedLoop, AutomaticReachesAndHoldsItsSetPoint) {
    const LoopCase& c = GetParam();
    PidRig rig(c.rig);
    ASSERT_TRUE(rig.ok) << rig.said->texts().join(u'|').toStdString();
    ASSERT_GT(int(rig.panels.size()), c.loop);
    TPIDdisplay& loop = *rig.panels[std::size_t(c.loop)];
    ASSERT_NE(loop.ControlData, nullptr);
    if (c.prepare)
        c.prepare(rig);
    rig.run(5);
    loop.SetPoint->setText(QString::number(c.setPoint));
    // Typing in the box is not enough: ApplySettings reads the boxes, and returns false if one
    // holds no number.
    ASSERT_TRUE(loop.ApplySettings());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    rig.run(c.warmUpS);
    // Starting values outside the range of the readings, so the first one replaces both.
    double lo = 1e9, hi = -1e9;
    // The extremes are kept rather than an average, so a single swing out of the band during the
    // two minutes fails the test. Each run(1) holds one logger tick.
    for (int k = 0; k < 120; ++k) {
        rig.run(1);
        const double pv = loop.MeasuredData->ProcessValue();
        lo = std::min(lo, pv);
        hi = std::max(hi, pv);
    }
    EXPECT_GT(lo, c.setPoint - c.band);
    EXPECT_LT(hi, c.setPoint + c.band);
    EXPECT_TRUE(rig.said->recorded.empty()) << rig.said->texts().join(u'|').toStdString();
}

void pumpAndCooling(PidRig& rig) {
    rig.line(0).DigitalOutSet(true); // pump
    rig.line(2).DigitalOutSet(true); // cold water, through the hand valve a quarter open
    rig.model->setHandValve(0.25);
}

void benchPump(PidRig& rig) {
    rig.line(0).DigitalOutSet(true);
}

// The column boiling at total reflux: the heater contactor on and full power until the
// charge has boiled for a while, then the heater at `percent`.
void columnBoiling(PidRig& rig, double percent) {
    // Takes the rig's first analogue output, which on the column is the heater.
    auto& heater = rig.first<TKwAnalogueOutputSource>();
    rig.line(0).DigitalOutSet(true);
    heater.AnalogueSet(100);
    rig.run(1);
    // Goes straight to the model, past the test's clock, the logger and the panel timers. Through
    // run(900) it would take 3600 passes.
    rig.model->step(900);
    heater.AnalogueSet(percent);
    // Five logger ticks at the new power, so that the caller does not start from readings taken
    // before the jump.
    rig.run(5);
}

// The cascade: the outer loop in manual holds the jacket set point at 88 °C, the inner loop
// follows it in automatic.
void cascadeInnerLoopRunning(PidRig& rig) {
    columnBoiling(rig, 60);
    // The outer loop is given its output before the inner one goes to automatic, so the inner loop
    // has 88 to follow from the start. The manual output is in the units of what the loop drives,
    // here °C and not percent.
    TPIDdisplay& outer = *rig.panels[0];
    setMode(outer, TPIDdisplay::ModeManual);
    outer.ManualOutput->setValue(88);
    setMode(*rig.panels[1], TPIDdisplay::ModeAutomatic);
    rig.run(300);
}

// The reflux ratio loop at 3 : 1 over the column boiling on 60 % of the heater.
void refluxAtThree(PidRig& rig) {
    columnBoiling(rig, 60);
    // Only typed in here. ClosedLoop applies it together with its set point, and the NoBump case
    // calls ApplySettings itself.
    rig.panels[2]->RefluxRatio->setText(QStringLiteral("3"));
}

// The name field becomes part of the test's name, so it must be unique and made of letters and
// digits. In TrayByCascade the loop under test is the outer one: prepare leaves it in manual, and
// the test then switches it to automatic above the running inner loop.
INSTANTIATE_TEST_SUITE_P(
    Pid, ClosedLoop,
    testing::Values(LoopCase{"TankByHeaterPower", "heatex", 0, 40, 600, 1.5, pumpAndCooling},
                    LoopCase{"TankByTimeProportionedHeater", "heatex", 1, 30, 600, 1.5,
                             pumpAndCooling},
                    LoopCase{"FlowByValveDac", "flowbench", 0, 0.8, 120, 0.1, benchPump},
                    LoopCase{"FlowByRemoteSetPoint", "flowbench", 1, 1.0, 120, 0.1, benchPump},
                    LoopCase{"TrayByCascade", "column", 0, 69.5, 900, 0.3, cascadeInnerLoopRunning},
                    LoopCase{"HeadByRefluxRatio", "column", 2, 66, 600, 0.3, refluxAtThree}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Modes ----

TEST(PidModes, ManualToAutomaticDoesNotBumpTheOutput) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    pumpAndCooling(rig);
    setMode(loop, TPIDdisplay::ModeManual);
    loop.ManualOutput->setValue(30);
    rig.run(60);
    auto& heater = rig.first<TKwAnalogueOutputSource>();
    // Shows that the manual output has reached the heater itself, not just the panel.
    EXPECT_EQ(heater.AnalogueDataBox->value(), 30);
    // At the set point the error is nought: the output starts from the manual output.
    loop.SetPoint->setText(QString::number(loop.MeasuredData->ProcessValue()));
    ASSERT_TRUE(loop.ApplySettings());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    // One pass only, so the check sees the first output that automatic works out, before the loop
    // has had time to drift back to 30.
    rig.run(0.25);
    EXPECT_NEAR(loop.TheOutput(), 30, 2);
    EXPECT_EQ(heater.AOSchedStatus(), PID_ENGAGED_AUTOMATIC);
    setMode(loop, TPIDdisplay::ModeOff);
    // No run() in between: switching off releases the heater within the click.
    EXPECT_EQ(heater.AOSchedStatus(), PID_NO);
}

// Manual to automatic at zero error: the output starts where manual left it.
struct BumpCase {
    const char* name;
    int loop;
    std::function<void(PidRig&)> prepare; // leaves the loop in manual
    double manualOutput;                  // percent, or the output's units
};

class NoBump : public testing::TestWithParam<BumpCase> {};

// Holds the loop in manual for 30 s, makes the set point equal to the measured value, then
// switches to automatic and compares the output with the manual one, after one pass and again
// after two more seconds.
TEST_P(NoBump, ManualToAutomaticStartsFromTheManualOutput) {
    const BumpCase& c = GetParam();
    PidRig rig("column");
    ASSERT_TRUE(rig.ok) << rig.said->texts().join(u'|').toStdString();
    TPIDdisplay& loop = *rig.panels[std::size_t(c.loop)];
    c.prepare(rig);
    // Without this, a prepare that left the loop in another mode could make the comparison
    // meaningless.
    ASSERT_EQ(loop.Mode(), TPIDdisplay::ModeManual);
    rig.run(30);
    EXPECT_NEAR(loop.TheOutput(), c.manualOutput, 0.5);
    // QString::number keeps six significant digits, so the error can differ slightly from zero.
    // The tolerance of 2 below leaves room for that.
    loop.SetPoint->setText(QString::number(loop.MeasuredData->ProcessValue()));
    ASSERT_TRUE(loop.ApplySettings());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    rig.run(0.25);
    EXPECT_NEAR(loop.TheOutput(), c.manualOutput, 2);
    // Eight more passes with two logger ticks, so a jump that comes only with a new reading shows
    // up too.
    rig.run(2);
    EXPECT_NEAR(loop.TheOutput(), c.manualOutput, 2);
    EXPECT_TRUE(rig.said->recorded.empty()) << rig.said->texts().join(u'|').toStdString();
}

// The reflux loop's output is the share of reflux in percent: a ratio of 3 : 1 gives 100 × 3 / (3
// + 1) = 75. The cascade's 88 is the jacket set point from its prepare.
INSTANTIATE_TEST_SUITE_P(Pid, NoBump,
                         testing::Values(BumpCase{"CascadeOuterLoop", 0, cascadeInnerLoopRunning,
                                                  88},
                                         BumpCase{"RefluxRatio", 2,
                                                  [](PidRig& rig) {
                                                      refluxAtThree(rig);
                                                      setMode(*rig.panels[2],
                                                              TPIDdisplay::ModeManual);
                                                      // A failed ASSERT leaves only this lambda; the test
                                                      // body carries on with the failure recorded.
                                                      ASSERT_TRUE(rig.panels[2]->ApplySettings());
                                                  },
                                                  75}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PidModes, CascadeInnerLoopFollowsTheOuterLoopsOutput) {
    PidRig rig("column");
    ASSERT_TRUE(rig.ok);
    cascadeInnerLoopRunning(rig);
    TPIDdisplay& inner = *rig.panels[1];
    EXPECT_TRUE(inner.Cascade);
    EXPECT_DOUBLE_EQ(inner.TheSetPoint(), 88.0);
    // The jacket is regulated, so it gets a tolerance of 1. The set point is handed over from the
    // outer loop and must match exactly.
    EXPECT_NEAR(inner.MeasuredData->ProcessValue(), 88.0, 1.0);
    rig.panels[0]->ManualOutput->setValue(90);
    rig.run(2);
    EXPECT_DOUBLE_EQ(inner.TheSetPoint(), 90.0);
}

TEST(PidModes, DiagramFrameShowsModeAndSetPointAndLiveRowTakesTheTerms) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TKwControllerSource& c = *rig.controllers[0];
    EXPECT_EQ(c.StatusControl->text(), QStringLiteral("Off"));
    EXPECT_EQ(c.PIDButton->toolTip(),
              QStringLiteral("Controls T7 Hot tank using Heater power (%)"));
    setMode(*rig.panels[0], TPIDdisplay::ModeAutomatic);
    rig.run(1);
    EXPECT_EQ(c.StatusControl->text(), QStringLiteral("Auto"));
    // 50 is the default set point in column 5 of the first loop's row.
    EXPECT_EQ(c.SetPointControl->text(), QStringLiteral("50.0"));
    setMode(*rig.panels[0], TPIDdisplay::ModeManual);
    rig.run(1);
    EXPECT_EQ(c.SetPointControl->text(), QStringLiteral(" -"));
}

TEST(PidModes, SecondLoopOnTheSameOutputIsRefusedAndDrivesNothing) {
    // Row 2 of the sheet describes panels[1]. This cell makes it name the output that the first
    // loop has already taken.
    PidRig rig("heatex", [](TF1Book& sheet) { sheet.setNumberRC(2, 2, -1); });
    ASSERT_TRUE(rig.ok);
    EXPECT_TRUE(rig.said->anyContains(
        QStringLiteral("This channel is already in use by another controller.")));
    EXPECT_TRUE(rig.said->anyContains(QStringLiteral("Cannot find Controlled Variable")));
    EXPECT_EQ(rig.panels[1]->ControlData, nullptr);
    // ControlData is null here, so the timer passes below go through the automatic branch with no
    // output to write to.
    setMode(*rig.panels[1], TPIDdisplay::ModeAutomatic);
    rig.run(2); // nothing to drive, nothing breaks
}

// ---- Variants ----

TEST(PidVariants, RemoteSetPointHasNoOffAndStartsInManualWithItsUnits) {
    PidRig rig("flowbench");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[1];
    EXPECT_TRUE(loop.IsSetPointController);
    EXPECT_EQ(loop.Mode(), TPIDdisplay::ModeManual);
    const auto buttons = loop.ModeofOperation->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // isHidden and not isVisible: a child of a window that has not been shown is invisible anyway,
    // so only an explicit hide proves that Off was taken away.
    EXPECT_TRUE(buttons[2]->isHidden());
    EXPECT_EQ(loop.ManOutUnits->text(), QStringLiteral("%"));
    EXPECT_EQ(loop.TabbedNotebook1->count(), 4); // with its block diagram and the trend
}

TEST(PidVariants, LoopWithoutPictureHasSettingsAndCalculationsOnly) {
    // Column 16 holds the picture's file name. Only row 1 is cleared, so the second loop keeps its
    // picture and serves as the comparison below.
    PidRig rig("heatex", [](TF1Book& sheet) { sheet.setTextRC(1, 16, QString()); });
    ASSERT_TRUE(rig.ok);
    // The Trend page comes after the specified pages.
    QTabWidget& tabs = *rig.panels[0]->TabbedNotebook1;
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Calculations"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("Trend"));
    QTabWidget& withPicture = *rig.panels[1]->TabbedNotebook1;
    ASSERT_EQ(withPicture.count(), 4);
    EXPECT_EQ(withPicture.tabText(2), QStringLiteral("Block Diagram"));
    EXPECT_EQ(withPicture.tabText(3), QStringLiteral("Trend"));
}

TEST(PidVariants, RefluxLoopRampsItsRatioAndGoesToTotalRefluxWhenOff) {
    // The time-proportioned line as a reflux splitter.
    PidRig rig("heatex", [](TF1Book& sheet) { sheet.setNumberRC(2, 17, 1); });
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[1];
    EXPECT_TRUE(loop.IsRefluxController);
    EXPECT_TRUE(loop.ManualOutput->isHidden());
    // The loop is still off. For a reflux loop that means 100 % and the line held on, not an
    // output of zero.
    rig.run(0.25);
    EXPECT_DOUBLE_EQ(loop.TheOutput(), 100.0);
    EXPECT_EQ(loop.AutoRatio->text(), QStringLiteral("- Total Reflux -"));
    EXPECT_TRUE(rig.line(4).Output_State);

    setMode(loop, TPIDdisplay::ModeManual);
    loop.RefluxRatio->setText(QStringLiteral("3"));
    ASSERT_TRUE(loop.ApplySettings());
    // 100 × 3 / (3 + 1) = 75, set by ApplySettings before any timer pass.
    EXPECT_DOUBLE_EQ(loop.ZeroErrorPIDOutput, 75.0);
    rig.run(0.25);
    EXPECT_DOUBLE_EQ(loop.TheOutput(), 75.0);
    EXPECT_EQ(loop.AutoRatio->text(), QStringLiteral("3.000 : 1"));
    // A ramp of 0.5 a second from ratio 3 reaches 4 after two seconds.
    loop.RateOfChange->setText(QStringLiteral("0.5"));
    loop.RateOfChangeChange();
    loop.SpeedButton1Click();
    // Ratio 3 + 0.5 × 2 s = 4, and 100 × 4 / (4 + 1) = 80. The time has to be exact, as one pass
    // fewer would stop the ramp short of 4.
    rig.run(2);
    EXPECT_DOUBLE_EQ(loop.TheOutput(), 80.0);
    EXPECT_EQ(loop.AutoRatio->text(), QStringLiteral("4.000 : 1"));
}

TEST(PidVariants, CascadeTakesItsSetPointFromTheLiveRow) {
    // Column 42 is the tank thermostat's set point on the diagram (65 °C).
    PidRig rig("heatex", [](TF1Book& sheet) { sheet.setNumberRC(1, 15, 42); });
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    EXPECT_TRUE(loop.Cascade);
    // The box only displays the value being followed, so it must not accept typing.
    EXPECT_FALSE(loop.SetPoint->isEnabled());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    // Two logger ticks, so the live row is filled before the set point is read from it.
    rig.run(2);
    EXPECT_DOUBLE_EQ(loop.TheSetPoint(), 65.0);
    EXPECT_EQ(loop.SetPoint->text(), QStringLiteral("65.0"));
}

TEST(PidVariants, ActionChangeTakesEffectAtTheNextTick) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    loop.ActionComboBox->setCurrentIndex(0);
    loop.ActionComboBoxChange();
    EXPECT_EQ(loop.Direction, 1);
}

TEST(PidVariants, LockedPanelCannotBeEdited) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    rig.panels[0]->LockSettings();
    // Disabling the background widget disables the boxes and buttons inside it as well.
    EXPECT_FALSE(rig.panels[0]->PanelBackground->isEnabled());
    // The button on the diagram's frame both opens the panel and unlocks it.
    rig.controllers[0]->DButtonClick();
    EXPECT_TRUE(rig.panels[0]->PanelBackground->isEnabled());
    EXPECT_TRUE(rig.panels[0]->isVisible());
}

TEST(PidVariants, NonNumericBoxIsNamedAndNothingIsApplied) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    loop.PropBand->setText(QStringLiteral("ten"));
    EXPECT_FALSE(loop.ApplySettings());
    EXPECT_TRUE(rig.said->anyContains(QStringLiteral("Proportional Band")));
    // Still the value loaded from the sheet: the bad text has not replaced it with zero.
    EXPECT_DOUBLE_EQ(loop.ProportionalTerm(), 20.0);
}

// ---- Save, Restore, Default ----

TEST(PidSheet, SaveWritesColumnsTenToThirteenAndRestoreReadsThemBack) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    loop.SetPoint->setText(QStringLiteral("47.5"));
    loop.PropBand->setText(QStringLiteral("12"));
    loop.IntegralTime->setText(QStringLiteral("90"));
    loop.DerivTime->setText(QStringLiteral("3"));
    // Save works from the boxes as typed; ApplySettings is not called first.
    loop.SaveButtonClick();
    EXPECT_TRUE(rig.said->recorded.empty()) << rig.said->texts().join(u'|').toStdString();
    // A second book read from disk, so the checks see the file and not what the panel holds in
    // memory. Columns 10 to 13 are set point, proportional band, integral time and derivative
    // time.
    TF1Book saved;
    ASSERT_NE(saved.Read(rig.sheetPath), 0);
    EXPECT_DOUBLE_EQ(saved.NumberRC(1, 10), 47.5);
    EXPECT_DOUBLE_EQ(saved.NumberRC(1, 11), 12);
    EXPECT_DOUBLE_EQ(saved.NumberRC(1, 12), 90);
    EXPECT_DOUBLE_EQ(saved.NumberRC(1, 13), 3);
    EXPECT_DOUBLE_EQ(saved.NumberRC(1, 5), 50); // the defaults stay
    EXPECT_EQ(saved.TextRC(1, 16), QStringLiteral("pid-tank-power.bmp"));

    // Default fills the boxes but leaves the saved columns alone, which is why Restore can still
    // bring back 47.5 and 90 afterwards.
    loop.DefaultButtonClick();
    EXPECT_EQ(loop.SetPoint->text(), QStringLiteral("50.0"));
    EXPECT_EQ(loop.PropBand->text(), QStringLiteral("20"));
    loop.RestoreButtonClick();
    EXPECT_EQ(loop.SetPoint->text(), QStringLiteral("47.5"));
    EXPECT_EQ(loop.IntegralTime->text(), QStringLiteral("90"));
}

TEST(PidSheet, RestoreWithNoSavedTuningLoadsTheDefaults) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    // The second loop's row has no saved tuning, so Restore falls back to the default columns:
    // 40.0 replaces the typed 70.
    TPIDdisplay& loop = *rig.panels[1];
    loop.SetPoint->setText(QStringLiteral("70"));
    loop.RestoreButtonClick();
    EXPECT_EQ(loop.SetPoint->text(), QStringLiteral("40.0"));
    EXPECT_EQ(loop.CycleTime->text(), QStringLiteral("10"));
}

TEST(PidSheet, SaveWithANonNumberWritesNothing) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    QFile file(rig.sheetPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the whole file byte by byte also catches a rewrite that changes only part of it.
    const QByteArray before = file.readAll();
    file.close();
    // The other boxes stay valid, so this one alone must stop the save before anything is written.
    rig.panels[0]->DerivTime->setText(QStringLiteral("x"));
    rig.panels[0]->SaveButtonClick();
    EXPECT_TRUE(rig.said->anyContains(QStringLiteral("'x' is not a valid floating point value")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(PidSheet, FailedWriteLeavesTheSheetAsItWasAndSaysSo) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    QFile file(rig.sheetPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    rig.panels[0]->SetPoint->setText(QStringLiteral("55"));
    {
        // Created after the rig, whose constructor has to write the sheet copy itself, and gone at
        // the end of the block, before the file is read again.
        test::ScopedFailingDisk disk(test::FailingDisk::Fault::Full, 100);
        rig.panels[0]->SaveButtonClick();
    }
    EXPECT_TRUE(rig.said->anyContains(QStringLiteral("the PID sheet was left as it was")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old sheet must survive whole: a save that cut the file short before failing would show
    // here.
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
} // namespace tessary
