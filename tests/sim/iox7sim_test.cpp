// The IOX7/IOX5 card simulator: its replies command by command, the readings against the
// legacy cards', outputs and the watchdog reaching the rig, scans, the inverter
// pass-through, bytes in any pieces or garbage, the fault schedule, and the executable on
// its pseudo-terminals.

#include "sim/cards/legacycard.h"
#include "sim/iox7sim/iox7card.h"
#include "sim/iox7sim/replyschedule.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tessary::test {
namespace {

using sim::Iox7Card;
using sim::Iox7CardConfig;
using sim::Iox7Model;

// A quiet heat exchanger at rest: readings repeat exactly.
sim::RigModel quietRig() {
    sim::RigWiring wiring = sim::heatexWiring();
    wiring.noiseVolts = 0.0;
    return sim::RigModel(wiring);
}

QByteArray r(QByteArrayView payload, int type) {
    return payload.toByteArray() + char(type) + '\r';
}

// Splits replies at CR into (payload, type byte) pairs.
std::vector<std::pair<QByteArray, int>> parse(const QByteArray& bytes) {
    std::vector<std::pair<QByteArray, int>> out;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype cr = bytes.indexOf('\r', start);
        if (cr < start + 1)
            break;
        out.emplace_back(bytes.sliced(start, cr - 1 - start), quint8(bytes[cr - 1]));
        start = cr + 1;
    }
    return out;
}

struct ReplyCase {
    const char* what;
    Iox7Model model;
    int card;
    QByteArray in;
    QByteArray out; // empty: ignored
};

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, ExactBytes) {
    const ReplyCase& c = GetParam();
    auto rig = quietRig();
    Iox7CardConfig config{c.model, c.card, 9, sim::watchdogLineOf(sim::heatexWiring())};
    Iox7Card card(rig, config);
    EXPECT_EQ(card.receive(c.in), c.out);
    EXPECT_EQ(card.ignoredCommands(), c.out.isEmpty() ? 1 : 0);
}

