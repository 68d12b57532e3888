#include "sim/iox7sim/iox7card.h"

#include "platform/carddriver/carddriver.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace tessary::sim {

namespace {

constexpr int DifferentialInputs = 8; // differential input n measures pin n against pin n + 8
constexpr int InverterFrameLength = 16;
constexpr QByteArrayView InverterPrefix = "IMO,";
constexpr int ScanFirstPosition = 4; // the transfer of a software-triggered scan starts here
constexpr int PositionsPerReading = 2;
constexpr int ApparatusShift = 2; // inputs 2..5
constexpr int ApparatusMask = 0x0F << ApparatusShift;
constexpr int WatchdogBit = 7;
constexpr int MaxNumberDigits = 5;
constexpr int MaxScanInterval = 65535;
constexpr int MaxTriggerLevel = 4095;
constexpr int ScanIntervalOffsetUs = 255; // interval setting 0 is 255 microseconds
// Mains hum on the inputs, so that a fast capture is visibly not flat.
constexpr double HumVolts = 0.05;
constexpr double HumHz = 50.0;

// The scan kinds as an IOX5 numbers them; the IOX7 adds one to the second digit.
enum class Trigger { Software, DigitalInput, AnalogueInput };
struct ScanKind {
    QByteArrayView code;
    Trigger trigger;
    bool singleEnded;
};
constexpr std::array<ScanKind, 6> ScanKinds{{
    {"33", Trigger::Software, true},
    {"32", Trigger::Software, false},
    {"65", Trigger::DigitalInput, true},
    {"64", Trigger::DigitalInput, false},
    {"17", Trigger::AnalogueInput, true},
    {"16", Trigger::AnalogueInput, false},
}};

// Signed count of a voltage, as the legacy cards' raw reading minus its zero.
int signedCount(double volts) {
    const double raw = std::nearbyint(volts * card::CountsPerVolt) + card::RawZero;
    return int(std::clamp(raw, 0.0, double(card::RawFullScale))) - card::RawZero;
}

// Plain decimal digits, no sign.
std::optional<int> number(QByteArrayView text) {
    if (text.isEmpty() || text.size() > MaxNumberDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> numberUpTo(QByteArrayView text, int max) {
    const auto n = number(text);
    return n && *n <= max ? n : std::nullopt;
}

// Comma-separated plain numbers.
std::optional<std::vector<int>> numbers(QByteArrayView text) {
    std::vector<int> values;
    for (const QByteArray& item : text.toByteArray().split(',')) {
        const auto n = number(item);
        if (!n)
            return std::nullopt;
        values.push_back(*n);
    }
    return values;
}

QByteArray reply(QByteArrayView payload, char type) {
    QByteArray r(payload.data(), payload.size());
    r += type;
    r += '\r';
    return r;
}

QByteArray reply(int value, char type) {
    return reply(QByteArray::number(value), type);
}

char offsetType(char base, int n) {
    return char(static_cast<unsigned char>(base) + n);
}

} // namespace

int watchdogLineOf(const RigWiring& wiring) {
    const auto& d = wiring.digitalOutputs;
    const auto w = std::find_if(d.begin(), d.end(), [](const DigitalOutputWire& o) {
        return o.function == OutputFunction::Watchdog;
    });
    return w == d.end() ? -1 : w->line;
}

Iox7Card::Iox7Card(RigModel& rig, Iox7CardConfig config)
    : m_rig(&rig), m_config(config), m_countBase(8, 0.0) {
    for (int line = 0; line < 8; ++line)
        m_countBase[std::size_t(line)] = m_rig->pulseCount(rigLine(line));
}

QByteArray Iox7Card::identification(Iox7Model model, int cardNumber) {
    QByteArray id = model == Iox7Model::IOX7 ? QByteArrayLiteral("FW3.20:IOX7:")
                                             : QByteArrayLiteral("FW2.10:IOX5:");
    id += char('0' + std::clamp(cardNumber, 0, 9));
    id += ';';
    return id;
}

QByteArray Iox7Card::receive(QByteArrayView bytes) {
    m_pending += bytes;
    QByteArray out;
    for (;;) {
        // The inverter pass-through carries a frame of fixed length and no CR of its own.
        if (isIox7() && m_pending.startsWith(InverterPrefix)) {
            const qsizetype end = InverterPrefix.size() + InverterFrameLength;
            const qsizetype cr = m_pending.indexOf('\r');
            if (cr >= 0 && cr < end) { // a frame never holds a CR: this one is broken
                m_pending.remove(0, cr + 1);
                out += ignore();
                continue;
            }
            if (m_pending.size() < end)
                break;
            out += inverter(
                QByteArrayView(m_pending).sliced(InverterPrefix.size(), InverterFrameLength));
            m_pending.remove(0, end);
            continue;
        }
        const qsizetype cr = m_pending.indexOf('\r');
        if (cr < 0)
            break;
        const QByteArray command = m_pending.first(cr);
        m_pending.remove(0, cr + 1);
        out += execute(command);
    }
    if (m_pending.size() > MaxCommandLength) {
        m_pending.clear();
        out += ignore();
    }
    return out;
}

QByteArray Iox7Card::poll() {
    if (m_scanEndS < 0.0 || m_rig->timeS() < m_scanEndS)
        return {};
    m_scanEndS = -1.0;
    const QByteArray payload = QByteArrayLiteral("HSEND") + QByteArray::number(m_scanEnd);
    return reply(payload, ScanFinished);
}

void Iox7Card::powerDown() {
    for (int line = 0; line < 2 * 8; ++line)
        m_rig->setDigitalOutput(rigLine(line), false);
    if (m_config.watchdogLine >= 0)
        m_rig->setDigitalOutput(m_config.watchdogLine, false);
    for (int output = 0; output < card::AnalogueOutputCount; ++output)
        m_rig->setAnalogueOutputVolts(rigChannel(output), 0.0);
    const int ignored = m_ignored; // the simulator's own tally, not the card's state
    *this = Iox7Card(*m_rig, m_config);
    m_ignored = ignored;
}

QByteArray Iox7Card::ignore() {
    ++m_ignored;
    return {};
}

QByteArray Iox7Card::execute(QByteArrayView c) {
    if (c == "COR")
        return reply(identification(m_config.model, m_config.cardNumber), Identification);
    if (c == "IA")
        return analogueRecords();
    if (c == "IM1" || c == "IM2") {
        m_singleEnded = c == "IM2";
        return reply(c.sliced(2), InputModeAck);
    }
    if (c.startsWith('I')) {
        if (const auto n = numberUpTo(c.sliced(1), InputCount - 1))
            return reply(signedCount(inputVolts(*n, m_singleEnded)), offsetType(SingleInput, *n));
        return ignore();
    }
    if (c.startsWith('F')) {
        const auto n = numberUpTo(c.sliced(1), 255);
        if (!n)
            return ignore();
        m_filter = *n;
        return reply(*n, FilterAck);
    }
    if (c.startsWith('C')) {
        const auto n = numberUpTo(c.sliced(1), 7);
        return n ? frequencyCount(*n) : ignore();
    }
    if (c.startsWith('O') && c.size() >= 3 && c[1] >= '0' && c[1] <= '3')
        return setAnalogueOutput(c[1] - '0', c.sliced(2));
    if (c.startsWith("HS") && c.size() >= 4)
        return startScan(c.sliced(2, 2), c.sliced(4));
    if (c.startsWith('T')) {
        const auto n = numbers(c.sliced(1));
        return n && n->size() == 2 ? transfer((*n)[0], (*n)[1]) : ignore();
    }
    if (isIox7()) {
        if (c == "DI1") {
            int byte = inputByte(0);
            if (m_config.cardNumber == 0)
                byte = (byte & ~ApparatusMask) | ((m_config.apparatus & 0x0F) << ApparatusShift);
            return reply(byte, DigitalInputs);
        }
        if (c == "DI3")
            return reply(inputByte(1), SecondInputByte);
        if (c.startsWith("DO0,") || c.startsWith("DO1,")) {
            const int index = c[2] - '0';
            if (const auto b = numberUpTo(c.sliced(4), 255))
                return setOutputByte(index, *b, index == 0 ? DigitalOutputAck : OutputByte1Ack);
        }
        return ignore();
    }
    if (c == "DI")
        return reply(inputByte(0), DigitalInputs);
    if (c.startsWith("DO")) {
        if (const auto b = numberUpTo(c.sliced(2), 255))
            return setOutputByte(0, *b, DigitalOutputAck);
    }
    return ignore();
}

double Iox7Card::inputVolts(int input, bool singleEnded) {
    if (singleEnded)
        return m_rig->analogueInputVolts(rigChannel(input));
    if (input >= DifferentialInputs)
        return 0.0;
    return m_rig->analogueInputVolts(rigChannel(input)) -
           m_rig->analogueInputVolts(rigChannel(input + DifferentialInputs));
}

int Iox7Card::inputByte(int byteIndex) const {
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int line = rigLine(8 * byteIndex + bit);
        if (line < RigModel::DigitalLines && m_rig->digitalInput(line))
            byte |= 1 << bit;
    }
    return byte;
}

QByteArray Iox7Card::analogueRecords() {
    const int records = m_singleEnded ? InputCount : DifferentialInputs;
    QByteArray out;
    for (int input = 0; input < records; ++input)
        out += reply(signedCount(inputVolts(input, m_singleEnded)), AnalogueRecord);
    return out;
}

QByteArray Iox7Card::frequencyCount(int line) {
    // Whole pulses since the last count on this input; the part of a pulse carries over.
    double& base = m_countBase[std::size_t(line)];
    const double count = std::floor(m_rig->pulseCount(rigLine(line)) - base);
    base += count;
    return reply(int(std::max(count, 0.0)), FrequencyCount);
}

QByteArray Iox7Card::setAnalogueOutput(int output, QByteArrayView value) {
    const bool negative = value.startsWith('-');
    const bool signedText = negative || value.startsWith('+');
    const auto magnitude = number(signedText ? value.sliced(1) : value);
    if (!magnitude)
        return ignore();
    const int v = negative ? -*magnitude : *magnitude;
    if (v < -card::RawZero || v > card::RawFullScale - card::RawZero)
        return ignore();
    m_rig->setAnalogueOutputVolts(rigChannel(output), v / card::CountsPerVolt);
    return reply(value, offsetType(AnalogueOutputAck, output));
}

QByteArray Iox7Card::setOutputByte(int byteIndex, int value, char ack) {
    const int watchdog = m_config.watchdogLine;
    for (int bit = 0; bit < 8; ++bit) {
        int line = rigLine(8 * byteIndex + bit);
        const bool relay = byteIndex == 1 && bit == WatchdogBit;
        if (relay && watchdog >= 0)
            line = watchdog;
        else if (line == watchdog)
            continue; // that line belongs to the watchdog relay
        m_rig->setDigitalOutput(line, (value >> bit) & 1);
    }
    return reply(value, ack);
}

QByteArray Iox7Card::startScan(QByteArrayView kind, QByteArrayView arguments) {
    const auto found = std::find_if(ScanKinds.begin(), ScanKinds.end(), [&](const ScanKind& k) {
        return kind[0] == k.code[0] && kind[1] == char(k.code[1] + (isIox7() ? 1 : 0));
    });
    if (found == ScanKinds.end() || !arguments.startsWith(','))
        return ignore();
    const auto args = numbers(arguments.sliced(1));
    const bool software = found->trigger == Trigger::Software;
    if (!args || args->size() != (software ? 4u : 5u))
        return ignore();
    const int ch1 = (*args)[0];
    const int ch2 = (*args)[1];
    const int isd = (*args)[2];
    const int count = (*args)[3]; // samples, or those after an analogue trigger
    const int inputs = found->singleEnded ? InputCount : DifferentialInputs;
    const bool triggerOk =
        software ||
        (found->trigger == Trigger::DigitalInput ? (*args)[4] <= 7 : (*args)[4] <= MaxTriggerLevel);
    if (ch1 >= inputs || ch2 >= inputs || isd > MaxScanInterval || count < 1 ||
        count > MaxScanSamples || !triggerOk)
        return ignore();

    // The trigger counts as seen at once; an analogue trigger's scan also holds the samples
    // before it, so the program reads back from the end position it is given.
    const int before = found->trigger == Trigger::AnalogueInput ? PreTriggerSamples : 0;
    const int samples = before + count;
    const double intervalS = (isd + ScanIntervalOffsetUs) * 1e-6;
    m_scan.assign(std::size_t(2 * samples), 0);
    for (int i = 0; i < samples; ++i) {
        const double hum =
            HumVolts * std::sin(2.0 * std::numbers::pi * HumHz * (i - before) * intervalS);
        m_scan[std::size_t(2 * i)] = signedCount(inputVolts(ch1, found->singleEnded) + hum);
        m_scan[std::size_t(2 * i) + 1] = signedCount(inputVolts(ch2, found->singleEnded) + hum);
    }
    m_scanInputs[0] = ch1;
    m_scanInputs[1] = ch2;
    m_scanEnd = ScanFirstPosition + 2 * PositionsPerReading * samples;
    m_scanEndS = m_rig->timeS() + count * intervalS;
    return reply(QByteArrayView(), ScanStarted);
}

QByteArray Iox7Card::transfer(int start, int count) {
    if (m_scan.empty() || start < ScanFirstPosition ||
        (start - ScanFirstPosition) % PositionsPerReading != 0)
        return ignore();
    const auto first = std::size_t((start - ScanFirstPosition) / PositionsPerReading);
    const std::size_t end = std::min(m_scan.size(), first + std::size_t(count));
    QByteArray out;
    for (std::size_t r = first; r < end; ++r)
        out += reply(m_scan[r], offsetType(SingleInput, m_scanInputs[r % 2]));
    return out;
}

QByteArray Iox7Card::inverter(QByteArrayView frame) {
    // No inverter, a damaged frame or another station: nothing answers.
    const QByteArray answer = m_rig->inverter().answer(frame);
    return answer.isEmpty() ? QByteArray() : reply(answer, InverterReply);
}

} // namespace tessary::sim
