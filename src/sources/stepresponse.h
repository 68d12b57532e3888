#pragma once
// Step-response figures of a closed loop after a set-point change: rise time (10-90 %),
// overshoot, settling time (within 2 % of the step) and the integral of absolute error.
// Widget free: the PID panel feeds it the measured value on each tick.

#include <QString>
#include <vector>

namespace tessary {

struct TStepSample {
    double t = 0.0; // seconds since the set point changed
    double value = 0.0;
};

struct TStepSummary {
    enum class State {
        NoStep,     // the set point did not move: nothing to measure
        Responding, // still on its way, or not yet inside the band long enough
        Settled,    // inside the band for the hold time
        NotSettled, // the analysis window ended outside the band
    };
    State state = State::Responding;
    bool hasRise = false; // reached 90 % of the step
    double riseTimeS = 0.0;
    double overshootPercent = 0.0; // beyond the new set point, percent of the step
    bool hasSettled = false;
    double settlingTimeS = 0.0; // entered the band for the last time
    double iae = 0.0;           // units x seconds, up to settling (or to the last sample)
};

// The band and the time a response must stay inside it to count as settled.
inline constexpr double SettlingBand = 0.02;
inline constexpr double SettledHoldS = 15.0;
// A response still outside the band after this long is reported as not settling.
inline constexpr double StepWindowS = 1800.0;

// Figures of the response of `samples` (in time order, from the change on) that started at
// `startValue` towards `setPoint`. A step down is measured as a step up of the mirror image.
TStepSummary AnalyseStep(double startValue, double setPoint,
                         const std::vector<TStepSample>& samples);

// One analysis, from a set-point change until the next one.
class TStepAnalysis {
public:
    void start(double t0, double startValue, double oldSetPoint, double setPoint);
    // A reading at time `t` (seconds, the same time base as start); ignored once the window
    // has passed or the analysis has stopped.
    void add(double t, double value);
    // Ends the analysis; its figures are kept and `reason` becomes its status.
    void abandon(const QString& reason);

    bool active() const { return m_active; }
    bool started() const { return m_started; }
    const TStepSummary& summary() const { return m_summary; }
    double oldSetPoint() const { return m_oldSetPoint; }
    double setPoint() const { return m_setPoint; }
    double startValue() const { return m_startValue; }
    const QString& abandoned() const { return m_abandoned; }

private:
    std::vector<TStepSample> m_samples;
    TStepSummary m_summary;
    QString m_abandoned;
    double m_t0 = 0.0;
    double m_startValue = 0.0;
    double m_oldSetPoint = 0.0;
    double m_setPoint = 0.0;
    bool m_active = false;
    bool m_started = false;
};

// The status line of an analysis ("Settled", ...).
QString StepStatusText(const TStepAnalysis& a);
// The figures as readable lines, for the panel and the clipboard. `loop` names the loop,
// `units` are the measured variable's.
QString StepSummaryText(const TStepAnalysis& a, const QString& loop, const QString& units);

} // namespace tessary
