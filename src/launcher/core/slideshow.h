#pragma once
// Which slide of which presentation is showing. Stepping past either end leaves the
// presentation: the menu then returns to its main page.

namespace corvane {

class TSlideShow {
public:
    void Start(int presentation, int slideCount);
    // False when the step left the presentation.
    bool Next();
    bool Previous();
    void Home();

    bool Active() const { return FCurrentPresentation > 0; }
    int CurrentPresentation() const { return FCurrentPresentation; }
    int CurrentSlide() const { return FCurrentSlide; } // from 1

private:
    int FCurrentPresentation = 0; // 0 on the main page
    int FCurrentSlide = 0;
    int FMaxSlides = 0;
};

} // namespace corvane
