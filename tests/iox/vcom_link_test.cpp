// The virtual COM link against cards played by the test on pseudo-terminals: opening,
// identification, activation, reply handling, commands, the gate, leaving and loss.

#include "iox/ioxtexts.h"
#include "vcom_fixture.h"

namespace tessary::test {
namespace {

const QByteArray Iox5Master = "FW2.10:IOX5:0;";
const QByteArray Iox5Slave = "FW2.10:IOX5:1;";
const QByteArray Iox7Master = "FW3.20:IOX7:0;";

QByteArray records(const std::vector<int>& values) {
    QByteArray all;
    for (const int v : values)
        all += reply(QByteArray::number(v), 0x86);
    return all;
}

TEST_F(VcomTest, MasterIsIdentifiedActivatedAndRead) {
    device().RegisterChannel(0, 0);
    device().RegisterChannel(3, 0);
    QList<int> opened;
    QObject::connect(&device(), &TKwIOX::VComOneIsSet, [&opened](int n) { opened.append(n); });
    connectMaster(Iox5Master);
    EXPECT_EQ(opened, QList<int>{MasterCom});
    EXPECT_EQ(iox->comPort()->FRole, TApdComPortRole::ms);
    EXPECT_EQ(iox->comPort()->FMode, TIOXInputMode::SE);
    EXPECT_EQ(iox->MasterFirmware, QString::fromLatin1(Iox5Master));
    EXPECT_FALSE(iox->isIOX7());
    EXPECT_FALSE(iox->LegIOActive());
    EXPECT_EQ(iox->getParsedVComPortsValues(), u"\u00A6COMm=5\u00A6COMs=-1"_s);

    iox->SampleNow();
    EXPECT_EQ(written(master, "IA\rDI\r"), QByteArray("IA\rDI\r"));
    EXPECT_EQ(statusText, u"IOX: vCOM(5)m"_s);
    // Sixteen records make one line; only the channels in use change.
    std::vector<int> values(16, 999);
    values[0] = -1200;
    values[3] = 2047;
    master.send(records(values) + reply("36", 0x85));
    ASSERT_TRUE(waitForIn(u"ms133"_s + u"36"_s));
    EXPECT_EQ(iox->MainChannelValue[0], -1200);
    EXPECT_EQ(iox->MainChannelValue[3], 2047);
    EXPECT_EQ(iox->MainChannelValue[1], 0);
    EXPECT_EQ(iox->DigitalInputs[2], 1);
    EXPECT_EQ(iox->DigitalInputs[5], 1);
    EXPECT_EQ(iox->DigitalInputs[0], 0);
    EXPECT_EQ(iox->CaptureApparatus(), TCaptureID::nothing); // not an IOX7

    // A garbled input reply leaves the inputs as they were.
    master.send(reply("3?", 0x85));
    ASSERT_TRUE(waitForIn(u"ms1333?"_s));
    EXPECT_EQ(iox->DigitalInputs[5], 1);
}

// Line noise once read as 0 or as two numbers run together, and a comma in a record moved
// every later reading to the next input. A record that is not a reading is dropped: its
// input keeps the last value for the cycle, the others read as sent.
TEST_F(VcomTest, GarbledRecordsKeepTheirInputsLastValue) {
    for (int channel = 0; channel < 5; ++channel)
        device().RegisterChannel(channel, 0);
    connectMaster(Iox5Master);
    std::vector<int> values{100, 200, 300, 400, 500};
    values.resize(16, 9);
    master.send(records(values));
    ASSERT_FALSE(waitForInStarting(u"ms134 100"_s).isEmpty());
    const QByteArray cycle = reply("\x01"
                                   "5150",
                                   0x86)            // noise in front of a record
                             + reply("5,250", 0x86) // two numbers
                             + reply({}, 0x86)      // no payload at all
                             + reply("45-0", 0x86)  // run together
                             + reply("550", 0x86) + records(std::vector<int>(11, 9));
    const std::size_t from = in.size();
    master.send(cycle);
    ASSERT_FALSE(waitForInStarting(u"ms134"_s, from).isEmpty());
    EXPECT_EQ(std::vector<int>(iox->MainChannelValue.begin(), iox->MainChannelValue.begin() + 5),
              (std::vector<int>{100, 200, 300, 400, 550}));
    EXPECT_EQ(iox->AnalogueRecordsDropped, 4);
}

// Samples may be taken only while the readings come in: not from a card activated but not
// yet read, nor once its reads go unanswered or its port is lost.
TEST_F(VcomTest, ReadingsCountAsDeliveredOnlyWhileTheCardAnswers) {
    device().RegisterChannel(0, 0);
    EXPECT_FALSE(device().deliveringReadings()); // no legacy card either
    connectMaster(Iox5Master);
    EXPECT_FALSE(iox->deliveringReadings());
    const auto answerOneRead = [this] {
        const qint64 before = iox->readingsReceived();
        master.send(records(std::vector<int>(16, 5)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return iox->readingsReceived() > before; }, WaitMs));
    };
    iox->SampleNow();
    answerOneRead();
    EXPECT_TRUE(iox->deliveringReadings());
    for (int read = 1; read <= TKwIOX::MaxReadsUnanswered; ++read) {
        iox->SampleNow();
        EXPECT_TRUE(iox->deliveringReadings()) << read; // a reply may be on its way
    }
    iox->SampleNow();
    EXPECT_FALSE(iox->deliveringReadings());
    EXPECT_EQ(iox->notDeliveringReason(), iox::NoReadingsSilent);
    answerOneRead();
    EXPECT_TRUE(iox->deliveringReadings());