constexpr auto X7 = Iox7Model::IOX7;
constexpr auto X5 = Iox7Model::IOX5;
// At rest: room input 7 reads 2.001 V = 820 counts; inputs 10..15 are not wired. Inputs
// 0 (level), 6 and 7 (flow meters standing at the start of a pulse) read 1: 193.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReplyTable,
    ::testing::Values(
        ReplyCase{"identification", X7, 0, "COR\r", r("FW3.20:IOX7:0;", 0x9D)},
        ReplyCase{"IOX5 slave identification", X5, 1, "COR\r", r("FW2.10:IOX5:1;", 0x9D)},
        ReplyCase{"single input", X7, 0, "I7\r", r("820", 0x8E)},
        ReplyCase{"unwired input", X7, 0, "I15\r", r("0", 0x96)},
        ReplyCase{"no input 16", X7, 0, "I16\r", ""},
        ReplyCase{"differential wiring", X7, 0, "IM1\r", r("1", 0x97)},
        ReplyCase{"single-ended wiring", X5, 0, "IM2\r", r("2", 0x97)},
        ReplyCase{"filter", X7, 0, "F200\r", r("200", 0x99)},
        ReplyCase{"filter out of range", X7, 0, "F256\r", ""},
        ReplyCase{"negative output", X5, 0, "O1-300\r", r("-300", 0x81)},
        ReplyCase{"full-scale output", X7, 0, "O0+2047\r", r("+2047", 0x80)},
        ReplyCase{"zero output", X7, 0, "O30\r", r("0", 0x83)},
        ReplyCase{"output beyond full scale", X7, 0, "O0+2048\r", ""},
        ReplyCase{"output below range", X7, 0, "O0-3000\r", ""},
        ReplyCase{"no output 4", X7, 0, "O4+1\r", ""},
        ReplyCase{"IOX7 inputs with apparatus 9", X7, 0, "DI1\r", r("229", 0x85)},
        ReplyCase{"IOX7 slave inputs carry no apparatus", X7, 1, "DI1\r", r("0", 0x85)},
        ReplyCase{"IOX7 second input byte", X7, 0, "DI3\r", r("0", 0x9F)},
        ReplyCase{"IOX5 inputs", X5, 0, "DI\r", r("193", 0x85)},
        ReplyCase{"IOX5 command on an IOX7", X7, 0, "DI\r", ""},
        ReplyCase{"IOX7 command on an IOX5", X5, 0, "DI1\r", ""},
        ReplyCase{"IOX7 output byte 0", X7, 0, "DO0,8\r", r("8", 0x84)},
        ReplyCase{"IOX7 output byte 1", X7, 0, "DO1,128\r", r("128", 0xA0)},
        ReplyCase{"IOX5 output byte", X5, 0, "DO8\r", r("8", 0x84)},
        ReplyCase{"IOX5 output byte on an IOX7", X7, 0, "DO8\r", ""},
        ReplyCase{"output byte out of range", X7, 0, "DO0,256\r", ""},
        ReplyCase{"count without flow", X7, 0, "C6\r", r("0", 0x98)},
        ReplyCase{"no counter 8", X7, 0, "C8\r", ""},
        ReplyCase{"IOX7 software scan", X7, 0, "HS34,0,1,666,100\r", r("", 0x9A)},
        ReplyCase{"IOX5 software scan", X5, 0, "HS33,12,3,666,2048\r", r("", 0x9A)},
        ReplyCase{"IOX7 differential scan", X7, 0, "HS33,0,7,0,10\r", r("", 0x9A)},
        ReplyCase{"IOX7 analogue trigger", X7, 0, "HS18,0,1,0,100,2048\r", r("", 0x9A)},
        ReplyCase{"IOX5 digital trigger", X5, 0, "HS65,0,1,0,100,7\r", r("", 0x9A)},
        ReplyCase{"IOX5 kind on an IOX7", X7, 0, "HS64,0,1,0,100,7\r", ""},
        ReplyCase{"IOX7 kind on an IOX5", X5, 0, "HS34,0,1,0,100\r", ""},
        ReplyCase{"differential scan above input 7", X7, 0, "HS33,0,9,0,10\r", ""},
        ReplyCase{"digital trigger on input 8", X5, 0, "HS65,0,1,0,100,8\r", ""},
        ReplyCase{"scan too long", X7, 0, "HS34,0,1,0,8193\r", ""},
        ReplyCase{"scan error text", X7, 0, "ERRTCMDEXC\r", ""},
        ReplyCase{"transfer without a scan", X7, 0, "T4,10\r", ""},
        ReplyCase{"empty line", X7, 0, "\r", ""}, ReplyCase{"unknown", X7, 0, "XYZ\r", ""}),
    [](const auto& test) {
        QByteArray name;
        for (const char ch : QByteArray(test.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name.toStdString();
    });

// The same volts give the legacy card's raw reading minus 2048, in both wirings.
TEST(Iox7Card, ReadingsAreTheLegacyCountsSigned) {
    auto rig = quietRig();
    // Something other than room temperature everywhere: heat with the pump running.
    rig.setDigitalOutput(0, true);
    rig.setDigitalOutput(1, true);
    rig.setAnalogueOutputVolts(0, 5.0);
    rig.setAnalogueOutputVolts(1, 5.0);
    rig.step(300.0);
    Iox7Card iox(rig, {});
    sim::LegacyCard legacy(rig, sim::CardBuild::Fast, sim::CardRole::Main);
    const auto legacyCounts = [&] {
        std::array<quint8, card::FastMemoryReplySize> out{};
        EXPECT_TRUE(legacy.request(card::GetSCAN, card::readRequest(0), out));
        std::vector<int> counts;
        for (int ch = 0; ch < Iox7Card::InputCount; ++ch)
            counts.push_back(card::replyWord(out, 2 * ch) - card::RawZero);
        return counts;
    };
    const auto iaCounts = [&] {
        std::vector<int> counts;
        for (const auto& [payload, type] : parse(iox.receive("IA\r"))) {
            EXPECT_EQ(type, 0x86);
            counts.push_back(payload.toInt());
        }
        return counts;
    };

    const std::vector<int> se = iaCounts();
    EXPECT_EQ(se.size(), 16u) << "single-ended from power-up";
    EXPECT_EQ(se, legacyCounts());
    EXPECT_GT(se[0], 1000) << "the hot inlet is well above room temperature";

    iox.receive("IM1\r");
    EXPECT_TRUE(legacy.request(
        card::SetRAM, card::writeRequest(card::MemInputWiring, card::InputWiringDifferential), {}));
    std::vector<int> diff = iaCounts();
    EXPECT_EQ(diff.size(), 8u);
    std::vector<int> legacyDiff = legacyCounts();
    legacyDiff.resize(8);
    EXPECT_EQ(diff, legacyDiff);
    EXPECT_EQ(parse(iox.receive("I3\r")).front().first.toInt(), diff[3]);

    iox.receive("IM2\r");
    EXPECT_EQ(iaCounts().size(), 16u);
}

TEST(Iox7Card, ApparatusOnInputsTwoToFive) {
    auto rig = quietRig();
    Iox7Card iox5(rig, {X5, 0, 0, -1});
    const int plain = parse(iox5.receive("DI\r")).front().first.toInt();
    for (int apparatus = 0; apparatus < 16; ++apparatus) {
        Iox7Card iox(rig, {X7, 0, apparatus, -1});
        const int byte = parse(iox.receive("DI1\r")).front().first.toInt();
        EXPECT_EQ((byte >> 2) & 0x0F, apparatus);
        EXPECT_EQ(byte & ~0x3C, plain & ~0x3C) << "the rig's own inputs stay";
    }
}

TEST(Iox7Card, OutputsDriveTheRig) {
    auto rig = quietRig();
    Iox7Card master(rig, {X7, 0, 0, sim::watchdogLineOf(sim::heatexWiring())});
    Iox7Card slave(rig, {X7, 1, 0, -1});
    const auto lines = [&] {
        int word = 0;
        for (int line = 0; line < 16; ++line)
            word |= rig.digitalOutput(line) ? 1 << line : 0;
        return word;
    };
    master.receive("O1-300\rDO0,5\rDO1,3\r");
    EXPECT_EQ(lines(), 0x0305);
    slave.receive("O2+100\rDO0,4\r");
    EXPECT_EQ(lines(), 0x0405) << "the slave's byte 0 is lines 8..15";
    EXPECT_DOUBLE_EQ(rig.analogueOutputVolts(1), -300 / card::CountsPerVolt);
    EXPECT_DOUBLE_EQ(rig.analogueOutputVolts(102), 100 / card::CountsPerVolt);

    master.receive("IM1\r");
    master.powerDown();
    EXPECT_EQ(parse(master.receive("IA\r")).size(), 16u) << "single-ended again";
    EXPECT_FALSE(rig.digitalOutput(0));
    EXPECT_EQ(rig.analogueOutputVolts(1), 0.0);
    EXPECT_EQ(rig.analogueOutputVolts(102), 100 / card::CountsPerVolt) << "slave untouched";
}

// Output byte 1, bit 7 is the watchdog relay: it reaches the rig's watchdog line (7 on the
// heat exchanger), which output byte 0 then leaves alone.
TEST(Iox7Card, WatchdogBitFeedsTheRigsRelay) {
    auto rig = quietRig();
    Iox7Card iox(rig, {X7, 0, 0, sim::watchdogLineOf(sim::heatexWiring())});
    iox.receive("DO1,128\r");
    EXPECT_TRUE(rig.digitalOutput(7));
    iox.receive("DO0,0\r");
    EXPECT_TRUE(rig.digitalOutput(7)) << "byte 0 does not drive the relay's line";
    EXPECT_FALSE(rig.digitalOutput(15));

    for (int second = 0; second < 20; ++second) {
        iox.receive(second % 2 ? "DO1,128\r" : "DO1,0\r");
        rig.step(1.0);
        ASSERT_FALSE(rig.watchdogTripped()) << "at " << second << " s";
    }
    rig.step(sim::RigModel::WatchdogTimeoutS + 1.0);
    EXPECT_TRUE(rig.watchdogTripped()) << "the program stopped toggling";
}

TEST(Iox7Card, CountsPulsesSinceTheLastCount) {
    auto rig = quietRig();
    Iox7Card iox(rig, {});
    iox.receive("DO0,1\rO1+2047\r"); // pump on at full speed
    rig.step(10.0);
    const int first = parse(iox.receive("C6\r")).front().first.toInt();
    EXPECT_EQ(first, int(std::floor(rig.pulseCount(6))));
    EXPECT_GT(first, 1000);
    EXPECT_EQ(iox.receive("C6\r"), r("0", 0x98)) << "nothing since the last count";
    rig.step(1.0);
    const int next = parse(iox.receive("C6\r")).front().first.toInt();
    EXPECT_NEAR(next, rig.pulseCount(6) - first, 1.0);
}

// Pieces of any size give the same replies as one write; so do many commands at once.
TEST(Iox7Card, CommandsSplitAcrossFeeds) {
    const QByteArray script = "COR\rIA\rDI1\rIM1\rIA\rO0+5\rDO0,3\rF7\rC6\rI2\r";
    auto rigA = quietRig();
    Iox7Card whole(rigA, {});
    const QByteArray expected = whole.receive(script);
    ASSERT_EQ(parse(expected).size(), 1u + 16u + 1u + 1u + 8u + 5u);
    for (const int piece : {1, 2, 3, 7}) {
        auto rig = quietRig();
        Iox7Card iox(rig, {});
        QByteArray got;
        for (qsizetype at = 0; at < script.size(); at += piece)
            got += iox.receive(
                QByteArrayView(script).sliced(at, std::min<qsizetype>(piece, script.size() - at)));
        EXPECT_EQ(got, expected) << "pieces of " << piece;
    }
}

TEST(Iox7Card, SurvivesGarbage) {
    auto rig = quietRig();
    Iox7Card iox(rig, {});
    sim::Rng rng(7);
    for (int chunk = 0; chunk < 5000; ++chunk) {
        QByteArray bytes;
        const int n = 1 + int(rng.next() % 64);
        for (int i = 0; i < n; ++i)
            bytes += char(rng.next());
        iox.receive(bytes);
    }
    QByteArray noCr(10000, 'A');
    iox.receive(noCr);
    EXPECT_GT(iox.ignoredCommands(), 100);
    EXPECT_EQ(iox.receive("\rCOR\r"), r("FW3.20:IOX7:0;", 0x9D)) << "in step after one CR";
}

TEST(Iox7Card, InverterPassThrough) {
    auto rig = quietRig();
    rig.inverter().type = sim::InverterType::VXSM;
    rig.inverter().program = 3;
    Iox7Card iox(rig, {});
    const QByteArray frame = sim::InverterModel::requestFrame("01", "RA05 0000");
    ASSERT_EQ(frame.size(), 16);
    const QByteArray stream = "IMO," + frame + "DI1\r";
    QByteArray got;
    for (const char b : stream)
        got += iox.receive(QByteArrayView(&b, 1));
    EXPECT_EQ(got, r(rig.inverter().answer(frame), 0x9E) + r("193", 0x85))
        << "the frame ends by its length; the next command follows at once";
    EXPECT_TRUE(got.startsWith("\x01"
                               "01\x06"
                               "RA05 0003\x03"));

    // A frame cut short by a CR is dropped whole; the card is in step again after it.
    EXPECT_EQ(iox.receive("IMO,\x01"
                          "01\rCOR\r"),
              r("FW3.20:IOX7:0;", 0x9D));
    EXPECT_EQ(iox.ignoredCommands(), 1);

    rig.inverter().type = sim::InverterType::None;
    EXPECT_EQ(iox.receive(QByteArray("IMO," + frame)), QByteArray()) << "no inverter answers";
}

// What the program reads back of a scan: T4,2·NOS after a software trigger; after an
// analogue trigger T(n - 4·NOS),2·NOS with n from the finish reply.
TEST(Iox7Card, ScanFinishesAfterItsTimeAndStreamsReadings) {
    auto rig = quietRig();
    Iox7Card iox(rig, {});
    ASSERT_EQ(iox.receive("HS34,0,1,745,1000\r"), r("", 0x9A));
    rig.step(0.9);
    EXPECT_EQ(iox.poll(), QByteArray()) << "1000 samples of 1 ms take 1 s";
    EXPECT_TRUE(iox.scanning());
    rig.step(0.2);
    EXPECT_EQ(iox.poll(), r("HSEND4004", 0x9B));
    EXPECT_EQ(iox.poll(), QByteArray());

    const auto readings = parse(iox.receive("T4,2000\r"));
    ASSERT_EQ(readings.size(), 2000u);
    int low = 4096;
    int high = -4096;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        ASSERT_EQ(readings[i].second, i % 2 ? 0x88 : 0x87) << i;
        if (i % 2 == 0) {
            low = std::min(low, readings[i].first.toInt());
            high = std::max(high, readings[i].first.toInt());
        }
    }
    EXPECT_NEAR((low + high) / 2.0, 329, 3) << "around the hot inlet's reading";
    EXPECT_GE(high - low, 20) << "not flat";
}

