// The oscilloscope's pure units: settings and their texts, the feature file's "Scope" keys,
// the scan stream split into channels, and the trace view's cursor maths and export.

#include "iox/hscollector.h"
#include "platform/services/inifile.h"
#include "tools/oscilloscope/scopesettings.h"
#include "tools/oscilloscope/tracemaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

TEST(ScopeSettings, IntervalBoxAndDuration) {
    TScopeSettings s;
    s.FSampleInterval = 1000 - TScopeSettings::IntervalOffsetUs;
    s.FNumberOfSamples = 1000;
    EXPECT_EQ(s.FSampleInterval, 745);
    EXPECT_EQ(s.duration(), 1000);
    s.FSampleInterval = 65535;
    s.FNumberOfSamples = 8192;
    EXPECT_EQ(s.duration(), 538951); // no overflow at the largest settings
}

struct LevelCase {
    int level;
    const char* text;
};
class LevelVolts : public ::testing::TestWithParam<LevelCase> {};
TEST_P(LevelVolts, ThreeDecimals) {
    EXPECT_EQ(levelVoltsText(GetParam().level), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Scope, LevelVolts,
                         ::testing::Values(LevelCase{0, "-5.000 V"}, LevelCase{4095, "5.000 V"},
                                           LevelCase{2048, "0.001 V"},
                                           LevelCase{1024, "-2.499 V"}));

struct SummaryCase {
    const char* name;
    ScopeTrigger trigger;
    QStringList expected; // type, level, pre, post
};
class Summary : public ::testing::TestWithParam<SummaryCase> {};
TEST_P(Summary, TriggerColumns) {
    TScopeSettings s;
    s.trigger = GetParam().trigger;
    s.FNumberOfSamples = 1000;
    s.FPreTriggerCount = 200;
    s.FTrgLevel = 2048;
    const ScopeSummary sum = scopeSummary(s, QStringLiteral("T1"), QStringLiteral("none"),
                                          QStringLiteral("Door switch"));
    EXPECT_EQ((QStringList{sum.triggerType, sum.triggerLevel, sum.preTrigger, sum.postTrigger}),
              GetParam().expected);
    EXPECT_EQ(sum.period, QStringLiteral("1000"));
    EXPECT_EQ(sum.duration, QStringLiteral("1000"));
    EXPECT_EQ(sum.channelOne, QStringLiteral("T1"));
}
INSTANTIATE_TEST_SUITE_P(
    Scope, Summary,
    ::testing::Values(SummaryCase{"Software",
                                  ScopeTrigger::Software,
                                  {u"Software"_s, u"n/a"_s, u"n/a"_s, u"1000"_s}},
                      SummaryCase{"Digital",
                                  ScopeTrigger::Digital,
                                  {u"Door switch"_s, u"n/a"_s, u"n/a"_s, u"1000"_s}},
                      SummaryCase{"Analogue",
                                  ScopeTrigger::Analogue,
                                  {u"Analogue"_s, u"2048 (0.001 V)"_s, u"200"_s, u"800"_s}}),
    [](const auto& p) { return std::string(p.param.name); });

struct CommandCase {
    const char* name;
    TScopeSettings settings;
    TIOXInputMode wiring;
    bool iox7;
    QByteArray command;
    const char* status;
};
class ScopeCommandText : public ::testing::TestWithParam<CommandCase> {};
TEST_P(ScopeCommandText, CommandAndStatus) {
    const CommandCase& k = GetParam();
    TScopeCnfg cfg = buildScopeConfig(k.settings, k.wiring, k.iox7);
    EXPECT_EQ(cfg.ScopeCmd(), k.command);
    EXPECT_EQ(scopeStatusText(cfg.ScopeCmd(), k.iox7), QString::fromLatin1(k.status));
}
TScopeSettings settings(ScopeTrigger trigger, int ch1, int ch2, int trgValMsk = 0) {
    TScopeSettings s;
    s.trigger = trigger;
    s.FAIChannelOne = ch1;
    s.FAIChannelTwo = ch2;
    s.FtrgValMsk = trgValMsk;
    s.FPreTriggerCount = 100;
    s.FTrgLevel = 3000;
    return s;
}
INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeCommandText,
    ::testing::Values(
        CommandCase{"Software", settings(ScopeTrigger::Software, 0, 1), TIOXInputMode::SE, false,
                    "HS33,0,1,745,1000\r", " Cmd: HS33,0,1,745,1000"},
        CommandCase{"SoftwareIox7", settings(ScopeTrigger::Software, 0, 1), TIOXInputMode::SE, true,
                    "HS34,0,1,745,1000\r", " ; IOX7 mode -  Cmd: HS34,0,1,745,1000"},
        CommandCase{"DigitalInput3", settings(ScopeTrigger::Digital, 2, 3, 4), TIOXInputMode::SE,
                    false, "HS65,2,3,745,1000,3\r", " Cmd: HS65,2,3,745,1000,3"},
        CommandCase{"AnalogueKeepsPostTriggerCount", settings(ScopeTrigger::Analogue, 0, 1),
                    TIOXInputMode::SE, false, "HS17,0,1,745,900,3000\r",
                    " Cmd: HS17,0,1,745,900,3000"},
        CommandCase{"DifferentialAbove7", settings(ScopeTrigger::Software, 8, 9),
                    TIOXInputMode::DIFF, false, "ERRSCMDEXC\r", " Cmd: ERRSCMDEXC"},
        CommandCase{"NoChannelChosen",
                    settings(ScopeTrigger::Software, TScopeSettings::NoChannel, 1),
                    TIOXInputMode::SE, false, "ERRSCMDOUT\r", " Cmd: ERRSCMDOUT"}),
    [](const auto& p) { return std::string(p.param.name); });

