/*
 * Works out axis ranges with round tick steps, and fits lines to points by least squares. For a
 * linear axis niceTicks derives a step from the data span and the pixel length, then moves the
 * ends out to round values; ticksWithin keeps the ends it is given and picks just the step;
 * niceLogRange counts in decades. fitCurve fills a CurveFit that fitValue and fitEquation read
 * back, so the meaning of a and b for each kind must agree in all three.
 */
#include "logging/graphmaths.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessary {

namespace {
// Tolerance for values that sit on a step but were computed with rounding error.
constexpr double kSnap = 1e-9;

// Without the tolerance 0.3 / 0.1, which computes as just under 3, would be floored to 2 and the
// axis would start a whole unit too low.
double floorTo(double v, double unit) {
    return std::floor(v / unit + kSnap) * unit;
}
double ceilTo(double v, double unit) {
    return std::ceil(v / unit - kSnap) * unit;
}

// The mantissa (1, 2 or 5) of a round step.
double mantissa(double step) {
    // The tolerance keeps an exact power of ten in its own decade if its logarithm comes out
    // slightly low.
    return step / std::pow(10.0, std::floor(std::log10(step) + kSnap));
}

// Axis ends fall on half steps (on fifths of a 5 step): round numbers that leave a margin
// smaller than a whole step.
double endUnit(double step) {
    // The limit of 4 lies well between the mantissas 2 and 5, so rounding error cannot tip the
    // choice: step 2 gives unit 1, and step 5 gives unit 1 as well.
    return mantissa(step) > 4.0 ? step / 5.0 : step / 2.0;
}

QString number(double v) {
    return QString::number(v, 'g', 4);
}

// " + 2" or " - 2": a term after the first.
QString signedTerm(double v, const QString& unit) {
    return (v < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + number(std::abs(v)) + unit;
}
} // namespace

double niceStep(double rough) {
    // Written as a negated comparison so that NaN is caught too. A result of 0 means that no step
    // could be found.
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 0.0;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    // Takes the first round step not below the rough one: 0.3 lies in decade 0.1, where 0.1 and
    // 0.2 are too small, so the result is 0.5. The tolerance stops a value a hair above 2 from
    // jumping to 5.
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= rough * (1.0 - kSnap))
            return m * decade;
    return 10.0 * decade;
}

AxisTicks niceTicks(double lo, double hi, double pixels) {
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {};
    if (lo > hi)
        std::swap(lo, hi);
    // The limit is relative to hi, so values that differ just by rounding count as one. A lone 50
    // becomes 45 to 55; without this the span, and with it the step, would be 0.
    if (hi - lo <= std::abs(hi) * 1e-12) {
        // One value: a range round it, a tenth of the value each way (1 each way at 0).
        const double half = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= half;
        hi += half;
    }
    // Keeps the divisions by pixels below valid for a plot that has no size yet, and leaves room
    // for at least two intervals.
    pixels = std::max(pixels, 2.0 * kTickSpacingPx);
    const double intervals = std::max(1.0, std::floor(pixels / kTickSpacingPx));
    double step = niceStep((hi - lo) / intervals);
    AxisTicks t;
    // Moving the ends outwards can crowd the ticks, so a step may have to grow. For data 0 to 10
    // on five tick spacings the first step is 2 with unit 1; if the margin is below one unit the
    // ends become -1 and 11. Twelve units at step 2 need six spacings, so the step goes to 5 and
    // the same ends now pass.
    for (int tries = 0; tries < 8; ++tries) {
        const double unit = endUnit(step);
        t.step = step;
        t.min = floorTo(lo, unit);
        t.max = ceilTo(hi, unit);
        // Margins in data units depend on the final range; two passes settle it.
        for (int pass = 0; pass < 2; ++pass) {
            const double margin = kAxisMarginPx * (t.max - t.min) / pixels;
            if (lo - t.min < margin)
                t.min = floorTo(lo - margin, unit);
            if (t.max - hi < margin)
                t.max = ceilTo(hi + margin, unit);
        }
        if (step * pixels >= kTickSpacingPx * (t.max - t.min) * (1.0 - kSnap))
            break;
        // The factor 1.5 moves to the next round step: 1 to 2, 2 to 5, 5 to 10.
        step = niceStep(step * 1.5);
    }
    return t;
}

AxisTicks ticksWithin(double min, double max, double pixels) {
    // An empty, reversed or non-finite range goes back unchanged with step 0, since no interval
    // can be derived from it.
    if (!std::isfinite(min) || !std::isfinite(max) || min >= max)
        return {min, max, 0.0};
    pixels = std::max(pixels, 2.0 * kTickSpacingPx);
    const double intervals = std::max(1.0, std::floor(pixels / kTickSpacingPx));
    return {min, max, niceStep((max - min) / intervals)};
}

AxisTicks niceLogRange(double lo, double hi, double pixels) {
    // Zero, negative and non-finite ends have no usable logarithm, so one plain decade from 1 to
    // 10 stands in.
    if (!(lo > 0.0) || !(hi > 0.0) || !std::isfinite(lo) || !std::isfinite(hi))
        return {1.0, 10.0, 10.0};
    if (lo > hi)
        std::swap(lo, hi);
    pixels = std::max(pixels, 2.0 * kTickSpacingPx);
    // Whole decades: a logarithmic axis labels only its powers of ten, so both ends carry
    // a label however narrow the data.
    double first = std::floor(std::log10(lo) + kSnap);
    double last = std::ceil(std::log10(hi) - kSnap);
    // Happens when both ends sit on the same power of ten: 10 to 10 gives first = last = 1, and
    // last becomes 2.
    if (last <= first)
        last = first + 1.0;
    // Measured in decades, and taken once before either end moves, so both ends are judged by the
    // same margin. Data from 3 to 40 span decades 0 to 2, an axis from 1 to 100 if neither end is
    // within the margin.
    const double margin = kAxisMarginPx * (last - first) / pixels;
    if (std::log10(lo) - first < margin)
        first -= 1.0;
    if (last - std::log10(hi) < margin)
        last += 1.0;
    return {std::pow(10.0, first), std::pow(10.0, last), 10.0};
}

