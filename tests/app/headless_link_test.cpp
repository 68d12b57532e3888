// Headless recording over the virtual COM link: the program is started with the master
// port on its command line and the sample rig's card served by iox7sim (or by nobody).

#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"
#include "pty_pair.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessary::test {
namespace {

using namespace Qt::StringLiterals;

const QString kProgram = QStringLiteral(TESSARY_BINARY_DIR "/bin/tessary");
const QString kRig = QStringLiteral(TESSARY_BINARY_DIR "/rigs/heatex");
constexpr int TimeoutMs = 60000;

class HeadlessLink : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            (void)sim.waitForFinished(TimeoutMs);
        }
    }

    // Starts a recording with COM5 mapped to `com5`; the user's settings stay in the test's
    // folder.
    void startRecording(const QString& com5, int samples = 3, int intervalMs = 200,
                        const QString& ports = u"\u00A6COMm=5"_s) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TESSARY_PORTS"_s, QString::fromLocal8Bit(onlyPorts({{5, com5}})));
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, dir.path()); // private (0700), so Qt stays quiet
        program.setProcessEnvironment(env);
        program.start(kProgram,
                      {u"--rig"_s, kRig, u"--record"_s, QString::number(samples), u"--interval"_s,
                       QString::number(intervalMs), u"--out"_s, out(), ports});
    }

    void finished() {
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
        stderrText = QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
    }

    // A recording of 3 samples.
    void record(const QString& com5) {
        startRecording(com5);
        ASSERT_TRUE(program.waitForFinished(TimeoutMs));
        finished();
    }

    QString out() const { return dir.filePath(u"rec.xlsx"_s); }

    QTemporaryDir dir;
    QProcess sim, program;
    QString stderrText;
};

TEST_F(HeadlessLink, RecordsTheCardsReadings) {
    const QString link = dir.filePath(u"com5"_s);
    sim.start(QStringLiteral(IOX7SIM_PATH),
              {u"--master"_s, link, u"--model"_s, u"IOX5"_s, u"--rig"_s, u"heatex"_s});
    ASSERT_TRUE(sim.waitForStarted(TimeoutMs));
    ASSERT_TRUE(sim.waitForReadyRead(TimeoutMs));
    ASSERT_EQ(sim.readLine().trimmed(), QByteArray("ready"));

    record(link);
    EXPECT_EQ(program.exitCode(), 0) << stderrText.toStdString();
    wb::Workbook book;
    ASSERT_TRUE(wb::readWorkbook(out(), book).ok);
    const wb::Sheet& sheet = book.sheet(book.sheetCount());
    EXPECT_EQ(sheet.lastRow(), 4); // title row and 3 samples
    // The first sample already holds the card's temperatures (around ambient, not 0).
    EXPECT_GT(sheet.number(2, 4), 1.0) << sheet.text(2, 4).toStdString();
}

TEST_F(HeadlessLink, NoCardAnsweringEndsWithOneLine) {
    PtyPair silent; // opened by the program; nobody answers
    ASSERT_TRUE(silent.ok());
    record(silent.slavePath());
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(stderrText, u"tessary: No interface card answered on COM5 within 5 s"_s);
    EXPECT_FALSE(QFileInfo::exists(out()));
}

TEST_F(HeadlessLink, PortThatDoesNotOpenEndsWithOneLine) {
    record(dir.filePath(u"no-such-port"_s));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(stderrText, u"tessary: The interface port COM5 could not be opened"_s);
}

// An IOX5 master card played by the test. Every read gives every input a new value, so no
// two samples of a recording may be equal. Once the program samples (its reads come at the
// sample interval rather than one right after the other) the card can fall silent.
class PlayedCard {
public:
    explicit PlayedCard(PtyPair& line) : m_line(line) {}

    // Answers what arrived within a few milliseconds.
    void serve() {
        m_pending += m_line.receive(1 << 16, 10);
        for (qsizetype cr; (cr = m_pending.indexOf('\r')) >= 0;) {
            const QByteArray command = m_pending.left(cr);
            m_pending.remove(0, cr + 1);
            m_line.send(answer(command));
        }
    }

    int samplingReads = 0; // reads at least SamplingGapMs after the one before
    std::function<bool()> silent = [] { return false; };

private:
    static constexpr qint64 SamplingGapMs = 450;

