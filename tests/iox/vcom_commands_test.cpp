// The virtual COM link's pure parts: command and value texts, the scope command in both
// card generations, the apparatus identity, splitting log lines, the scan collector.

#include "iox/hscollector.h"
#include "iox/iox.h"
#include "iox/serialcommands.h"

#include <gtest/gtest.h>

namespace tessary::test {
namespace {

using namespace Qt::StringLiterals;

struct TextCase {
    const char* name;
    QByteArray text;
    QByteArray expected;
};

class CommandTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTexts, Exact) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vcom, CommandTexts,
    ::testing::Values(
        TextCase{"AnalogueNegativeRoundsToEven", *vcom::setAnalogueOutput(1, -300), "O1-300\r"},
        TextCase{"AnalogueZeroHasNoSign", *vcom::setAnalogueOutput(0, 0), "O00\r"},
        TextCase{"AnaloguePositiveHasPlus", *vcom::setAnalogueOutput(3, 1), "O3+1\r"},
        TextCase{"AnalogueAboveRangeIsFullScale", *vcom::setAnalogueOutput(0, 5000), "O0+2047\r"},
        TextCase{"AnalogueLowestValue", *vcom::setAnalogueOutput(2, -2048), "O2-2048\r"},
        TextCase{"DigitalOutputsIox5", vcom::setDigitalOutputs(255), "DO255\r"},
        TextCase{"DigitalByte0Iox7", vcom::setDigitalOutputByte0(8), "DO0,8\r"},
        TextCase{"DigitalByte1Iox7", vcom::setDigitalOutputByte1(0), "DO1,0\r"},
        TextCase{"SingleEndedWiring", vcom::setInputMode(TIOXInputMode::SE), "IM2\r"},
        TextCase{"DifferentialWiring", vcom::setInputMode(TIOXInputMode::DIFF), "IM1\r"},
        TextCase{"NoWiringCommand", vcom::setInputMode(TIOXInputMode::NONE), ""},
        TextCase{"Filter", vcom::setFilter(16), "F16\r"},
        TextCase{"FrequencyCount", vcom::frequencyCount(7), "C7\r"},
        TextCase{"SingleInput", vcom::readAnalogueInput(15), "I15\r"},
        TextCase{"Transfer", vcom::transfer(2048), "T4,4096\r"},
        TextCase{"TransferFrom", vcom::transferFrom(4004, 100), "T4004,200\r"},
        TextCase{"Inverter",
                 vcom::inverterPassThrough("\x01"
                                           "01\x05RJ01"),
                 "IMO,\x01"
                 "01\x05RJ01"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VcomCommands, AnalogueBelowRangeIsNotSent) {
    EXPECT_FALSE(vcom::analogueValueText(-2049).has_value());
    EXPECT_FALSE(vcom::setAnalogueOutput(0, -3000).has_value());
    EXPECT_EQ(*vcom::analogueValueText(2047), QByteArray("+2047"));
    EXPECT_EQ(*vcom::analogueValueText(-1), QByteArray("-1"));
}

struct ScopeCase {
    const char* name;
    TIOXInputMode mode;
    TypeTrigger trigger;
    int ch1, ch2, trChl;
    QByteArray iox5;
    QByteArray iox7;
    bool error;
};

class ScopeCommand : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopeCommand, BothGenerations) {
    const ScopeCase& k = GetParam();
    TScopeCnfg cfg;
    cfg.SetKwDef();
    cfg.InputMode = k.mode;
    cfg.TrType = k.trigger;
    cfg.CH1 = k.ch1;
    cfg.CH2 = k.ch2;
    cfg.TrChl = k.trChl;
    cfg.PSC = 500;
    cfg.TrLevel = 3000;
    EXPECT_EQ(cfg.ScopeCmd(), k.iox5); // IOX5 form until set_iox7mode
    EXPECT_EQ(cfg.ErrorFlag, k.error);
    cfg.set_iox7mode();
    EXPECT_EQ(cfg.ScopeCmd(), k.iox7);
    EXPECT_EQ(cfg.ErrorFlag, k.error);
}

INSTANTIATE_TEST_SUITE_P(
    Vcom, ScopeCommand,
    ::testing::Values(ScopeCase{"SoftwareChannelsInOrder", TIOXInputMode::SE, TypeTrigger::Software,
                                12, 3, 0, "HS33,12,3,666,2048\r", "HS34,12,3,666,2048\r", false},
                      ScopeCase{"SoftwareDifferential", TIOXInputMode::DIFF, TypeTrigger::Software,
                                0, 7, 0, "HS32,0,7,666,2048\r", "HS33,0,7,666,2048\r", false},
                      ScopeCase{"DigitalTrigger", TIOXInputMode::SE, TypeTrigger::OnDI, 0, 1, 5,
                                "HS65,0,1,666,2048,5\r", "HS66,0,1,666,2048,5\r", false},
                      ScopeCase{"AnalogueTriggerUsesPreTriggerCount", TIOXInputMode::SE,
                                TypeTrigger::OnAI, 0, 1, 0, "HS17,0,1,666,500,3000\r",
                                "HS18,0,1,666,500,3000\r", false},
                      ScopeCase{"DifferentialChannelAbove7", TIOXInputMode::DIFF,
                                TypeTrigger::Software, 0, 9, 0, "ERRSCMDEXC\r", "ERRTCMDEXC\r",
                                true},
                      ScopeCase{"ChannelOutOfRange", TIOXInputMode::SE, TypeTrigger::Software, -1,
                                3, 0, "ERRSCMDOUT\r", "ERRTCMDOUT\r", true},
                      ScopeCase{"DigitalTriggerInputOutOfRange", TIOXInputMode::SE,
                                TypeTrigger::OnDI, 0, 1, 8, "ERRSCMDOUT\r", "ERRTCMDOUT\r", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VcomCommands, ScopeDefaults) {
    TScopeCnfg cfg;
    EXPECT_EQ(cfg.InputMode, TIOXInputMode::SE);
    EXPECT_EQ(cfg.PSC, 4096);
    EXPECT_EQ(cfg.CH1, -1);
    cfg.SetKwDef();
    EXPECT_EQ(cfg.NOS, 2048);
    EXPECT_EQ(cfg.ISD, 666);
    EXPECT_EQ(cfg.SM, 1000);
}

TEST(VcomCommands, ApparatusIdentityFromInputs) {
    // Inputs 2 and 5 (36): 1 + 8 = 9.
    EXPECT_EQ(captureIDFromInputs(36), TCaptureID::QH11);
    EXPECT_EQ(captureIDName(TCaptureID::QH11), QStringLiteral("QH11"));
    EXPECT_EQ(captureIDFromInputs(0b11), TCaptureID::nothing); // inputs 0 and 1 do not count
    EXPECT_EQ(captureIDFromInputs(0xFF), TCaptureID::spare4);
    EXPECT_EQ(captureIDName(TCaptureID::spare2), QStringLiteral("spare2"));
    EXPECT_EQ(captureIDDisplayText(TCaptureID::spare2), QStringLiteral("spare"));
    EXPECT_EQ(captureIDDisplayText(TCaptureID::QH20C), QStringLiteral("QH20C"));
}

// ---- Analogue records ----

struct RecordCase {
    const char* name;
    QString record;
    std::optional<int> reading;
};

class AnalogueRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AnalogueRecord, ReadsOnlyWhatTheCardWrites) {
    EXPECT_EQ(analogueReading(GetParam().record), GetParam().reading);
}

INSTANTIATE_TEST_SUITE_P(
    Vcom, AnalogueRecord,
    ::testing::Values(RecordCase{"Zero", u"0"_s, 0}, RecordCase{"Positive", u"412"_s, 412},
                      RecordCase{"Negative", u"-1200"_s, -1200}, RecordCase{"PlusSign", u"+7"_s, 7},
                      RecordCase{"Highest", u"2047"_s, 2047},
                      RecordCase{"Lowest", u"-2048"_s, -2048},
                      RecordCase{"AboveRange", u"2048"_s, std::nullopt},
                      RecordCase{"BelowRange", u"-2049"_s, std::nullopt},
                      RecordCase{"NoiseDigitInFront", u"71200"_s, std::nullopt},
                      RecordCase{"LeadingZero", u"0412"_s, std::nullopt},
                      RecordCase{"Empty", QString(), std::nullopt},
                      RecordCase{"SignAlone", u"-"_s, std::nullopt},
                      RecordCase{"Letters", u"4a12"_s, std::nullopt},
                      RecordCase{"TwoRunTogether", u"12-34"_s, std::nullopt},
                      RecordCase{"TwoWithComma", u"5,412"_s, std::nullopt},
                      RecordCase{"ConsumedMarker", u"*"_s, std::nullopt},
                      RecordCase{"NoiseMarker", u"?412"_s, std::nullopt},
                      RecordCase{"Space", u" 412"_s, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AnalogueLine, EveryRecordKeepsItsInput) {
    // Record 1 is noise, record 2 empty (a reply without payload), record 3 two numbers
    // with a comma: none of them moves a later reading to another input.
    const std::vector<std::optional<int>> readings = analogueReadings(u" 100 7x  5,6 -20"_s);
    EXPECT_EQ(readings, (std::vector<std::optional<int>>{100, std::nullopt, std::nullopt,
                                                         std::nullopt, -20}));
    EXPECT_TRUE(analogueReadings(QString()).empty());
    EXPECT_EQ(analogueReadings(u" 3"_s), (std::vector<std::optional<int>>{3}));
}

struct SplitCase {
    const char* name;
    QString line;
    int code;
    int role;
    QString marker;
    QString data;
};

class SplitLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, CodeRoleMarkerData) {
    const SplitCase& k = GetParam();
    int code = 0, role = 0;
    QString marker, data;
    TKwIOX::SplitCodeAndData(k.line, code, role, marker, data);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(role, k.role);
    EXPECT_EQ(marker, k.marker);
    EXPECT_EQ(data, k.data);
}

INSTANTIATE_TEST_SUITE_P(
    Vcom, SplitLine,
    ::testing::Values(
        SplitCase{"Master", QStringLiteral("ms152123"), 152, 1, QStringLiteral("ms"),
                  QStringLiteral("123")},
        SplitCase{"Slave", QStringLiteral("sl134 1 2"), 134, 2, QStringLiteral("sl"),
                  QStringLiteral(" 1 2")},
        SplitCase{"Unidentified", QStringLiteral("xx157FW3.20:IOX7:0;"), 157, 0,
                  QStringLiteral("xx"), QStringLiteral("FW3.20:IOX7:0;")},
        SplitCase{"ShorterThanFive", QStringLiteral("ms15"), -1, 1, QStringLiteral("ms"), {}},
        SplitCase{"CodeNotANumber", QStringLiteral("msA52x"), -1, 1, QStringLiteral("ms"),
                  QStringLiteral("x")}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Scan collector ----

QByteArray reading(int value, int input) {
    return QByteArray::number(value) + char(0x87 + input) + '\r';
}

TScopeCnfg scan(int ch1, int ch2, int nos) {
    TScopeCnfg cfg;
    cfg.CH1 = ch1;
    cfg.CH2 = ch2;
    cfg.NOS = nos;
    return cfg;
}

TEST(VcomCollector, SplitsAStreamIntoTheTwoChannels) {
    THS_data_SerialConnector collector;
    int posted = -1;
    collector.setCompleted([&posted](int samples) { posted = samples; });
    collector.clear();
    collector.setConfig(scan(3, 12, 3));
    QByteArray stream;
    for (int k = 0; k < 3; ++k)
        stream += reading(100 + k, 3) + reading(-5 - k, 12);
    // Any chunking: here one byte short of the end, then the final CR.
    collector.collect(stream.chopped(1));
    EXPECT_FALSE(collector.complete());
    collector.collect(stream.right(1));
    ASSERT_TRUE(collector.complete());
    EXPECT_EQ(posted, 3);
    ASSERT_TRUE(collector.BuildData(3)) << collector.FErrorReport.toStdString();
    EXPECT_EQ(collector.fStrippedDataCh1, QStringList({u"100"_s, u"101"_s, u"102"_s}));
    EXPECT_EQ(collector.fStrippedDataCh2, QStringList({u"-5"_s, u"-6"_s, u"-7"_s}));
    collector.collect(reading(1, 3)); // after completion nothing more is taken
    EXPECT_EQ(collector.FGLnp, 12);
}

TEST(VcomCollector, WrongCountAndForeignChannelAreReported) {
    THS_data_SerialConnector collector;
    collector.setConfig(scan(0, 1, 2));
    collector.collect(reading(1, 0) + reading(2, 5) + reading(3, 0) + reading(4, 1));
    ASSERT_TRUE(collector.complete());
    EXPECT_FALSE(collector.BuildData(2));
    EXPECT_TRUE(collector.FErrorReport.contains(
        QStringLiteral("The following wrong data points have been found: \r\n1:2=140 ")));
    EXPECT_FALSE(collector.FHasValidData);
    EXPECT_FALSE(collector.BuildData(3));
    EXPECT_TRUE(collector.FErrorReport.endsWith(QStringLiteral("2samples recovered: 3 expected.")));

    THS_data_SerialConnector noConfig;
    noConfig.FGLB = QStringLiteral("|1=135|\r|2=136|");
    EXPECT_FALSE(noConfig.BuildData(1));
    EXPECT_TRUE(noConfig.FErrorReport.contains(QStringLiteral("no related Scope Configuration")));
}

} // namespace
} // namespace tessary::test