    master.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            iox->SampleNow();
            return !iox->vComPortOpen();
        },
        WaitMs));
    EXPECT_FALSE(iox->deliveringReadings());
    EXPECT_EQ(iox->notDeliveringReason(), iox::NoReadingsClosed);
}

// A port that opens is no connection: without an identification the status says that no
// card answers there, and nothing counts as a reading.
TEST_F(VcomTest, PortWhereNoCardAnswersIsNotConnected) {
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    ASSERT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return statusText == iox::noCardStatus(MasterCom); }, WaitMs));
    EXPECT_FALSE(iox->vcomIOActive());
    EXPECT_FALSE(iox->deliveringReadings());
    EXPECT_EQ(iox->notDeliveringReason(), iox::noCardReason(MasterCom));
    EXPECT_EQ(statusRefreshes, 1);
}

// The card starts from its reset values: on activation it gets every output as the
// program last set it, also what was set before the link existed.
TEST_F(VcomTest, ActivationSendsEveryOutputsCurrentState) {
    device().SetAnalogueValue(0, 700);
    device().SetAnalogueValue(3, -20);
    device().SetDigitalOutputValue(4, 1);
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    iox->SetDigitalOutputValue(1, 1); // while connecting
    ASSERT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
    master.send(reply(Iox5Master, 0x9D));
    ASSERT_EQ(writtenLater(master, "IM2\r"), QByteArray("IM2\r"));
    master.send(reply("2", 0x97));
    const QByteArray expected = "O0+700\rO3-20\rDO18\r";
    EXPECT_EQ(writtenLater(master, expected), expected);
    EXPECT_TRUE(drain(master).isEmpty());
}

