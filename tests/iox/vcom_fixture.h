#pragma once
// TKwIOX on the virtual COM path over real pseudo-terminals: the test plays the cards on
// the master sides (COM5 and COM6), the dispatcher runs as in the program, and every line
// it hands out, every message and every notification is recorded.

#include "iox/comportex.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "pty_pair.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "test_application.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessary::test {

using namespace Qt::StringLiterals;

constexpr int MasterCom = 5;
constexpr int SlaveCom = 6;
constexpr int WaitMs = 5000;

// One reply as a card frames it: payload, type byte, CR.
inline QByteArray reply(const QByteArray& payload, int type) {
    return payload + char(type) + '\r';
}

// The device, the dispatcher and recorders for everything the link hands out.
class VcomHarness : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        config.Using_IOX = true;
        config.UsingSingleEndedChannels = true;
        config.Reg = std::make_unique<RigRegistry>(u"Virtual COM Test Rig"_s, 1.0f);
        config.Reg->deleteValue(u"lastcom_m"_s);
        config.Reg->deleteValue(u"lastcom_s"_s);
        TAvailablePorts::start();
        TAvailablePorts::SetDispatcherSpeed(5);
        TAvailablePorts::RegisterLogDataOutMeth([this](const QString& l) { out.push_back(l); },
                                                &listener);
        TAvailablePorts::RegisterLogDataInMeth([this](const QString& l) { in.push_back(l); },
                                               &listener);
    }

    void TearDown() override {
        iox.reset();
        TAvailablePorts::stop();
        setPortPrompt({});
        qunsetenv("TESSARY_PORTS");
    }

    static void mapPorts(const QMap<int, QString>& ports) {
        qputenv("TESSARY_PORTS", onlyPorts(ports));
    }

    // The device object, made once the test has set the rig flags.
    TKwIOX& device() {
        if (!iox) {
            iox = std::make_unique<TKwIOX>(config, nullptr);
            iox->setPause([this](int ms) { pauses.push_back(ms); });
            iox->setUserClickedForComms([this] { return userClicked; });
            QObject::connect(iox.get(), &TKwIOX::hsDataRetrieved,
                             [this](int samples) { retrievedSamples.push_back(samples); });
            QObject::connect(iox.get(), &TKwIOX::vComStatusRefresh, [this] { ++statusRefreshes; });
            QObject::connect(iox.get(), &TKwIOX::setVComStatusMsg,
                             [this](const QString& text) { statusText = text; });
        }
        return *iox;
    }

    bool waitForIn(const QString& line) {
        return QTest::qWaitFor([&] { return std::find(in.begin(), in.end(), line) != in.end(); },
                               WaitMs);
    }
    // The first incoming line after `from` that starts with `prefix`; empty after the wait.
    QString waitForInStarting(const QString& prefix, std::size_t from = 0) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (std::size_t i = from; i < in.size() && found.isEmpty(); ++i) {
                    if (in[i].startsWith(prefix))
                        found = in[i];
                }
                return !found.isEmpty();
            },
            WaitMs);
        return found;
    }
    bool waitForOut(const QString& line) {
        return QTest::qWaitFor([&] { return std::find(out.begin(), out.end(), line) != out.end(); },
                               WaitMs);
    }

    ScopedMessages messages;
    TRigConfig config;
    std::unique_ptr<TKwIOX> iox;
    QObject listener;
    std::vector<QString> out, in;
    std::vector<int> retrievedSamples; // of every hsDataRetrieved
    int statusRefreshes = 0;           // vComStatusRefresh raised
    std::vector<int> pauses;
    QString statusText;
    bool userClicked = false;
};

// Cards played by the test on the master sides of two pseudo-terminals (COM5, COM6).
class VcomTest : public VcomHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.ok() && slave.ok());
        mapPorts({{MasterCom, master.slavePath()}, {SlaveCom, slave.slavePath()}});
        VcomHarness::SetUp();
    }

    // What the program wrote to a card: exactly `expected`'s length, within the wait.
    static QByteArray written(PtyPair& card, const QByteArray& expected) {
        return card.receive(expected.size(), WaitMs);
    }

    // Connects the master on COM5, answers its identification and, unless the card
    // activates itself, the input-mode command; drains what activation wrote.
    void connectMaster(const QByteArray& identification, const QByteArray& wiring = "IM2\r") {
        device().setPreAssignedPorts(MasterCom, -1);
        device().switchIOtoIOXVComMaster();
        ASSERT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
        master.send(reply(identification, 0x9D));
        ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomPortMaster() == MasterCom; }, WaitMs));
        // Sent when the identification line has been handed over (waited for above).
        if (!wiring.isEmpty()) {
            ASSERT_EQ(written(master, wiring), wiring);
            master.send(reply(wiring.mid(2, 1), 0x97));
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
        drain(master);
    }

    // The same for a command written later, after a reply's line was handed over: the
    // events run meanwhile.
    static QByteArray writtenLater(PtyPair& card, const QByteArray& expected) {
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += card.receive(expected.size() - got.size(), 10);
                return got.size() >= expected.size();
            },
            WaitMs);
        return got;
    }

    // Everything written so far, read until the line stays quiet.
    static QByteArray drain(PtyPair& card) {
        QByteArray all;
        for (QByteArray got; !(got = card.receive(1 << 16, 100)).isEmpty();)
            all += got;
        return all;
    }

    PtyPair master, slave;
};

} // namespace tessary::test
