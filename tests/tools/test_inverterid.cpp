// The inverter identification against the simulator's inverter model: the chain of queries,
// kinds and programs, the mismatch text, refused and damaged replies, and the time-out that
// gives up on a silent inverter and resumes the frequency queries.

#include "manual_clock.h"
#include "sim/physics/inverter.h"
#include "test_application.h"
#include "tools/inverter/inverterid.h"

#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace tessary::test {
namespace {

using inverter::Kind;
using Step = TInverterIdentification::Step;

// The identification with the main window played by the test: posted steps run when the
// test delivers the messages, replies arrive when it delivers them.
struct Chain {
    Chain() {
        ensureApplication();
        TInverterIdentification::Link link;
        link.send = [this](const QByteArray& frame) {
            sent.push_back(frame);
            if (QByteArray r = model.answer(frame); !r.isEmpty())
                replies.push_back(r);
        };
        link.stopFrequencyQueries = [this] { queriesOn = false; };
        link.resumeFrequencyQueries = [this] {
            queriesOn = true;
            ++resumed;
        };
        id = std::make_unique<TInverterIdentification>(std::move(link));
        QObject::connect(id.get(), &TInverterIdentification::postStep,
                         [this](const char* m) { posted.push_back(m); });
        QObject::connect(id.get(), &TInverterIdentification::ended,
                         [this](const QString& s) { status = s; });
        QObject::connect(id.get(), &TInverterIdentification::damagedReply,
                         [this](const QString&) { ++damaged; });
    }

    // Start, let the link settle and send the presence query.
    void start() {
        id->Start();
        EXPECT_FALSE(queriesOn);
        clock->advance(TInverterIdentification::SettleMs);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !sent.empty(); }, 5000));
    }
    // Hands the oldest reply over, its checksum damaged on the way when asked.
    void deliver(bool damage = false) {
        ASSERT_FALSE(replies.empty());
        QByteArray r = replies.front();
        replies.pop_front();
        if (damage)
            r[r.size() - 1] = r.back() == '0' ? '1' : '0';
        id->ReplyArrived(QString::fromLatin1(r));
    }
    // Hands every reply over, then runs each posted step as the main window would.
    void run() {
        for (int guard = 0; guard < 10 && (!replies.empty() || !posted.empty()); ++guard) {
            while (!replies.empty()) {
                const QByteArray r = replies.front();
                replies.pop_front();
                id->ReplyArrived(QString::fromLatin1(r));
            }
            while (!posted.empty()) {
                const QByteArray m = posted.front();
                posted.pop_front();
                handled.push_back(m);
                if (m == "WM_INVERTER_SEND_RH10")
                    id->SendTypeQuery();
                else if (m == "WM_INVERTER_SEND_RA05")
                    id->SendProgramQuery();
            }
        }
    }

    ScopedClock clock;
    sim::InverterModel model;
    std::unique_ptr<TInverterIdentification> id;
    std::vector<QByteArray> sent;
    std::deque<QByteArray> replies;
    std::deque<QByteArray> posted;
    std::vector<QByteArray> handled;
    bool queriesOn = true;
    int resumed = 0;
    int damaged = 0;
    QString status;
};

struct IdCase {
    const char* name;
    sim::InverterType type;
    int program; // as the inverter holds it
    Kind kind;
    int found;
};

class Identification : public ::testing::TestWithParam<IdCase> {};

