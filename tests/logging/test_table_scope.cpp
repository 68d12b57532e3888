// Results table: an oscilloscope capture written into the newest sheet through the
// analogue inputs that read the captured channels.
#include "iox/iox.h"
#include "logging/journal.h"
#include "logging/table.h"
#include "rig/datasourcedef.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sources/datalist.h"
#include "sources/sourcefactory.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tessary::TF1Book;
using tessary::TScopeCapture;
using tessary::TTableForm;
using tessary::test::ScopedMessages;

namespace {

// Results columns: 1 sample, 2 clock, 3 elapsed time, 4 T1 (channel 3), 5 flow (channel 9).
constexpr int kT1 = 4, kFlow = 5;

struct NoSamples : tessary::TSampleTable {
    void WriteRow(TF1Book&, int, int) override {}
    QString GetColumnFormat(int) override { return QStringLiteral("0.0"); }
};

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        wb::Workbook run;
        wb::Sheet& s = run.sheet(1);
        const char* headings[] = {"Sample", "Clock", "Time", "T1", "Flow"};
        for (int c = 1; c <= 5; ++c)
            s.setText(1, c, QString::fromLatin1(headings[c - 1]));
        s.setMaxCol(5);
        s.setMaxRow(3);
        const QString path = dir.filePath(QStringLiteral("run.vts"));
        ASSERT_TRUE(wb::writeWorkbook(run, path, wb::FileType::Vts3, nullptr));
        ASSERT_TRUE(table.Initialise(path));

        // T1: 0 V is 0, 5 V is 100; flow: 0 V is 10, 5 V is 20.
        list = std::make_unique<tessary::TKwDataList>(&panel, config, device, table.RunBook(),
                                                      factory);
        std::vector<std::unique_ptr<tessary::TDataSource_Definition>> rows;
        rows.push_back(input(kT1, 3, 0.0, 100.0));
        rows.push_back(input(kFlow, 9, 10.0, 20.0));
        list->Initialise(samples, [&]() -> std::unique_ptr<tessary::TDataSource_Definition> {
            if (rows.empty())
                return nullptr;
            auto next = std::move(rows.front());
            rows.erase(rows.begin());
            return next;
        });
        table.onScopeData = [this](int n) { reported.push_back(n); };
    }

    static std::unique_ptr<tessary::TDataSource_Definition> input(int column, int channel,
                                                                  double at0V, double at5V) {
        auto d = std::make_unique<tessary::TDataSource_Definition>();
        d->FSourceType = tessary::IOX_DATASRC;
        d->FColumn = column;
        d->FIOX_Channel = channel;
        d->FLongLabelText = QStringLiteral("Input %1").arg(channel);
        d->MaxRawValueIndex = 2;
        d->FRawValue[1] = 0.0;
        d->FProcessedValue[1] = at0V;
        d->FRawValue[2] = 5.0;
        d->FProcessedValue[2] = at5V;
        return d;
    }

    // n readings per channel: 0, 1024, 2047, -2047, 0, 1024, ... counts (0, 2.5, 5, -5 V).
    static TScopeCapture capture(int one, int two, int n) {
        TScopeCapture c;
        c.channelOne = one;
        c.channelTwo = two;
        c.sampleInterval = 745; // 1000 µs
        const int pattern[] = {0, 1024, 2047, -2047};
        for (int i = 0; i < n; ++i) {
            c.one.push_back(pattern[i % 4]);
            c.two.push_back(pattern[(i + 1) % 4]);
        }
        return c;
    }

    wb::Sheet& newest() { return table.results().sheet(table.GetSheetCount()); }

    // One application per test, as in the other table tests of this program.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QApplication app{argc, argv};
    ScopedMessages said;
    QTemporaryDir dir;
    TTableForm table;
    tessary::TRigConfig config;
    tessary::TKwIOX device{config, nullptr};
    tessary::TSourceFactory factory = [] {
        tessary::TSourceFactory f;
        tessary::registerAnalogueSources(f);
        return f;
    }();
    QWidget panel;
    NoSamples samples;
    std::unique_ptr<tessary::TKwDataList> list;
    std::vector<int> reported;
};

} // namespace

