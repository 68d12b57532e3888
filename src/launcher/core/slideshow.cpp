/*
 * Keeps the position in one presentation at a time. After Start(2, 3), two calls of Next reach
 * slide 3; a third clears the position through Home and returns false. A slide count below 1 goes
 * straight to Home.
 */
#include "launcher/core/slideshow.h"

namespace corvane {

void TSlideShow::Start(int presentation, int slideCount) {
    if (slideCount < 1) {
        Home();
        return;
    }
    FCurrentPresentation = presentation;
    FCurrentSlide = 1;
    FMaxSlides = slideCount;
}

bool TSlideShow::Next() {
    if (!Active() || FCurrentSlide >= FMaxSlides) {
        Home();
        return false;
    }
    ++FCurrentSlide;
    return true;
}

bool TSlideShow::Previous() {
    if (!Active() || FCurrentSlide < 2) {
        Home();
        return false;
    }
    --FCurrentSlide;
    return true;
}

void TSlideShow::Home() {
    FCurrentPresentation = 0;
    FCurrentSlide = 0;
    FMaxSlides = 0;
}

} // namespace corvane
