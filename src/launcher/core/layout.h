#pragma once
// Where the menu window goes on the screen and where its controls stand in it. Controls are
// placed on the design page of 792 by 575 and scaled with the window, so the menu keeps its
// look when the window is maximised on a small screen.

#include <QRect>
#include <QSize>

namespace corvane {

inline constexpr QSize kDesignSize{792, 575};
inline constexpr QSize kWindowSize{800, 600};

struct TWindowPlacement {
    bool Warn = false;     // screen narrower than the menu
    bool Maximise = false; // otherwise a normal window with `Geometry`
    QRect Geometry;
};

TWindowPlacement PlaceWindow(const QRect& screen);

// Design-page rectangles (buttons 1 to 5; 1 is the lowest).
QRect ButtonRect(int n);
QRect InstallButtonRect();
QRect WebButtonRect();
QRect ExitButtonRect(); // Home stands there during a presentation
QRect PreviousButtonRect();
QRect NextButtonRect();
QRect DescriptionRect(const QRect& button);
QRect TitleRect();
QRect LogoRect();

// The factor that fits the design page into a window of `client` size.
double ScaleFor(const QSize& client);
QRect Scaled(const QRect& design, double scale);

} // namespace corvane
