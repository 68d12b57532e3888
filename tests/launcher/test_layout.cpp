/*
 * Checks the launcher's page geometry as rectangle arithmetic, without creating a window. The
 * parameterised cases pass screen rectangles to PlaceWindow and compare the warning, the maximise
 * flag and the resulting window. The remaining tests work in design-page coordinates: the spacing
 * of the button column, controls that must not overlap, and the scaling from the design page to a
 * real window size.
 */
#include "launcher/core/layout.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct ScreenCase {
    const char* name;
    QRect screen;
    bool warn;
    bool maximise;
    QRect window;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase; failures then show the case name instead of raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreenWidth : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenWidth, PlacesTheWindow) {
    const ScreenCase& c = GetParam();
    const TWindowPlacement placement = PlaceWindow(c.screen);
    EXPECT_EQ(placement.Warn, c.warn);
    EXPECT_EQ(placement.Maximise, c.maximise);
    EXPECT_EQ(placement.Geometry, c.window);
}

// The boundary is a width of 800: 799 warns, 800 does not but is still maximised. Larger screens
// centre an 800 x 600 window, offset by the screen's own origin: on the second screen x is 1920 +
// (1280 - 800) / 2 = 2160 and y is (1024 - 600) / 2 = 212.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenWidth,
    ::testing::Values(
        ScreenCase{"640 wide: warned, maximised", {0, 0, 640, 480}, true, true, {0, 0, 640, 480}},
        ScreenCase{"799 wide: warned", {0, 0, 799, 600}, true, true, {0, 0, 799, 600}},
        ScreenCase{
            "exactly 800: maximised, no warning", {0, 0, 800, 600}, false, true, {0, 0, 800, 600}},
        ScreenCase{"1024 wide: centred", {0, 0, 1024, 768}, false, false, {112, 84, 800, 600}},
        ScreenCase{"second screen: centred on it",
                   {1920, 0, 1280, 1024},
                   false,
                   false,
                   {2160, 212, 800, 600}}));

TEST(Layout, ButtonsClimbSixtyPixelsFromTheExitButton) {
    EXPECT_EQ(WebButtonRect().top(), ExitButtonRect().top() - 60);
    EXPECT_EQ(InstallButtonRect().top(), WebButtonRect().top() - 60);
    EXPECT_EQ(ButtonRect(1).top(), InstallButtonRect().top() - 60);
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(ButtonRect(n).top(), ButtonRect(n - 1).top() - 60) << n;
    EXPECT_EQ(ButtonRect(1).size(), QSize(180, 29));
}

TEST(Layout, EveryControlStaysOnTheDesignPageClearOfTheOthers) {
    const QRect page(QPoint(0, 0), kDesignSize);
    const QRect controls[] = {ButtonRect(1),
                              ButtonRect(2),
                              ButtonRect(3),
                              ButtonRect(4),
                              ButtonRect(5),
                              InstallButtonRect(),
                              WebButtonRect(),
                              ExitButtonRect(),
                              PreviousButtonRect(),
                              NextButtonRect(),
                              TitleRect(),
                              LogoRect(),
                              DescriptionRect(ButtonRect(5))};
    for (const QRect& a : controls) {
        EXPECT_TRUE(page.contains(a)) << a.x() << "," << a.y();
        // Identity is compared by address, because a rectangle intersects itself.
        for (const QRect& b : controls)
            EXPECT_TRUE(&a == &b || !a.intersects(b)) << a.x() << "," << a.y();
    }
}

TEST(Layout, ScalesTheDesignPageIntoTheWindow) {
    EXPECT_DOUBLE_EQ(ScaleFor({792, 575}), 1.0);
    // The smaller ratio wins: 640 / 792 is about 0.81 and 480 / 575 about 0.83, so the width
    // decides. An empty window falls back to 1.0.
    EXPECT_DOUBLE_EQ(ScaleFor({640, 480}), 640.0 / 792);
    EXPECT_DOUBLE_EQ(ScaleFor({1600, 575}), 1.0); // the narrower side decides
    EXPECT_DOUBLE_EQ(ScaleFor({0, 0}), 1.0);
    // The height of 29 halves to 14.5 and is rounded up to 15.
    EXPECT_EQ(Scaled({24, 534, 180, 29}, 0.5), QRect(12, 267, 90, 15));
}

} // namespace
