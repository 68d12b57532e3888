// TAvailablePorts: the two log queues, their dispatcher thread, logging and high-speed
// mode, and the available-port list over pseudo-terminals.
//
// Passes run on this thread only when it processes events (the thread's hand-over is a
// blocking queued call), so tests that call dispatchOnce themselves are not disturbed
// by the thread as long as they process no events.

#include "iox/serialstatusdump.h"
#include "platform/serial/comport.h"
#include "pty_pair.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using tessary::TApdComPort;
using tessary::TAvailablePorts;
using tessary::test::onlyPorts;
using tessary::test::PtyPair;

namespace {

class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tessary::test::serialTestApplication(); }

    void SetUp() override {
        port.Name = QStringLiteral("ms");
        TAvailablePorts::start();
    }

    void TearDown() override {
        TAvailablePorts::stop();
        qunsetenv("TESSARY_PORTS");
    }

    // Records "<tag>:<line>" for every line of both directions.
    void listen(const QString& tag, const QObject* owner) {
        TAvailablePorts::RegisterLogDataOutMeth(
            [this, tag](const QString& line) { delivered << tag + u':' + line; }, owner);
        TAvailablePorts::RegisterLogDataInMeth(
            [this, tag](const QString& line) { delivered << tag + u':' + line; }, owner);
    }

    TApdComPort port;
    QObject owner;
    QStringList delivered;
};

TEST_F(DispatchTest, OnePassDeliversOneLinePerDirectionInQueueOrder) {
    listen(QStringLiteral("a"), &owner);
    TAvailablePorts::dispatchOnce();
    EXPECT_TRUE(delivered.isEmpty()); // both queues empty

    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::LogDataOut(&port, QStringLiteral("DI\r"));
    TAvailablePorts::LogDataIn(&port, QStringLiteral("1527"));
    TAvailablePorts::LogDataOut(nullptr, QStringLiteral("lost"));
    EXPECT_EQ(TAvailablePorts::queuedOut(), 2);
    EXPECT_EQ(TAvailablePorts::queuedIn(), 1);

    TAvailablePorts::dispatchOnce();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("a:IA\r ms"), QStringLiteral("a:ms1527")}));
    TAvailablePorts::dispatchOnce();
    EXPECT_EQ(delivered.size(), 3);
    EXPECT_EQ(delivered.last(), QStringLiteral("a:DI\r ms"));
    TAvailablePorts::dispatchOnce();
    EXPECT_EQ(delivered.size(), 3);
}

TEST_F(DispatchTest, ListenersRunInRegistrationOrderAndGoWithTheirOwner) {
    auto second = std::make_unique<QObject>();
    listen(QStringLiteral("a"), &owner);
    listen(QStringLiteral("b"), second.get());
    listen(QStringLiteral("c"), nullptr);
    EXPECT_TRUE(TAvailablePorts::isRegistered(second.get()));

    TAvailablePorts::LogDataIn(&port, QStringLiteral("151"));
    TAvailablePorts::dispatchOnce();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("a:ms151"), QStringLiteral("b:ms151"),
                                      QStringLiteral("c:ms151")}));

    const QObject* gone = second.get();
    second.reset();
    TAvailablePorts::unregister(&owner);
    EXPECT_FALSE(TAvailablePorts::isRegistered(&owner));
    EXPECT_FALSE(TAvailablePorts::isRegistered(gone));
    delivered.clear();
    TAvailablePorts::LogDataIn(&port, QStringLiteral("151"));
    TAvailablePorts::dispatchOnce();
    EXPECT_EQ(delivered, QStringList{QStringLiteral("c:ms151")});
}

