#include "sim/physics/column.h"

#include <algorithm>
#include <cmath>

namespace tessary::sim {

namespace {
constexpr double MaxSubstepS = 0.1;
}

DistillationColumn::DistillationColumn(const ColumnParams& params, std::uint64_t seed)
    : m_p(params), m_rng(seed), m_jacketC(params.ambientC), m_jacketSensorC(params.ambientC),
      m_reboilerC(params.ambientC), m_trayC(params.ambientC), m_topC(params.ambientC) {}

void DistillationColumn::step(double dtS) {
    while (dtS > 0.0) {
        const double h = std::min(dtS, MaxSubstepS);
        substep(h);
        dtS -= h;
    }
}

double DistillationColumn::delayed(std::deque<std::pair<double, double>>& line, double now,
                                   double deadS, double value) {
    line.emplace_back(now, value);
    while (line.size() > 1 && line[1].first <= now - deadS)
        line.pop_front();
    return line.front().second;
}

void DistillationColumn::substep(double h) {
    const ColumnParams& p = m_p;
    m_time += h;
    const double heater = m_in.heaterEnabled ? std::clamp(m_in.heaterDemand, 0.0, 1.0) : 0.0;
    const double toCharge = p.jacketToReboilerWPerK * (m_jacketC - m_reboilerC);
    m_jacketC += h *
                 (heater * p.heaterMaxW - toCharge - p.jacketLossWPerK * (m_jacketC - p.ambientC)) /
                 p.jacketJPerK;
    m_jacketSensorC += h / p.jacketSensorTauS * (m_jacketC - m_jacketSensorC);

    // The charge warms to its bubble point; from there on the surplus boils it.
    const double net = toCharge - p.reboilerLossWPerK * (m_reboilerC - p.ambientC);
    m_reboilerC += h * net / p.reboilerJPerK;
    double boil = 0.0;
    if (m_reboilerC >= p.bubblePointC) {
        boil = std::max(0.0, net);
        m_reboilerC = p.bubblePointC;
    }
    // Boiling is uneven: a slowly wandering share of the boil-up.
    m_noise += h / p.boilNoiseTauS *
               (p.boilNoise * std::sqrt(2.0 * p.boilNoiseTauS / h) * m_rng.gaussian() - m_noise);
    m_boilUpW = boil * std::max(0.0, 1.0 + m_noise);

    m_reflux += h / p.holdupTauS * ((m_in.reflux ? 1.0 : 0.0) - m_reflux);
    const double wet = std::min(1.0, m_boilUpW / p.wetW);
    // More boil-up carries more of the heavy component up the column, more reflux less.
    const double share = m_boilUpW / (m_boilUpW + p.vapourRefW * (0.4 + m_reflux));
    const double trayTarget =
        p.ambientC + (p.lightC + (p.bubblePointC - p.lightC) * share - p.ambientC) * wet;
    const double tray = delayed(m_trayLine, m_time, p.trayDeadS, trayTarget);
    m_trayC += h / (wet > 0.0 ? p.trayTauS : p.dryTauS) * (tray - m_trayC);

    const double enriched =
        p.lightC + std::max(0.0, m_trayC - p.lightC) * (0.1 + 0.9 * (1.0 - m_reflux));
    const double topTarget = p.ambientC + (enriched - p.ambientC) * wet;
    const double top = delayed(m_topLine, m_time, p.topDeadS, topTarget);
    m_topC += h / (wet > 0.0 ? p.topTauS : p.dryTauS) * (top - m_topC);

    m_distillateL += h * m_boilUpW * (1.0 - m_reflux) / p.latentJPerKg / p.distillateKgPerL;
}

} // namespace tessary::sim
