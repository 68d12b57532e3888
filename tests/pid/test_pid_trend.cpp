// The PID panel's Trend page on the sample rigs in simulated time: the readings arrive,
// the thinned trend stays bounded, a set-point step in automatic is measured until it settles
// and can be copied as text, and leaving automatic abandons the measurement.

#include "pidrig.h"
#include "sources/controls.h"
#include "tools/pid/trendview.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace tessary {
namespace {

void pumpAndCooling(PidRig& rig) {
    rig.line(0).DigitalOutSet(true); // pump
    rig.line(2).DigitalOutSet(true); // cold water through the hand valve a quarter open
    rig.model->setHandValve(0.25);
}

// The tank loop (heater power) held at 40 °C, then stepped to 55 °C.
void stepTheTankLoop(PidRig& rig, TPIDdisplay& loop) {
    pumpAndCooling(rig);
    loop.SetPoint->setText(QStringLiteral("40"));
    ASSERT_TRUE(loop.ApplySettings());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    rig.run(600);
    loop.SetPoint->setText(QStringLiteral("55"));
    ASSERT_TRUE(loop.ApplySettings());
}

TEST(PidTrend, ReadingsArriveAndTheThinnedTrendStaysBounded) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    pumpAndCooling(rig);
    setMode(loop, TPIDdisplay::ModeManual);
    loop.ManualOutput->setValue(40);
    rig.run(2);
    const TTrendBuffer& trend = loop.Trend();
    ASSERT_FALSE(trend.points().empty());
    EXPECT_NEAR(trend.points().back().measured, loop.MeasuredData->ProcessValue(), 0.5);
    EXPECT_DOUBLE_EQ(trend.points().back().output, loop.TheOutput());

    // Twice the window at four readings a second: 4800 readings, at most one point a slot.
    rig.run(2 * trend.windowS());
    EXPECT_LE(int(trend.points().size()), trend.maxPoints() + 1);
    EXPECT_GE(int(trend.points().size()), trend.maxPoints() - 1);
    EXPECT_LE(trend.points().back().t - trend.points().front().t, trend.windowS());
    EXPECT_DOUBLE_EQ(trend.points().back().setPoint, loop.TheSetPoint());
}

// The flow bench's valve loop answers in seconds: a step down from 0.8 to 0.6 L/min settles
// well inside a few minutes.
TEST(PidTrend, StepInAutomaticIsMeasuredUntilItSettlesAndCopiedAsText) {
    PidRig rig("flowbench");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    loop.TabbedNotebook1->setCurrentIndex(loop.TabbedNotebook1->count() - 1);
    ASSERT_EQ(loop.TabbedNotebook1->tabText(loop.TabbedNotebook1->currentIndex()),
              QStringLiteral("Trend"));
    rig.line(0).DigitalOutSet(true); // pump
    loop.SetPoint->setText(QStringLiteral("0.8"));
    ASSERT_TRUE(loop.ApplySettings());
    setMode(loop, TPIDdisplay::ModeAutomatic);
    rig.run(120);
    EXPECT_FALSE(loop.StepResponse().started());
    loop.SetPoint->setText(QStringLiteral("0.6"));
    ASSERT_TRUE(loop.ApplySettings());
    rig.run(1);
    EXPECT_TRUE(loop.StepResponse().active());
    EXPECT_TRUE(loop.StepSummary->text().contains(QStringLiteral("Status: Responding")))
        << loop.StepSummary->text().toStdString();
    EXPECT_TRUE(loop.StepSummary->text().contains(QStringLiteral("0.8 L/min -> 0.6 L/min")));

    for (int k = 0; k < 30 && loop.StepResponse().active(); ++k)
        rig.run(10);
    const TStepSummary& s = loop.StepResponse().summary();
    ASSERT_EQ(s.state, TStepSummary::State::Settled) << loop.StepResponseText().toStdString();
    EXPECT_GT(s.riseTimeS, 0.5);
    EXPECT_GT(s.settlingTimeS, s.riseTimeS);
    EXPECT_GT(s.iae, 0.0);
    EXPECT_NEAR(loop.MeasuredData->ProcessValue(), 0.6, 0.02);

    const QString shown = loop.StepSummary->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Status: Settled")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Settling time (\u00b12 %): ")));
    QApplication::clipboard()->clear();
    loop.CopyStepButton->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Step response, FIC1 (Flow)\n")))
        << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(shown));
    EXPECT_TRUE(rig.said->recorded.empty()) << rig.said->texts().join(u'|').toStdString();
}

TEST(PidTrend, LeavingAutomaticAbandonsTheStepAndANewStepStartsAgain) {
    PidRig rig("heatex");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& loop = *rig.panels[0];
    stepTheTankLoop(rig, loop);
    rig.run(20);
    ASSERT_TRUE(loop.StepResponse().active());
    setMode(loop, TPIDdisplay::ModeManual);
    EXPECT_FALSE(loop.StepResponse().active());
    EXPECT_TRUE(loop.StepResponseText().endsWith(
        QStringLiteral("Status: Abandoned: the loop left Automatic.")));
    // A set-point change outside automatic is no step.
    loop.SetPoint->setText(QStringLiteral("50"));
    ASSERT_TRUE(loop.ApplySettings());
    rig.run(1);
    EXPECT_FALSE(loop.StepResponse().active());

    setMode(loop, TPIDdisplay::ModeAutomatic);
    rig.run(1);
    loop.SetPoint->setText(QStringLiteral("45"));
    ASSERT_TRUE(loop.ApplySettings());
    rig.run(1);
    EXPECT_TRUE(loop.StepResponse().active());
    EXPECT_DOUBLE_EQ(loop.StepResponse().oldSetPoint(), 50.0);
    EXPECT_DOUBLE_EQ(loop.StepResponse().setPoint(), 45.0);
}

TEST(PidTrend, CascadeLoopRecordsNoSteps) {
    PidRig rig("column");
    ASSERT_TRUE(rig.ok);
    TPIDdisplay& inner = *rig.panels[1];
    setMode(inner, TPIDdisplay::ModeAutomatic);
    rig.run(2);
    setMode(*rig.panels[0], TPIDdisplay::ModeManual);
    rig.panels[0]->ManualOutput->setValue(90);
    rig.run(3);
    EXPECT_DOUBLE_EQ(inner.TheSetPoint(), 90.0);
    EXPECT_FALSE(inner.StepResponse().started());
}

// Readings arriving faster than the screen: one repaint for many.
TEST(PidTrend, RepaintsAreCoalesced) {
    test::ensureApplication();
    TTrendBuffer buffer;
    TPidTrendView view(buffer);
    view.setScales(QStringLiteral("°C"), QStringLiteral("%"), 0, 100);
    view.resize(500, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    view.installEventFilter(&counter);
    for (int k = 0; k < 100; ++k) {
        buffer.add({k * 0.25, 50.0, 40.0 + k * 0.1, 30.0});
        view.dataChanged();
    }
    EXPECT_EQ(counter.paints, 0); // nothing yet: the repaint waits for its timer
    QTRY_VERIFY(counter.paints >= 1);
    EXPECT_EQ(counter.paints, 1);
}

} // namespace
} // namespace tessary
