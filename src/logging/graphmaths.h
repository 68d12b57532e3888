#pragma once
// The graph's arithmetic without a chart: round axis ticks, logarithmic ranges and fitted
// lines with their equations.

#include <QPointF>
#include <QString>

#include <array>
#include <vector>

namespace tessary {

// An axis from `min` to `max` with a tick every `step`; both ends lie on ticks.
struct AxisTicks {
    double min = 0.0;
    double max = 1.0;
    double step = 0.2;
    friend bool operator==(const AxisTicks&, const AxisTicks&) = default;
};

// Pixels left between the outermost data point and the axis end, so a marker drawn on the
// first or last point is not cut by the plot frame.
inline constexpr double kAxisMarginPx = 8.0;
// The least room a tick label gets along an axis.
inline constexpr double kTickSpacingPx = 60.0;

// The round step (1, 2 or 5 x 10^n) nearest above `rough`; 0 for a step that is not
// positive and finite.
double niceStep(double rough);
// Ticks at round values for data from `lo` to `hi` on an axis `pixels` long: at most one
// tick per kTickSpacingPx, the ends moved out to whole steps and, where a data end would
// fall within kAxisMarginPx of the axis end, one step further.
AxisTicks niceTicks(double lo, double hi, double pixels);
// The round step for a range fixed by the user, and the first tick at or above its start.
AxisTicks ticksWithin(double min, double max, double pixels);

// A logarithmic axis from the decade at or below `lo` to the decade at or above `hi`
// (both positive), one decade further where a data end would sit on the frame; one decade
// when the values are not positive.
AxisTicks niceLogRange(double lo, double hi, double pixels);

enum class FitKind { None, Linear, Power, Exponential, Logarithmic };
inline constexpr std::array<FitKind, 5> kFitKinds{FitKind::None, FitKind::Linear, FitKind::Power,
                                                  FitKind::Exponential, FitKind::Logarithmic};

// The curve y = f(x) fitted by least squares: linear y = a + b·x, power y = a·x^b,
// exponential y = a·e^(b·x), logarithmic y = a + b·ln x. R² is that of the straight line
// the fit is made on (on ln x and ln y where the kind takes logarithms), as spreadsheets
// report it.
struct CurveFit {
    FitKind kind = FitKind::None;
    bool ok = false;
    double a = 0.0;
    double b = 0.0;
    double r2 = 0.0;
    QString reason; // why there is no fit, when !ok
};

// The names offered in the configuration dialog, in FitKind order.
QString fitKindName(FitKind kind);
// Points whose X or Y is an empty cell or not finite must not reach here.
CurveFit fitCurve(FitKind kind, const std::vector<QPointF>& points);
double fitValue(const CurveFit& fit, double x);
// "y = 0.316·x^-0.25" and the like, with four significant digits.
QString fitEquation(const CurveFit& fit);

} // namespace tessary
