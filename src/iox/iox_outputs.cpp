// TKwIOX outputs on the legacy path: analogue output words, digital lines, the watchdog,
// the serial DACs' bit train and the outputs' state at program end.

#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "iox/outputwords.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "rig/rigcfg.h"

#include <QScopeGuard>

#include <algorithm>

namespace tessary {

namespace c = tessary::card;
using iox::ResetPauseMs;
using iox::withBit;

namespace {

constexpr int DacBits = 12;
constexpr int DacLines = 3; // clock, data, latch
constexpr int LastDacClockLine = 8 - DacLines;
constexpr quint16 WatchdogHigh = 0xFF;
constexpr quint16 WatchdogLow = 0x7F;

// Main-card words at 0x96..0x9D are outputs 2, 3, 0, 1; the expansion card's outputs 100
// and 101 share the words of outputs 2 and 3 and sit at 0x9A..0x9D.
constexpr std::array<int, 4> MainOutputOrder{2, 3, 0, 1};
constexpr std::array<int, 2> ExpansionOutputOrder{2, 3};
constexpr quint16 ExpansionOutputLocation = c::MemAnalogueOutputs + 4;

quint16 exitByte(std::span<const quint8> exitValues) {
    quint16 word = 0;
    for (std::size_t n = 0; n < 8; ++n)
        word = withBit(word, int(n), exitValues[n] == 1);
    return word;
}

} // namespace

bool TKwIOX::writeMainOutputs(quint16 word) {
    // Only the low byte is the card's output port; bits 8..15 mirror the expansion lines.
    return writePort(MainHandle, c::PortDigitalOutputs, word & 0xFF);
}

bool TKwIOX::writeAnalogueWords(CardDriver::Handle h, quint16 location,
                                std::span<const int> outputs) {
    for (const int output : outputs) {
        const quint16 v = m_aoWords[std::size_t(output)];
        // The high byte carries 8 on top: the DAC's offset-binary zero.
        if (!writeRam(h, location, v & 0xFF) || !writeRam(h, location + 1, quint16((v >> 8) + 8)))
            return false;
        location += 2;
    }
    return true;
}

bool TKwIOX::SetAnalogueValue(int channel, double value) {
    // Kept whichever path is active, for a card activated later.
    if (channel >= 0 && channel < c::AnalogueOutputCount)
        m_analogueSet[std::size_t(channel)] = roundHalfEven(value);
    else if (channel >= 100 && channel < 100 + c::AnalogueOutputCount)
        m_analogueSet[std::size_t(channel - 100 + c::AnalogueOutputCount)] = roundHalfEven(value);
    if (FvComIOActive) {
        setAnalogueValueVCom(channel, value);
        return false;
    }
    if (!FLegIOActive || GettingBurst)
        return false;
    // Beyond the DAC's range the word would spill into the offset bits of the high byte.
    const int v = std::clamp(roundHalfEven(value), -2048, 2047);
    const bool main = channel >= 0 && channel < c::AnalogueOutputCount;
    const bool expansion = channel == 100 || channel == 101;
    if (!main && !expansion)
        return false;
    const int output = main ? channel : channel - 100 + 2;
    m_aoWords[std::size_t(output)] = quint16(v);
    if (main)
        AnalogueOutputs[std::size_t(channel)] = v;

    openIfClosed();
    if (!PortsOpen)
        return false;
    if (main ? writeAnalogueWords(MainHandle, c::MemAnalogueOutputs, MainOutputOrder)
             : writeAnalogueWords(ExpnHandle, ExpansionOutputLocation, ExpansionOutputOrder))
        return true;
    fail(main ? MainCardPanel : ExpansionCardPanel, main ? iox::AOError : iox::XpAOError);
    return false;
}

void TKwIOX::ResetAnalogueOutputs() {
    if (!FLegIOActive)
        return;
    const auto zero = [this](int first) {
        for (int ch = first; ch < first + c::AnalogueOutputCount; ++ch) {
            SetAnalogueValue(ch, 0);
            pause(ResetPauseMs);
        }
    };
    if (m_config.Using_IOX)
        zero(0);
    if (m_config.Using_EXP)
        zero(100);
}

bool TKwIOX::SetDigitalOutputValue(int line, int on_off) {
    if (FvComIOActive) {
        setDigitalOutputValueVCom(line, on_off);
        return true;
    }
    if (!FLegIOActive) {
        // Connecting: kept for the card about to be activated.
        if (line >= 0 && line < DigitalLineCount) {
            m_mainOutputWord = withBit(m_mainOutputWord, line, on_off != 0);
            DigitalOutputs[std::size_t(line)] = on_off != 0 ? 1 : 0;
        }
        return false;
    }
    return SetDigitalOutputValueLeg(line, on_off);
}

bool TKwIOX::SetDigitalOutputValueLeg(int line, int on_off) {
    // Checked first: the line indexes the state arrays.
    if (line < 0 || line >= DigitalLineCount) {
        showError(iox::InvalidChannel);
        return false;
    }
    const bool on = on_off != 0;
    m_mainOutputWord = withBit(m_mainOutputWord, line, on);
    DigitalOutputs[std::size_t(line)] = on ? 1 : 0;
    if (line >= 8)
        m_expnOutputWord = withBit(m_expnOutputWord, line - 8, on);
    if (GettingBurst)
        return false;
    openIfClosed();
    if (!PortsOpen)
        return false;
    if (line >= 8) {
        if (writePort(ExpnHandle, c::PortDigitalOutputs, m_expnOutputWord))
            return true;
        fail(ExpansionCardPanel, iox::XpDOError);
        return false;
    }
    if (writeMainOutputs(m_mainOutputWord))
        return true;
    fail(MainCardPanel, iox::DOError);
    return false;
}

void TKwIOX::ConfirmDigitals() {
    const std::span<const quint8> exits(DigitalExitValues);
    m_mainOutputWord = exitByte(exits.first(8));
    m_expnOutputWord = exitByte(exits.last(8));
}

void TKwIOX::ResetDigitalOutputs() {
    if (FvComIOActive) {
        resetDigitalOutputsVCom();
        return;
    }
    if (!FLegIOActive)
        return;
    const std::span<const quint8> exits(DigitalExitValues);
    for (std::size_t n = 0; n < DigitalExitValues.size(); ++n)
        DigitalOutputs[n] = DigitalExitValues[n] == 1 ? 1 : 0;
    if (m_config.Using_IOX) {
        openIfClosed();
        m_mainOutputWord = quint16((m_mainOutputWord & 0xFF00) | exitByte(exits.first(8)));
        if (PortsOpen && !writeMainOutputs(m_mainOutputWord))
            fail(MainCardPanel, iox::DOError);
    }
    if (m_config.Using_EXP) {
        openIfClosed();
        m_expnOutputWord = exitByte(exits.last(8));
        if (PortsOpen && !writePort(ExpnHandle, c::PortDigitalOutputs, m_expnOutputWord))
            fail(ExpansionCardPanel, iox::XpDOError);
    }
}

void TKwIOX::Watchdog() {
    if (FvComIOActive) {
        watchdogVCom();
        return;
    }
    if (!FLegIOActive || !PortsOpen || GettingBurst)
        return;
    WatchdogState = !WatchdogState;
    if (!writePort(MainHandle, c::PortWatchdog, WatchdogState ? WatchdogLow : WatchdogHigh))
        fail(MainCardPanel, iox::WDError);
}

bool TKwIOX::SetDACOutputValue(int channel, int DACNumber, bool flag, int value) {
    if (!FLegIOActive || GettingBurst)
        return false;
    if (channel < 0 || channel > LastDacClockLine) {
        showError(iox::InvalidChannel);
        return false;
    }
    if (DACNumber == 0 || DACNumber == 1)
        Dac1Value = value;
    if (DACNumber == 0 || DACNumber == 2)
        Dac2Value = value;
    if (!PortsOpen)
        return false;

    const int clockLine = channel, dataLine = channel + 1, latchLine = channel + 2;
    // Inverted lines (flag) idle high and clock on the falling edge.
    const bool idle = flag;
    const auto set = [this](int line, bool on) {
        m_mainOutputWord = withBit(m_mainOutputWord, line, on);
    };
    const auto write = [this] { writeMainOutputs(m_mainOutputWord); };

    set(clockLine, idle);
    set(dataLine, idle);
    set(latchLine, idle);
    write();
    const quint32 train = (quint32(Dac2Value & 0xFFF) << DacBits) | quint32(Dac1Value & 0xFFF);
    for (int bit = 2 * DacBits - 1; bit >= 0; --bit) {
        const bool one = (train >> bit) & 1;
        set(clockLine, idle);
        set(dataLine, one != flag);
        write();
        set(clockLine, !idle);
        write();
    }
    set(latchLine, !idle);
    write();
    return false;
}

void TKwIOX::CloseProcessing() {
    if (m_processingClosed)
        return;
    // Set last: a link closed by an error is reopened for the exit values.
    const auto closed = qScopeGuard([this] { m_processingClosed = true; });
    if (FvComIOActive) {
        closeProcessingVCom();
        return;
    }
    if (!FLegIOActive)
        return;
    m_quiet = true;
    const auto exitLines = [this](int first) {
        for (int line = first; line < first + 8; ++line) {
            if (!SetDigitalOutputValueLeg(line, DigitalExitValues[std::size_t(line)]))
                return false;
        }
        return true;
    };
    if (m_config.DAC_Count > 0)
        SetDACOutputValue(0, 0, false, 0);
    // The first failure ends the sequence; the handles are closed in any case.
    const bool mainDone =
        !m_config.Using_IOX || (SetAnalogueValue(0, 0) && SetAnalogueValue(1, 0) && exitLines(0));
    // The expansion card's outputs are zeroed on that card (outputs 2 and 3 of the main card
    // would leave whatever the expansion outputs drive running after the program ends).
    if (mainDone && m_config.Using_EXP && SetAnalogueValue(100, 0) && SetAnalogueValue(101, 0))
        exitLines(8);
    DisposeHandles();
    PortsOpen = false;
    MainHandle = ExpnHandle = 0;
    IOXStatus = iox::Closed;
    m_quiet = false;
}

} // namespace tessary