TEST_F(DispatchTest, ListenerMayDropALaterListenerWhileDelivering) {
    QObject later;
    TAvailablePorts::RegisterLogDataOutMeth(
        [&later](const QString&) { TAvailablePorts::unregister(&later); }, &owner);
    listen(QStringLiteral("later"), &later);
    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::dispatchOnce();
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(DispatchTest, QueuesTakeLinesOnlyWhileLogging) {
    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::stop();
    EXPECT_EQ(TAvailablePorts::queuedOut(), 0);
    EXPECT_FALSE(TAvailablePorts::isRegistered(&owner));
    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::LogDataIn(&port, QStringLiteral("151"));
    EXPECT_EQ(TAvailablePorts::queuedOut(), 0);
    EXPECT_EQ(TAvailablePorts::queuedIn(), 0);
}

TEST_F(DispatchTest, SpeedRules) {
    struct Step {
        int set;   // 0: keep
        int delta; // 0: none
        int period;
    };
    const Step steps[] = {
        {50, 0, 50},  {0, -60, 50}, {0, -49, 1},  {0, -49, 1}, // never below 1 ms
        {80, 10, 90}, {0, -79, 11}, {0, -80, 11},              // base 80: down to 1 allowed
        {30, -29, 1}, {0, 25, 26},
    };
    for (const Step& step : steps) {
        if (step.set)
            TAvailablePorts::SetDispatcherSpeed(step.set);
        if (step.delta)
            TAvailablePorts::applyDeltaToDispatcherSpeed(step.delta);
        EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), step.period)
            << "set " << step.set << " delta " << step.delta;
    }
    TAvailablePorts::stop();
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), -1);
    TAvailablePorts::SetDispatcherSpeed(10); // without a dispatcher: nothing to change
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), -1);
}

TEST_F(DispatchTest, ThreadDeliversQueuedLinesInOrder) {
    TAvailablePorts::SetDispatcherSpeed(1);
    listen(QStringLiteral("a"), &owner);
    for (const char* line : {"IA\r", "DI\r", "DO0\r"})
        TAvailablePorts::LogDataOut(&port, QString::fromLatin1(line));
    ASSERT_TRUE(QTest::qWaitFor([this] { return delivered.size() == 3; }, 5000));
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("a:IA\r ms"), QStringLiteral("a:DI\r ms"),
                                      QStringLiteral("a:DO0\r ms")}));
}

TEST_F(DispatchTest, HighSpeedModeHoldsDeliveryAndLoggingModeResumesIt) {
    PtyPair device;
    ASSERT_TRUE(device.ok());
    qputenv("TESSARY_PORTS", onlyPorts({{5, device.slavePath()}}));
    port.ComNumber = 5;
    ASSERT_EQ(port.Open(), std::nullopt);
    TAvailablePorts::SetDispatcherSpeed(1);
    listen(QStringLiteral("a"), &owner);

    QStringList portEvents;
    const auto registerTriggers = [this] { port.AddDataTrigger("A\r", false); };
    const auto unregisterTriggers = [this] { port.RemoveAllTriggers(); };
    const auto onTrigger = [&portEvents](TApdComPort&, int) {
        portEvents << QStringLiteral("trigger");
    };
    const auto logAvail = [&portEvents](TApdComPort& p, int count) {
        for (int i = 0; i < count; ++i)
            p.GetChar();
        portEvents << QStringLiteral("log %1").arg(count);
    };
    const auto hsAvail = [&portEvents](TApdComPort&, int count) {
        portEvents << QStringLiteral("hs %1").arg(count);
    };

    TAvailablePorts::SetDispatcherToHS(port, hsAvail, unregisterTriggers);
    TAvailablePorts::LogDataOut(&port, QStringLiteral("HS33,0,1,666,2048\r"));
    ASSERT_TRUE(device.send("xyA\r"));
    ASSERT_TRUE(QTest::qWaitFor([&portEvents] { return !portEvents.isEmpty(); }, 5000));
    EXPECT_EQ(portEvents, QStringList{QStringLiteral("hs 4")});
    // Suspended: a 1 ms dispatcher would have made many passes meanwhile.
    QTest::qWait(100);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(TAvailablePorts::queuedOut(), 1);

    portEvents.clear();
    TAvailablePorts::SetDispatcherToLog(port, onTrigger, logAvail, registerTriggers);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delivered.isEmpty(); }, 5000));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("a:HS33,0,1,666,2048\r ms")});
    ASSERT_TRUE(device.send("zA\r"));
    ASSERT_TRUE(QTest::qWaitFor([&portEvents] { return portEvents.size() == 2; }, 5000));
    EXPECT_EQ(portEvents, (QStringList{QStringLiteral("log 3"), QStringLiteral("trigger")}));
}