TEST_F(VcomTest, ProgramEndSendsOutputsToTheirExitValues) {
    device().DigitalExitValues[1] = 1;
    connectMaster(Iox5Master);
    iox->SetAnalogueValue(0, 700);
    iox->SetDigitalOutputValue(4, 1);
    drain(master);
    pauses.clear();
    iox->CloseProcessing();
    // Line by line: line 1 goes on in the second command (activation sent the lines as they
    // were, all off), line 4 (on) goes off in the fifth.
    const QByteArray expected = "O00\rO10\rO20\rO30\rDO16\r" + QByteArray("DO18\r").repeated(3) +
                                QByteArray("DO2\r").repeated(4);
    EXPECT_EQ(written(master, expected), expected);
    EXPECT_EQ(pauses, std::vector<int>(12, 5));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(VcomTest, DifferentialCardCollectsEightRecordsIntoOneLine) {
    config.UsingSingleEndedChannels = false;
    device().FilterWeight = 2;
    device().RegisterChannel(0, 0);
    device().RegisterChannel(1, 0);
    connectMaster(Iox5Master, "IM1\r");
    master.send(records({100, -100, 7, 7, 7, 7, 7, 7}));
    ASSERT_TRUE(waitForIn(u"ms134 100 -100 7 7 7 7 7 7"_s));
    // Filtered by the weight: half the way from 0.
    EXPECT_EQ(iox->MainChannelValue[0], 50);
    EXPECT_EQ(iox->MainChannelValue[1], -50);
    EXPECT_EQ(iox->MainChannelValue[2], 0);
}

// The IOX5 reply variant drops "K" and "O" from its text; the identification is read from
// the raw text, so an IOX7 is still recognised and the warning comes.
TEST_F(VcomTest, Iox7OnAnIox5ConfiguredRigIsRecognisedAndWarned) {
    config.FisIOX7mode = false;
    connectMaster(Iox7Master, {});
    EXPECT_TRUE(iox->isIOX7());
    EXPECT_EQ(iox->comPort()->FMode, TIOXInputMode::SE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages->recorded.empty(); }, WaitMs));
    EXPECT_EQ(messages->recorded.front().caption, u"Warning!"_s);
    EXPECT_EQ(messages->recorded.front().text, iox::IOX7OnIOX5);
}

TEST_F(VcomTest, Iox7MasterIsActiveAtOnceAndGetsIox7Commands) {
    config.FisIOX7mode = true;
    connectMaster(Iox7Master, {});
    EXPECT_TRUE(messages->recorded.empty());

    struct Case {
        std::function<void(TKwIOX&)> call;
        QByteArray sent;
    };
    const std::vector<Case> cases{
        {[](TKwIOX& d) { d.SetAnalogueValue(1, -300.5); }, "O1-300\r"},
        {[](TKwIOX& d) { d.SetAnalogueValue(0, 5000); }, "O0+2047\r"},
        // Nothing for these: the next command is the marker that follows.
        {[](TKwIOX& d) {
             d.SetAnalogueValue(0, -3000);
             d.SetAnalogueValue(2, 100); // an IOX7 has outputs 0 and 1 only
             d.SetDigitalOutputValue(9, 1);
             d.GetFrequency(2);
         },
         "C2\r"},
        {[](TKwIOX& d) { d.SetDigitalOutputValue(3, 1); }, "DO0,8\rDO1,0\r"},
        {[](TKwIOX& d) {
             d.Watchdog();
             d.Watchdog();
         },
         "DO1,0\rDO1,128\r"},
        {[](TKwIOX& d) { d.SetFilter(); }, "F1\r"},
        {[](TKwIOX& d) { d.SampleNow(); }, "IA\rDI1\rDI3\r"},
    };
    for (const Case& c : cases) {
        c.call(*iox);
        EXPECT_EQ(written(master, c.sent), c.sent);
    }
    EXPECT_EQ(device().GetFrequency(2), -1); // still collecting: nothing sent
    master.send(reply("250", 0x98) + reply("36", 0x85));
    ASSERT_TRUE(waitForIn(u"ms13336"_s));
    EXPECT_EQ(iox->MainChannelValue[32], 250);
    EXPECT_EQ(iox->Frequency, 250);
    EXPECT_FALSE(iox->CollectingFrequency);
    EXPECT_EQ(iox->CaptureApparatus(), TCaptureID::QH11);
}

