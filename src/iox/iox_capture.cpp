// TKwIOX on the legacy path: frequency counters, the high-speed burst capture, raw card
// memory blocks and the inverter pass-through of a fast main card.

#include "iox/inverterframes.h"
#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"

#include <QCoreApplication>
#include <cmath>

namespace tessary {

namespace c = tessary::card;

namespace {

constexpr int CountLines = 8; // counts run on the main card's digital inputs
constexpr std::size_t FirstCount = 32;
constexpr std::size_t SecondCount = 33;
constexpr int BurstDrainMs = 2000;   // longest wait for a running count before a burst
constexpr int BurstDrainPollMs = 10; // between two looks at it
constexpr int BurstSettleMs = 1000;
constexpr int BurstTriggerMs = 2000; // extra wait when a trigger input starts the capture
constexpr int BurstCaptureMs = 2000;
constexpr int BurstCountMs = 1000;
constexpr int BurstCountInput = 1;
constexpr int BurstOffset = 2047; // the capture's zero, one below the scan's
// Integer division: the capture is read in whole blocks only, so a remainder of BurstSamples would
// not be fetched.
constexpr int BurstBlocks = TKwIOX::BurstSamples / c::BurstPairsPerBlock;

// One reply byte as the inverter tools show it.
QString inverterByteText(int b) {
    switch (b) {
    case 1:
        return QStringLiteral("soh");
    case 3:
        return QStringLiteral("etx");
    case 5:
        return QStringLiteral("enq");
    case 6:
        return QStringLiteral("ack");
    case 21:
        return QStringLiteral("nak");
    case 32:
        return QStringLiteral(" ");
    default:
        // Codes 46 to 96 appear as their character and other unnamed codes as decimal digits: 65
        // gives "A", but 97 gives "97", so lower-case letters come out as numbers.
        return b >= 46 && b <= 96 ? QString(QChar(b)) : QString::number(b);
    }
}

} // namespace

// ---- Frequency counters ----

TKwIOX::Counter TKwIOX::counterState() {
    qint16 word = 0;
    if (!readRam(MainHandle, MainDevice, c::MemCounterControl, word)) {
        ClosePorts();
        return Counter::Failed;
    }
    // startCount writes the input's mask to this same word, so a low byte that is still nonzero
    // means the count has not ended.
    return word & 0xFF ? Counter::Running : Counter::Finished;
}

bool TKwIOX::readCount(int& count) {
    qint16 word = 0;
    if (!readRam(MainHandle, MainDevice, c::MemCounterResult, word)) {
        ClosePorts();
        return false;
    }
    // The word arrives signed; going through quint16 keeps counts above 32767 positive, so a raw
    // -1 reads as 65535.
    count = quint16(word);
    return true;
}

bool TKwIOX::startCount(int line) {
    const auto mask = quint16(std::lround(std::pow(2.0, line)));
    if (writeRam(MainHandle, c::MemCounterControl, mask))
        return true;
    ClosePorts();
    return false;
}

// Never waits for a count. Each call collects the count started by an earlier call, if it is done,
// and then starts the next one. The value returned therefore belongs to the channel passed when
// that count was started, and the first call returns 0.
int TKwIOX::GetFrequency(int channel) {
    if (FvComIOActive) {
        // The count arrives later as a reply.
        getFrequencyVCom(channel);
        return -1;
    }
    if (!FLegIOActive || GettingBurst)
        return 0;
    if (channel < 0 || channel >= CountLines) {
        showError(iox::InvalidChannel);
        return 0;
    }
    int result = 0;
    if (CollectingFrequency) {
        const Counter state = counterState();
        int count = 0;
        if (state == Counter::Running) {
            // While the count runs, the last stored one is repeated, so a caller polling quickly
            // does not see drops to 0.
            result = MainChannelValue[FirstCount];
        } else if (state == Counter::Finished && readCount(count)) {
            result = count;
            MainChannelValue[FirstCount] = qint16(count);
            CollectingFrequency = false;
        }
    }
    // Also reached right after a collection, so one call can finish a count and start the next. If
    // the start fails the flag stays false and the next call tries again.
    if (!CollectingFrequency)
        CollectingFrequency = startCount(channel);
    // The frequency sources read the field, as they do on the link.
    Frequency = result;
    return result;
}

void TKwIOX::GetTwinFreqs(int channel1, int channel2) {
    if (FvComIOActive) {
        getTwinFreqsVCom(channel1, channel2);
        return;
    }
    if (!FLegIOActive || GettingBurst)
        return;
    if (channel1 < 0 || channel1 >= CountLines || channel2 < 0 || channel2 >= CountLines) {
        showError(iox::InvalidChannel);
        return;
    }
    const auto collect = [this](bool& collecting, std::size_t into) {
        int count = 0;
        // The flag is cleared only after a successful read; until then the count stays pending and
        // neither input can start a new one.
        if (collecting && counterState() == Counter::Finished && readCount(count)) {
            MainChannelValue[into] = qint16(count);
            collecting = false;
        }
    };
    // The card has one counter: the two inputs take turns.
    collect(CollectingFrequency1, FirstCount);
    // At most one of the two flags is set at a time. From idle, channel2 is started first; once
    // its count is collected below, channel1 is started, and a later call collects that and
    // returns to channel2.
    if (!CollectingFrequency1 && !CollectingFrequency2)
        CollectingFrequency2 = startCount(channel2);
    collect(CollectingFrequency2, SecondCount);
    if (!CollectingFrequency1 && !CollectingFrequency2)
        CollectingFrequency1 = startCount(channel1);
}

// ---- Card memory blocks ----

bool TKwIOX::readBlock(int location, std::array<qint16, 32>& into) {
    std::array<quint8, c::FastMemoryReplySize> out{};
    // On failure the target array is left untouched, which is why GetBurst clears it before each
    // read.
    if (!request(MainHandle, c::GetRAM, c::readRequest(quint16(location)), out))
        return false;
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] = c::replyWord(out, int(2 * i));
    return true;
}

