#include "sources/pulsetiming.h"

namespace tessary {

std::optional<double> TCrossingRateMeter::Step(int value, double nowS) {
    std::optional<double> write;
    if (!m_first && m_prevValue <= Middle && value > Middle) {
        // The crossing's time by linear interpolation between the two readings.
        const double crossing = m_prevTimeS + (nowS - m_prevTimeS) * (Middle - m_prevValue) /
                                                  double(value - m_prevValue);
        const double intervalMs = (crossing - m_prevCrossingS) * 1000.0;
        if (intervalMs > ShortestMs && intervalMs < LongestMs) {
            m_intervals[std::size_t(m_counter)] = 60000.0 / intervalMs;
            m_used[std::size_t(m_counter)] = true;
            double sum = 0.0;
            int used = 0;
            for (std::size_t k = 0; k < m_intervals.size(); ++k) {
                if (m_used[k]) {
                    sum += m_intervals[k];
                    ++used;
                }
            }
            write = sum / used;
            m_counter = (m_counter + 1) % int(m_intervals.size());
        } else {
            write = 0.0;
        }
        m_prevCrossingS = crossing;
    } else if (nowS - m_prevCrossingS > ForgetAfterS) {
        write = 0.0;
        m_intervals.fill(0.0);
        m_used.fill(false);
    }
    m_first = false;
    m_prevValue = value;
    m_prevTimeS = nowS;
    return write;
}

TDrainTimer::Result TDrainTimer::Step(bool aboveStart, bool aboveStop, double nowS) {
    Result r;
    if (m_state == State::Waiting) {
        if (aboveStart)
            return r;
        m_t0 = nowS;
        m_state = State::Timing;
    }
    if (m_state == State::Timing) {
        // The reading that shows the stop mark passed ends the time too: stopping at the last
        // reading above it would make every time short by up to a reading interval.
        r.elapsedS = nowS - m_t0;
        if (!aboveStop) {
            m_state = State::Idle;
            r.finished = true;
        }
    }
    return r;
}

TTankBand tankBand(int counts) {
    if (counts > TankUpperMark)
        return {10, true};
    if (counts > TankLowerMark && counts < TankUpperMark)
        return {200, false};
    return {355, false};
}

int identifierInverterType(const QString& replyJ01, const QString& replyH10) {
    // Every inverter that answers takes the presence query; only a VXSM takes the type query.
    if (replyH10.contains(u"ack"))
        return 1;
    if (replyJ01.contains(u"ack"))
        return 2;
    return 0;
}

std::optional<int> identifierProgram(const QString& reply, int inverterType) {
    constexpr int First = 13; // position 14 counted from 1
    if (reply.size() < First + 4)
        return std::nullopt;
    bool ok = false;
    const int value = reply.mid(First, 4).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return inverterType == 2 ? value / 10 : value;
}

const std::array<QString, 16>& equipmentIDs() {
    static const std::array<QString, 16> ids = {
        QStringLiteral("nothing"), QStringLiteral("QH20"),  QStringLiteral("QH21"),
        QStringLiteral("QH22"),    QStringLiteral("QK85"),  QStringLiteral("QH23"),
        QStringLiteral("QH24"),    QStringLiteral("QH20C"), QStringLiteral("QH12"),
        QStringLiteral("QH11"),    QStringLiteral("QH10"),  QStringLiteral("spare"),
        QStringLiteral("QH3X"),    QStringLiteral("spare"), QStringLiteral("spare"),
        QStringLiteral("spare")};
    return ids;
}

int equipmentIndex(const QString& caption) {
    const QString head = caption.left(4);
    int found = 0;
    for (std::size_t k = 0; k < equipmentIDs().size(); ++k)
        if (equipmentIDs()[k] == head)
            found = int(k);
    return found;
}

} // namespace tessary