TEST_F(ScopeTest, EachChannelLandsInItsInputsColumnConverted) {
    ASSERT_TRUE(table.GetScopeData(capture(9, 3, 30), list->Sources()));
    EXPECT_TRUE(said->recorded.empty()) << said->texts().join(u'|').toStdString();
    const wb::Sheet& s = newest();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.number(i + 2, 2), i + 1);
        EXPECT_NEAR(s.number(i + 2, 3), i * 0.001, 1e-12); // seconds
    }
    // Channel 9 (flow) read 0, 1024, 2047; channel 3 (T1) one step ahead: 1024, 2047, -2047.
    EXPECT_DOUBLE_EQ(s.number(2, kFlow), 10.0);
    EXPECT_DOUBLE_EQ(s.number(3, kFlow), 15.0);
    EXPECT_DOUBLE_EQ(s.number(2, kT1), 50.0);
    EXPECT_NEAR(s.number(3, kT1), 99.951, 1e-3);
    EXPECT_DOUBLE_EQ(s.number(4, kT1), 0.0); // below the first calibration point
    EXPECT_TRUE(s.value(32, kT1).isEmpty());
    EXPECT_GE(s.maxRow(), 31 + 10); // spare rows below the capture
    for (int col : {2, 3, kT1, kFlow}) {
        EXPECT_EQ(s.style(2, col).numberFormat, QStringLiteral("0.000")) << col;
        EXPECT_EQ(s.style(31, col).hAlign, wb::HAlign::Center) << col;
    }
    EXPECT_EQ(s.formattedText(3, 3), QStringLiteral("0.001"));
    EXPECT_TRUE(table.SheetUnsaved(table.GetSheetCount()));
    EXPECT_EQ(table.FNumberLastScanSamples, 30);
    EXPECT_EQ(reported, std::vector<int>{30});
}

TEST_F(ScopeTest, BothChannelsOnOneInputKeepTheFirst) {
    TScopeCapture c = capture(3, 3, 4);
    c.two = {2047, 2047, 2047, 2047};
    ASSERT_TRUE(table.GetScopeData(c, list->Sources()));
    EXPECT_DOUBLE_EQ(newest().number(2, kT1), 0.0);
    EXPECT_DOUBLE_EQ(newest().number(3, kT1), 50.0);
}

// Readings of a channel without an input have no calibration and no column: they are
// reported, and never overwrite the sample numbers and times.
TEST_F(ScopeTest, ChannelWithoutAnInputIsReportedAndLeftOut) {
    EXPECT_FALSE(table.GetScopeData(capture(7, 9, 5), list->Sources()));
    ASSERT_EQ(said->recorded.size(), 1u);
    EXPECT_EQ(said->recorded[0].kind, tessary::MessageKind::Error);
    EXPECT_TRUE(said->recorded[0].text.contains(QStringLiteral("Channel 7")))
        << said->recorded[0].text.toStdString();
    const wb::Sheet& s = newest();
    EXPECT_EQ(s.number(6, 2), 5);
    EXPECT_NEAR(s.number(6, 3), 0.004, 1e-12);
    EXPECT_DOUBLE_EQ(s.number(2, kFlow), 15.0);
    EXPECT_TRUE(s.value(2, kT1).isEmpty());
    EXPECT_EQ(reported, std::vector<int>{5});
}

TEST_F(ScopeTest, NothingToWriteChangesNothing) {
    for (const TScopeCapture& c : {capture(3, 9, 0), capture(TScopeCapture::NoChannel, 7, 3)}) {
        said->recorded.clear();
        EXPECT_FALSE(table.GetScopeData(c, list->Sources()));
        ASSERT_EQ(said->recorded.size(), 1u);
        EXPECT_EQ(said->recorded[0].kind, tessary::MessageKind::Error);
    }
    EXPECT_TRUE(newest().value(2, 2).isEmpty());
    EXPECT_FALSE(table.AnyUnsaved());
    EXPECT_TRUE(reported.empty());
}

// The capture never overwrites samples that are not saved.
TEST_F(ScopeTest, UnsavedSamplesKeepTheirSheet) {
    wb::Sheet& live = table.RunBook().book().sheet(1);
    live.setNumber(2, kT1, 21.5);
    table.WriteRow(table.RunBook().book(), 1, 2);
    ASSERT_TRUE(table.GetScopeData(capture(3, 9, 3), list->Sources()));
    ASSERT_EQ(table.GetSheetCount(), 2);
    EXPECT_DOUBLE_EQ(table.results().sheet(1).number(2, kT1), 21.5);
    EXPECT_DOUBLE_EQ(newest().number(2, kT1), 0.0);
    EXPECT_EQ(newest().number(4, 2), 3);
}