TEST(Iox7Card, AnalogueTriggerKeepsSamplesFromBefore) {
    auto rig = quietRig();
    Iox7Card iox(rig, {X5, 0, 0, -1});
    // 600 samples wanted, 100 of them before the trigger: 500 after it.
    ASSERT_EQ(iox.receive("HS17,12,3,0,500,2048\r"), r("", 0x9A));
    rig.step(1.0);
    const QByteArray finished = iox.poll();
    ASSERT_EQ(finished, r("HSEND6004", 0x9B));
    const int n = finished.mid(5).chopped(2).toInt();
    const QByteArray request =
        "T" + QByteArray::number(n - 4 * 600) + "," + QByteArray::number(2 * 600) + "\r";
    const auto readings = parse(iox.receive(request));
    ASSERT_EQ(readings.size(), 1200u);
    EXPECT_EQ(readings.front().second, 0x87 + 12);
    EXPECT_EQ(readings.back().second, 0x87 + 3);
    EXPECT_EQ(parse(iox.receive("T6000,100\r")).size(), 2u) << "only what the scan holds";
}

TEST(ReplySchedule, GarbageGoesBetweenRepliesAndNeverFramesOne) {
    sim::ReplySchedule s({1.0, false, false, 0}, 3);
    const QByteArray replies = r("329", 0x86).repeated(50);
    s.push(replies, 0);
    const QByteArray out = s.takeDue(0);
    EXPECT_GT(out.size(), replies.size());
    EXPECT_EQ(out.count('\r'), 50);
    for (const QByteArray& piece : out.split('\r').mid(0, 50))
        EXPECT_TRUE(piece.endsWith("329\x86")) << piece.toHex().toStdString();
}

