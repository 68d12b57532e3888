// Oscilloscope captures on the legacy path: the registers programmed step by step on the
// simulated cards, each step's failure with its own text, the capture read back in whole
// blocks, and logging stopped and given back whatever happens.

#include "ioxrig.h"
#include "test_application.h"
#include "tools/oscilloscope/legacyscan.h"
#include "tools/oscilloscope/scopecontroller.h"

#include <gtest/gtest.h>

namespace tessary::test {
namespace {

namespace m = scopemem;

TScopeSettings twoInputs(ScopeTrigger trigger = ScopeTrigger::Software) {
    TScopeSettings s;
    s.FAIChannelOne = 0;
    s.FAIChannelTwo = 1;
    s.trigger = trigger;
    if (trigger == ScopeTrigger::Digital)
        s.FtrgValMsk = 3;
    s.FPreTriggerCount = 100;
    s.FTrgLevel = 3000;
    return s;
}

class LegacyCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override {
        rig.iox->OpenPorts();
        ASSERT_TRUE(rig.iox->CheckIfPortsOpen());
        TScopeController::Host host;
        host.stopLogging = [this] { ++stops; };
        host.resumeLogging = [this] { ++resumes; };
        host.takeData = [this](const TScopeCapture& c) {
            taken.push_back(c);
            return true;
        };
        scope.setHost(host);
        rig.clearLogs();
    }

    IoxRig rig{sim::SimulatedCards::fastPair(), false};
    TScopeController scope{rig.iox.get(), false};
    int stops = 0, resumes = 0;
    std::vector<TScopeCapture> taken;
};

TEST_F(LegacyCapture, ThousandSamplesGiveWholeBlocks) {
    scope.setSettings(twoInputs());
    scope.Capture();
    EXPECT_TRUE(rig.messages->recorded.empty()) << rig.messages->texts().join(u'|').toStdString();
    ASSERT_TRUE(scope.FHasCapturedData);
    EXPECT_EQ(scope.FVectorHSSScanCH1.size(), 992u); // 62 blocks of 16
    EXPECT_EQ(scope.FVectorHSSScanCH2.size(), 992u);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].one.size(), 992u);
    EXPECT_EQ(taken[0].channelOne, 0);
    EXPECT_EQ(taken[0].sampleInterval, 745);
    // The heat exchanger's temperature inputs read above 0 V.
    EXPECT_GT(scope.FVectorHSSScanCH1.front(), 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(scope.FIsCaptureRunning);
    EXPECT_FALSE(rig.iox->GettingBurst);
    // The programmed registers, in order, and the wait of the capture's duration.
    std::vector<std::pair<quint16, quint16>> written;
    for (const Request& r : rig.writes(card::SetRAM, MainFast))
        written.emplace_back(r.location, r.value);
    const std::vector<std::pair<quint16, quint16>> program{
        {m::TriggerMask, 0},           {m::ChannelOne, 0},           {m::ChannelTwo, 1},
        {m::ScanDelayLow, 745 & 0xFF}, {m::ScanDelayHigh, 745 >> 8}, {m::ScanCountLow, 1000 & 0xFF},
        {m::ScanCountHigh, 1000 >> 8}, {m::Arm, m::ArmOther}};
    ASSERT_GE(written.size(), program.size());
    EXPECT_TRUE(std::search(written.begin(), written.end(), program.begin(), program.end()) !=
                written.end());
    EXPECT_NE(std::find(rig.pauses.begin(), rig.pauses.end(), 1000), rig.pauses.end());
}

struct StepCase {
    const char* name;
    ScopeTrigger trigger;
    std::optional<quint16> failingWrite; // a SetRAM location; none: the card is unplugged
    const char* panel;                   // status panel 3 afterwards
    const char* message;
};

class LegacyStepFails : public LegacyCapture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LegacyStepFails, StopsWithItsText) {
    const StepCase& k = GetParam();
    if (k.failingWrite)
        rig.cards.addFault({.code = card::SetRAM, .location = *k.failingWrite, .card = 0});
    else
        for (int card : {0, 1})
            rig.cards.unplug(card);
    scope.setSettings(twoInputs(k.trigger));
    scope.Capture();
    EXPECT_EQ(rig.messages->texts(), QStringList{QString::fromLatin1(k.message)});
    // Shown when the step failed; the cards are opened again afterwards.
    if (k.panel[0] != '\0') {
        const std::pair<int, QString> shown{TKwIOX::MainCardPanel, QString::fromLatin1(k.panel)};
        EXPECT_NE(std::find(rig.texts.begin(), rig.texts.end(), shown), rig.texts.end());
    }
    EXPECT_FALSE(scope.FHasCapturedData);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(scope.FIsCaptureRunning);
    EXPECT_FALSE(rig.iox->GettingBurst);
}

