// The virtual COM link end to end against the device simulator: iox7sim serves the cards on
// pseudo-terminals linked as COM5 and COM6, TKwIOX talks to them through the real serial
// stack and the dispatcher.

#include "iox/ioxtexts.h"
#include "iox/serialcommands.h"
#include "tools/inverter/inverterid.h"
#include "vcom_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstdlib>

namespace tessary::test {
namespace {

class VcomSimTest : public VcomHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        mapPorts({{MasterCom, link(MasterCom)}, {SlaveCom, link(SlaveCom)}});
        VcomHarness::SetUp();
    }

    void TearDown() override {
        VcomHarness::TearDown();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            (void)sim.waitForFinished(WaitMs);
        }
    }

    QString link(int com) const { return dir.filePath(u"com"_s + QString::number(com)); }

    void startSim(const QStringList& extra) {
        sim.start(QStringLiteral(IOX7SIM_PATH),
                  QStringList{u"--master"_s, link(MasterCom), u"--slave"_s, link(SlaveCom),
                              u"--rig"_s, u"heatex"_s} +
                      extra);
        ASSERT_TRUE(sim.waitForStarted(WaitMs));
        ASSERT_TRUE(waitForLine("ready"));
    }

    bool waitForLine(const QByteArray& line) {
        return QTest::qWaitFor(
            [&] {
                while (sim.canReadLine()) {
                    if (sim.readLine().trimmed() == line)
                        return true;
                }
                return sim.state() == QProcess::NotRunning;
            },
            WaitMs);
    }

    // The inverter identification on the link, its steps chained as the main window does.
    std::unique_ptr<TInverterIdentification> identification() {
        TInverterIdentification::Link link;
        link.send = [this](const QByteArray& frame) {
            iox->ToInverter_COM(vcom::inverterPassThrough(frame));
        };
        link.stopFrequencyQueries = [this] { iox->stopFrequencySampling(); };
        link.resumeFrequencyQueries = [this] {
            iox->reSetFrequencyReaders();
            iox->startFrequencySampling();
        };
        auto id = std::make_unique<TInverterIdentification>(std::move(link));
        TInverterIdentification* raw = id.get();
        QObject::connect(iox.get(), &TKwIOX::vComInverterDataBack, raw,
                         &TInverterIdentification::ReplyArrived);
        // Posted: each step runs after the reply that asked for it was handled.
        QObject::connect(raw, &TInverterIdentification::postStep, raw, [raw](const char* m) {
            if (qstrcmp(m, "WM_INVERTER_SEND_RH10") == 0)
                QTimer::singleShot(0, raw, &TInverterIdentification::SendTypeQuery);
            else if (qstrcmp(m, "WM_INVERTER_SEND_RA05") == 0)
                QTimer::singleShot(0, raw, &TInverterIdentification::SendProgramQuery);
        });
        return id;
    }

    void connectIox7() {
        config.FisIOX7mode = true;
        device().RegisterChannel(0, 0);
        device().setPreAssignedPorts(MasterCom, -1);
        device().switchIOtoIOXVComMaster();
        ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    }

    void signalSim(int signal) { ::kill(pid_t(sim.processId()), signal); }

    // One read cycle and its analogue line.
    QString readCycle() {
        const std::size_t from = in.size();
        iox->SampleNow();
        return waitForInStarting(u"ms134"_s, from);
    }

    QTemporaryDir dir;
    QProcess sim;
};