class ScopeKeys : public ::testing::Test {
protected:
    IniFile file(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("Configuration.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        IniFile ini(path);
        EXPECT_TRUE(ini.load());
        return ini;
    }
    QTemporaryDir dir;
    const std::vector<ScopeChannel> analogue{{QStringLiteral("T1"), 0}, {QStringLiteral("T3"), 3}};
    const std::vector<ScopeChannel> digital{{QStringLiteral("Door"), 2}};
};

TEST_F(ScopeKeys, DefaultsWithoutKeys) {
    const TScopeSettings s = loadScopeSettings(file("[Scope]\nfeature=on\n"), analogue, digital);
    EXPECT_EQ(s, TScopeSettings{});
}

TEST_F(ScopeKeys, StoredNegatedChannelSelectsTheInput) {
    const TScopeSettings s =
        loadScopeSettings(file("[Scope]\nChannel 1=-3\nChannel 2=-7\nTrigger Mode=Digital Trigger\n"
                               "Trigger Channel=2\nTrigger Level=5000\nSample Count=9000\n"),
                          analogue, digital);
    EXPECT_EQ(s.FAIChannelOne, 3);
    EXPECT_EQ(s.FAIChannelTwo, TScopeSettings::NoChannel); // no input on channel 7
    EXPECT_EQ(s.trigger, ScopeTrigger::Digital);
    EXPECT_EQ(s.FtrgValMsk, 3);
    EXPECT_EQ(s.FTrgLevel, 4095);
    EXPECT_EQ(s.FNumberOfSamples, 8192);
}

TEST_F(ScopeKeys, DigitalTriggerOnAMissingInputFallsBackToSoftware) {
    const TScopeSettings s = loadScopeSettings(
        file("[Scope]\nTrigger Mode=Digital Trigger\nTrigger Channel=5\n"), analogue, digital);
    EXPECT_EQ(s.trigger, ScopeTrigger::Software);
    EXPECT_EQ(s.FtrgValMsk, 0);
}

TEST_F(ScopeKeys, StoreAndLoadAgain) {
    IniFile ini = file("; rig features\n[Scope]\nfeature=on\n");
    TScopeSettings s = settings(ScopeTrigger::Analogue, 3, 0);
    s.FSampleInterval = 1;
    s.FNumberOfSamples = 4000;
    storeScopeSettings(ini, s);
    ASSERT_TRUE(ini.save());
    IniFile again(ini.path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readString(QStringLiteral("Scope"), QStringLiteral("feature")),
              QStringLiteral("on"));
    EXPECT_EQ(again.readInteger(QStringLiteral("Scope"), QStringLiteral("Channel 1"), 0), -3);
    EXPECT_EQ(loadScopeSettings(again, analogue, digital), s);
}

// ---- The scan stream ----

// Readings as the card sends them: value, type byte 0x87 + input, CR.
QByteArray readings(const std::vector<std::pair<int, int>>& samples, int ch1, int ch2) {
    QByteArray out;
    for (const auto& [a, b] : samples) {
        out += QByteArray::number(a) + char(0x87 + ch1) + '\r';
        out += QByteArray::number(b) + char(0x87 + ch2) + '\r';
    }
    return out;
}

struct StreamCase {
    const char* name;
    QByteArray stream;
    int chunk; // bytes per delivery
    bool valid;
    const char* report; // part of FErrorReport
};
class BuildDataStreams : public ::testing::TestWithParam<StreamCase> {};
TEST_P(BuildDataStreams, SplitOrReport) {
    const StreamCase& k = GetParam();
    THS_data_SerialConnector collector;
    TScopeCnfg cfg;
    cfg.CH1 = 2;
    cfg.CH2 = 5;
    cfg.NOS = 3;
    collector.setConfig(cfg);
    int completed = -1;
    collector.setCompleted([&](int samples) { completed = samples; });
    // In pieces, as a port delivers it.
    for (qsizetype at = 0; at < k.stream.size(); at += k.chunk)
        collector.collect(k.stream.mid(at, k.chunk));
    EXPECT_EQ(collector.complete(), completed >= 0);
    EXPECT_EQ(collector.BuildData(cfg.NOS), k.valid) << collector.FErrorReport.toStdString();
    EXPECT_TRUE(collector.FErrorReport.contains(QString::fromLatin1(k.report)))
        << collector.FErrorReport.toStdString();
    if (k.valid) {
        EXPECT_EQ(collector.fStrippedDataCh1, (QStringList{u"10"_s, u"-20"_s, u"2047"_s}));
        EXPECT_EQ(collector.fStrippedDataCh2, (QStringList{u"-2048"_s, u"0"_s, u"5"_s}));
    }
}
const QByteArray Good = readings({{10, -2048}, {-20, 0}, {2047, 5}}, 2, 5);
INSTANTIATE_TEST_SUITE_P(
    Scope, BuildDataStreams,
    ::testing::Values(
        StreamCase{"Good", Good, 5, true, ""}, StreamCase{"GoodInOneChunk", Good, 1000, true, ""},
        StreamCase{"Short", readings({{10, -2048}, {-20, 0}}, 2, 5), 5, false,
                   "Build Data has failed @: 2samples recovered: 3 expected."},
        StreamCase{"ForeignChannel", readings({{10, -2048}, {-20, 0}, {2047, 5}}, 2, 6), 5, false,
                   "The following wrong data points have been found: \r\n1:-2048=141 "},
        StreamCase{"GarbledByteInAReading", Good.left(4) + QByteArray("\x01", 1) + Good.mid(4), 5,
                   false, "Build Data has failed @: "},
        StreamCase{"LongStreamInOneChunk", Good + readings({{1, 1}}, 2, 5), 1000, false,
                   "4samples recovered: 3 expected."}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Trace maths ----

struct CursorCase {
    const char* name;
    double c1, c2;
    const char* text;
};
class Cursors : public ::testing::TestWithParam<CursorCase> {};
TEST_P(Cursors, Readout) {
    const std::vector<int> one{0, 410, 820, 1229, 2047}; // about 0, 1, 2, 3, 5 V
    const std::vector<int> two{0, -2048};
    const CursorReadout r = cursorReadout(one, two, 1000, GetParam().c1, GetParam().c2);
    EXPECT_EQ(cursorText(r), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(
    Scope, Cursors,
    ::testing::Values(CursorCase{"TwoMs", 0.0, 2.0,
                                 "Δt = 2.000 ms   ΔV1 = 2.002 V   ΔV2 = -   1/Δt = 500.0 Hz"},
                      CursorCase{"Backwards", 1.0, 0.0,
                                 "Δt = -1.000 ms   ΔV1 = -1.001 V   ΔV2 = 5.000 V   "
                                 "1/Δt = 1000.0 Hz"},
                      CursorCase{"SameSample", 0.9, 1.2,
                                 "Δt = 0.000 ms   ΔV1 = 0.000 V   ΔV2 = 0.000 V   1/Δt = -"},
                      CursorCase{"BeyondTheEndClamps", 3.0, 99.0,
                                 "Δt = 1.000 ms   ΔV1 = 1.997 V   ΔV2 = -   1/Δt = 1000.0 Hz"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TraceMaths, MinMaxKeepsEveryPeak) {
    std::vector<int> v(1000, 0);
    v[517] = 2000;
    v[3] = -2000;
    const auto cols = minMaxColumns(v, 10);
    ASSERT_EQ(cols.size(), 10u);
    EXPECT_EQ(cols[0], std::make_pair(-2000, 0));
    EXPECT_EQ(cols[5], std::make_pair(0, 2000));
    EXPECT_EQ(minMaxColumns(std::vector<int>{7}, 3).size(), 3u);
    EXPECT_TRUE(minMaxColumns({}, 10).empty());
}

TEST(TraceMaths, CsvHasTimesAndVolts) {
    EXPECT_EQ(scopeCsv({2048, -1024}, {}, 500, QStringLiteral("T \"hot\""), QStringLiteral("x")),
              QStringLiteral("\"time [ms]\",\"T \"\"hot\"\" [V]\"\n0.000,5.0000\n0.500,-2.5000\n"));
}

} // namespace
} // namespace tessary
