#include "sources/stepresponse.h"

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

constexpr double Low = 0.1, High = 0.9;

// Time at which the straight line between two samples reaches `level` (normalised).
double crossing(const TStepSample& a, double ra, const TStepSample& b, double rb, double level) {
    if (rb == ra)
        return b.t;
    return a.t + (level - ra) * (b.t - a.t) / (rb - ra);
}

QString seconds(double s) {
    return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

} // namespace

TStepSummary AnalyseStep(double startValue, double setPoint,
                         const std::vector<TStepSample>& samples) {
    TStepSummary out;
    // The response starts where the measured value stood at the change.
    std::vector<TStepSample> y;
    y.reserve(samples.size() + 1);
    y.push_back({0.0, startValue});
    y.insert(y.end(), samples.begin(), samples.end());
    const double step = setPoint - startValue;
    if (std::abs(step) <= 1e-9 * std::max(1.0, std::abs(setPoint))) {
        out.state = TStepSummary::State::NoStep;
        return out;
    }
    std::vector<double> r(y.size());
    for (std::size_t k = 0; k < y.size(); ++k)
        r[k] = (y[k].value - startValue) / step;

    // Rise: the first time it reaches 90 %, from the last time it passed 10 % before that,
    // so that noise near the start does not stretch it.
    std::size_t high = 0;
    while (high < r.size() && r[high] < High)
        ++high;
    if (high < r.size()) {
        std::size_t low = high;
        while (low > 0 && !(r[low - 1] < Low && r[low] >= Low))
            --low;
        const double t90 = crossing(y[high - 1], r[high - 1], y[high], r[high], High);
        const double t10 = low > 0 ? crossing(y[low - 1], r[low - 1], y[low], r[low], Low) : 0.0;
        out.hasRise = true;
        out.riseTimeS = t90 - t10;
    }
    out.overshootPercent = std::max(0.0, (*std::max_element(r.begin(), r.end()) - 1.0) * 100.0);

    // Settling: the last entry into the band, held since for the hold time.
    std::size_t outside = r.size();
    for (std::size_t k = r.size(); k-- > 0;)
        if (std::abs(r[k] - 1.0) > SettlingBand) {
            outside = k;
            break;
        }
    double iaeEnd = y.back().t;
    if (outside + 1 < r.size()) {
        const double edge = r[outside] > 1.0 ? 1.0 + SettlingBand : 1.0 - SettlingBand;
        const double entered =
            crossing(y[outside], r[outside], y[outside + 1], r[outside + 1], edge);
        if (y.back().t - entered >= SettledHoldS) {
            out.hasSettled = true;
            out.settlingTimeS = entered;
            iaeEnd = entered;
        }
    }
    out.state = out.hasSettled              ? TStepSummary::State::Settled
                : y.back().t >= StepWindowS ? TStepSummary::State::NotSettled
                                            : TStepSummary::State::Responding;

    // Trapezoidal integral of |set point - measured| up to iaeEnd.
    for (std::size_t k = 1; k < y.size() && y[k - 1].t < iaeEnd; ++k) {
        const double t1 = std::min(y[k].t, iaeEnd);
        const double e0 = std::abs(setPoint - y[k - 1].value);
        double e1 = std::abs(setPoint - y[k].value);
        if (t1 < y[k].t && y[k].t > y[k - 1].t)
            e1 = e0 + (e1 - e0) * (t1 - y[k - 1].t) / (y[k].t - y[k - 1].t);
        out.iae += (e0 + e1) / 2.0 * (t1 - y[k - 1].t);
    }
    return out;
}

void TStepAnalysis::start(double t0, double startValue, double oldSetPoint, double setPoint) {
    *this = TStepAnalysis();
    m_t0 = t0;
    m_startValue = startValue;
    m_oldSetPoint = oldSetPoint;
    m_setPoint = setPoint;
    m_started = true;
    m_summary = AnalyseStep(startValue, setPoint, m_samples);
    m_active = m_summary.state == TStepSummary::State::Responding;
}

void TStepAnalysis::add(double t, double value) {
    if (!m_active || t - m_t0 <= 0.0)
        return;
    m_samples.push_back({t - m_t0, value});
    m_summary = AnalyseStep(m_startValue, m_setPoint, m_samples);
    m_active = m_summary.state == TStepSummary::State::Responding;
}

void TStepAnalysis::abandon(const QString& reason) {
    if (!m_active)
        return;
    m_active = false;
    m_abandoned = reason;
}

QString StepStatusText(const TStepAnalysis& a) {
    if (!a.started())
        return QStringLiteral("Change the set point in Automatic to record a step response.");
    if (!a.abandoned().isEmpty())
        return a.abandoned();
    switch (a.summary().state) {
    case TStepSummary::State::NoStep:
        return QStringLiteral("No step: the set point did not change.");
    case TStepSummary::State::Responding:
        return QStringLiteral("Responding");
    case TStepSummary::State::Settled:
        return QStringLiteral("Settled");
    case TStepSummary::State::NotSettled:
        return QStringLiteral("Not settled within %1 min").arg(StepWindowS / 60.0);
    }
    return {};
}

QString StepSummaryText(const TStepAnalysis& a, const QString& loop, const QString& units) {
    const TStepSummary& s = a.summary();
    const QString u = units.isEmpty() ? QString() : u' ' + units;
    const auto value = [&](double v) -> QString { return QString::number(v, 'f', 1) + u; };
    const QString none = QStringLiteral("-");
    QStringList lines;
    lines << QStringLiteral("Step response, %1").arg(loop);
    if (a.started()) {
        lines << QStringLiteral("Set point: %1 -> %2 (measured %3 at the change)")
                     .arg(value(a.oldSetPoint()), value(a.setPoint()), value(a.startValue()));
        lines << QStringLiteral("Rise time (10-90 %): ") +
                     (s.hasRise ? seconds(s.riseTimeS) : none);
        lines << QStringLiteral("Overshoot: ") +
                     (s.hasRise ? QString::number(s.overshootPercent, 'f', 1) + QStringLiteral(" %")
                                : none);
        lines << QStringLiteral("Settling time (\u00b12 %): ") +
                     (s.hasSettled ? seconds(s.settlingTimeS) : none);
        lines << QStringLiteral("IAE: ") + QString::number(s.iae, 'f', 1) + u +
                     QStringLiteral(" s");
    }
    lines << QStringLiteral("Status: ") + StepStatusText(a);
    return lines.join(u'\n');
}

} // namespace tessary