TEST_F(VcomSimTest, MasterAndSlaveAreIdentifiedReadAndDriven) {
    startSim({u"--model"_s, u"IOX7"_s, u"--apparatus"_s, u"9"_s});
    config.FisIOX7mode = true;
    config.Using_EXP = true;
    config.UsingSingleEndedChannelsForSlave = true;
    for (int channel = 0; channel < 4; ++channel)
        device().RegisterChannel(channel, 0);
    device().RegisterChannel(100, 0);
    device().setPreAssignedPorts(MasterCom, SlaveCom);
    device().switchIOtoIOXVComMaster();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return iox->vComMasterIOXided() && iox->vComSlaveIOXAuxided(); }, WaitMs));
    EXPECT_TRUE(iox->isIOX7());
    EXPECT_EQ(iox->vcomPortMaster(), MasterCom);
    EXPECT_EQ(iox->vcomPortSlave(), SlaveCom);
    EXPECT_TRUE(iox->MasterFirmware.startsWith(u"FW3.20:IOX7:0"_s));
    // The slave is activated by its input-mode acknowledgement.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return iox->comPortAux()->FMode == TIOXInputMode::SE; }, WaitMs));

    const QString line = readCycle();
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(line.split(u' ', Qt::SkipEmptyParts).size(), 1 + 16);
    // The heat exchanger's temperature inputs read above 0 V.
    EXPECT_NE(iox->MainChannelValue[0], 0) << line.toStdString();
    ASSERT_FALSE(waitForInStarting(u"ms133"_s).isEmpty());
    EXPECT_EQ(iox->CaptureApparatus(), TCaptureID::QH11);

    // Outputs reach the card: it acknowledges what it drives.
    iox->SetAnalogueValue(0, 1000.5);
    EXPECT_TRUE(waitForIn(u"ms128+1000"_s));
    iox->SetDigitalOutputValue(3, 1);
    EXPECT_TRUE(waitForIn(u"ms1328"_s));
    EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'|').toStdString();
}

// Random bytes in front of replies once turned into readings: read as 0, or glued to the
// record ("7" + "412"). A record that does not read as the card writes it is dropped, so
// every input stays near its steady value however noisy the line.
TEST_F(VcomSimTest, LineNoiseNeverBecomesAReading) {
    startSim({u"--model"_s, u"IOX7"_s, u"--garbage"_s, u"0.1"_s, u"--seed"_s, u"3"_s});
    config.FisIOX7mode = true;
    constexpr int Inputs = 8;
    for (int channel = 0; channel < Inputs; ++channel)
        device().RegisterChannel(channel, 0);
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    std::vector<std::array<qint16, Inputs>> cycles;
    for (int cycle = 0; cycle < 60; ++cycle) {
        ASSERT_FALSE(readCycle().isEmpty());
        if (cycle < 3)
            continue; // until every input has had a reading (a dropped one leaves it at 0)
        std::array<qint16, Inputs> values{};
        std::copy_n(iox->MainChannelValue.begin(), Inputs, values.begin());
        cycles.push_back(values);
    }
    EXPECT_GT(iox->AnalogueRecordsDropped, 0); // the noise did reach records
    // Sensor noise is under a count; a garbled reading is off by tens to thousands.
    constexpr int Band = 12;
    for (std::size_t i = 1; i < cycles.size(); ++i) {
        for (int input = 0; input < Inputs; ++input)
            EXPECT_LE(std::abs(cycles[i][std::size_t(input)] - cycles[i - 1][std::size_t(input)]),
                      Band)
                << "input " << input << ", cycle " << i;
    }
}

TEST_F(VcomSimTest, RememberedPortsAreUsedBeforeTheStartParameters) {
    startSim({u"--model"_s, u"IOX5"_s});
    config.Reg->writeInteger(u"lastcom_m"_s, MasterCom);
    device().loadRememberedPorts();
    device().setPreAssignedPorts(SlaveCom, -1);
    device().switchIOtoIOXVComMaster();
    EXPECT_EQ(iox->comPort()->ComNumber, MasterCom);
    // IOX5: activated by the acknowledgement of "IM2".
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    EXPECT_FALSE(iox->isIOX7());
    EXPECT_TRUE(waitForOut(u"IM2\r ms"_s));
}

TEST_F(VcomSimTest, Iox7OnAnIox5ConfiguredRigWarnsAndCarriesOn) {
    startSim({u"--model"_s, u"IOX7"_s});
    config.FisIOX7mode = false;
    device().RegisterChannel(0, 0);
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    EXPECT_TRUE(iox->isIOX7());
    ASSERT_TRUE(QTest::qWaitFor([this] { return messages->anyContains(u"IOX7"_s); }, WaitMs));
    EXPECT_EQ(messages->texts(), QStringList{iox::IOX7OnIOX5});
    EXPECT_FALSE(readCycle().isEmpty());
}