TEST(ReplySchedule, SplitPiecesComeApartInOrder) {
    sim::ReplySchedule s({0.0, true, false, 0}, 5);
    const QByteArray replies = r("FW3.20:IOX7:0;", 0x9D) + r("193", 0x85);
    s.push(replies, 100);
    QByteArray got;
    int writes = 0;
    for (qint64 t = 100; s.nextDueMs() >= 0; t = s.nextDueMs()) {
        got += s.takeDue(t);
        ++writes;
    }
    EXPECT_EQ(got, replies);
    EXPECT_GE(writes, 2);
}

TEST(ReplySchedule, MergeAndDelayHoldReplies) {
    sim::ReplySchedule merged({0.0, false, true, 0});
    merged.push("a\x86\r", 0);
    merged.push("b\x86\r", 10);
    EXPECT_EQ(merged.takeDue(39), QByteArray());
    EXPECT_EQ(merged.takeDue(40), "a\x86\rb\x86\r") << "one write";

    sim::ReplySchedule late({0.0, false, false, 250});
    late.push("a\x86\r", 0);
    EXPECT_EQ(late.nextDueMs(), 250);
    EXPECT_EQ(late.takeDue(249), QByteArray());
    late.clear();
    EXPECT_EQ(late.nextDueMs(), -1);
}

