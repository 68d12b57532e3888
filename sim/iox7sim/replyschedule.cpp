#include "sim/iox7sim/replyschedule.h"

#include <algorithm>
#include <vector>

namespace tessary::sim {

QByteArray ReplySchedule::withGarbage(QByteArrayView replies) {
    if (m_faults.garbageRate <= 0.0)
        return replies.toByteArray();
    QByteArray out;
    qsizetype start = 0;
    while (start < replies.size()) {
        const qsizetype cr = replies.indexOf('\r', start);
        const qsizetype end = cr < 0 ? replies.size() : cr + 1;
        if (m_rng.uniform() < m_faults.garbageRate) {
            const int n = 1 + below(MaxGarbageBytes);
            for (int i = 0; i < n; ++i) {
                // A CR would end a reply of its own and could frame a false one.
                const auto b = char(m_rng.next());
                out += b == '\r' ? '\n' : b;
            }
        }
        out += replies.sliced(start, end - start);
        start = end;
    }
    return out;
}

void ReplySchedule::add(qint64 dueMs, QByteArray bytes) {
    if (!m_pieces.empty())
        dueMs = std::max(dueMs, m_pieces.back().dueMs); // never overtake
    m_pieces.push_back({dueMs, std::move(bytes)});
}

void ReplySchedule::push(QByteArrayView replies, qint64 nowMs) {
    if (replies.isEmpty())
        return;
    QByteArray bytes = withGarbage(replies);
    qint64 due = nowMs + m_faults.delayMs;
    if (m_faults.merge) {
        if (m_mergeDueMs < due)
            m_mergeDueMs = due + MergeWindowMs;
        due = m_mergeDueMs;
    }
    if (!m_faults.split || bytes.size() < 2) {
        add(due, std::move(bytes));
        return;
    }
    std::vector<qsizetype> cuts;
    const int pieces = 2 + below(MaxSplitPieces - 1);
    for (int i = 1; i < pieces; ++i)
        cuts.push_back(1 + below(int(bytes.size()) - 1));
    cuts.push_back(bytes.size());
    std::sort(cuts.begin(), cuts.end());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        if (cut <= from)
            continue;
        add(due, bytes.sliced(from, cut - from));
        due += SplitPauseMs;
        from = cut;
    }
}

QByteArray ReplySchedule::takeDue(qint64 nowMs) {
    QByteArray out;
    while (!m_pieces.empty() && m_pieces.front().dueMs <= nowMs) {
        out += m_pieces.front().bytes;
        m_pieces.pop_front();
    }
    return out;
}

} // namespace tessary::sim