TEST_P(Identification, FindsKindAndProgram) {
    Chain c;
    c.model.type = GetParam().type;
    c.model.program = GetParam().program;
    c.start();
    c.run();
    EXPECT_EQ(c.id->step(), Step::Checked);
    EXPECT_EQ(c.id->kind(), GetParam().kind);
    EXPECT_EQ(c.id->program(), GetParam().found);
    EXPECT_EQ(c.handled, (std::vector<QByteArray>{"WM_INVERTER_SEND_RH10", "WM_INVERTER_SEND_RA05",
                                                  "WM_INVERTER_ACTIVATE_PROGRAMMER"}));
    EXPECT_EQ(c.sent,
              (std::vector<QByteArray>{inverter::readRequest("J01"), inverter::readRequest("H10"),
                                       inverter::readRequest("A05")}));
    EXPECT_TRUE(c.queriesOn);
    EXPECT_EQ(c.resumed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inverters, Identification,
    ::testing::Values(IdCase{"Vxsm", sim::InverterType::VXSM, 3, Kind::VXSM, 3},
                      IdCase{"Vxsm52", sim::InverterType::VXSM, 52, Kind::VXSM, 52},
                      IdCase{"Vxr", sim::InverterType::VXR, 5, Kind::VXR, 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Identification, ProgramReplyInTenthsForAVxr) {
    // "0034" is 52: a VXSM's program 52, a VXR's 5.
    EXPECT_EQ(inverter::programNumber(Kind::VXSM, "0034"), 52);
    EXPECT_EQ(inverter::programNumber(Kind::VXR, "0034"), 5);
}

TEST(Identification, MismatchNamesApparatusAndProgram) {
    EXPECT_TRUE(TInverterIdentification::mismatchText(3, 3).isEmpty());
    const QString text = TInverterIdentification::mismatchText(3, 4);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("The detected IOX7 inverter program does not match Capture equipment \r")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Capture Rig: QK85 \rIOX7 Program: QH22")));
    EXPECT_TRUE(TInverterIdentification::mismatchText(52, 3).endsWith(u"IOX7 Program: program 52"));
}

TEST(Identification, SilentInverterIsGivenUpAndTheQueriesResume) {
    Chain c;
    c.model.type = sim::InverterType::VXSM;
    c.model.silent = true;
    c.start();
    c.run();
    EXPECT_EQ(c.id->step(), Step::PresenceAsked);
    EXPECT_FALSE(c.queriesOn);
    c.clock->advance(TInverterIdentification::ReplyTimeOutMs - 1);
    QTest::qWait(3 * TInverterIdentification::PollMs);
    EXPECT_FALSE(c.queriesOn) << "not before the time is up";
    c.clock->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.queriesOn; }, 5000));
    EXPECT_EQ(c.id->step(), Step::Idle);
    EXPECT_EQ(c.status,
              QStringLiteral("Inverter: no reply within 3 s; frequency readings resumed"));
    EXPECT_EQ(c.id->program(), -1);
}

TEST(Identification, NoInverterFittedTimesOutAlike) {
    Chain c; // type None: nothing answers at all
    c.start();
    c.clock->advance(TInverterIdentification::ReplyTimeOutMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.queriesOn; }, 5000));
    EXPECT_EQ(c.id->kind(), Kind::Unknown);
}

TEST(Identification, DamagedRepliesEndItWithoutAProgram) {
    Chain c;
    c.model.type = sim::InverterType::VXSM;
    c.model.damagedChecksum = true;
    c.start();
    c.run();
    EXPECT_EQ(c.damaged, 1);
    EXPECT_EQ(c.id->step(), Step::Idle);
    EXPECT_TRUE(c.queriesOn);
    EXPECT_EQ(c.status, QStringLiteral("Inverter: the presence query was refused"));
    EXPECT_TRUE(c.handled.empty());
}

TEST(Identification, DamagedTypeReplyCountsAsVxr) {
    Chain c;
    c.model.type = sim::InverterType::VXSM;
    c.start();
    c.deliver();
    c.id->SendTypeQuery();
    c.deliver(true);
    EXPECT_EQ(c.id->kind(), Kind::VXR);
    EXPECT_EQ(c.damaged, 1);
    EXPECT_EQ(c.posted.back(), QByteArray("WM_INVERTER_SEND_RA05"));
}

TEST(Identification, GarbledProgramReplyEndsItAndResumesTheQueries) {
    Chain c;
    c.model.type = sim::InverterType::VXSM;
    c.start();
    c.deliver();
    c.id->SendTypeQuery();
    c.deliver();
    c.id->SendProgramQuery();
    c.replies.clear();
    // An accepted program reply whose data are not a number (checksum intact).
    const QByteArray body("01\x06RA05 0G3Z\x03");
    c.id->ReplyArrived(QString::fromLatin1("\x01" + body + inverter::checksum(body)));
    EXPECT_EQ(c.id->step(), Step::Idle);
    EXPECT_EQ(c.status, QStringLiteral("Inverter: the program reply was unreadable"));
    EXPECT_TRUE(c.queriesOn);
    EXPECT_EQ(c.id->program(), -1);
}

TEST(Identification, RepliesToQuestionsNotAskedAreIgnored) {
    Chain c;
    c.model.type = sim::InverterType::VXSM;
    c.id->ReplyArrived(QString::fromLatin1(c.model.answer(inverter::readRequest("A05"))));
    EXPECT_EQ(c.id->step(), Step::Idle);
    EXPECT_EQ(c.id->program(), -1);
    c.id->ReplyArrived(QStringLiteral("short"));
    EXPECT_EQ(c.id->step(), Step::Idle);
}

} // namespace
} // namespace tessary::test
