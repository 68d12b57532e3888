#include "sim/cards/legacycard.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tessary::sim {

namespace c = tessary::card;

namespace {

constexpr int MemorySize = 0x10000;
constexpr int DifferentialPairs = 8; // differential input n measures pin n against pin n + 8
// The oscilloscope's scan count (0 until written: the burst's own length) and its arming
// with an analogue trigger; the card clears bit 7 of the start location when done.
constexpr int MemScanCountLow = 0xBB;
constexpr int MemScanCountHigh = 0xBC;
constexpr quint16 ScopeArmAnalogue = 0xD0;
constexpr quint8 BurstBusyBit = 0x80;

quint16 inWord(std::span<const quint8> in, int offset) {
    return quint16(in[std::size_t(offset)] | (in[std::size_t(offset) + 1] << 8));
}

// DAC pair n of 0x96.. drives this output: 0x96 output 2, 0x98 output 3, 0x9A 0, 0x9C 1.
constexpr std::array<int, 4> DacOutputOfPair{2, 3, 0, 1};

} // namespace

LegacyCard::LegacyCard(RigModel& rig, CardBuild build, CardRole role)
    : m_rig(&rig), m_build(build), m_role(role), m_memory(MemorySize, 0) {}

void LegacyCard::powerDown() {
    LegacyCard fresh(*m_rig, m_build, m_role);
    for (int line = 0; line < 8; ++line)
        m_rig->setDigitalOutput(rigLine(line), false);
    for (int output = 0; output < c::AnalogueOutputCount; ++output)
        m_rig->setAnalogueOutputVolts(rigChannel(output), 0.0);
    *this = std::move(fresh);
}

quint16 LegacyCard::rawInput(int channel) {
    double volts = 0.0;
    if (m_singleEnded)
        volts = m_rig->analogueInputVolts(rigChannel(channel));
    else if (channel < DifferentialPairs)
        volts = m_rig->analogueInputVolts(rigChannel(channel)) -
                m_rig->analogueInputVolts(rigChannel(channel + DifferentialPairs));
    const double raw = std::nearbyint(volts * c::CountsPerVolt) + c::RawZero;
    return quint16(std::clamp(raw, 0.0, double(c::RawFullScale)));
}

quint8 LegacyCard::digitalInputs() const {
    quint8 byte = 0;
    for (int line = 0; line < 8; ++line)
        byte |= m_rig->digitalInput(rigLine(line)) ? quint8(1 << line) : 0;
    return byte;
}

double LegacyCard::countedPulses() const {
    // A bit above the card's eight inputs counts nothing.
    return m_countLine < 8 ? m_rig->pulseCount(rigLine(m_countLine)) : 0.0;
}

void LegacyCard::updateCounter() {
    if (!m_counting)
        return;
    const double elapsed = m_rig->timeS() - m_countStartS;
    if (elapsed < CounterGateS)
        return;
    // The gate closes between two rig steps: scale the pulses seen to the gate time.
    const double pulses = countedPulses() - m_countStartPulses;
    const double count = std::floor(pulses * CounterGateS / elapsed);
    const auto result = quint16(std::clamp(count, 0.0, 65535.0));
    m_counting = false;
    m_memory[c::MemCounterResult] = quint8(result);
    m_memory[c::MemCounterResult + 1] = quint8(result >> 8);
}

// Brings the live locations inside [location, location + length) up to date before a read.
void LegacyCard::refresh(int location, int length) {
    const int end = location + length;
    for (int ch = 0; ch < c::AnalogueInputCount; ++ch) {
        const int at = c::MemAnalogueInputs + 2 * ch;
        if (at + 1 < location || at >= end)
            continue;
        const quint16 raw = rawInput(ch);
        m_memory[std::size_t(at)] = quint8(raw);
        m_memory[std::size_t(at) + 1] = quint8(raw >> 8);
    }
    if (location <= c::MemCounterResult + 1 && end > c::MemCounterControl) {
        updateCounter();
        m_memory[c::MemCounterControl] = m_counting ? 1 : 0;
    }
}

bool LegacyCard::readMemory(int location, std::span<quint8> out) {
    const int natural =
        m_build == CardBuild::Fast ? c::FastMemoryReplySize : c::SlowMemoryReplySize;
    const int length = std::min<int>(natural, int(out.size()));
    if (m_build == CardBuild::Fast && location == c::MemBurstBlock) {
        std::fill(out.begin(), out.begin() + length, 0);
        const int blocks = int(m_burst.size()) / (2 * c::BurstPairsPerBlock);
        if (m_burstBlock < blocks) {
            const int first = m_burstBlock * c::BurstPairsPerBlock * 2;
            for (int i = 0; i < length / 2; ++i) {
                const quint16 w = m_burst[std::size_t(first + i)];
                out[std::size_t(2 * i)] = quint8(w);
                out[std::size_t(2 * i) + 1] = quint8(w >> 8);
            }
        }
        ++m_burstBlock;
        return true;
    }
    refresh(location, length);
    for (int i = 0; i < length; ++i) {
        const int at = location + i;
        out[std::size_t(i)] = at < MemorySize ? m_memory[std::size_t(at)] : 0;
    }
    return true;
}