// A frequency reading and a twin-frequency reading on one rig: the card answers the count
// requests in turn, so each count goes to the reading that asked for it.
TEST_F(VcomTest, CountsGoToTheReadingsThatAskedInTurn) {
    config.FisIOX7mode = true;
    connectMaster(Iox7Master, {});
    struct Reader : TFrequencyReader {
        void updateFrqCallBack(int f) override { counts.push_back(f); }
        void reSetFrequencyReader() override {}
        std::vector<int> counts;
    } reader;
    iox->registerFrequencyReader(&reader);

    iox->GetTwinFreqs(6, 7);
    iox->GetFrequency(2);
    ASSERT_EQ(written(master, "C6\rC2\r"), QByteArray("C6\rC2\r"));
    master.send(reply("40", 0x98) + reply("250", 0x98) + reply("36", 0x85));
    ASSERT_TRUE(waitForIn(u"ms13336"_s));
    EXPECT_EQ(iox->Frequency1, 40);
    EXPECT_EQ(iox->MainChannelValue[32], 40); // the twin's, not the single reading's
    EXPECT_EQ(iox->Frequency, 250);
    EXPECT_EQ(reader.counts, std::vector<int>{250});

    iox->GetTwinFreqs(6, 7);
    ASSERT_EQ(written(master, "C7\r"), QByteArray("C7\r"));
    master.send(reply("55", 0x98) + reply("5", 0x85));
    ASSERT_TRUE(waitForIn(u"ms1335"_s));
    EXPECT_EQ(iox->MainChannelValue[33], 55);
    EXPECT_EQ(iox->Frequency, 250);
    EXPECT_EQ(reader.counts, std::vector<int>{250});
    // A count nobody asked for changes nothing.
    master.send(reply("999", 0x98) + reply("7", 0x85));
    ASSERT_TRUE(waitForIn(u"ms1337"_s));
    EXPECT_EQ(iox->MainChannelValue[32], 40);
    EXPECT_EQ(iox->MainChannelValue[33], 55);
    iox->unregisterFrequencyReader(&reader);
}

TEST_F(VcomTest, SlaveSlotAnsweringAsCardZeroBecomesTheMaster) {
    config.Using_EXP = true;
    device().setPreAssignedPorts(MasterCom, SlaveCom);
    device().switchIOtoIOXVComMaster();
    ASSERT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
    ASSERT_EQ(written(slave, "COR\r"), QByteArray("COR\r"));
    slave.send(reply(Iox5Master, 0x9D));
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomPortMaster() == SlaveCom; }, WaitMs));
    EXPECT_EQ(iox->comPortAux()->Name, u"ms"_s);
    EXPECT_EQ(written(slave, "IM2\r"), QByteArray("IM2\r"));
    // The master slot's card also says it is card 0: the role is taken, nothing changes.
    master.send(reply(Iox5Master, 0x9D));
    ASSERT_TRUE(waitForIn(u"xx157"_s + QString::fromLatin1(Iox5Master)));
    EXPECT_EQ(iox->comPort()->Name, u"xx"_s);
    EXPECT_EQ(iox->vcomPortMaster(), SlaveCom);
    EXPECT_EQ(iox->vcomPortSlave(), -1);
    EXPECT_TRUE(drain(master).isEmpty());
}

TEST_F(VcomTest, MasterAndSlaveAreIdentifiedAndReadSeparately) {
    config.Using_EXP = true;
    config.UsingSingleEndedChannelsForSlave = false;
    device().setPreAssignedPorts(MasterCom, SlaveCom);
    device().RegisterChannel(100, 0);
    device().switchIOtoIOXVComMaster();
    ASSERT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
    ASSERT_EQ(written(slave, "COR\r"), QByteArray("COR\r"));
    slave.send(reply(Iox5Slave, 0x9D));
    ASSERT_EQ(writtenLater(slave, "IM1\r"), QByteArray("IM1\r"));
    slave.send(reply("1", 0x97));
    ASSERT_TRUE(QTest::qWaitFor([this] { return iox->vcomIOActive(); }, WaitMs));
    EXPECT_TRUE(iox->vComSlaveIOXAuxided());
    EXPECT_EQ(iox->comPortAux()->FMode, TIOXInputMode::DIFF);
    drain(slave);
    iox->SampleNow();
    EXPECT_EQ(written(slave, "IA\rDI\r"), QByteArray("IA\rDI\r"));
    slave.send(records({-7, 1, 1, 1, 1, 1, 1, 1}) + reply("129", 0x85));
    ASSERT_TRUE(waitForIn(u"sl133129"_s));
    EXPECT_EQ(iox->ExpnChannelValue[0], -7);
    EXPECT_EQ(iox->DigitalInputs[8], 1);
    EXPECT_EQ(iox->DigitalInputs[15], 1);
    EXPECT_EQ(iox->DigitalInputs[0], 0);
    EXPECT_EQ(iox->getParsedVComPortsValues(), u"\u00A6COMm=-1\u00A6COMs=6"_s);
}

