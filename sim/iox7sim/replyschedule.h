#pragma once
// When the bytes of a card's replies go out on its line, with the faults a test may ask
// for: random bytes between replies, a batch of replies written in pieces with pauses,
// replies held back and written together, every reply late. Pure: the caller says what
// time it is and writes what falls due.

#include "sim/physics/rng.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <deque>

namespace tessary::sim {

struct LineFaults {
    double garbageRate = 0.0; // chance of a few random bytes (never CR) before each reply
    bool split = false;       // each batch in up to four pieces, a few ms apart
    bool merge = false;       // replies held for a while and written in one go
    qint64 delayMs = 0;       // every reply this much later
};

class ReplySchedule {
public:
    static constexpr qint64 SplitPauseMs = 4;
    static constexpr qint64 MergeWindowMs = 40;
    static constexpr int MaxGarbageBytes = 8;
    static constexpr int MaxSplitPieces = 4;

    explicit ReplySchedule(LineFaults faults = {}, std::uint64_t seed = 1)
        : m_faults(faults), m_rng(seed) {}

    // One batch of complete replies (each ends with CR), as a card answered them at nowMs.
    void push(QByteArrayView replies, qint64 nowMs);
    // Every byte due by nowMs, in order.
    QByteArray takeDue(qint64 nowMs);
    // When the next piece falls due; -1 when nothing waits.
    qint64 nextDueMs() const { return m_pieces.empty() ? -1 : m_pieces.front().dueMs; }
    // Nobody listens any more: what waits is dropped.
    void clear() { m_pieces.clear(); }

    const LineFaults& faults() const { return m_faults; }

private:
    struct Piece {
        qint64 dueMs = 0;
        QByteArray bytes;
    };
    QByteArray withGarbage(QByteArrayView replies);
    void add(qint64 dueMs, QByteArray bytes);
    int below(int n) { return int(m_rng.next() % std::uint64_t(n)); }

    LineFaults m_faults;
    Rng m_rng;
    std::deque<Piece> m_pieces;
    qint64 m_mergeDueMs = -1; // end of the open merge window
};

} // namespace tessary::sim
