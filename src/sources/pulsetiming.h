#pragma once
// The arithmetic of the timing sources, apart from their widgets: the pump timer's
// crossing-rate meter and emptying timer, the tank drawing's level bands, and how the
// apparatus identifier reads the inverter's replies on a legacy card. Values in, values out.

#include <QString>
#include <array>
#include <optional>

namespace tessary {

// Crossings per minute of input 1 through the middle of the range (a rising edge past 1024
// counts), from the last five crossing intervals that were plausible (800 to 1250 ms). Time
// in seconds on any steady clock.
class TCrossingRateMeter {
public:
    static constexpr int Middle = 1024;
    static constexpr double ShortestMs = 800.0;
    static constexpr double LongestMs = 1250.0;
    static constexpr double ForgetAfterS = 1.25;

    // One reading; what to write into the rate column, or none when nothing is due.
    std::optional<double> Step(int value, double nowS);

private:
    std::array<double, 5> m_intervals{};
    std::array<bool, 5> m_used{};
    int m_counter = 0;
    bool m_first = true;
    int m_prevValue = 0;
    double m_prevTimeS = 0.0;
    double m_prevCrossingS = 0.0;
};

// The emptying timer: it waits while the tank is still above the start mark, then times
// while it is above the stop mark, and ends with one sample.
class TDrainTimer {
public:
    enum class State { Idle, Waiting, Timing };
    struct Result {
        std::optional<double> elapsedS; // time since the start mark, up to the stop mark
        bool finished = false;          // the stop mark was passed: take the sample
    };
    void Start() { m_state = State::Waiting; }
    // `aboveStart`: the level is still above the start mark; `aboveStop`: above the stop mark.
    Result Step(bool aboveStart, bool aboveStop, double nowS);
    State state() const { return m_state; }
    bool timing() const { return m_state != State::Idle; }

private:
    State m_state = State::Idle;
    double m_t0 = 0.0;
};

// The tank drawing's cover over its empty part: height in pixels, and whether a new timing
// may start, for a level reading on the analogue input.
struct TTankBand {
    int height = 0;
    bool full = false; // above the upper mark: the start button may be pressed
};
TTankBand tankBand(int counts);
inline constexpr int TankUpperMark = 1640;
inline constexpr int TankLowerMark = 400;

// The apparatus identifier on a legacy card. Replies are the card's byte texts ("soh01ack
// RJ01 0001etx46"): 1 = a VXSM (H10 accepted), 2 = a VXR (J01 accepted, H10 refused), 0 when
// nothing accepted either.
int identifierInverterType(const QString& replyJ01, const QString& replyH10);
// The program in a program reply (the four characters from position 14, counted from 1, read
// as hexadecimal; a tenth of it for type 2); none when they are not a number.
std::optional<int> identifierProgram(const QString& reply, int inverterType);
// The 16 apparatus names, 0 "nothing" .. 15 "spare".
const std::array<QString, 16>& equipmentIDs();
// The index of the last name equal to the text's first four characters; 0 when none.
int equipmentIndex(const QString& caption);

} // namespace tessary
