#pragma once
// A capture on a fast legacy main card: the registers programmed step by step, the wait,
// the trigger flag checked and the capture read back in blocks of 16 sample pairs. Each
// step that fails stops the sequence with its own text. Widget-free: the card is reached
// through ScopeCard, which the window implements over the device driver.

#include "tools/oscilloscope/scopesettings.h"

#include <QString>
#include <array>
#include <vector>

namespace tessary {

class ScopeCard {
public:
    virtual ~ScopeCard() = default;
    virtual bool openCards() = 0;          // the link opened (step 1)
    virtual bool inputModeSet() const = 0; // the input wiring was written (step 2)
    virtual bool writeRam(quint16 location, quint16 value) = 0;
    virtual bool readRam(quint16 location, qint16& word) = 0;
    virtual bool readBlock(quint16 location, std::array<qint16, 32>& block) = 0;
    // Closes the link and shows `text` in status panel 3.
    virtual void failLink(const QString& text) = 0;
    virtual void wait(int ms) = 0;
    virtual void processEvents() = 0;
};

struct LegacyScanResult {
    bool FErrorScan = false;
    QString FErrorScanMsg;
    bool FErrorMemoryBlock = false;
    std::vector<int> ch1, ch2; // samples rounded down to whole blocks of 16
};

namespace scopemem {
inline constexpr quint16 TriggerMask = 0xBD;
inline constexpr quint16 ChannelOne = 0x3E;
inline constexpr quint16 ChannelTwo = 0x3F;
inline constexpr quint16 ScanDelayLow = 0xAD, ScanDelayHigh = 0xAE;
inline constexpr quint16 PostScanLow = 0x50, PostScanHigh = 0x51;
inline constexpr quint16 LevelLow = 0x52, LevelHigh = 0x53;
inline constexpr quint16 ScanCountLow = 0xBB, ScanCountHigh = 0xBC;
inline constexpr quint16 Arm = 0xAC;
inline constexpr quint16 Block = 0xBE;
inline constexpr quint16 ArmAnalogue = 0xD0;
inline constexpr quint16 ArmOther = 0xC0;
inline constexpr quint16 TriggerFlag = 0x80;
inline constexpr quint16 ResetAnalogue = 32;
inline constexpr int PairsPerBlock = 16;
inline constexpr int Offset = 2047;
} // namespace scopemem

LegacyScanResult runLegacyScan(ScopeCard& card, const TScopeSettings& s);

// Resets the trigger bits after a capture that did not end (digital 0, analogue 32).
void resetScopeTrigger(ScopeCard& card, const TScopeSettings& s);

} // namespace tessary