// A crash right after a capture: the journal on disk holds every captured row, and a table
// restored from it shows the capture as it was. A journal already holding a sample takes the
// capture's rows appended; a fresh one is written with them. The rows go in a chunk per
// event: a crash between two leaves whole rows, the first ones.
class ScopeJournal : public ScopeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScopeJournal, CaptureSurvivesACrash) {
    table.setJournal(tessary::TJournal::create(dir.filePath(QStringLiteral("journal"))));
    const bool sampleFirst = GetParam();
    if (sampleFirst) {
        table.RunBook().book().sheet(1).setNumber(2, kT1, 21.5);
        table.WriteRow(table.RunBook().book(), 1, 2);
    }
    constexpr int n = 1500;
    ASSERT_TRUE(table.GetScopeData(capture(9, 3, n), list->Sources()));
    const int sheet = table.GetSheetCount();
    const int before = sampleFirst ? 1 : 0;
    // The rows are journaled in the events after the capture's own.
    QCoreApplication::processEvents();
    const tessary::JournalContents part = tessary::TJournal::read(table.journal()->path());
    EXPECT_TRUE(part.damaged.isEmpty()) << part.damaged.join(u'|').toStdString();
    ASSERT_GT(int(part.entries.size()), before);
    ASSERT_LT(int(part.entries.size()), n + before);
    EXPECT_EQ(part.entries.back().row, int(part.entries.size()) - before + 1);
    for (int i = 0; i < 10 && table.Book().captureJournalPending(); ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(table.Book().captureJournalPending());

    // What a kill leaves: the file as written, nothing closed.
    const tessary::JournalContents journal = tessary::TJournal::read(table.journal()->path());
    EXPECT_TRUE(journal.damaged.isEmpty()) << journal.damaged.join(u'|').toStdString();
    ASSERT_EQ(int(journal.entries.size()), n + (sampleFirst ? 1 : 0));
    const wb::Sheet& shown = newest();
    for (int i = 0; i < n; ++i) {
        const tessary::JournalEntry& e = journal.entries[std::size_t(i + (sampleFirst ? 1 : 0))];
        ASSERT_EQ(e.sheet, sheet);
        ASSERT_EQ(e.row, i + 2);
        for (int col : {2, 3, kT1, kFlow})
            ASSERT_EQ(e.cells.at(std::size_t(col - 1)), shown.value(i + 2, col)) << i << ' ' << col;
    }

    TTableForm back;
    ASSERT_TRUE(back.Initialise(dir.filePath(QStringLiteral("run.vts"))));
    EXPECT_TRUE(back.RestoreFromJournal(journal).isEmpty());
    ASSERT_EQ(back.GetSheetCount(), sheet);
    const wb::Sheet& restored = back.results().sheet(sheet);
    for (int row = 2; row <= n + 1; ++row)
        for (int col : {2, 3, kT1, kFlow})
            ASSERT_EQ(restored.value(row, col), shown.value(row, col)) << row << ' ' << col;
    if (sampleFirst) {
        EXPECT_DOUBLE_EQ(back.results().sheet(1).number(2, kT1), 21.5);
    }
    table.DiscardJournal();
    back.DiscardJournal();
}

// A sample written in the capture's own event, before the capture's rows were journaled:
// they go in first, once, and the sample after them.
TEST_F(ScopeTest, SampleInTheCapturesEventIsJournaledAfterIt) {
    table.setJournal(tessary::TJournal::create(dir.filePath(QStringLiteral("journal"))));
    wb::Sheet& live = table.RunBook().book().sheet(1);
    live.setNumber(2, kT1, 21.5);
    table.WriteRow(table.RunBook().book(), 1, 2);
    constexpr int n = 50;
    ASSERT_TRUE(table.GetScopeData(capture(9, 3, n), list->Sources()));
    const int sheet = table.GetSheetCount();
    table.WriteRow(table.RunBook().book(), 1, 2);
    QCoreApplication::processEvents();

    const tessary::JournalContents journal = tessary::TJournal::read(table.journal()->path());
    ASSERT_EQ(int(journal.entries.size()), 1 + n + 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(journal.entries[std::size_t(1 + i)].sheet, sheet);
        EXPECT_EQ(journal.entries[std::size_t(1 + i)].row, i + 2);
    }
    table.DiscardJournal();
}

INSTANTIATE_TEST_SUITE_P(Journal, ScopeJournal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("AfterASample")
                                            : std::string("FreshJournal");
                         });