TEST_F(VcomTest, R4Mkii90MasterIsActiveWithoutTheAcknowledgement) {
    config.SpreadSheet_title = u"R4-MKII-90: Exercise 2"_s;
    connectMaster(Iox5Master, {});
    EXPECT_EQ(iox->comPort()->FMode, TIOXInputMode::SE);
}

TEST_F(VcomTest, ScopeCaptureClosesTheGateUntilLoggingModeReturns) {
    config.FisIOX7mode = true;
    connectMaster(Iox7Master, {});
    TScopeCnfg wrong;
    wrong.InputMode = TIOXInputMode::DIFF;
    wrong.set_iox7mode();
    wrong.CH1 = 0;
    wrong.CH2 = 9;
    iox->getScopeScan(wrong);
    ASSERT_TRUE(waitForOut(u"Wrong Scope Cnfg: ERRTCMDEXC\r ms"_s));
    EXPECT_TRUE(iox->commandGateOpen());

    TScopeCnfg cfg;
    cfg.SetKwDef();
    cfg.set_iox7mode();
    cfg.CH1 = 0;
    cfg.CH2 = 1;
    cfg.NOS = 2;
    iox->getScopeScan(cfg);
    EXPECT_EQ(written(master, "HS34,0,1,666,2\r"), QByteArray("HS34,0,1,666,2\r"));
    EXPECT_FALSE(iox->commandGateOpen());
    const std::size_t outBefore = out.size() + std::size_t(TAvailablePorts::queuedOut());
    iox->SetDigitalOutputValue(3, 1);
    iox->SampleNow();
    EXPECT_EQ(out.size() + std::size_t(TAvailablePorts::queuedOut()), outBefore);
    master.send(reply({}, 0x9A) + reply("HSEND12", 0x9B));
    EXPECT_EQ(writtenLater(master, "T4,4\r"), QByteArray("T4,4\r"));
    master.send("10\x87\r-20\x88\r11\x87\r-21\x88\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retrievedSamples.empty(); }, WaitMs));
    EXPECT_EQ(retrievedSamples, std::vector<int>{2});
    ASSERT_TRUE(iox->HSCollector().BuildData(2));
    EXPECT_EQ(iox->HSCollector().fStrippedDataCh2, QStringList({u"-20"_s, u"-21"_s}));

    iox->SetVComLoggingMode();
    EXPECT_TRUE(iox->commandGateOpen());
    iox->SetDigitalOutputValue(3, 1);
    EXPECT_EQ(written(master, "DO0,8\rDO1,0\r"), QByteArray("DO0,8\rDO1,0\r"));
    master.send(reply("5", 0x85));
    ASSERT_TRUE(waitForIn(u"ms1335"_s)); // replies are parsed again
}

TEST_F(VcomTest, PortNumberOneIsChosenThroughThePrompt) {
    QList<int> offered;
    setPortPrompt([&offered](const QList<int>& ports, int) {
        offered = ports;
        return MasterCom;
    });
    device().setPreAssignedPorts(1, -1);
    device().switchIOtoIOXVComMaster();
    EXPECT_EQ(offered, (QList<int>{MasterCom, SlaveCom}));
    EXPECT_TRUE(iox->vComPortOpen());
    EXPECT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
}

// The port prompt's dialog runs the event loop: a queued silent reconnect, a second click or
// a request to leave arriving there must not free the port being opened.
class VcomPromptReentryTest : public VcomTest,
                              public ::testing::WithParamInterface<void (*)(TKwIOX&)> {};

TEST_P(VcomPromptReentryTest, RequestDuringThePromptLeavesTheOpeningAlone) {
    int prompts = 0;
    setPortPrompt([this, &prompts](const QList<int>&, int) {
        ++prompts;
        GetParam()(*iox);
        return MasterCom;
    });
    userClicked = true;
    messages->answers = {MessageAnswer::Yes};
    device().setPreAssignedPorts(1, -1);
    device().switchIOtoIOXVComMaster();
    EXPECT_EQ(prompts, 1);
    ASSERT_NE(iox->comPort(), nullptr);
    EXPECT_TRUE(iox->vComPortOpen());
    EXPECT_FALSE(iox->LegIOActive());
    EXPECT_TRUE(messages->recorded.empty());
    EXPECT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
}

INSTANTIATE_TEST_SUITE_P(Requests, VcomPromptReentryTest,
                         ::testing::Values([](TKwIOX& d) { d.switchIOtoIOXVComMaster(); },
                                           [](TKwIOX& d) { d.switchIOtoIOXVComSlave(); },
                                           [](TKwIOX& d) { d.switchIOtoLegacyDriver(true); },
                                           [](TKwIOX& d) { d.switchIOtoLegacyDriver(false); },
                                           [](TKwIOX& d) { d.TryToRestoreLogManually(); }));

TEST_F(VcomTest, StartParameterIsUsedWhenTheRememberedPortIsGone) {
    config.Reg->writeInteger(u"lastcom_m"_s, 9); // no such port now
    device().loadRememberedPorts();
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster(); // silent: nobody clicked
    ASSERT_TRUE(iox->vComPortOpen());
    EXPECT_EQ(iox->comPort()->ComNumber, MasterCom);
    EXPECT_TRUE(messages->recorded.empty());
    EXPECT_EQ(iox->FpreAssignedPortValCOMm, -1);
    EXPECT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
}

TEST_F(VcomTest, CancelledPromptAsksAgainThenGivesUp) {
    int prompts = 0;
    setPortPrompt([&prompts](const QList<int>&, int) {
        ++prompts;
        return 0; // closed without a choice
    });
    userClicked = true;
    messages->answers = {MessageAnswer::Yes, MessageAnswer::No};
    device().switchIOtoIOXVComMaster();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(messages->texts(), QStringList({iox::SelectComPort, iox::SelectComPort}));
    EXPECT_FALSE(iox->vComPortOpen());
    EXPECT_TRUE(iox->LegIOActive());
    EXPECT_EQ(iox->comPort(), nullptr);
}

TEST_F(VcomTest, NoPortAtAllWarnsTwiceWhenAskedAndReturnsToLegacy) {
    mapPorts({});
    userClicked = true;
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    EXPECT_EQ(messages->texts(), QStringList({iox::NoComPort, iox::NoComPort}));
    EXPECT_TRUE(iox->LegIOActive());
    EXPECT_FALSE(iox->vcomIOActive());
    EXPECT_EQ(iox->FpreAssignedPortValCOMm, -1);
}

TEST_F(VcomTest, SilentConnectionWithoutAPortReturnsToLegacyWithoutAsking) {
    device().switchIOtoIOXVComMaster(); // no port given, not asked by the button
    EXPECT_TRUE(messages->recorded.empty());
    EXPECT_TRUE(iox->LegIOActive());
    EXPECT_EQ(iox->comPort(), nullptr);
}

TEST_F(VcomTest, LeavingRemembersThePortsForTheNextStart) {
    // Not identified: -1 for both.
    device().setPreAssignedPorts(MasterCom, -1);
    device().switchIOtoIOXVComMaster();
    ASSERT_TRUE(iox->vComPortOpen());
    messages->answers = {MessageAnswer::No};
    iox->switchIOtoLegacyDriver(false);
    EXPECT_TRUE(iox->vComPortOpen()); // No keeps the link
    EXPECT_EQ(messages->texts(), QStringList({iox::LeaveSession}));
    messages->answers = {MessageAnswer::Yes};
    iox->setChangingExercise([] { return true; });
    iox->switchIOtoLegacyDriver(false);
    EXPECT_EQ(messages->texts().last(), iox::LeaveForExercise);
    EXPECT_EQ(iox->comPort(), nullptr);
    EXPECT_TRUE(iox->LegIOActive());
    EXPECT_EQ(config.Reg->readInteger(u"lastcom_m"_s, 0), -1);
    EXPECT_EQ(config.Reg->readInteger(u"lastcom_s"_s, 0), -1);

    // Identified: its number, read back as the remembered port.
    drain(master);
    connectMaster(Iox5Master);
    QStringList lost;
    QObject::connect(iox.get(), &TKwIOX::VComLostMaster, [&lost] { lost.append(u"m"_s); });
    iox->switchIOtoLegacyDriver(true);
    EXPECT_EQ(lost, QStringList{u"m"_s});
    EXPECT_EQ(config.Reg->readInteger(u"lastcom_m"_s, 0), MasterCom);
    iox->loadRememberedPorts();
    EXPECT_TRUE(iox->FtryAutoComConnect);
    EXPECT_EQ(iox->FlastPortValCOMm, MasterCom);
    EXPECT_EQ(iox->FlastPortValCOMs, -1);
    // The remembered port wins over a pre-assigned one.
    iox->setPreAssignedPorts(SlaveCom, -1);
    iox->switchIOtoIOXVComMaster();
    EXPECT_EQ(iox->comPort()->ComNumber, MasterCom);
    EXPECT_EQ(written(master, "COR\r"), QByteArray("COR\r"));
}

TEST_F(VcomTest, LostPortIsReportedAndCommandsStop) {
    connectMaster(Iox5Master);
    master.closeMaster();
    iox->SampleNow(); // the write or the read finds the device gone
    ASSERT_TRUE(QTest::qWaitFor([this] { return !iox->vComPortOpen(); }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return messages->anyContains(u"stopped communicating"_s); }, WaitMs));
    EXPECT_EQ(messages->texts().count(iox::ConnectionLost), 1);
    ASSERT_TRUE(waitForOut(u"X ms"_s));
    EXPECT_EQ(iox->comPort()->Name, u"ms"_s); // the card keeps its role
    EXPECT_TRUE(iox->vcomIOActive());
    iox->SampleNow();
    EXPECT_EQ(statusText, u"IOX: vCOM Closed"_s);
    EXPECT_EQ(messages->texts().count(iox::ConnectionLost), 1);
}