INSTANTIATE_TEST_SUITE_P(
    Scope, LegacyStepFails,
    ::testing::Values(
        StepCase{"OpenCards", ScopeTrigger::Software, std::nullopt, "",
                 "failed step 1: set data packet count"},
        StepCase{"InputMode", ScopeTrigger::Software, card::MemInputWiring, "",
                 "failed step 2: set input mode"},
        StepCase{"TriggerMask", ScopeTrigger::Software, m::TriggerMask, "IOX: H/S Error 1",
                 "failed step 3: failed set trigger mask"},
        StepCase{"InputOne", ScopeTrigger::Software, m::ChannelOne, "IOX: Error @ SetAI 0",
                 "failed step 4: failed set input channels"},
        StepCase{"InputTwo", ScopeTrigger::Software, m::ChannelTwo, "IOX: Error @ SetAI 1",
                 "failed step 4: failed set input channels"},
        StepCase{"ScanDelay", ScopeTrigger::Software, m::ScanDelayHigh, "IOX: Error @ Set SD",
                 "failed step 5: failed set scan delay"},
        StepCase{"ScanCount", ScopeTrigger::Digital, m::ScanCountLow, "IOX: Error @ Set SC",
                 "failed step 6': failed set scan count"},
        StepCase{"PostScanCount", ScopeTrigger::Analogue, m::PostScanLow, "IOX: Error @ Set PSC",
                 "failed step 6': failed set post scan count"},
        StepCase{"TriggerLevel", ScopeTrigger::Analogue, m::LevelHigh, "IOX: Error @ Set TRL",
                 "failed step 6': failed set trigger level"},
        StepCase{"ArmSoftware", ScopeTrigger::Software, m::Arm, "IOX: Error @ Set ATR",
                 "failed step 7: failed arm trigger with 192 bit mask"},
        StepCase{"ArmAnalogue", ScopeTrigger::Analogue, m::Arm, "IOX: Error @ Set ATR",
                 "failed step 7: failed arm trigger with 208 bit mask"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LegacyCapture, FailedBlockReadKeepsNoData) {
    rig.cards.addFault({.code = card::GetRAM, .location = m::Block, .after = 10, .times = 1});
    scope.setSettings(twoInputs());
    scope.Capture();
    EXPECT_EQ(rig.messages->texts(),
              QStringList{QStringLiteral("Error: abnormal read memory block occured")});
    EXPECT_FALSE(scope.FHasCapturedData);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(resumes, 1);
}

// A card whose trigger flag never clears: the capture is not read, the trigger bits reset.
class StuckTriggerCard final : public ScopeCard {
public:
    bool openCards() override { return true; }
    bool inputModeSet() const override { return true; }
    bool writeRam(quint16 location, quint16 value) override {
        writes.emplace_back(location, value);
        return true;
    }
    bool readRam(quint16, qint16& word) override {
        word = qint16(m::ArmOther);
        return true;
    }
    bool readBlock(quint16, std::array<qint16, 32>&) override {
        ++blocks;
        return true;
    }
    void failLink(const QString&) override {}
    void wait(int) override {}
    void processEvents() override {}
    std::vector<std::pair<quint16, quint16>> writes;
    int blocks = 0;
};

struct ResetCase {
    ScopeTrigger trigger;
    std::optional<quint16> reset;
};
class StuckTrigger : public ::testing::TestWithParam<ResetCase> {};
TEST_P(StuckTrigger, ReportedAndReset) {
    StuckTriggerCard card;
    const LegacyScanResult r = runLegacyScan(card, twoInputs(GetParam().trigger));
    EXPECT_TRUE(r.FErrorScan);
    EXPECT_EQ(r.FErrorScanMsg, QStringLiteral("Error: the trigger flag is SET after the scan"));
    EXPECT_EQ(card.blocks, 0);
    const std::pair<quint16, quint16> last = card.writes.back();
    if (GetParam().reset) {
        EXPECT_EQ(last, std::make_pair(m::Arm, *GetParam().reset));
    } else {
        EXPECT_EQ(last.first, m::Arm); // the arming write only
    }
}
INSTANTIATE_TEST_SUITE_P(Scope, StuckTrigger,
                         ::testing::Values(ResetCase{ScopeTrigger::Software, std::nullopt},
                                           ResetCase{ScopeTrigger::Digital, quint16(0)},
                                           ResetCase{ScopeTrigger::Analogue, m::ResetAnalogue}));

TEST(LegacyCaptureIdle, NothingWithoutOpenCards) {
    IoxRig closed{sim::SimulatedCards::fastPair(), false};
    TScopeController idle(closed.iox.get(), false);
    idle.Capture();
    EXPECT_FALSE(idle.FIsCaptureRunning);
    EXPECT_TRUE(closed.log->requests.empty());
}

} // namespace
} // namespace tessary::test
