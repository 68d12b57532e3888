// The presentation sheet reader and the moves between chapters and steps.

#include "platform/workbook/workbook.h"
#include "teaching/walkthrough.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

using Rows = std::vector<std::vector<const char*>>;

class WalkThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        walk = dir.path() + QStringLiteral("/walk/");
        for (const char* name : {"a.bmp", "b.bmp"}) {
            QFile f(walk + QString::fromLatin1(name));
            QDir().mkpath(walk);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    TWalkThroughGroup read(const Rows& rows) {
        wb::Workbook book;
        wb::Sheet& s = book.sheet(1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (*rows[r][c])
                    s.setEntry(int(r) + 1, int(c) + 1, QString::fromUtf8(rows[r][c]));
        TWalkThroughGroup group;
        group.Init(s, QStringLiteral("wtg.vts"), walk, dir.path() + QStringLiteral("/help/"));
        return group;
    }
    std::vector<int> stepCounts(const TWalkThroughGroup& g) {
        std::vector<int> counts;
        for (int c = 0; c < g.ChapterCount(); ++c)
            counts.push_back(int(g.Chapter(c).wtsStep.size()));
        return counts;
    }
    QTemporaryDir dir;
    QString walk;
};

struct StructureCase {
    const char* name;
    Rows rows;
    std::vector<int> steps; // per chapter
    const char* problem;    // part of the only problem, "" for none
    int problemRow;
};

class WalkThroughStructureTest : public WalkThroughTest,
                                 public ::testing::WithParamInterface<StructureCase> {};

TEST_P(WalkThroughStructureTest, ReadsChaptersAndSteps) {
    const StructureCase& c = GetParam();
    const TWalkThroughGroup g = read(c.rows);
    EXPECT_EQ(stepCounts(g), c.steps);
    if (!*c.problem) {
        EXPECT_TRUE(g.Problems().isEmpty()) << g.Problems().join(u'\n').toStdString();
        return;
    }
    ASSERT_EQ(g.Problems().size(), 1) << g.Problems().join(u'\n').toStdString();
    EXPECT_TRUE(g.Problems()[0].startsWith(QStringLiteral("wtg.vts, row %1: ").arg(c.problemRow)))
        << g.Problems()[0].toStdString();
    EXPECT_TRUE(g.Problems()[0].contains(QString::fromUtf8(c.problem)))
        << g.Problems()[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, WalkThroughStructureTest,
    ::testing::Values(
        StructureCase{"TwoChapters",
                      {{"Arial", "Intro", "t1", "a.bmp"},
                       {"", "", "t2", "a.bmp"},
                       {"", "", "t3", "a.bmp"},
                       {"", "Run", "t4", "b.bmp"},
                       {"", "", "t5", "b.bmp"}},
                      {3, 2},
                      "",
                      0},
        StructureCase{"EmptyRowEnds",
                      {{"Arial", "Intro", "t1", "a.bmp"},
                       {"", "", "t2", "a.bmp"},
                       {},
                       {"", "Later", "t4", "a.bmp"}},
                      {2},
                      "",
                      0},
        StructureCase{"NoFont", {{"", "Intro", "t1", "a.bmp"}}, {}, "font name in A1", 1},
        StructureCase{"NoFirstChapter", {{"Arial", "", "t1", "a.bmp"}}, {}, "first chapter", 1},
        StructureCase{
            "ChapterWithoutSteps",
            {{"Arial", "Intro", "t1", "a.bmp"}, {"", "Empty", "", ""}, {"", "", "t3", "a.bmp"}},
            {1},
            "has no steps",
            2},
        StructureCase{"MissingSlide",
                      {{"Arial", "Intro", "t1", "gone.bmp"}},
                      {1},
                      "\"gone.bmp\" cannot be found",
                      1},
        StructureCase{"UnknownStyle",
                      {{"Arial", "Intro", "t1", "a.bmp"}, {"heavy"}},
                      {1},
                      "font style \"heavy\"",
                      2},
        StructureCase{"UnknownColour",
                      {{"Arial", "Intro", "t1", "a.bmp"}, {}, {"green"}},
                      {1},
                      "text colour \"green\"",
                      3},
        StructureCase{"FontSizeNotANumber",
                      {{"Arial", "Intro", "t1", "a.bmp"}, {}, {}, {"big"}},
                      {1},
                      "font size \"big\"",
                      4},
        StructureCase{"UnknownBackground",
                      {{"Arial", "Intro", "t1", "a.bmp"}, {}, {}, {}, {"grey"}},
                      {1},
                      "background colour \"grey\"",
                      5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WalkThroughTest, StyleFromTheFirstColumn) {
    const TWalkThroughGroup g =
        read({{"Arial", "Intro", "t1", "a.bmp"}, {"bolditalic"}, {"purple"}, {"14"}, {"yellow"}});
    EXPECT_EQ(g.Title(), QStringLiteral("Arial"));
    EXPECT_EQ(g.Style().WTG_FontName, QStringLiteral("ARIAL"));
    EXPECT_EQ(g.Style().WTG_FontStyle, QStringLiteral("BOLDITALIC"));
    EXPECT_EQ(g.Style().WTG_FontColor, Purple);
    EXPECT_EQ(g.Style().WTG_FontSize, QStringLiteral("14"));
    EXPECT_EQ(g.Style().WTG_BackColor, Yellow);
    EXPECT_TRUE(g.Style().BackColorSet);
}

TEST(WalkThroughColours, UnknownTextColourIsRedWithGreenLinks) {
    EXPECT_EQ(textColour(Red), QColor(QRgb(0xFF0000)));
    EXPECT_EQ(linkColour(Red), QColor(QRgb(0x008000)));
    EXPECT_EQ(linkColour(Black), QColor(QRgb(0xFFFF00)));
    EXPECT_EQ(textColour(Purple), QColor(QRgb(0x800080)));
    EXPECT_EQ(backColour(Blue), QColor(QRgb(0x0000FF)));
}

TEST_F(WalkThroughTest, StepsKeepTheirFilesTopicsAndQuestions) {
    const TWalkThroughGroup g =
        read({{"Arial", "Intro", "Description\\Overview.htm", "a.bmp", "heatex.chm", "4"},
              {"", "", "0", "b.bmp", "", "0"}});
    const TWalkThroughStep& step = g.Chapter(0).wtsStep[0];
    EXPECT_EQ(step.wtstTopic, QStringLiteral("Description\\Overview.htm"));
    EXPECT_EQ(step.wtstTextFile, walk + QStringLiteral("a.bmp"));
    EXPECT_EQ(step.wtstHelpFile, dir.path() + QStringLiteral("/help/heatex.chm"));
    EXPECT_EQ(step.wtstQuestionNumber, 4);
    EXPECT_FALSE(step.wtstQuestionDone);
    EXPECT_TRUE(g.Chapter(0).wtsStep[1].wtstQuestionDone);
    EXPECT_TRUE(g.AnyQuestion());
}

TEST_F(WalkThroughTest, QuestionHoldsNextUntilAnsweredPreviousAlwaysMoves) {
    TWalkThroughGroup g = read({{"Arial", "Intro", "t1", "a.bmp", "", "4"},
                                {"", "", "t2", "a.bmp"},
                                {"", "", "t3", "a.bmp"}});
    int asked = 0;
    bool answer = false;
    const auto ask = [&](int n) {
        EXPECT_EQ(n, 4);
        ++asked;
        return answer;
    };
    EXPECT_FALSE(g.StepForward(0, ask));
    EXPECT_EQ(g.Chapter(0).wtpStepInUse, 0);
    answer = true;
    EXPECT_TRUE(g.StepForward(0, ask));
    EXPECT_TRUE(g.StepBackward(0));
    EXPECT_TRUE(g.StepForward(0, ask)) << "answered once is answered";
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(g.StepForward(0, ask));
    EXPECT_TRUE(g.AtLast(0));
    EXPECT_FALSE(g.StepForward(0, ask)) << "nothing after the last step";
    EXPECT_EQ(g.AskNextQuestion(), -1);
}

TEST_F(WalkThroughTest, ChapterOnItsLastStepStartsAgain) {
    TWalkThroughGroup g = read({{"Arial", "One", "t1", "a.bmp"},
                                {"", "", "t2", "a.bmp"},
                                {"", "Two", "t3", "a.bmp"},
                                {"", "", "t4", "a.bmp"}});
    ASSERT_TRUE(g.StepForward(0, {}));
    ASSERT_TRUE(g.StepForward(1, {}));
    g.PutAtFirstIfAtLast(1);
    EXPECT_EQ(g.Chapter(1).wtpStepInUse, 0);
    EXPECT_EQ(g.Chapter(0).wtpStepInUse, 1) << "still at its last step until chosen";
    EXPECT_FALSE(g.StepBackward(1));
}

TEST_F(WalkThroughTest, QuestionOnALastStepStaysPending) {
    TWalkThroughGroup g = read({{"Arial", "One", "t1", "a.bmp"},
                                {"", "Two", "t2", "a.bmp"},
                                {"", "", "t3", "a.bmp", "", "2"}});
    EXPECT_EQ(g.AskNextQuestion(), 1);
    ASSERT_TRUE(g.StepForward(1, {}));
    EXPECT_FALSE(g.StepForward(1, [](int) { return true; }));
    EXPECT_EQ(g.AskNextQuestion(), 1);
}

TEST_F(WalkThroughTest, UnknownQuestionDoesNotHoldTheStep) {
    TWalkThroughGroup g = read({{"Arial", "One", "t1", "a.bmp", "", "9"},
                                {"", "", "t2", "a.bmp", "", "2"},
                                {"", "", "t3", "a.bmp"}});
    g.CheckQuestions([](int n) { return n == 2; }, QStringLiteral("wtg.vts"));
    ASSERT_EQ(g.Problems().size(), 1);
    EXPECT_TRUE(g.Problems()[0].startsWith(QStringLiteral("wtg.vts, row 1: question 9")));
    EXPECT_TRUE(g.StepForward(0, [](int) { return false; }));
    EXPECT_FALSE(g.StepForward(0, [](int) { return false; })) << "question 2 still holds";
}

} // namespace