// --- The executable on its pseudo-terminals -------------------------------------------

constexpr int TimeoutMs = 10000;

bool waitForLine(QProcess& p, const QByteArray& line) {
    const QDeadlineTimer deadline(TimeoutMs);
    while (!deadline.hasExpired()) {
        while (p.canReadLine())
            if (p.readLine().trimmed() == line)
                return true;
        p.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            return false;
    }
    return false;
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Opens the link as a plain raw serial line.
int openLine(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Sends a command and collects bytes until a reply of that type ends them.
QByteArray ask(int fd, QByteArrayView command, int type) {
    if (::write(fd, command.data(), std::size_t(command.size())) != command.size())
        return {};
    QByteArray got;
    const QByteArray end = QByteArray(1, char(type)) + '\r';
    const QDeadlineTimer deadline(TimeoutMs);
    while (!got.endsWith(end) && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    return got;
}

// The port hung up under us: poll reports it or reading fails.
bool hungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, TimeoutMs) <= 0)
        return false;
    char c = 0;
    return (p.revents & (POLLHUP | POLLERR)) || ::read(fd, &c, 1) <= 0;
}

class Executable : public ::testing::Test {
protected:
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(TimeoutMs);
        }
    }
    void start(const QStringList& args) {
        sim.setProgram(QStringLiteral(IOX7SIM_PATH));
        sim.setArguments(args);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(TimeoutMs));
    }
    QTemporaryDir dir;
    QProcess sim;
};

