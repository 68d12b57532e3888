#include "tools/pid/trendbuffer.h"

#include <algorithm>
#include <cmath>

namespace tessary {

TTrendBuffer::TTrendBuffer(double windowS, int maxPoints)
    : m_windowS(windowS), m_maxPoints(std::max(maxPoints, 1)), m_slotS(windowS / m_maxPoints) {}

void TTrendBuffer::clear() {
    m_points.clear();
    m_inLast = 0;
}

void TTrendBuffer::add(const TTrendPoint& p) {
    if (!m_points.empty() && p.t < m_points.back().t)
        clear();
    const auto slot = static_cast<long long>(std::floor(p.t / m_slotS));
    if (m_inLast > 0 && slot == m_lastSlot) {
        // A running mean keeps the slot's point among its readings.
        TTrendPoint& last = m_points.back();
        const double n = ++m_inLast;
        last.t = p.t;
        last.setPoint += (p.setPoint - last.setPoint) / n;
        last.measured += (p.measured - last.measured) / n;
        last.output += (p.output - last.output) / n;
    } else {
        m_points.push_back(p);
        m_lastSlot = slot;
        m_inLast = 1;
    }
    while (!m_points.empty() && m_points.front().t < p.t - m_windowS)
        m_points.pop_front();
}

} // namespace tessary