TEST_F(VcomTest, TriggerRegistrationStaysBalanced) {
    TApdComPort port;
    TDataTriggerRep& rep = dataTriggerRepFor(port);
    rep.regTriggers();
    EXPECT_EQ(rep.FRegisteredTriggers, 34);
    EXPECT_TRUE(rep.FValidTriggersSet);
    const std::array<int, 34> first = rep.FtrHNDL;
    rep.regTriggers(); // unregisters first
    EXPECT_EQ(rep.FRegisteredTriggers, 34);
    for (int position = 1; position <= 34; ++position) {
        EXPECT_EQ(rep.positionOf(rep.FtrHNDL[std::size_t(position - 1)]), position);
        EXPECT_EQ(rep.positionOf(first[std::size_t(position - 1)]), 0); // old handles are gone
    }
    rep.unregTriggers();
    EXPECT_EQ(rep.FRegisteredTriggers, 0);
    EXPECT_FALSE(rep.FValidTriggersSet);
    EXPECT_TRUE(messages->recorded.empty());

    TDataTriggerRep invalid(nullptr);
    invalid.regTriggers();
    EXPECT_EQ(messages->texts(), QStringList{u"Calling regTriggers on invalid TDataTriggerRep!"_s});
    EXPECT_FALSE(invalid.FValidTriggersSet);
}

} // namespace
} // namespace tessary::test
