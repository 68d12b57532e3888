/*
 * Turns the oscilloscope's capture settings into the forms other code needs: display texts, the
 * scan configuration, the status line and entries in an ini file. Loading starts from the
 * defaults, brings each number into range and checks channels against the lists the caller passes,
 * so a damaged or outdated file still yields usable settings. Storing writes the same keys, with
 * the channel signs and the trigger offset that loading undoes. The functions share no state
 * beyond the section and key names.
 */
#include "tools/oscilloscope/scopesettings.h"

#include "platform/services/inifile.h"

#include <cstdlib>

namespace tessary {

namespace {

const QString Section = QStringLiteral("Scope");
const QString KeyInterval = QStringLiteral("Sample Interval");
const QString KeyCount = QStringLiteral("Sample Count");
const QString KeyPreTrigger = QStringLiteral("Pre Trigger Count");
const QString KeyChannel1 = QStringLiteral("Channel 1");
const QString KeyChannel2 = QStringLiteral("Channel 2");
const QString KeyMode = QStringLiteral("Trigger Mode");
const QString KeyTriggerChannel = QStringLiteral("Trigger Channel");
const QString KeyLevel = QStringLiteral("Trigger Level");
const QString NotApplicable = QStringLiteral("n/a");

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

int TScopeSettings::duration() const {
    // The product is formed in 64 bits and the division drops the fraction. The defaults give (745
    // + 255) × 1000 / 1000 = 1000 ms, while 5 samples at 300 µs give 1 ms, not 1.5.
    return int(qint64(intervalUs()) * FNumberOfSamples / 1000);
}

std::optional<ScopeChannel> findScopeChannel(const std::vector<ScopeChannel>& list, int channel) {
    for (const ScopeChannel& c : list) {
        if (c.channel == channel)
            return c;
    }
    return std::nullopt;
}

QString levelVoltsText(int level) {
    // No level gives exactly zero volts, because 4095 is odd: 2047 reads "-0.001 V" and 2048 reads
    // "0.001 V".
    return QString::number(level / 4095.0 * 10.0 - 5.0, 'f', 3) + QStringLiteral(" V");
}

ScopeSummary scopeSummary(const TScopeSettings& s, const QString& channelOneLabel,
                          const QString& channelTwoLabel, const QString& triggerLabel) {
    ScopeSummary out;
    out.period = QString::number(s.intervalUs());
    out.samples = QString::number(s.FNumberOfSamples);
    out.duration = QString::number(s.duration());
    out.channelOne = channelOneLabel;
    out.channelTwo = channelTwoLabel;
    switch (s.trigger) {
    case ScopeTrigger::Software:
    case ScopeTrigger::Digital:
        out.triggerType =
            s.trigger == ScopeTrigger::Software ? QStringLiteral("Software") : triggerLabel;
        out.triggerLevel = NotApplicable;
        out.preTrigger = NotApplicable;
        out.postTrigger = QString::number(s.FNumberOfSamples);
        break;
    // Here the samples are split around the trigger: 1000 samples with a pre-trigger count of 200
    // show 800 after it.
    case ScopeTrigger::Analogue:
        out.triggerType = QStringLiteral("Analogue");
        out.triggerLevel = QString::number(s.FTrgLevel) + QStringLiteral(" (") +
                           levelVoltsText(s.FTrgLevel) + u')';
        out.preTrigger = QString::number(s.FPreTriggerCount);
        out.postTrigger = QString::number(s.FNumberOfSamples - s.FPreTriggerCount);
        break;
    }
    return out;
}

TScopeCnfg buildScopeConfig(const TScopeSettings& s, TIOXInputMode wiring, bool iox7) {
    TScopeCnfg cfg;
    cfg.set_iox7mode(iox7);
    cfg.InputMode = wiring;
    cfg.TrType = s.trigger == ScopeTrigger::Analogue  ? TypeTrigger::OnAI
                 : s.trigger == ScopeTrigger::Digital ? TypeTrigger::OnDI
                                                      : TypeTrigger::Software;
    cfg.TrLevel = s.FTrgLevel;
    cfg.PSC = s.FNumberOfSamples - s.FPreTriggerCount;
    // The mask is the input number plus one, so digital input 4 is held as 5 and goes out as 4,
    // and an unset trigger goes out as -1.
    cfg.TrChl = s.FtrgValMsk - 1;
    cfg.CH1 = s.FAIChannelOne;
    cfg.CH2 = s.FAIChannelTwo;
    cfg.NOS = s.FNumberOfSamples;
    // This is the raw register value, without the 255 µs offset that intervalUs() adds for
    // display.
    cfg.ISD = s.FSampleInterval;
    return cfg;
}

QString scopeStatusText(const QByteArray& command, bool iox7) {
    QByteArray shown = command;
    if (shown.endsWith('\r'))
        shown.chop(1);
    const QString text = QStringLiteral(" Cmd: ") + QString::fromLatin1(shown);
    return iox7 ? QStringLiteral(" ; IOX7 mode - ") + text : text;
}

// These texts are also the values of the trigger mode key. Changing one makes files written
// earlier load as a software trigger, since loadScopeSettings compares against them.
QString triggerModeText(ScopeTrigger trigger) {
    switch (trigger) {
    case ScopeTrigger::Digital:
        return QStringLiteral("Digital Trigger");
    case ScopeTrigger::Analogue:
        return QStringLiteral("Analogue Trigger");
    case ScopeTrigger::Software:
        break;
    }
    return QStringLiteral("Software Trigger");
}

TScopeSettings loadScopeSettings(const IniFile& ini, const std::vector<ScopeChannel>& analogue,
                                 const std::vector<ScopeChannel>& digitalInputs) {
    TScopeSettings s;
    s.FSampleInterval = clamp(ini.readInteger(Section, KeyInterval, 745), 0, 65535);
    s.FNumberOfSamples =
        clamp(ini.readInteger(Section, KeyCount, 1000), 1, TScopeSettings::MaxSamples);
    // The sample count has to be settled first, because it caps this value: with 300 samples a
    // stored pre-trigger count of 500 becomes 300.
    s.FPreTriggerCount = clamp(ini.readInteger(Section, KeyPreTrigger, 0), 0,
                               qMin(TScopeSettings::MaxPreTrigger, s.FNumberOfSamples));
    // Channels are written negated, so -3 in the file is looked up as 3. A missing key gives 9999,
    // which ends as NoChannel unless the list really has that number. List entries with negative
    // numbers can never match.
    const auto input = [&](const QString& key) {
        const int stored = std::abs(ini.readInteger(Section, key, TScopeSettings::NoChannel));
        const auto found = findScopeChannel(analogue, stored);
        return found ? found->channel : TScopeSettings::NoChannel;
    };
    s.FAIChannelOne = input(KeyChannel1);
    s.FAIChannelTwo = input(KeyChannel2);
    const QString mode = ini.readString(Section, KeyMode, triggerModeText(ScopeTrigger::Software));
    if (mode.compare(triggerModeText(ScopeTrigger::Digital), Qt::CaseInsensitive) == 0) {
        const int line = ini.readInteger(Section, KeyTriggerChannel, TScopeSettings::NoChannel);
        // Trigger and mask are set together or not at all. An input that is no longer in the list
        // leaves the software trigger and mask 0 from the defaults.
        if (findScopeChannel(digitalInputs, line)) {
            s.trigger = ScopeTrigger::Digital;
            s.FtrgValMsk = line + 1;
        }
    } else if (mode.compare(triggerModeText(ScopeTrigger::Analogue), Qt::CaseInsensitive) == 0) {
        s.trigger = ScopeTrigger::Analogue;
    }
    s.FTrgLevel = clamp(ini.readInteger(Section, KeyLevel, 0), 0, TScopeSettings::MaxLevel);
    return s;
}

void storeScopeSettings(IniFile& ini, const TScopeSettings& s) {
    ini.writeInteger(Section, KeyInterval, s.FSampleInterval);
    ini.writeInteger(Section, KeyCount, s.FNumberOfSamples);
    ini.writeInteger(Section, KeyPreTrigger, s.FPreTriggerCount);
    ini.writeInteger(Section, KeyChannel1, -std::abs(s.FAIChannelOne));
    ini.writeInteger(Section, KeyChannel2, -std::abs(s.FAIChannelTwo));
    ini.writeString(Section, KeyMode, triggerModeText(s.trigger));
    // Undoes the plus one of the mask, so -1 is stored when there is no digital trigger input.
    ini.writeInteger(Section, KeyTriggerChannel, s.FtrgValMsk - 1);
    ini.writeInteger(Section, KeyLevel, s.FTrgLevel);
}

} // namespace tessary
