// The receive path of the virtual COM link (trigger matching, receive buffers, log lines)
// fed with streams that once went wrong, in whole reads and byte by byte.

#include "iox/serialstatusdump.h"
#include "rx_port.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tessary::test {
namespace {

using namespace Qt::StringLiterals;

QByteArray reply(const QByteArray& payload, int type) {
    return payload + char(type) + '\r';
}

// One IOX7 read cycle: records first..first + count - 1, inputs 36, second byte 0.
QByteArray cycle(int first, int count) {
    QByteArray all;
    for (int v = first; v < first + count; ++v)
        all += reply(QByteArray::number(v), 0x86);
    return all + reply("36", 0x85) + reply("0", 0x9F);
}

QString recordsLine(int first) {
    QString line = QStringLiteral("ms134");
    for (int v = first; v < first + 16; ++v)
        line += u' ' + QString::number(v);
    return line;
}

// The lines an IOX7 master port makes of `stream`, delivered in pieces of `piece` bytes.
QStringList receive(const QByteArray& stream, qsizetype piece) {
    // Passes are run here by hand; the dispatcher thread's own hand-over waits for events
    // this thread does not process.
    TAvailablePorts::start();
    QStringList lines;
    const QObject owner;
    TAvailablePorts::RegisterLogDataInMeth([&lines](const QString& line) { lines << line; },
                                           &owner);
    LoggingPort master(QStringLiteral("ms"), true, TIOXInputMode::SE);
    for (qsizetype at = 0; at < stream.size(); at += piece)
        master.port.deliver(stream.mid(at, piece));
    while (TAvailablePorts::queuedIn() > 0)
        TAvailablePorts::dispatchOnce();
    TAvailablePorts::stop();
    return lines;
}

class RxRegression : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "iox_rx_regression_test";
            static char* argv[] = {arg0, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole run
        }
    }
};

// A record lost or gained on the line once shifted the channels of every later "IA" answer:
// the records were collected by count alone. The cycle's other replies now end an answer.
TEST_F(RxRegression, AnAnswerWithARecordTooFewOrTooManyLeavesTheNextAnswerIntact) {
    struct Case {
        const char* what;
        QByteArray damaged;
        QStringList before; // lines of the damaged cycle
    };
    const QString inputs = QStringLiteral("ms13336");
    const QString secondByte = QStringLiteral("ms1590");
    // Record 5 lost its type byte: its text runs into record 6's.
    QByteArray lostType = cycle(0, 16);
    lostType.remove(lostType.indexOf("5\x86\r") + 1, 1);
    const std::vector<Case> cases{
        {"type byte lost", lostType, {inputs, secondByte}},
        {"record extra", cycle(0, 17), {recordsLine(0), inputs, secondByte}},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(64)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece);
            QStringList expected = c.before;
            expected << recordsLine(100) << inputs << secondByte;
            // Joined, so a failure shows the lines as text.
            EXPECT_EQ(receive(c.damaged + cycle(100, 16), piece).join(u'\n').toStdString(),
                      expected.join(u'\n').toStdString());
        }
    }
}

// Line noise in front of a record once vanished from the clean text and left its printable
// bytes glued to the record: "\xF0" "7" + "3" read as 73. Such a record is marked as noise,
// in whole reads and byte by byte; the records around it are untouched.
TEST_F(RxRegression, ARecordWithNoiseBytesIsMarkedAndKeepsItsPlace) {
    QByteArray noisy = cycle(0, 16);
    noisy.insert(noisy.indexOf("\r3\x86\r") + 1, "\xF0"
                                                 "7");
    QString expected = recordsLine(0);
    expected.replace(u" 3 "_s, u" ?73 "_s);
    for (const qsizetype piece : {qsizetype(1), qsizetype(64)}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        const QStringList lines = receive(noisy, piece);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front().toStdString(), expected.toStdString());
    }
}

} // namespace
} // namespace tessary::test