    static QByteArray reply(const QByteArray& payload, int type) {
        return payload + char(type) + '\r';
    }

    QByteArray answer(const QByteArray& command) {
        if (command == "COR")
            return reply("FW2.10:IOX5:0;", 0x9D);
        if (command == "IM2")
            return reply("2", 0x97);
        if (command == "DI")
            return silent() ? QByteArray() : reply("0", 0x85);
        if (command != "IA")
            return {}; // outputs and filter need no acknowledgement here
        if (m_sinceRead.isValid() && m_sinceRead.elapsed() >= SamplingGapMs)
            ++samplingReads;
        m_sinceRead.start();
        if (silent())
            return {};
        ++m_reads;
        QByteArray records;
        for (int input = 0; input < 16; ++input)
            records += reply(QByteArray::number(100 + 10 * m_reads), 0x86);
        return records;
    }

    PtyPair& m_line;
    QByteArray m_pending;
    QElapsedTimer m_sinceRead;
    int m_reads = 0;
};

// The temperatures of a saved recording, one per sample.
std::vector<double> temperatures(const QString& file) {
    wb::Workbook book;
    std::vector<double> values;
    if (!wb::readWorkbook(file, book).ok)
        return values;
    const wb::Sheet& sheet = book.sheet(book.sheetCount());
    for (int row = 2; row <= sheet.lastRow(); ++row)
        values.push_back(sheet.number(row, 4));
    return values;
}

// The cable pulled mid-run once left the last readings recorded as new samples. Sampling
// now waits while no readings come, and goes on when they return.
TEST_F(HeadlessLink, SilentCardHoldsSamplingUntilReadingsReturn) {
    PtyPair line;
    ASSERT_TRUE(line.ok());
    PlayedCard card(line);
    QElapsedTimer silence;
    card.silent = [&] {
        if (card.samplingReads >= 2 && !silence.isValid())
            silence.start();
        return silence.isValid() && silence.elapsed() < 2500;
    };
    startRecording(line.slavePath(), 6, 600);
    const QDeadlineTimer deadline(TimeoutMs);
    while (!program.waitForFinished(1) && !deadline.hasExpired())
        card.serve();
    finished();
    EXPECT_EQ(program.exitCode(), 0) << stderrText.toStdString();
    EXPECT_TRUE(silence.isValid()); // the card did fall silent while sampling
    const std::vector<double> values = temperatures(out());
    ASSERT_EQ(values.size(), 6u);
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]) << "sample " << i + 1 << " repeats an earlier one";
}

TEST_F(HeadlessLink, ReadingsThatNeverReturnEndWithTheSamplesSoFarAndOneLine) {
    PtyPair line;
    ASSERT_TRUE(line.ok());
    PlayedCard card(line);
    card.silent = [&card] { return card.samplingReads >= 2; };
    startRecording(line.slavePath(), 20, 600);
    const QDeadlineTimer deadline(TimeoutMs);
    while (!program.waitForFinished(1) && !deadline.hasExpired())
        card.serve();
    finished();
    EXPECT_EQ(program.exitCode(), 1);
    const std::vector<double> values = temperatures(out());
    ASSERT_FALSE(values.empty());
    EXPECT_LT(values.size(), 4u);
    EXPECT_EQ(stderrText, u"tessary: No readings from the interface for 10 s: %1 of 20 samples "
                          u"saved to %2"_s.arg(values.size())
                              .arg(out()));
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
}

class HeadlessPortArgument : public HeadlessLink,
                             public ::testing::WithParamInterface<const char*> {};

// A mistyped port argument once recorded the simulated cards' values without a word.
TEST_P(HeadlessPortArgument, IsRefusedWithUsageAndExitCode2) {
    startRecording(dir.filePath(u"com5"_s), 3, 200, QString::fromUtf8(GetParam()));
    ASSERT_TRUE(program.waitForFinished(TimeoutMs));
    finished();
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(stderrText.contains(u"Usage: tessary"_s)) << stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out()));
}

INSTANTIATE_TEST_SUITE_P(Typos, HeadlessPortArgument,
                         ::testing::Values("|COMm=5", "\u00A6COMm=abc", "\u00A6COMm=0", "=0",
                                           "\u00A6COMx=5"));

} // namespace
} // namespace tessary::test
