/*
 * Walks TSlideShow through scripted key steps and records the slide number after each one. Slide 0
 * stands for the main page, and the active flag and presentation number have to agree with it
 * after every step.
 */
#include "launcher/core/slideshow.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvane;

namespace {

struct NavigationCase {
    const char* name;
    int slides;
    const char* steps;   // 'N' next, 'P' previous, 'H' home
    const char* visited; // the slide after each step, '0' on the main page
};

void PrintTo(const NavigationCase& c, std::ostream* os) {
    *os << c.name;
}

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, Steps) {
    const NavigationCase& c = GetParam();
    TSlideShow show;
    // Presentation 2 rather than 1, so a presentation number mixed up with the first slide would
    // be noticed.
    show.Start(2, c.slides);
    std::string visited;
    for (const char* step = c.steps; *step; ++step) {
        if (*step == 'N')
            show.Next();
        else if (*step == 'P')
            show.Previous();
        else
            show.Home();
        // One digit per step, so a row can have at most nine slides. For three slides "NNPP"
        // starts on slide 1 and records 2, 3, 2, 1.
        visited += char('0' + show.CurrentSlide());
        EXPECT_EQ(show.Active(), show.CurrentSlide() > 0);
        EXPECT_EQ(show.CurrentPresentation(), show.Active() ? 2 : 0);
    }
    EXPECT_EQ(visited, c.visited);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(NavigationCase{"next past the last slide returns home", 3, "NNN", "230"},
                      NavigationCase{"previous on the first slide returns home", 3, "P", "0"},
                      NavigationCase{"forward and back", 3, "NNPP", "2321"},
                      NavigationCase{"a single slide", 1, "N", "0"},
                      NavigationCase{"home from the middle", 3, "NH", "20"},
                      NavigationCase{"steps on the main page stay there", 3, "NNNNP", "23000"},
                      NavigationCase{"no slides never starts", 0, "N", "0"}));

// The table records slides after a step, so the state right after Start is checked here.
TEST(Navigation, StartsOnTheFirstSlide) {
    TSlideShow show;
    EXPECT_FALSE(show.Active());
    show.Start(4, 2);
    EXPECT_TRUE(show.Active());
    EXPECT_EQ(show.CurrentPresentation(), 4);
    EXPECT_EQ(show.CurrentSlide(), 1);
}

} // namespace