QString fitKindName(FitKind kind) {
    static const std::array<QString, 5> names{
        QStringLiteral("None"), QStringLiteral("Linear"), QStringLiteral("Power"),
        QStringLiteral("Exponential"), QStringLiteral("Logarithmic")};
    // The enum value is the index, so the names must stand in the order of FitKind.
    return names[static_cast<std::size_t>(kind)];
}

CurveFit fitCurve(FitKind kind, const std::vector<QPointF>& points) {
    CurveFit fit;
    fit.kind = kind;
    if (kind == FitKind::None) {
        fit.reason = QStringLiteral("no fit chosen");
        return fit;
    }
    // Taking logarithms turns each kind into a straight line v = intercept + b * u: for Power, ln
    // y = ln a + b ln x; for Exponential, ln y = ln a + b x; for Logarithmic, y = a + b ln x.
    const bool logX = kind == FitKind::Power || kind == FitKind::Logarithmic;
    const bool logY = kind == FitKind::Power || kind == FitKind::Exponential;
    const QString name = fitKindName(kind).toLower();
    std::vector<double> u, v;
    u.reserve(points.size());
    v.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        const auto refuse = [&](const char* axis, double value) {
            fit.reason =
                QStringLiteral("%1 %2 fit needs %3 values above zero; point %4 has %5 = %6")
                    .arg(name.startsWith(u'e') ? QStringLiteral("an") : QStringLiteral("a"), name,
                         logX && logY ? QStringLiteral("X and Y") : QString::fromLatin1(axis))
                    .arg(i + 1)
                    .arg(QString::fromLatin1(axis), number(value));
            return fit;
        };
        // A single unusable point refuses the whole fit instead of being dropped, and the message
        // names the first one, counted from 1. The negated test also refuses NaN.
        if (logX && !(p.x() > 0.0))
            return refuse("X", p.x());
        if (logY && !(p.y() > 0.0))
            return refuse("Y", p.y());
        u.push_back(logX ? std::log(p.x()) : p.x());
        v.push_back(logY ? std::log(p.y()) : p.y());
    }
    if (u.size() < 2) {
        fit.reason = QStringLiteral("a fitted line needs at least two points");
        return fit;
    }
    const double n = static_cast<double>(u.size());
    double mu = 0, mv = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        mu += u[i];
        mv += v[i];
    }
    mu /= n;
    mv /= n;
    double suu = 0, suv = 0, svv = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double du = u[i] - mu, dv = v[i] - mv;
        suu += du * du;
        suv += du * dv;
        svv += dv * dv;
    }
    // The slope divides by this spread, so points stacked on one X value cannot be fitted.
    if (!(suu > 0.0) || !std::isfinite(suu)) {
        fit.reason = QStringLiteral("all X values are equal");
        return fit;
    }
    // For (1, 2) and (2, 4) the means are 1.5 and 3, suu = 0.5 and suv = 1, so b = 2 and a = 3 - 2
    // * 1.5 = 0.
    fit.b = suv / suu;
    const double intercept = mv - fit.b * mu;
    fit.a = logY ? std::exp(intercept) : intercept;
    // Measured on the transformed values, so for Power and Exponential it describes the fit to ln
    // y. With all v equal the line is exact, and 1 avoids dividing zero by zero.
    fit.r2 = svv > 0.0 ? (suv * suv) / (suu * svv) : 1.0;
    // The exponential above can overflow to infinity even when the intercept is finite.
    fit.ok = std::isfinite(fit.a) && std::isfinite(fit.b);
    if (!fit.ok)
        fit.reason = QStringLiteral("the values are too large to fit");
    return fit;
}

double fitValue(const CurveFit& fit, double x) {
    // Does not look at fit.ok, so the caller has to. Power and Logarithmic are meant for x above
    // zero, as in the fit; kind None gives NaN.
    switch (fit.kind) {
    case FitKind::Linear:
        return fit.a + fit.b * x;
    case FitKind::Power:
        return fit.a * std::pow(x, fit.b);
    case FitKind::Exponential:
        return fit.a * std::exp(fit.b * x);
    case FitKind::Logarithmic:
        return fit.a + fit.b * std::log(x);
    case FitKind::None:
        break;
    }
    return std::nan("");
}

QString fitEquation(const CurveFit& fit) {
    // a = -3 and b = 2 read "y = 2x - 3" for Linear: signedTerm turns the constant's sign into the
    // operator. Coefficients are rounded to four significant digits, so the text is less exact
    // than fitValue.
    switch (fit.kind) {
    case FitKind::Linear:
        return QStringLiteral("y = ") + number(fit.b) + QStringLiteral("x") +
               signedTerm(fit.a, QString());
    case FitKind::Power:
        return QStringLiteral("y = ") + number(fit.a) + QStringLiteral("x^") + number(fit.b);
    case FitKind::Exponential:
        return QStringLiteral("y = ") + number(fit.a) + QStringLiteral("e^(") + number(fit.b) +
               QStringLiteral("x)");
    case FitKind::Logarithmic:
        return QStringLiteral("y = ") + number(fit.b) + QStringLiteral(" ln(x)") +
               signedTerm(fit.a, QString());
    case FitKind::None:
        break;
    }
    return {};
}

} // namespace tessary