TEST_F(DispatchTest, StopNeverWaitsForAThreadWaitingForUs) {
    TAvailablePorts::SetDispatcherSpeed(1);
    listen(QStringLiteral("a"), &owner);
    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::LogDataOut(&port, QStringLiteral("DI\r"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delivered.isEmpty(); }, 5000));
    // No events are processed from here on, so the 1 ms thread is soon blocked handing
    // the next line over to this thread (stopping earlier must not hang either).
    QThread::msleep(20);
    TAvailablePorts::stop();
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), -1);
    EXPECT_EQ(delivered, QStringList{QStringLiteral("a:IA\r ms")}); // nothing once stopping

    TAvailablePorts::start(); // stopped before its thread got going
    TAvailablePorts::stop();
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), -1);
}

TEST_F(DispatchTest, ListenerMayStopEverythingDuringTheThreadsHandOver) {
    TAvailablePorts::SetDispatcherSpeed(1);
    int calls = 0;
    TAvailablePorts::RegisterLogDataOutMeth(
        [&calls](const QString&) {
            ++calls;
            TAvailablePorts::stop();
        },
        &owner);
    listen(QStringLiteral("after"), &owner);
    TAvailablePorts::LogDataOut(&port, QStringLiteral("IA\r"));
    TAvailablePorts::LogDataOut(&port, QStringLiteral("DI\r"));
    ASSERT_TRUE(QTest::qWaitFor([&calls] { return calls > 0; }, 5000));
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), -1);
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents(); // the ended thread object is freed here
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(TAvailablePorts::queuedOut(), 0);
}

class AvailablePortsTest : public DispatchTest {
protected:
    PtyPair first, second;
};

TEST_F(AvailablePortsTest, ListAndAutomaticChoice) {
    ASSERT_TRUE(first.ok() && second.ok());
    qputenv("TESSARY_PORTS", onlyPorts({{5, first.slavePath()},
                                        {7, QStringLiteral("/nonexistent/ttyX")},
                                        {9, second.slavePath()}}));
    EXPECT_EQ(TAvailablePorts::availablePortList(),
              (QStringList{QStringLiteral("List Of Available Com Ports"), QStringLiteral("COM5=5"),
                           QStringLiteral("COM9=9")}));
    EXPECT_EQ(TAvailablePorts::firstAvailablePort(), 5);
    EXPECT_EQ(TAvailablePorts::secondAvailablePort(), 9);
    const int choices[][2] = {{0, 5}, {-1, 5}, {5, 9}, {9, 5}, {3, 5}};
    for (const auto& [other, chosen] : choices)
        EXPECT_EQ(TAvailablePorts::automaticPort(other), chosen) << "avoiding " << other;
    EXPECT_EQ(
        TAvailablePorts::scanPortTable(),
        (QStringList{QStringLiteral("UCOM"), QStringLiteral("COM5"), QStringLiteral("COM9")}));
}

TEST_F(AvailablePortsTest, NoPortAvailable) {
    qputenv("TESSARY_PORTS", onlyPorts({}));
    EXPECT_EQ(TAvailablePorts::availablePortList(),
              QStringList{QStringLiteral("List Of Available Com Ports")});
    EXPECT_EQ(TAvailablePorts::firstAvailablePort(), 0);
    EXPECT_EQ(TAvailablePorts::secondAvailablePort(), 0);
    EXPECT_EQ(TAvailablePorts::automaticPort(0), 0);
    EXPECT_EQ(TAvailablePorts::automaticPort(5), 0);
    EXPECT_EQ(TAvailablePorts::scanPortTable(), QStringList{QStringLiteral("UCOM")});
}

TEST_F(AvailablePortsTest, OnlyPortIsTheOneToAvoid) {
    ASSERT_TRUE(first.ok());
    qputenv("TESSARY_PORTS", onlyPorts({{5, first.slavePath()}}));
    EXPECT_EQ(TAvailablePorts::automaticPort(5), 0);
}

} // namespace
