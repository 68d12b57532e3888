// Gauge and history windows over scripted channels (offscreen).

#include "graph_fixture.h"
#include "logging/gauge.h"
#include "logging/history.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Scripted channels: a test changes the readings with set() and then triggers the window's update
// itself, so nothing depends on real time.
class FakeChannels : public TIOXChannels {
public:
    std::vector<TIOXChannelHeader> heads;
    std::vector<TIOXChannelValue> now;
    std::vector<TIOXChannelHeader> headers() const override { return heads; }
    std::vector<TIOXChannelValue> values() const override { return now; }
    // The channel counts from 0 and must already exist. The second value is ten times the volts,
    // so a window that mixes up the two readings shows a wrong number.
    void set(int channel, float volts) {
        now[std::size_t(channel)] = {QString::number(volts), QString::number(volts * 10), volts,
                                     volts * 10};
    }
};

// Both lists grow together, so every channel with a header also has a reading that set() can
// replace.
FakeChannels channels(int n, float lo, float hi) {
    FakeChannels c;
    for (int i = 0; i < n; ++i) {
        c.heads.push_back({QStringLiteral("T%1").arg(i), QStringLiteral("C"), lo, hi});
        c.now.push_back({});
    }
    return c;
}

class GaugeHistory : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is built, so this runs ahead of all
    // tests in the suite.
    static void SetUpTestSuite() { tessary::test::ensureApplication(); }
};

} // namespace

TEST_F(GaugeHistory, GaugeGeometryAndRanges) {
    struct Case {
        int n;
        float lo, hi, volts;
        int min, max, value;
    } cases[] = {
        {6, -5.f, 5.f, 1.234f, -500, 500, 123},
        {1, -10.f, 10.f, 2.5f, -1000, 1000, 250},
        {3, 0.f, 5.f, 0.125f, 0, 500, 12}, // ties to even
    };
    // The bars count in hundredths of a volt: 1.234 V becomes 123 on a scale from -500 to 500, and
    // 0.125 V, exactly 12.5, rounds to the even 12.
    for (const Case& c : cases) {
        FakeChannels ch = channels(c.n, c.lo, c.hi);
        TGaugeForm gauge(ch);
        EXPECT_EQ(gauge.width(), 32 * c.n);
        EXPECT_EQ(gauge.height(), 215);
        // Sets the last channel, which is the one back() reads below. Each gauge takes 32 pixels,
        // so with six channels the last panel starts at 160 in a form 192 wide.
        ch.set(c.n - 1, c.volts);
        gauge.UpdateGauges();
        const QProgressBar* bar = gauge.All_Gauge.back();
        EXPECT_EQ(bar->minimum(), c.min);
        EXPECT_EQ(bar->maximum(), c.max);
        EXPECT_EQ(bar->value(), c.value);
        EXPECT_EQ(gauge.All_Panels.back()->geometry(), QRect(32 * (c.n - 1), 1, 30, 150));
        EXPECT_EQ(gauge.All_Raw.back()->text(), QString::number(c.volts));
        EXPECT_EQ(gauge.All_Eng.back()->toolTip(), QStringLiteral("C"));
        EXPECT_EQ(gauge.All_Labels.back()->geometry().top(), 198);
    }
}

TEST_F(GaugeHistory, HistoryScrollsAfter101Readings) {
    FakeChannels ch = channels(2, -5.f, 5.f);
    THistoryForm history(ch);
    EXPECT_TRUE(history.Timer1.isActive());
    // With the timer stopped, readings arrive solely through the direct calls below and the counts
    // are exact.
    history.StopHistory();
    EXPECT_FALSE(history.Timer1.isActive());
    // Readings 0.00 to 1.00 fill points 0 to 100. The last one marks the chart as full and sets
    // the sample number back to 0.
    for (int i = 0; i < 101; ++i) {
        ch.set(0, float(i) / 100.f);
        history.Sensor_ReadingTimer();
    }
    EXPECT_TRUE(history.ChartAlreadyFull);
    EXPECT_EQ(history.SampleNumber, 0);
    ASSERT_EQ(history.Curves[0]->count(), 101);
    EXPECT_FLOAT_EQ(float(history.Curves[0]->at(100).y()), 1.0f);

    // Reading 102 pushes out the oldest. The others move down one place and their X values are
    // renumbered, so point 0 is now 0.01 at X = 0, the former last value sits at 99 and the new
    // one at 100.
    ch.set(0, 4.5f);
    history.Sensor_ReadingTimer();
    ASSERT_EQ(history.Curves[0]->count(), 101);
    EXPECT_EQ(history.Curves[0]->at(0).x(), 0.0);
    EXPECT_FLOAT_EQ(float(history.Curves[0]->at(0).y()), 0.01f);
    EXPECT_FLOAT_EQ(float(history.Curves[0]->at(99).y()), 1.0f);
    EXPECT_FLOAT_EQ(float(history.Curves[0]->at(100).y()), 4.5f);
    history.ResumeHistory();
    EXPECT_TRUE(history.Timer1.isActive());
}

TEST_F(GaugeHistory, CheckBoxesHideCurvesAndTheButtonWidens) {
    FakeChannels ch = channels(3, -5.f, 5.f);
    THistoryForm history(ch);
    ASSERT_EQ(history.PlotList.size(), 3u);
    // The boxes start at 496, exactly the width of the narrow window, so they are out of sight
    // until the button widens it to 556.
    EXPECT_EQ(history.PlotList[0]->x(), 496);
    history.PlotList[1]->click();
    EXPECT_FALSE(history.Curves[1]->isVisible());
    EXPECT_TRUE(history.Curves[0]->isVisible());
    history.MenuButton->click();
    EXPECT_EQ(history.width(), 556);
    EXPECT_EQ(history.MenuButton->text(), QStringLiteral("<<"));
    history.MenuButton->click();
    EXPECT_EQ(history.width(), 496);
    EXPECT_EQ(history.MenuButton->text(), QStringLiteral(">>"));
}
