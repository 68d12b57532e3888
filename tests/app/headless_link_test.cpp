// Headless recording over the virtual COM link: the program is started with the master
// port on its command line and the sample rig's card served by iox7sim (or by nobody).

#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"
#include "pty_pair.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    // Runs a recording of 3 samples with COM5 mapped to `com5`; the user's settings stay
    // in the test's folder.
    void record(const QString& com5) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TESSARY_PORTS"_s, QString::fromLocal8Bit(onlyPorts({{5, com5}})));
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, dir.path()); // private (0700), so Qt stays quiet
        program.setProcessEnvironment(env);
        program.start(kProgram, {u"--rig"_s, kRig, u"--record"_s, u"3"_s, u"--interval"_s, u"200"_s,
                                 u"--out"_s, out(), u"\u00A6COMm=5"_s});
        ASSERT_TRUE(program.waitForFinished(TimeoutMs));
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
        stderrText = QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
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

} // namespace
} // namespace tessary::test
