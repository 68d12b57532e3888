// Outputs: analogue output words, digital lines and their exit states, the watchdog, the
// serial DACs' bit train and the outputs at program end.

#include "ioxrig.h"

namespace tessary::test {
namespace {

namespace c = tessary::card;

using Write = std::pair<quint16, quint16>; // location, value

std::vector<Write> ramWrites(const IoxRig& r, const QString& cardName) {
    std::vector<Write> out;
    for (const Request& q : r.writes(c::SetRAM, cardName))
        out.emplace_back(q.location, q.value);
    return out;
}

struct AnalogueCase {
    const char* name;
    int channel;
    double value;
    int stored; // in AnalogueOutputs
    bool result;
    std::vector<Write> mainWrites;
    std::vector<Write> expansionWrites;
    double volts; // at the rig's output (same channel)
};

class AnalogueTable : public ::testing::TestWithParam<AnalogueCase> {};

TEST_P(AnalogueTable, WordsWrittenAndOutputDriven) {
    const AnalogueCase& k = GetParam();
    IoxRig r;
    r.iox->OpenPorts();
    r.clearLogs();
    EXPECT_EQ(r.iox->SetAnalogueValue(k.channel, k.value), k.result);
    EXPECT_EQ(ramWrites(r, MainFast), k.mainWrites);
    EXPECT_EQ(ramWrites(r, ExpnFast), k.expansionWrites);
    if (k.result) {
        EXPECT_NEAR(r.rig->analogueOutputVolts(k.channel), k.volts, 1e-9);
        if (k.channel < 4) {
            EXPECT_EQ(r.iox->AnalogueOutputs[std::size_t(k.channel)], k.stored);
        }
    }
    EXPECT_TRUE(r.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Iox, AnalogueTable,
                         ::testing::Values(
                             // 2047.5 rounds to 2048, one above the DAC's range: it
                             // is held at 2047 (0x10 in the high byte would spill into
                             // the next bit field).
                             AnalogueCase{"FullScaleTiesToEvenIsClamped",
                                          0,
                                          2047.5,
                                          2047,
                                          true,
                                          {{0x96, 0},
                                           {0x97, 8},
                                           {0x98, 0},
                                           {0x99, 8},
                                           {0x9A, 0xFF},
                                           {0x9B, 0x0F},
                                           {0x9C, 0},
                                           {0x9D, 8}},
                                          {},
                                          4095 / 409.6 - 5.0},
                             AnalogueCase{"HalfScaleOnOutput1",
                                          1,
                                          1024,
                                          1024,
                                          true,
                                          {{0x96, 0},
                                           {0x97, 8},
                                           {0x98, 0},
                                           {0x99, 8},
                                           {0x9A, 0},
                                           {0x9B, 8},
                                           {0x9C, 0x00},
                                           {0x9D, 0x0C}},
                                          {},
                                          2.5},
                             AnalogueCase{"NegativeFullScale",
                                          2,
                                          -2048,
                                          -2048,
                                          true,
                                          {{0x96, 0x00},
                                           {0x97, 0x100},
                                           {0x98, 0},
                                           {0x99, 8},
                                           {0x9A, 0},
                                           {0x9B, 8},
                                           {0x9C, 0},
                                           {0x9D, 8}},
                                          {},
                                          -5.0},
                             AnalogueCase{"ExpansionOutput100",
                                          100,
                                          512,
                                          0,
                                          true,
                                          {},
                                          {{0x9A, 0x00}, {0x9B, 0x0A}, {0x9C, 0}, {0x9D, 8}},
                                          1.25},
                             AnalogueCase{"BelowRangeIsClamped",
                                          1,
                                          -5000,
                                          -2048,
                                          true,
                                          {{0x96, 0},
                                           {0x97, 8},
                                           {0x98, 0},
                                           {0x99, 8},
                                           {0x9A, 0},
                                           {0x9B, 8},
                                           {0x9C, 0x00},
                                           {0x9D, 0x100}},
                                          {},
                                          -5.0},
                             AnalogueCase{"Output102HasNoWord", 102, 1.0, 0, false, {}, {}, 0.0},
                             AnalogueCase{"NegativeChannel", -1, 1.0, 0, false, {}, {}, 0.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IoxOutputs, ResetAnalogueOutputsZeroesBothCards) {
    IoxRig r;
    r.iox->SetAnalogueValue(0, 1000);
    r.iox->SetAnalogueValue(100, 700);
    r.clearLogs();
    r.iox->ResetAnalogueOutputs();
    EXPECT_EQ(r.rig->analogueOutputVolts(0), 0.0);
    EXPECT_EQ(r.rig->analogueOutputVolts(100), 0.0);
    EXPECT_EQ(r.pauses, std::vector<int>(8, 5));
    EXPECT_EQ(ramWrites(r, MainFast).size(), 4u * 8u);
    EXPECT_EQ(ramWrites(r, ExpnFast).size(), 2u * 4u); // 102 and 103 write nothing
}

TEST(IoxOutputs, DigitalLinesOfBothCards) {
    IoxRig r;
    EXPECT_TRUE(r.iox->SetDigitalOutputValueLeg(3, 1));
    EXPECT_TRUE(r.iox->SetDigitalOutputValue(9, 1));
    EXPECT_TRUE(r.iox->SetDigitalOutputValueLeg(0, 1));
    EXPECT_TRUE(r.iox->SetDigitalOutputValueLeg(3, 0));
    EXPECT_EQ(r.lines(0), 0x01);
    EXPECT_EQ(r.lines(8), 0x02);
    EXPECT_TRUE(r.rig->digitalOutput(9));
    EXPECT_EQ(r.iox->DigitalOutputs[3], 0);
    EXPECT_EQ(r.iox->DigitalOutputs[9], 1);
    EXPECT_TRUE(r.messages->recorded.empty());
}

TEST(IoxOutputs, LineOutsideTheCardsIsRefused) {
    IoxRig r;
    for (const int line : {16, -1}) {
        r.messages->recorded.clear();
        EXPECT_FALSE(r.iox->SetDigitalOutputValueLeg(line, 1));
        EXPECT_TRUE(r.messages->anyContains(iox::InvalidChannel));
    }
    EXPECT_TRUE(r.log->requests.empty());
}

TEST(IoxOutputs, ExitValuesConfirmedThenWritten) {
    IoxRig r;
    r.iox->DigitalExitValues[1] = 1;
    r.iox->DigitalExitValues[7] = 1;
    r.iox->DigitalExitValues[8] = 1;
    r.iox->ConfirmDigitals();
    EXPECT_TRUE(r.log->requests.empty());
    r.iox->OpenPorts();
    r.iox->ResetDigitalOutputs();
    EXPECT_EQ(r.lines(0), 0x82);
    EXPECT_EQ(r.lines(8), 0x01);
    EXPECT_EQ(r.iox->DigitalOutputs[7], 1);
    EXPECT_EQ(r.iox->DigitalOutputs[8], 1);
    // A single line later keeps the others at their confirmed state.
    r.iox->SetDigitalOutputValueLeg(2, 1);
    EXPECT_EQ(r.lines(0), 0x86);
}

TEST(IoxOutputs, WatchdogTogglesFrom7F) {
    IoxRig r;
    r.iox->Watchdog(); // link closed: nothing is sent
    EXPECT_TRUE(r.log->requests.empty());
    r.iox->OpenPorts();
    r.clearLogs();
    for (int i = 0; i < 3; ++i)
        r.iox->Watchdog();
    const auto w = r.writes(c::SetPort, MainFast);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(c::writeWord(w[0].location, w[0].value), 0x007F0001u);
    EXPECT_EQ(c::writeWord(w[1].location, w[1].value), 0x00FF0001u);
    EXPECT_EQ(c::writeWord(w[2].location, w[2].value), 0x007F0001u);
    EXPECT_EQ(r.cards.card(0).watchdogToggles(), 3);
}

// Reads the bit train back from the port-0 bytes as a serial DAC would: data taken on
// the clock's active edge, latched at the end.
struct DacTrain {
    std::vector<int> bits;
    bool latched = false;
    bool othersUntouched = true;
};

DacTrain decode(const std::vector<quint16>& bytes, int channel, bool inverted, quint16 others) {
    DacTrain t;
    const auto bit = [](quint16 b, int line) { return (b >> line) & 1; };
    const quint16 dacMask = quint16(7 << channel);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        t.othersUntouched &= (bytes[i] & ~dacMask & 0xFF) == others;
        if (i == 0)
            continue;
        const int was = bit(bytes[i - 1], channel), now = bit(bytes[i], channel);
        const bool edge = inverted ? (was == 1 && now == 0) : (was == 0 && now == 1);
        if (edge)
            t.bits.push_back(bit(bytes[i], channel + 1) ^ (inverted ? 1 : 0));
    }
    const int idle = inverted ? 1 : 0;
    t.latched = !bytes.empty() && bit(bytes.front(), channel + 2) == idle &&
                bit(bytes.back(), channel + 2) == 1 - idle;
    return t;
}

std::vector<int> bitsOf(int dac2, int dac1) {
    std::vector<int> bits;
    for (int b = 11; b >= 0; --b)
        bits.push_back((dac2 >> b) & 1);
    for (int b = 11; b >= 0; --b)
        bits.push_back((dac1 >> b) & 1);
    return bits;
}

struct DacCase {
    const char* name;
    int channel;
    bool inverted;
    std::vector<std::pair<int, int>> calls; // (DACNumber, value); the last one is checked
    int dac1;
    int dac2;
};

class SerialDac : public ::testing::TestWithParam<DacCase> {};

TEST_P(SerialDac, BitTrainCarriesBothValues) {
    const DacCase& k = GetParam();
    IoxRig r;
    r.iox->OpenPorts();
    const int other = (k.channel + 3) % 8; // a line outside the DAC's three
    r.iox->SetDigitalOutputValueLeg(other, 1);
    for (const auto& [dac, value] : k.calls) {
        r.clearLogs();
        EXPECT_FALSE(r.iox->SetDACOutputValue(k.channel, dac, k.inverted, value));
    }
    std::vector<quint16> bytes;
    for (const Request& q : r.writes(c::SetPort, MainFast))
        bytes.push_back(q.value);
    EXPECT_EQ(bytes.size(), 50u);
    const DacTrain t = decode(bytes, k.channel, k.inverted, quint16(1 << other));
    EXPECT_EQ(t.bits, bitsOf(k.dac2, k.dac1));
    EXPECT_TRUE(t.latched);
    EXPECT_TRUE(t.othersUntouched);
    EXPECT_EQ(r.iox->Dac1Value, k.dac1);
    EXPECT_EQ(r.iox->Dac2Value, k.dac2);
}

INSTANTIATE_TEST_SUITE_P(
    Iox, SerialDac,
    ::testing::Values(DacCase{"BothFromOneCall", 0, false, {{0, 0xABC}}, 0xABC, 0xABC},
                      DacCase{"FirstKeepsSecond", 3, true, {{2, 0x456}, {1, 0x123}}, 0x123, 0x456},
                      DacCase{"SecondKeepsFirst", 4, false, {{1, 0x001}, {2, 0xFFF}}, 0x001, 0xFFF},
                      DacCase{"InvertedTopLines", 5, true, {{0, 0x800}}, 0x800, 0x800}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IoxOutputs, SerialDacNeedsAnOpenLinkAndThreeMainLines) {
    IoxRig r;
    EXPECT_FALSE(r.iox->SetDACOutputValue(0, 0, false, 100));
    EXPECT_TRUE(r.log->requests.empty()); // the link is not opened for it
    EXPECT_EQ(r.iox->Dac1Value, 100);
    EXPECT_FALSE(r.iox->SetDACOutputValue(6, 0, false, 100));
    EXPECT_TRUE(r.messages->anyContains(iox::InvalidChannel));
}

TEST(IoxOutputs, ProgramEndLeavesOutputsAtTheirExitState) {
    IoxRig r;
    r.config.DAC_Count = 1;
    r.iox->DigitalExitValues[3] = 1;
    r.iox->SetAnalogueValue(0, 1500);
    r.iox->SetAnalogueValue(1, 1500);
    r.iox->SetAnalogueValue(100, 1500);
    r.iox->SetDigitalOutputValueLeg(0, 1);
    r.iox->SetDigitalOutputValueLeg(12, 1);
    r.clearLogs();
    r.iox->CloseProcessing();
    EXPECT_EQ(r.rig->analogueOutputVolts(0), 0.0);
    EXPECT_EQ(r.rig->analogueOutputVolts(1), 0.0);
    EXPECT_EQ(r.rig->analogueOutputVolts(100), 0.0);
    EXPECT_FALSE(r.rig->digitalOutput(0));
    EXPECT_TRUE(r.rig->digitalOutput(3));
    EXPECT_FALSE(r.rig->digitalOutput(12));
    EXPECT_EQ(r.iox->Dac1Value, 0);
    EXPECT_EQ(r.cards.openHandleCount(), 0);
    EXPECT_FALSE(r.iox->PortsOpen);
    EXPECT_TRUE(r.texts.empty());
}

// The link is left after the program end and a window closing later ends processing again:
// the cards stay closed and nothing is sent or shown.
TEST(IoxOutputs, ProgramEndRunsOnceAndNeverReopensTheCards) {
    IoxRig r;
    r.iox->SetAnalogueValue(0, 1500);
    r.iox->CloseProcessing();
    ASSERT_EQ(r.cards.openHandleCount(), 0);
    int toolSignals = 0;
    QObject::connect(r.iox.get(), &TKwIOX::vComToolsEnabled, [&toolSignals] { ++toolSignals; });
    r.clearLogs();
    r.iox->switchIOtoLegacyDriver(true);
    r.iox->CloseProcessing();
    r.iox->SetAnalogueValue(1, 900);
    EXPECT_EQ(toolSignals, 0); // nothing reaches the main window, which may be going
    r.iox->SampleNow();
    EXPECT_TRUE(r.log->requests.empty());
    EXPECT_EQ(r.cards.openHandleCount(), 0);
    EXPECT_EQ(r.rig->analogueOutputVolts(0), 0.0);
    EXPECT_EQ(r.rig->analogueOutputVolts(1), 0.0);
    EXPECT_TRUE(r.texts.empty());
}

TEST(IoxOutputs, ProgramEndIgnoresErrors) {
    IoxRig r;
    r.iox->OpenPorts();
    r.cards.addFault({c::SetRAM, {}, {}, 0, -1});
    r.clearLogs();
    r.iox->CloseProcessing();
    EXPECT_TRUE(r.texts.empty());
    EXPECT_TRUE(r.messages->recorded.empty());
    EXPECT_EQ(r.cards.openHandleCount(), 0);
    EXPECT_TRUE(r.writes(c::SetPort).empty()); // the first failure ended the sequence
}

} // namespace
} // namespace tessary::test
