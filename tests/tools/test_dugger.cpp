// The interface debugger: its command texts, the card identification it recognises, its
// terminal port against a card played on a pseudo-terminal (with the rig's command gate),
// and the automatic search over ports that answer, stay silent or answer garbage.

#include "iox/serialstatusdump.h"
#include "pty_pair.h"
#include "scripted_messages.h"
#include "test_application.h"
#include "tools/dugger/dugger.h"
#include "tools/dugger/duggercommands.h"
#include "tools/dugger/portsearch.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tessary::test {
namespace {

constexpr int WaitMs = 5000;

TEST(DuggerCommands, DigitalOutputsAsOneByte) {
    std::array<bool, 8> d{};
    EXPECT_EQ(dugger::digitalOutputs(d), QByteArray("DO0\r"));
    d[0] = d[3] = true;
    EXPECT_EQ(dugger::digitalOutputs(d), QByteArray("DO9\r"));
    d.fill(true);
    EXPECT_EQ(dugger::digitalOutputs(d), QByteArray("DO255\r"));
}

struct AoCase {
    int n, value;
    std::optional<QByteArray> text;
};
class DuggerAnalogue : public ::testing::TestWithParam<AoCase> {};
TEST_P(DuggerAnalogue, Text) {
    EXPECT_EQ(dugger::analogueOutput(GetParam().n, GetParam().value), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Dugger, DuggerAnalogue,
                         ::testing::Values(AoCase{2, -5, "O2-5\r"}, AoCase{0, 0, "O00\r"},
                                           AoCase{3, 2047, "O3+2047\r"},
                                           AoCase{1, -2048, "O1-2048\r"},
                                           AoCase{1, -2049, std::nullopt}));

TEST(DuggerCommands, SingleReadsAndFilter) {
    EXPECT_EQ(dugger::readAnalogue(15), QByteArray("I15\r"));
    EXPECT_EQ(dugger::readFrequency(7), QByteArray("C7\r"));
    EXPECT_EQ(dugger::setFilter(255), QByteArray("F255\r"));
}

struct InputCase {
    TIOXInputMode mode;
    int value, expected;
};
class DuggerScopeInputs : public ::testing::TestWithParam<InputCase> {};
TEST_P(DuggerScopeInputs, DifferentialStopsAtSeven) {
    EXPECT_EQ(dugger::scopeInputFor(GetParam().value, GetParam().mode), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Dugger, DuggerScopeInputs,
                         ::testing::Values(InputCase{TIOXInputMode::DIFF, 9, 0},
                                           InputCase{TIOXInputMode::DIFF, 7, 7},
                                           InputCase{TIOXInputMode::SE, 9, 9},
                                           InputCase{TIOXInputMode::SE, 15, 15}));

struct IdCase {
    const char* name;
    QByteArray received;
    std::optional<QString> id;
};
class CardIdentification : public ::testing::TestWithParam<IdCase> {};
TEST_P(CardIdentification, Recognised) {
    EXPECT_EQ(dugger::cardIdentification(GetParam().received), GetParam().id);
}
INSTANTIATE_TEST_SUITE_P(
    Dugger, CardIdentification,
    ::testing::Values(IdCase{"Iox7", "FW3.20:IOX7:0;\x9D\r", QStringLiteral("FW3.20:IOX7:0;")},
                      IdCase{"Iox5Slave", "FW2.10:IOX5:1;\x9D\r", QStringLiteral("FW2.10:IOX5:1;")},
                      IdCase{"NoiseInFront", "\x13\xF0zz@FW3.20:IOX7:0;\x9D\r",
                             QStringLiteral("FW3.20:IOX7:0;")},
                      IdCase{"AfterAnotherReply", "12\x86\rFW3.20:IOX7:0;\x9D\r",
                             QStringLiteral("FW3.20:IOX7:0;")},
                      IdCase{"WrongTypeByte", "FW3.20:IOX7:0;\x9E\r", std::nullopt},
                      IdCase{"NoCr", "FW3.20:IOX7:0;\x9D", std::nullopt},
                      IdCase{"GarbledTag", "FW3.20:IO#7:0;\x9D\r", std::nullopt},
                      IdCase{"Modem", "OK\r\nATZ\x9D\r", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Ports COM7.. played by the test.
class DuggerPorts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override {
        for (const auto& p : ptys)
            ASSERT_TRUE(p->ok());
        QMap<int, QString> map;
        for (int i = 0; i < int(ptys.size()); ++i)
            map.insert(7 + i, ptys[std::size_t(i)]->slavePath());
        qputenv("TESSARY_PORTS", onlyPorts(map));
        TAvailablePorts::start();
        TAvailablePorts::SetDispatcherSpeed(5);
    }
    void TearDown() override {
        TAvailablePorts::stop();
        setPortPrompt({});
        qunsetenv("TESSARY_PORTS");
    }
    PtyPair& pty(int com) { return *ptys[std::size_t(com - 7)]; }

    ScopedMessages messages;
    std::array<std::unique_ptr<PtyPair>, 4> ptys{
        std::make_unique<PtyPair>(), std::make_unique<PtyPair>(), std::make_unique<PtyPair>(),
        std::make_unique<PtyPair>()};
};

TEST_F(DuggerPorts, TerminalSendsCommandsAndLogsReplies) {
    TFormDugger window;
    bool gate = true;
    window.gateOpen = [&gate] { return gate; };
    setPortPrompt([](const QList<int>&, int) { return 8; });
    ASSERT_TRUE(window.openTerminal());
    EXPECT_EQ(window.FComPort, 8);

    window.setDigitalOutput(0, true);
    window.setDigitalOutput(3, true);
    EXPECT_EQ(pty(8).receive(9), QByteArray("DO1\rDO9\r"));
    window.setAnalogueOutput(2, -5);
    EXPECT_EQ(pty(8).receive(5), QByteArray("O2-5\r"));

    // The reply becomes a log line of the terminal ("Te") with its code.
    pty(8).send("FW2.10:IOX5:0;\x9D\r");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.dataInText().contains(QStringLiteral("Te157FW2.10:")); }, WaitMs))
        << window.dataInText().toStdString();
    // What was sent, with the port's marker.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.dataOutText().contains(QStringLiteral("O2-5")); }, WaitMs))
        << window.dataOutText().toStdString();
    // One line each: the command's CR is shown, not taken as a line break.
    EXPECT_TRUE(window.dataOutText().contains(QStringLiteral("O2-5\\r Te")))
        << window.dataOutText().toStdString();

    // While the rig's capture holds the gate closed nothing is sent or logged.
    gate = false;
    const int queued = TAvailablePorts::queuedOut();
    EXPECT_FALSE(window.send(QByteArrayLiteral("IA\r")));
    EXPECT_EQ(TAvailablePorts::queuedOut(), queued);
    gate = true;
    EXPECT_TRUE(window.send(QByteArrayLiteral("IA\r")));
    EXPECT_EQ(pty(8).receive(3), QByteArray("IA\r"));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(DuggerPorts, SearchListsOnlyTheCards) {
    TPortSearch search;
    search.setAnswerTime(500);
    QSignalSpy done(&search, &TPortSearch::finished);
    ASSERT_TRUE(search.start({10})); // COM10 is the rig's own port: not asked
    for (int com : {7, 8, 9})
        EXPECT_EQ(pty(com).receive(4), QByteArray("COR\r")) << com;
    pty(7).send(QByteArray(600, 'x') + "\x9D\r"); // a port that only chatters
    pty(8).send("\x01\x02garbage\x9D\r");         // an answer that is no card's
    pty(9).send("\x13zFW3.20:IOX7:0;\x9D\r");     // a card, after line noise
    EXPECT_FALSE(search.start({}));               // one search at a time
    ASSERT_TRUE(done.wait(WaitMs));
    const auto cards = done.at(0).at(0).value<QList<FoundCard>>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.at(0).port, 9);
    EXPECT_EQ(cards.at(0).identification, QStringLiteral("FW3.20:IOX7:0;"));
    EXPECT_FALSE(done.at(0).at(1).toBool());
    EXPECT_TRUE(pty(10).receive(4, 50).isEmpty());
}

TEST_F(DuggerPorts, SearchCanBeCancelled) {
    TPortSearch search;
    QSignalSpy done(&search, &TPortSearch::finished);
    ASSERT_TRUE(search.start({}));
    search.cancel();
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    EXPECT_FALSE(search.running());
}

TEST_F(DuggerPorts, LookUpWithoutCardsSaysSo) {
    TFormDugger window;
    window.search().setAnswerTime(200);
    QSignalSpy done(&window.search(), &TPortSearch::finished);
    window.lookUp();
    ASSERT_TRUE(done.wait(WaitMs));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("IOX Not Found")});
}

} // namespace
} // namespace tessary::test
