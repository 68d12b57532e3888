// The sample journal: rows survive a crash bit for bit; a torn last line is ignored.
#include "failing_disk.h"
#include "logging/journal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using tessary::JournalEntry;
using tessary::TJournal;

namespace {

// Writes sample rows to a journal on disk, interferes with the object or the file as a crash or a
// full disk would, and reads the file back through the static read. Reading needs no journal
// object, so what a test sees is only what reached the file. Numbers are compared by their bit
// patterns where exactness matters, since a rounded last digit would already be a loss. Later
// tests add the head that describes the saved file and its sheets, and the ownership of journals
// among several instances.
std::uint64_t bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The cells are chosen to be hard to store as a line of text: an empty cell, text holding a tab, a
// backslash, a line break and an accented letter, a boolean, an error value and the smallest
// positive double. Unless the text is escaped, its line break alone would split the row in two.
JournalEntry sample(int sheet, int row, double x) {
    return {sheet,
            row,
            {wb::Value::number(x), wb::Value(), wb::Value::text(QStringLiteral("a\tb\\c\nd é")),
             wb::Value::boolean(true), wb::Value::error(wb::ErrorCode::Div0),
             wb::Value::number(std::numeric_limits<double>::denorm_min())}};
}

} // namespace

TEST(Journal, RowsSurviveTheObjectDroppedWithoutClosing) {
    QTemporaryDir dir;
    // The folder j does not exist yet, so the first append has to create it.
    const QString path = dir.filePath(QStringLiteral("j/rig.journal"));
    {
        // The pointer is given up below without running the destructor. The rows can then be found
        // only if each append had already passed them on to the file.
        auto j = std::make_unique<TJournal>(path);
        ASSERT_TRUE(j->append(sample(1, 2, 0.1 + 0.2)));
        ASSERT_TRUE(j->append(sample(2, 3, -1.0 / 3.0)));
        j.release(); // a crash: never closed, never destroyed
    }
    const auto rows = TJournal::read(path).entries;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sheet, 1);
    EXPECT_EQ(rows[0].row, 2);
    // 0.1 + 0.2 differs from 0.3 only in its last bits, so a journal that wrote fewer than 17
    // digits would fail here.
    EXPECT_EQ(bits(rows[0].cells[0].numberValue()), bits(0.1 + 0.2));
    EXPECT_EQ(bits(rows[1].cells[0].numberValue()), bits(-1.0 / 3.0));
    const JournalEntry expected = sample(2, 3, -1.0 / 3.0);
    ASSERT_EQ(rows[1].cells.size(), expected.cells.size());
    for (std::size_t i = 0; i < expected.cells.size(); ++i)
        EXPECT_EQ(rows[1].cells[i], expected.cells[i]) << i;
}