TEST_F(Executable, ServesCardsUnplugsReplugsAndCleansUp) {
    const QString master = dir.filePath(QStringLiteral("com5"));
    const QString slave = dir.filePath(QStringLiteral("com6"));
    start({QStringLiteral("--master"), master, QStringLiteral("--slave"), slave,
           QStringLiteral("--apparatus"), QStringLiteral("4")});
    ASSERT_TRUE(waitForLine(sim, "ready"));

    int fd = openLine(master);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ask(fd, "COR\r", 0x9D), r("FW3.20:IOX7:0;", 0x9D));
    const int slaveFd = openLine(slave);
    ASSERT_GE(slaveFd, 0);
    EXPECT_EQ(ask(slaveFd, "COR\r", 0x9D), r("FW3.20:IOX7:1;", 0x9D));
    ::close(slaveFd);

    // The program closes the port and opens it again: the card still answers.
    ::close(fd);
    fd = openLine(master);
    ASSERT_GE(fd, 0);
    const auto inputs = parse(ask(fd, "DI1\r", 0x85));
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ((inputs.front().first.toInt() >> 2) & 0x0F, 4);

    ::kill(sim.processId(), SIGUSR1);
    ASSERT_TRUE(waitForLine(sim, "unplugged"));
    EXPECT_FALSE(exists(master));
    EXPECT_FALSE(exists(slave));
    EXPECT_TRUE(hungUp(fd));
    ::close(fd);

    ::kill(sim.processId(), SIGUSR2);
    ASSERT_TRUE(waitForLine(sim, "plugged"));
    fd = openLine(master);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ask(fd, "COR\r", 0x9D), r("FW3.20:IOX7:0;", 0x9D));
    ::close(fd);

    sim.terminate(); // SIGTERM
    ASSERT_TRUE(sim.waitForFinished(TimeoutMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(exists(master));
    EXPECT_FALSE(exists(slave));
}

// Faults shape the bytes on the line, not what they say.
TEST_F(Executable, FaultsKeepRepliesWhole) {
    const QString master = dir.filePath(QStringLiteral("com5"));
    start({QStringLiteral("--master"), master, QStringLiteral("--garbage"), QStringLiteral("1"),
           QStringLiteral("--split"), QStringLiteral("--merge"), QStringLiteral("--delay"),
           QStringLiteral("50"), QStringLiteral("--vanish-after"), QStringLiteral("0"),
           QStringLiteral("--vanish-for"), QStringLiteral("100")});
    ASSERT_TRUE(waitForLine(sim, "ready"));
    ASSERT_TRUE(waitForLine(sim, "unplugged"));
    ASSERT_TRUE(waitForLine(sim, "plugged"));
    const int fd = openLine(master);
    ASSERT_GE(fd, 0);
    const QByteArray id = r("FW3.20:IOX7:0;", 0x9D);
    const QByteArray got = ask(fd, "COR\r", 0x9D);
    ::close(fd);
    EXPECT_TRUE(got.endsWith(id)) << got.toHex().toStdString();
    EXPECT_GT(got.size(), id.size()) << "garbage in front";
    EXPECT_EQ(got.count('\r'), 1);
}

TEST_F(Executable, ReplacesALinkButNeverAFile) {
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(link).constData()), 0);
    const QString file = dir.filePath(QStringLiteral("file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();

    start({QStringLiteral("--master"), link, QStringLiteral("--slave"), file});
    ASSERT_TRUE(sim.waitForFinished(TimeoutMs));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardError().contains(QFile::encodeName(file)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
    EXPECT_FALSE(exists(link)) << "the link made before the refusal is gone again";

    start({QStringLiteral("--master"), link});
    ASSERT_TRUE(waitForLine(sim, "ready"));
    EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
}

TEST_F(Executable, BadOptionIsNamed) {
    start({QStringLiteral("--master"), dir.filePath(QStringLiteral("m")),
           QStringLiteral("--apparatus"), QStringLiteral("16")});
    ASSERT_TRUE(sim.waitForFinished(TimeoutMs));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("--apparatus 16"));
    EXPECT_FALSE(exists(dir.filePath(QStringLiteral("m"))));
}

} // namespace
} // namespace tessary::test
