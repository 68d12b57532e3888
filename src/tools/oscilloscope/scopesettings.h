#pragma once
// The oscilloscope's capture settings and their texts: duration, the trigger level in
// volts, the summary, the scan command and the status line, and the "Scope" keys of the
// feature file. Pure: no widgets, no device.

#include "iox/serialcommands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tessary {

class IniFile;

enum class ScopeTrigger { Software = 0, Digital = 1, Analogue = 2 };

struct TScopeSettings {
    static constexpr int NoChannel = -9999;
    static constexpr int IntervalOffsetUs = 255; // the register holds microseconds - 255
    static constexpr int MaxSamples = 8192;
    static constexpr int MaxPreTrigger = 1000;
    static constexpr int MaxLevel = 4095;

    int FSampleInterval = 745;
    int FNumberOfSamples = 1000;
    int FPreTriggerCount = 0;
    ScopeTrigger trigger = ScopeTrigger::Software;
    int FtrgValMsk = 0; // digital trigger input + 1, 0: none
    int FTrgLevel = 0;
    int FAIChannelOne = NoChannel;
    int FAIChannelTwo = NoChannel;

    int intervalUs() const { return FSampleInterval + IntervalOffsetUs; }
    // FDuration: milliseconds, (interval + 255) × samples div 1000.
    int duration() const;
    bool operator==(const TScopeSettings&) const = default;
};

// One input the oscilloscope offers: an analogue or digital input source.
struct ScopeChannel {
    QString name;
    int channel = 0;
};

// The entry whose channel is `channel`; none when the list has none.
std::optional<ScopeChannel> findScopeChannel(const std::vector<ScopeChannel>& list, int channel);

// "-5.000 V" for 0, "5.000 V" for 4095: level ÷ 4095 × 10 − 5, three decimals.
QString levelVoltsText(int level);

struct ScopeSummary {
    QString period, samples, duration, channelOne, channelTwo;
    QString triggerType, triggerLevel, preTrigger, postTrigger;
};
// The summary group; the labels name the chosen inputs ("none" when unset).
ScopeSummary scopeSummary(const TScopeSettings& s, const QString& channelOneLabel,
                          const QString& channelTwoLabel, const QString& triggerLabel);

// The scan configuration the command is built from.
TScopeCnfg buildScopeConfig(const TScopeSettings& s, TIOXInputMode wiring, bool iox7);
// Status panel 0: " Cmd: " + command, after " ; IOX7 mode - " in IOX7 mode. The command's
// closing CR is not shown.
QString scopeStatusText(const QByteArray& command, bool iox7);

// "Software Trigger", "Digital Trigger", "Analogue Trigger".
QString triggerModeText(ScopeTrigger trigger);

// The "Scope" section of the feature file. Channels are stored negated; a digital
// trigger's channel must be in `digitalInputs`, else the trigger falls back to software.
TScopeSettings loadScopeSettings(const IniFile& ini, const std::vector<ScopeChannel>& analogue,
                                 const std::vector<ScopeChannel>& digitalInputs);
void storeScopeSettings(IniFile& ini, const TScopeSettings& s);

} // namespace tessary