bool TKwIOX::GetRAMExp(int location) {
    return readBlock(location, LOutArray);
}

bool TKwIOX::GetRAMExp2(int location) {
    return readBlock(location, DataArray);
}

// ---- Burst capture ----

void TKwIOX::SetBurstChannel(quint16 channel1, quint16 channel2) {
    if (!FLegIOActive || !PortsOpen)
        return;
    if (!writeRam(MainHandle, c::MemBurstChannel1, channel1))
        fail(MainCardPanel, iox::RamError);
    if (!writeRam(MainHandle, c::MemBurstChannel2, channel2))
        fail(MainCardPanel, iox::RamError);
}

void TKwIOX::GetBurst(int trigger) {
    if (!FLegIOActive)
        return;
    // While this is set, GetFrequency and GetTwinFreqs return without touching the card.
    GettingBurst = true;
    openIfClosed();
    int a = 0, b = 0;
    if (PortsOpen && MainDevice == TDeviceType::fast) {
        // A count still running would be cut by the capture: let it finish first.
        const qint64 drainStart = clock().monotonicMs();
        // If the count does not finish in time, b stays 0 and the capture goes ahead anyway.
        while (clock().monotonicMs() - drainStart < BurstDrainMs) {
            const Counter state = counterState();
            if (state == Counter::Finished) {
                if (readCount(b))
                    MainChannelValue[FirstCount] = qint16(b);
                break;
            }
            pause(BurstDrainPollMs);
        }

        pause(BurstSettleMs);
        if (!writeRam(MainHandle, c::MemBurstTrigger, quint16(trigger)))
            fail(MainCardPanel, iox::HSError1);
        if (!writeRam(MainHandle, c::MemBurstStart, c::BurstStartCommand))
            fail(MainCardPanel, iox::HSError2);
        if (trigger != 0)
            pause(BurstTriggerMs);

        // Must be cleared before the GetFrequency calls below, which would otherwise return 0
        // without starting or reading a count.
        GettingBurst = false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        pause(BurstCaptureMs);
        // Called for its side effect of starting a count; the call after the block loop collects
        // it.
        GetFrequency(BurstCountInput);

        const qint64 readStart = clock().monotonicMs();
        for (int k = 0; k < BurstBlocks; ++k) {
            // Without this, a failed read would repeat the previous block's samples.
            DataArray.fill(0);
            GetRAMExp2(c::MemBurstBlock); // a block that fails to read stays zero
            for (int j = 0; j < c::BurstPairsPerBlock; ++j) {
                // The card location is the same for each block; k only selects the destination.
                // Channels are interleaved: j = 3 takes words 6 and 7 for the first and second
                // channel. A raw 2047 becomes 0 and 4095 becomes 2048.
                const auto at = std::size_t(c::BurstPairsPerBlock * k + j);
                Ch1Vals[at] = qint16(DataArray[std::size_t(2 * j)] - BurstOffset);
                Ch2Vals[at] = qint16(DataArray[std::size_t(2 * j + 1)] - BurstOffset);
            }
        }
        pauseUntil(readStart, BurstCountMs);
        a = GetFrequency(BurstCountInput);
    }
    GettingBurst = false;
    // Mean of the counts before and after the capture, divided by 2.0 to keep the half until
    // rounding: 100 and 101 give 100.5, stored as 100. If the capture was skipped, both are 0 and
    // so is the stored value.
    MainChannelValue[FirstCount] = qint16(roundHalfEven((a + b) / 2.0));
    ClosePorts();
    OpenPorts();
}

// ---- Inverter pass-through ----

void TKwIOX::SendToInverter(const QString& text) {
    if (!FLegIOActive)
        return;
    openIfClosed();
    if (!PortsOpen || MainDevice != TDeviceType::fast)
        return;
    const QByteArray frame = inverter::requestFrame(text.toLatin1());
    // A longer frame would run past the frame area into the card's other settings.
    if (frame.size() > c::InverterFrameLength)
        return;
    for (qsizetype i = 0; i < frame.size(); ++i) {
        // Each byte takes one card word. The unsigned cast prevents sign extension: byte 0xE9 is
        // written as 233, not as 0xFFE9.
        if (!writeRam(MainHandle, quint16(c::MemInverterFrame + i),
                      static_cast<unsigned char>(frame[i]))) {
            ClosePorts();
            return;
        }
    }
    // Sent only once the whole frame is in place; a failed byte returns earlier, so a partial
    // frame is not transmitted.
    if (!writeRam(MainHandle, c::MemInverterTransmit, c::InverterTransmitCommand))
        ClosePorts();
}

QString TKwIOX::ReadFromInverter() {
    QString text;
    if (!FLegIOActive)
        return text;
    openIfClosed();
    if (!PortsOpen)
        return text;
    for (int i = 0; i < c::InverterFrameLength; ++i) {
        qint16 word = 0;
        // An unreadable word is skipped without a mark, so the text may be shorter than the frame.
        // Bytes are joined without separators: 6 followed by 65 gives "ackA".
        if (readRam(MainHandle, MainDevice, quint16(c::MemInverterFrame + i), word))
            text += inverterByteText(word & 0xFF);
    }
    return text;
}

} // namespace tessary
