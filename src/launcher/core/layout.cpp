/*
 * Computes the rectangles of the menu window and its controls from constants and arguments,
 * keeping no state. Control rectangles are in design-page units: ScaleFor gives the factor for a
 * client size, and Scaled applies it to turn them into window pixels.
 */
#include "launcher/core/layout.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 29;
constexpr int kLeft = 24;
constexpr int kBottomRow = 534;
constexpr int kRowStep = 60;

// Rows count upwards: button 5 is in row 7, with its top at 534 - 7 * 60 = 114.
QRect LeftColumn(int row) { // row 0 is the bottom one
    return {kLeft, kBottomRow - row * kRowStep, kButtonWidth, kButtonHeight};
}

} // namespace

TWindowPlacement PlaceWindow(const QRect& screen) {
    if (screen.width() < kWindowSize.width())
        return {.Warn = true, .Maximise = true, .Geometry = screen};
    // A screen of exactly this width still holds the menu, so it is maximised without a warning.
    if (screen.width() == kWindowSize.width())
        return {.Warn = false, .Maximise = true, .Geometry = screen};
    QRect window(QPoint(0, 0), kWindowSize);
    window.moveCenter(screen.center());
    return {.Warn = false, .Maximise = false, .Geometry = window};
}

// From the bottom: Exit, Website, Install, then buttons 1 to 5.
QRect ExitButtonRect() {
    return LeftColumn(0);
}
QRect WebButtonRect() {
    return LeftColumn(1);
}
QRect InstallButtonRect() {
    return LeftColumn(2);
}
QRect ButtonRect(int n) {
    return LeftColumn(2 + n);
}

// Starts at 792 - 2 * 204 = 384 and ends 24 short of Next, which starts at 588.
QRect PreviousButtonRect() {
    return {kDesignSize.width() - 2 * (kButtonWidth + kLeft), kBottomRow, kButtonWidth,
            kButtonHeight};
}

QRect NextButtonRect() {
    return {kDesignSize.width() - kButtonWidth - kLeft, kBottomRow, kButtonWidth, kButtonHeight};
}

QRect DescriptionRect(const QRect& button) {
    // QRect::right() is the last column inside, hence the + 1: for a left-column button 203 + 1 +
    // 16 = 220.
    const int left = button.right() + 1 + 16;
    return {left, button.top(), kDesignSize.width() - left - kLeft, button.height()};
}

QRect TitleRect() {
    return {120, 24, kDesignSize.width() - 120 - kLeft, 56};
}

QRect LogoRect() {
    return {16, 12, 80, 80};
}

double ScaleFor(const QSize& client) {
    if (client.isEmpty())
        return 1.0;
    // The smaller ratio keeps both directions inside: 800 by 600 gives the lesser of 1.010 and
    // 1.043.
    return std::min(double(client.width()) / kDesignSize.width(),
                    double(client.height()) / kDesignSize.height());
}

QRect Scaled(const QRect& design, double scale) {
    const auto at = [scale](int v) { return int(std::lround(v * scale)); };
    return {at(design.x()), at(design.y()), at(design.width()), at(design.height())};
}

} // namespace corvane
