/*
 * Runs one two-channel scope scan by writing its settings into card memory, arming the trigger,
 * waiting for the scan's duration and reading the samples back in blocks. The settings have to be
 * in place before the arm write, which is therefore the last one before the wait. A failed setup
 * step or a trigger flag still set returns FErrorScan with a message; a failed read after arming
 * sets FErrorMemoryBlock instead.
 */
#include "tools/oscilloscope/legacyscan.h"

namespace tessary {

namespace m = scopemem;

namespace {

// low() and high() split a value over two locations: 300 (0x012C) gives 44 and 1. Bits above the
// sixteenth are dropped, so 70000 would arrive as 4464.
quint16 low(int v) {
    return quint16(v & 0xFF);
}
quint16 high(int v) {
    return quint16((v >> 8) & 0xFF);
}

} // namespace

// An analogue trigger is reset by its own value and a masked trigger by 0; with neither, nothing
// is written. The result of the write is not reported.
void resetScopeTrigger(ScopeCard& card, const TScopeSettings& s) {
    if (s.trigger == ScopeTrigger::Analogue)
        card.writeRam(m::Arm, m::ResetAnalogue);
    else if (s.FtrgValMsk > 0)
        card.writeRam(m::Arm, 0);
}

LegacyScanResult runLegacyScan(ScopeCard& card, const TScopeSettings& s) {
    LegacyScanResult r;
    // Fills the shared result and returns a copy, so each failing step can leave in one statement.
    const auto failed = [&r](const QString& text) {
        r.FErrorScan = true;
        r.FErrorScanMsg = text;
        return r;
    };
    // Writes each (location, value) in turn; on the first failure the link closes.
    const auto write = [&card](std::initializer_list<std::pair<quint16, quint16>> writes,
                               const QString& panel) {
        for (const auto& [location, value] : writes) {
            if (!card.writeRam(location, value)) {
                card.failLink(panel);
                return false;
            }
        }
        return true;
    };

    if (!card.openCards())
        return failed(QStringLiteral("failed step 1: set data packet count"));
    if (!card.inputModeSet())
        return failed(QStringLiteral("failed step 2: set input mode"));
    // FtrgValMsk counts from 1: 3 sets bit 2, giving a mask of 4, and 0 or less gives an empty
    // mask. Only 1 to 16 fit the 16-bit location.
    const quint16 mask = s.FtrgValMsk > 0 ? quint16(1u << (s.FtrgValMsk - 1)) : 0;
    if (!write({{m::TriggerMask, mask}}, QStringLiteral("IOX: H/S Error 1")))
        return failed(QStringLiteral("failed step 3: failed set trigger mask"));
    // Written separately so the panel text names the channel that failed; after a failure on
    // channel one, channel two is not attempted.
    if (!write({{m::ChannelOne, quint16(s.FAIChannelOne)}},
               QStringLiteral("IOX: Error @ SetAI ") + QString::number(s.FAIChannelOne)) ||
        !write({{m::ChannelTwo, quint16(s.FAIChannelTwo)}},
               QStringLiteral("IOX: Error @ SetAI ") + QString::number(s.FAIChannelTwo)))
        return failed(QStringLiteral("failed step 4: failed set input channels"));
    if (!write({{m::ScanDelayLow, low(s.FSampleInterval)},
                {m::ScanDelayHigh, high(s.FSampleInterval)}},
               QStringLiteral("IOX: Error @ Set SD")))
        return failed(QStringLiteral("failed step 5: failed set scan delay"));
    const bool analogue = s.trigger == ScopeTrigger::Analogue;
    // The analogue trigger takes a post-scan count, filled from FPreTriggerCount, and a level;
    // other triggers take only the number of samples as scan count.
    if (analogue) {
        if (!write({{m::PostScanLow, low(s.FPreTriggerCount)},
                    {m::PostScanHigh, high(s.FPreTriggerCount)}},
                   QStringLiteral("IOX: Error @ Set PSC")))
            return failed(QStringLiteral("failed step 6': failed set post scan count"));
        if (!write({{m::LevelLow, low(s.FTrgLevel)}, {m::LevelHigh, high(s.FTrgLevel)}},
                   QStringLiteral("IOX: Error @ Set TRL")))
            return failed(QStringLiteral("failed step 6': failed set trigger level"));
    } else if (!write({{m::ScanCountLow, low(s.FNumberOfSamples)},
                       {m::ScanCountHigh, high(s.FNumberOfSamples)}},
                      QStringLiteral("IOX: Error @ Set SC"))) {
        return failed(QStringLiteral("failed step 6': failed set scan count"));
    }
    card.processEvents();
    const quint16 arm = analogue ? m::ArmAnalogue : m::ArmOther;
    if (!write({{m::Arm, arm}}, QStringLiteral("IOX: Error @ Set ATR")))
        return failed(QStringLiteral("failed step 7: failed arm trigger with ") +
                      QString::number(arm) + QStringLiteral(" bit mask"));

    card.wait(s.duration());
    qint16 flag = 0;
    // No samples exist yet at this point, so a failed read returns with both channels empty.
    if (!card.readRam(m::Arm, flag)) {
        r.FErrorMemoryBlock = true;
        return r;
    }
    // The flag shares the location used for arming. If it is still set after the wait, the trigger
    // is reset and no samples are read.
    if (flag & m::TriggerFlag) {
        resetScopeTrigger(card, s);
        return failed(QStringLiteral("Error: the trigger flag is SET after the scan"));
    }

    // Only whole blocks are read, so a remainder of FNumberOfSamples is left out and the channels
    // can be shorter than asked.
    const int blocks = s.FNumberOfSamples / m::PairsPerBlock;
    r.ch1.assign(std::size_t(blocks * m::PairsPerBlock), 0);
    r.ch2.assign(r.ch1.size(), 0);
    std::array<qint16, 32> block{};
    for (int k = 0; k < blocks; ++k) {
        // The location is the same for every k, so successive reads have to deliver successive
        // blocks. On a failure the blocks already read are kept and the rest stays 0 at full
        // length.
        if (!card.readBlock(m::Block, block)) {
            r.FErrorMemoryBlock = true;
            break;
        }
        for (int j = 0; j < m::PairsPerBlock; ++j) {
            const auto at = std::size_t(m::PairsPerBlock * k + j);
            // The channels alternate within a block: pair 3 takes word 6 for channel one and word
            // 7 for channel two. With 32 words, PairsPerBlock must not exceed 16.
            r.ch1[at] = block[std::size_t(2 * j)] - m::Offset;
            r.ch2[at] = block[std::size_t(2 * j + 1)] - m::Offset;
        }
    }
    return r;
}

} // namespace tessary