TEST(Journal, TornLastLineIsIgnoredAndAppendingGoesOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rig.journal"));
    {
        TJournal j(path);
        ASSERT_TRUE(j.append(sample(1, 2, 1.5)));
        ASSERT_TRUE(j.append(sample(1, 3, 2.5)));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Seven bytes off the end reach only into the second row's line; the first stays complete.
    ASSERT_TRUE(f.resize(f.size() - 7)); // the crash cut the second sample short
    f.close();
    EXPECT_EQ(TJournal::read(path).entries.size(), 1u);
    // A cut-off last line is the normal trace of a crash and is not listed as damage.
    EXPECT_TRUE(TJournal::read(path).damaged.isEmpty());
}

TEST(Journal, DiscardRemovesTheFile) {
    QTemporaryDir dir;
    TJournal j(dir.filePath(QStringLiteral("rig.journal")));
    ASSERT_TRUE(j.append(sample(1, 2, 1)));
    EXPECT_TRUE(j.exists());
    j.discard();
    EXPECT_FALSE(j.exists());
    // Reading a file that is not there gives no entries and does not fail.
    EXPECT_TRUE(TJournal::read(j.path()).entries.empty());
}

TEST(Journal, UnwritableFolderIsReported) {
    // Folders cannot be created under /proc, not even by root, so this fails whatever rights the
    // test has.
    TJournal j(QStringLiteral("/proc/no/such/rig.journal"));
    QString error;
    EXPECT_FALSE(j.append(sample(1, 2, 1), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("rig.journal")));
}

// A head and its samples read back as written; a sheet added later extends the head.
TEST(Journal, HeadNamesTheSavedFileAndTheSheets) {
    QTemporaryDir dir;
    TJournal j(dir.filePath(QStringLiteral("rig.journal")));
    // The path holds a tab, so the head needs the same escaping as the cells.
    const tessary::JournalHead head{{QStringLiteral("/results/run\t1.vts"), 5, 2867, 1700000000123},
                                    2,
                                    {{1, QStringLiteral("Run 1")}, {0, QStringLiteral("Run 2")}}};
    // These rows are handed to start together with the head, and come back as the first entry.
    tessary::JournalLines first;
    first.add(sample(2, 19, 1.5));
    ASSERT_TRUE(j.start(head, first));
    EXPECT_TRUE(j.started());
    // The head was written with run number 2 and two sheets; reading must merge this later line
    // into it, giving 3 and three sheets.
    ASSERT_TRUE(j.appendSheet(3, {0, QStringLiteral("Run 3")}, 3));
    ASSERT_TRUE(j.append(sample(3, 2, 2.5)));
    const tessary::JournalContents read = TJournal::read(j.path());
    EXPECT_TRUE(read.damaged.isEmpty()) << read.damaged.join(u'|').toStdString();
    EXPECT_EQ(read.head.base.path, head.base.path);
    EXPECT_EQ(read.head.base.fileType, 5);
    EXPECT_EQ(read.head.base.size, 2867);
    EXPECT_EQ(read.head.base.modifiedMs, 1700000000123);
    EXPECT_EQ(read.head.runNo, 3);
    ASSERT_EQ(read.head.sheets.size(), 3u);
    EXPECT_EQ(read.head.sheets[0].fileSheet, 1);
    EXPECT_EQ(read.head.sheets[2].name, QStringLiteral("Run 3"));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].sheet, 3);
}

// Each running instance has a journal of its own; only those whose instance has gone are
// orphans, and a taken orphan is not handed to anybody else.
TEST(Journal, OnlyJournalsOfInstancesThatHaveGoneAreOrphans) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("heatex"));
    // Both journals belong to the same process, so a journal in use has to be recognised by its
    // holder and not just by its program.
    auto live = TJournal::create(folder);
    auto gone = TJournal::create(folder);
    ASSERT_TRUE(live && gone);
    EXPECT_NE(live->path(), gone->path());
    ASSERT_TRUE(live->append(sample(1, 2, 1)));
    ASSERT_TRUE(gone->append(sample(1, 2, 2)));
    EXPECT_TRUE(TJournal::orphans(folder).empty());

    const QString path = gone->path();
    // Destroying the object gives up its claim but leaves the file, unlike discard.
    gone.reset(); // its program ended without saving
    // The returned journals are owned by the caller and stay claimed while this vector holds them,
    // which is why the second search finds nothing.
    auto orphans = TJournal::orphans(folder);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->path(), path);
    EXPECT_TRUE(TJournal::orphans(folder).empty()); // taken by the first caller
    orphans[0]->discard();
    orphans.clear();
    EXPECT_TRUE(TJournal::orphans(folder).empty());
    // The search and the discard have left the running instance's row alone.
    EXPECT_EQ(TJournal::read(live->path()).entries.size(), 1u);
}

// A line cut short by a full disk is taken back, so the next sample is not spoilt by it.
TEST(Journal, AppendOnAFullDiskLeavesNoPartOfTheLine) {
    QTemporaryDir dir;
    TJournal j(dir.filePath(QStringLiteral("rig.journal")));
    ASSERT_TRUE(j.append(sample(1, 2, 1)));
    QString error;
    {
        // The fault lasts only for this block, so the append after it works on a normal disk
        // again.
        tessary::test::ScopedFailingDisk full(tessary::test::FailingDisk::Fault::Full, 10);
        EXPECT_FALSE(j.append(sample(1, 3, 2), &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
    ASSERT_TRUE(j.append(sample(1, 4, 3)));
    const tessary::JournalContents read = TJournal::read(j.path());
    EXPECT_TRUE(read.damaged.isEmpty()) << read.damaged.join(u'|').toStdString();
    // Rows 2 and 4 remain. Had a piece of row 3 stayed behind, row 4 would have been written onto
    // the end of it and been lost or reported as damaged.
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].row, 4);
}