TEST_F(VcomSimTest, UnplugIsReportedAndTheUserReconnects) {
    startSim({u"--model"_s, u"IOX7"_s});
    config.FisIOX7mode = true;
    device().RegisterChannel(0, 0);
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    ASSERT_FALSE(readCycle().isEmpty());
    iox->SetAnalogueValue(0, 1000.5);
    iox->SetDigitalOutputValue(3, 1);
    ASSERT_TRUE(waitForIn(u"ms128+1000"_s));
    ASSERT_TRUE(waitForIn(u"ms1328"_s));

    signalSim(SIGUSR1);
    ASSERT_TRUE(waitForLine("unplugged"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            iox->SampleNow(); // a write to the vanished card fails, if the read did not
            return messages->anyContains(u"stopped communicating"_s);
        },
        WaitMs));
    EXPECT_EQ(messages->texts(), QStringList{iox::ConnectionLost});
    EXPECT_EQ(statusText, u"IOX: vCOM Closed"_s);
    EXPECT_TRUE(waitForOut(u"X ms"_s));

    signalSim(SIGUSR2);
    ASSERT_TRUE(waitForLine("plugged"));
    // The connect button: no port given any more, so the user picks it.
    userClicked = true;
    setPortPrompt([](const QList<int>&, int) { return MasterCom; });
    const std::size_t beforeReconnection = in.size();
    iox->switchIOtoIOXVComMaster();
    ASSERT_TRUE(iox->vComPortOpen());
    EXPECT_EQ(iox->vcomPortMaster(), MasterCom); // the card kept its role
    // Identified again on its own port, the card is active again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    EXPECT_FALSE(readCycle().isEmpty());
    EXPECT_EQ(statusText, u"IOX: vCOM(5)m"_s);
    // The card came back with its outputs reset; it drives them as set again.
    EXPECT_EQ(waitForInStarting(u"ms128"_s, beforeReconnection), u"ms128+1000"_s);
    EXPECT_EQ(waitForInStarting(u"ms132"_s, beforeReconnection), u"ms1328"_s);
}

} // namespace
} // namespace tessary::test

namespace tessary::test {
namespace {

TEST_F(VcomSimTest, InverterIdentifiedThroughThePassThrough) {
    startSim({u"--model"_s, u"IOX7"_s, u"--apparatus"_s, u"4"_s, u"--inverter"_s, u"VXR"_s,
              u"--inverter-program"_s, u"3"_s});
    connectIox7();
    const auto id = identification();
    id->Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return id->step() == TInverterIdentification::Step::Checked; }, 3 * WaitMs));
    EXPECT_EQ(id->kind(), inverter::Kind::VXR);
    EXPECT_EQ(id->program(), 3);
    EXPECT_TRUE(iox->FisFrequencySamplingOn);
    EXPECT_TRUE(TInverterIdentification::mismatchText(id->program(), 4)
                    .endsWith(u"Capture Rig: QK85 \rIOX7 Program: QH22"_s));
}

TEST_F(VcomSimTest, SilentInverterTimesOutAndTheFrequencyQueriesResume) {
    startSim({u"--model"_s, u"IOX7"_s, u"--inverter"_s, u"VXSM"_s, u"--inverter-silent"_s});
    connectIox7();
    const auto id = identification();
    QString status;
    QObject::connect(id.get(), &TInverterIdentification::ended,
                     [&status](const QString& s) { status = s; });
    id->Start();
    EXPECT_FALSE(iox->FisFrequencySamplingOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isEmpty(); }, 3 * WaitMs));
    EXPECT_TRUE(iox->FisFrequencySamplingOn);
    EXPECT_EQ(id->program(), -1);
    EXPECT_TRUE(status.startsWith(u"Inverter: no reply"_s));
}

TEST_F(VcomSimTest, InverterWithAWrongChecksumEndsTheIdentification) {
    startSim({u"--model"_s, u"IOX7"_s, u"--inverter"_s, u"VXSM"_s, u"--inverter-bad-checksum"_s});
    connectIox7();
    const auto id = identification();
    int damaged = 0;
    QObject::connect(id.get(), &TInverterIdentification::damagedReply,
                     [&damaged](const QString&) { ++damaged; });
    id->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return damaged > 0; }, 3 * WaitMs));
    EXPECT_EQ(id->step(), TInverterIdentification::Step::Idle);
    EXPECT_TRUE(iox->FisFrequencySamplingOn);
}

} // namespace
} // namespace tessary::test