void LegacyCard::writeDac(int pair) {
    const int at = c::MemAnalogueOutputs + 2 * pair;
    const int word = m_memory[std::size_t(at)] | (m_memory[std::size_t(at) + 1] << 8);
    // 12-bit offset-binary DAC (2048 = 0 V, 5 V full scale each way). Codes past 12 bits
    // saturate: a full-scale value of 2048 counts arrives as 0x1000.
    const auto code = quint16(std::min(word, c::RawFullScale));
    const int output = DacOutputOfPair[std::size_t(pair)];
    m_rig->setAnalogueOutputVolts(rigChannel(output), (code - c::RawZero) / c::CountsPerVolt);
}

void LegacyCard::captureBurst() {
    // The capture is taken at the start command, without waiting for a trigger input;
    // 1.6 s of the rig's slow physics is steady apart
    // from the sensors' noise, which every sample draws afresh.
    const int ch1 = m_memory[c::MemBurstChannel1] % c::AnalogueInputCount;
    const int ch2 = m_memory[c::MemBurstChannel2] % c::AnalogueInputCount;
    const int scanCount = m_memory[MemScanCountLow] | (m_memory[MemScanCountHigh] << 8);
    const int length = scanCount > 0 ? scanCount : c::BurstLength;
    m_burst.assign(std::size_t(2 * length), 0);
    for (int i = 0; i < length; ++i) {
        m_burst[std::size_t(2 * i)] = rawInput(ch1);
        m_burst[std::size_t(2 * i) + 1] = rawInput(ch2);
    }
    m_burstBlock = 0;
}

void LegacyCard::transmitToInverter() {
    const auto frame =
        QByteArrayView(reinterpret_cast<const char*>(m_memory.data() + c::MemInverterFrame),
                       c::InverterFrameLength);
    const QByteArray reply = m_rig->inverter().answer(frame);
    for (int i = 0; i < c::InverterFrameLength; ++i)
        m_memory[std::size_t(c::MemInverterFrame + i)] =
            i < reply.size() ? quint8(reply[i]) : quint8(0);
}

bool LegacyCard::writeMemory(int location, quint16 value) {
    m_memory[std::size_t(location)] = quint8(value);
    const bool fast = m_build == CardBuild::Fast;
    switch (location) {
    case c::MemInverterTransmit:
        if (fast && value == c::InverterTransmitCommand)
            transmitToInverter();
        break;
    case c::MemFilterSetup:
        ++m_filterSetUps;
        break;
    case c::MemCounterControl:
        // Counts run on the lowest line named; 0 stops the counter.
        m_counting = value != 0;
        if (m_counting) {
            m_countLine = std::countr_zero(value);
            m_countStartS = m_rig->timeS();
            m_countStartPulses = countedPulses();
        }
        break;
    case c::MemInputWiring:
        m_singleEnded = value == c::InputWiringSingleEnded;
        break;
    case c::MemBurstStart:
        if (fast && (value == c::BurstStartCommand || value == ScopeArmAnalogue)) {
            captureBurst();
            m_memory[c::MemBurstStart] = quint8(value & ~BurstBusyBit);
        }
        break;
    case c::MemFastMode:
        m_fastMode = fast && value == c::FastModeCommand;
        break;
    default:
        if (location >= c::MemAnalogueOutputs && location < c::MemAnalogueOutputs + 8)
            writeDac((location - c::MemAnalogueOutputs) / 2);
        break;
    }
    return true;
}

bool LegacyCard::request(quint32 code, std::span<const quint8> in, std::span<quint8> out) {
    const bool read = code == c::GetSCAN || code == c::GetRAM || code == c::GetPort;
    const bool write = code == c::SetRAM || code == c::SetPort;
    if ((!read && !write) || (read && (in.size() < c::ReadRequestSize || out.empty())) ||
        (write && in.size() < c::WriteRequestSize))
        return false;
    const int location = inWord(in, 0);

    switch (code) {
    case c::GetSCAN: {
        if (m_build != CardBuild::Fast)
            return false;
        std::array<quint8, c::FastMemoryReplySize> scan{};
        for (int ch = 0; ch < c::AnalogueInputCount; ++ch) {
            const quint16 raw = rawInput(ch);
            scan[std::size_t(2 * ch)] = quint8(raw);
            scan[std::size_t(2 * ch) + 1] = quint8(raw >> 8);
        }
        std::copy_n(scan.begin(), std::min(out.size(), scan.size()), out.begin());
        return true;
    }
    case c::GetRAM:
        return readMemory(location, out);
    case c::SetRAM:
        return writeMemory(location, inWord(in, 2));
    case c::GetPort:
        if (location == c::PortDigitalInputs)
            out[0] = digitalInputs();
        else if (location == c::PortIdentity)
            out[0] = m_role == CardRole::Expansion ? c::IdentityExpansionBit : 0;
        else if (location == c::PortDigitalOutputs)
            out[0] = m_outputByte;
        else
            return false;
        return true;
    case c::SetPort: {
        const auto value = quint8(inWord(in, 2));
        if (location == c::PortDigitalOutputs) {
            m_outputByte = value;
            for (int line = 0; line < 8; ++line)
                m_rig->setDigitalOutput(rigLine(line), (value >> line) & 1);
        } else if (location == c::PortWatchdog) {
            m_watchdogToggles += (value ^ m_watchdogByte) & 0x80 ? 1 : 0;
            m_watchdogByte = value;
        } else {
            return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace tessary::sim
