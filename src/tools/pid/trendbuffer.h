#pragma once
// The readings a loop's Trend page plots: a rolling window of set point, measured value and
// output, thinned to a bounded number of points by averaging the readings that fall into
// the same slot of time. Widget free.

#include <deque>

namespace tessary {

struct TTrendPoint {
    double t = 0.0; // seconds, monotonic
    double setPoint = 0.0;
    double measured = 0.0;
    double output = 0.0;
};

class TTrendBuffer {
public:
    static constexpr double DefaultWindowS = 300.0;
    static constexpr int DefaultMaxPoints = 600;

    explicit TTrendBuffer(double windowS = DefaultWindowS, int maxPoints = DefaultMaxPoints);

    // A reading; one that falls into the last point's slot is averaged into it. Readings
    // older than the window go; a reading earlier than the last starts the trend again.
    void add(const TTrendPoint& p);
    void clear();

    const std::deque<TTrendPoint>& points() const { return m_points; }
    double windowS() const { return m_windowS; }
    int maxPoints() const { return m_maxPoints; }

private:
    double m_windowS;
    int m_maxPoints;
    double m_slotS;
    std::deque<TTrendPoint> m_points;
    long long m_lastSlot = 0;
    int m_inLast = 0; // readings averaged into the last point
};

} // namespace tessary
