// Safe whole-file writes: whatever step fails, the earlier file stays as it was, nothing is
// left behind, and the reason is the operating system's own.
#include "failing_disk.h"
#include "platform/files/safefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using tessary::writeFileSafely;
using tessary::test::FailingDisk;
using tessary::test::ScopedFailingDisk;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

const QByteArray kEarlier = QByteArrayLiteral("the earlier, good file\n");
const QByteArray kNew = QByteArray(100'000, 'x');

struct FaultCase {
    const char* name;
    FailingDisk::Fault fault;
    qint64 room;        // for a full disk: bytes it still takes
    const char* reason; // the system's text in the error
};

class SafeFileFault : public ::testing::TestWithParam<FaultCase> {};

} // namespace

TEST_P(SafeFileFault, EarlierFileStaysAndTheReasonIsTheSystems) {
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run1.vts"));
    put(path, kEarlier);
    QString error;
    {
        ScopedFailingDisk disk(c.fault, c.room);
        EXPECT_FALSE(writeFileSafely(path, kNew, &error));
    }
    EXPECT_EQ(contents(path), kEarlier);
    EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("Unknown error"))) << error.toStdString();
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("run1.vts")});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SafeFileFault,
    ::testing::Values(
        FaultCase{"FullBeforeTheFirstByte", FailingDisk::Fault::Full, 0, "No space left on device"},
        FaultCase{"FullHalfway", FailingDisk::Fault::Full, 50'000, "No space left on device"},
        FaultCase{"SyncFails", FailingDisk::Fault::Sync, 0, "Input/output error"},
        FaultCase{"CloseReportsALateError", FailingDisk::Fault::Close, 0, "Input/output error"},
        FaultCase{"RenameFails", FailingDisk::Fault::Rename, 0, "Input/output error"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(SafeFile, ReplacesTheFileAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    put(path, kEarlier);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(writeFileSafely(path, kNew, &error)) << error.toStdString();
    EXPECT_EQ(contents(path), kNew);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeFile, ThroughALinkTheTargetIsReplaced) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    put(target, kEarlier);
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeFileSafely(link, "new", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("new"));
}

TEST(SafeFile, MissingFolderIsNamed) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gone"));
    QString error;
    EXPECT_FALSE(writeFileSafely(folder + QStringLiteral("/x.vts"), "data", &error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("No such file or directory"))) << error.toStdString();
}

// A file made piece by piece: written whole when every piece goes down; when the disk
// fills part way, or the maker gives up on its own, the earlier file stays and nothing is
// left behind. A maker's own failure leaves the reason to the maker.
struct PiecesCase {
    const char* name;
    qint64 room;     // bytes the disk still takes; -1: all it is given
    int giveUpAfter; // pieces the maker gives before it fails; -1: never
    bool saved;
    const char* reason;
};

class SafeFilePieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SafeFilePieces, WholeOrNotAtAll) {
    const PiecesCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.xlsx"));
    put(path, kEarlier);
    QByteArray expected;
    const auto produce = [&](const tessary::FileSink& write) {
        for (int i = 0; i < 10; ++i) {
            if (i == c.giveUpAfter)
                return false;
            const QByteArray piece(40'000, char('a' + i));
            expected += piece;
            if (!write(piece))
                return false;
        }
        return true;
    };
    QString error = QStringLiteral("untouched");
    bool saved = false;
    {
        ScopedFailingDisk disk(c.room < 0 ? FailingDisk::Fault::None : FailingDisk::Fault::Full,
                               c.room);
        saved = writeFileSafely(path, produce, &error);
    }
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(contents(path), c.saved ? expected : kEarlier);
    EXPECT_EQ(error, c.saved ? QStringLiteral("untouched") : QString::fromLatin1(c.reason));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("day.xlsx")});
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeFilePieces,
                         ::testing::Values(PiecesCase{"AllPieces", -1, -1, true, ""},
                                           PiecesCase{
                                               "FullAfterSomePieces", 150'000, -1, false,
                                               "cannot write the file: No space left on device"},
                                           PiecesCase{"MakerGivesUpHalfway", -1, 5, false, ""},
                                           PiecesCase{"MakerGivesUpAtOnce", -1, 0, false, ""}),
                         [](const auto& c) { return std::string(c.param.name); });
