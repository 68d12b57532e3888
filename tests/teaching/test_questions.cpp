// The quiz sheet reader and the answer checks.

#include "platform/workbook/workbook.h"
#include "teaching/questions.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Rows of cells A..F, "" for empty; entries are typed as a user would (numbers become numbers).
using Rows = std::vector<std::vector<const char*>>;

struct SheetCase {
    const char* name;
    Rows rows;
    int questions;       // questions read
    int answerable;      // of which can be answered
    const char* problem; // part of the only problem, "" for none
    int problemRow;      // its row
};

class QuestionSheetTest : public ::testing::TestWithParam<SheetCase> {
protected:
    TQuestionSheet read(const Rows& rows) {
        wb::Sheet& s = book.sheet(1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (*rows[r][c])
                    s.setEntry(int(r) + 1, int(c) + 1, QString::fromUtf8(rows[r][c]));
        return readQuestionSheet(s, QStringLiteral("qa.vts"));
    }
    wb::Workbook book;
};

TEST_P(QuestionSheetTest, ReadsBlocksAndNamesEachFault) {
    const SheetCase& c = GetParam();
    const TQuestionSheet sheet = read(c.rows);
    EXPECT_EQ(int(sheet.questions.size()), c.questions);
    EXPECT_EQ(std::count_if(sheet.questions.begin(), sheet.questions.end(),
                            [](const TQuestion& q) { return q.QFormat != QF_None; }),
              c.answerable);
    if (!*c.problem) {
        EXPECT_TRUE(sheet.problems.isEmpty()) << sheet.problems.join(u'\n').toStdString();
        return;
    }
    ASSERT_EQ(sheet.problems.size(), 1) << sheet.problems.join(u'\n').toStdString();
    EXPECT_TRUE(sheet.problems[0].startsWith(QStringLiteral("qa.vts, row %1: ").arg(c.problemRow)))
        << sheet.problems[0].toStdString();
    EXPECT_TRUE(sheet.problems[0].contains(QString::fromUtf8(c.problem)))
        << sheet.problems[0].toStdString();
}

// Blocks of six rows.
const Rows kChoice = {{"1", "1", "Which stream gives heat?", "hot", "0", "heatex.Q"},
                      {"", "", "", "cold", "", ""},
                      {},
                      {},
                      {},
                      {}};

INSTANTIATE_TEST_SUITE_P(
    Sheets, QuestionSheetTest,
    ::testing::Values(
        SheetCase{"MultipleChoice", kChoice, 1, 1, "", 0},
        SheetCase{"AllThreeKinds",
                  {{"1", "1", "q", "a", "1", ""},
                   {"", "", "", "b", "", ""},
                   {},
                   {},
                   {},
                   {},
                   {"2", "2", "Heat flows from", "hot", "0", "h1"},
                   {"", "", "to", "cold", "1", ""},
                   {"", "", "water.", "", "-1", "h2"},
                   {},
                   {},
                   {},
                   {"3", "3", "Q?", "", "9.81", ""}},
                  3,
                  3,
                  "",
                  0},
        SheetCase{"EmptyNumberAddsNothing",
                  {{"", "1", "", "", "", ""}, {}, {}, {}, {}, {}, {"0", "", "", "", "", ""}},
                  0,
                  0,
                  "cells outside any question",
                  1},
        SheetCase{"SeventhAnswer",
                  {{"1", "1", "q", "a", "0", ""},
                   {"", "", "", "b"},
                   {"", "", "", "c"},
                   {"", "", "", "d"},
                   {"", "", "", "e"},
                   {"", "", "", "f"},
                   {"", "", "", "g"}},
                  1,
                  1,
                  "at most six answers",
                  7},
        SheetCase{"UnknownFormat", {{"4", "7", "q", "a", "0", ""}}, 1, 0, "format code \"7\"", 1},
        SheetCase{"CorrectAnswerPastTheAnswers",
                  {{"1", "1", "q", "a", "2", ""}, {"", "", "", "b"}},
                  1,
                  0,
                  "from 0 to 1",
                  1},
        SheetCase{"AnswersStopAtTheFirstEmptyCell",
                  {{"1", "1", "q", "a", "3", ""}, {"", "", "", "b"}, {}, {"", "", "", "d"}},
                  1,
                  0,
                  "from 0 to 1",
                  1},
        SheetCase{"EmptyPhrase", {{"2", "2", "", "hot", "0", ""}}, 1, 0, "at least two parts", 1},
        SheetCase{"PhraseChoiceMissing",
                  {{"2", "2", "a", "x", "3", ""}, {"", "", "b", "y", "", ""}},
                  1,
                  0,
                  "expects choice 3, which does not exist",
                  1},
        SheetCase{"PhraseChoiceWithoutGap",
                  {{"2", "2", "a", "x", "0", ""}, {"", "", "b", "y", "1", ""}},
                  1,
                  0,
                  "the phrase has 1 gaps",
                  2},
        SheetCase{"PhraseWithoutExpectedChoice",
                  {{"2", "2", "a", "x", "-1", ""}, {"", "", "b", "y", "", ""}},
                  1,
                  0,
                  "expects no choice",
                  1},
        SheetCase{"NonNumericCalculation",
                  {{"3", "3", "Q?", "", "about ten", ""}},
                  1,
                  0,
                  "\"about ten\" in column E is not a number",
                  1},
        SheetCase{"RoundedNumbers", {{"1.5", "0.6", "q", "a", "0.4", ""}}, 1, 1, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QuestionSheetTest, KeepsTextsHintsAndAnswers) {
    const TQuestionSheet sheet = read({{"2", "2", "Heat flows from", "hot", "1", "h1"},
                                       {"", "", "to", "cold", "0", ""},
                                       {"", "", "water.", "", "-1", "h2"},
                                       {"", "", "", "", "-1", ""},
                                       {"", "", "", "", "-1", ""},
                                       {"", "", "", "", "-1", "h3"}});
    ASSERT_EQ(sheet.questions.size(), 1u);
    const TQuestion& q = sheet.questions[0];
    EXPECT_EQ(q.FNumber, 2);
    EXPECT_EQ(q.QFormat, QF_Phrase);
    EXPECT_EQ(q.QText.size(), 3);
    EXPECT_EQ(q.GapCount(), 2);
    EXPECT_EQ(q.QAnswers, (QStringList{QStringLiteral("hot"), QStringLiteral("cold")}));
    EXPECT_EQ(q.QCorrectAnswer[0], 1);
    EXPECT_EQ(q.QCorrectAnswer[1], 0);
    EXPECT_EQ(q.QCorrectAnswer[2], -1);
    EXPECT_EQ(q.QHints,
              (QStringList{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")}));
    EXPECT_TRUE(phraseAccepted(q, {QStringLiteral("cold"), QStringLiteral("hot")}));
    EXPECT_FALSE(phraseAccepted(q, {QStringLiteral("hot"), QStringLiteral("cold")}));
    EXPECT_FALSE(phraseAccepted(q, {QStringLiteral("cold")}));
}

TEST_F(QuestionSheetTest, CutsLongTexts) {
    const std::string text(250, 'x');
    const TQuestionSheet sheet = read({{"3", "3", text.c_str(), "", "1", ""}});
    ASSERT_EQ(sheet.questions.size(), 1u);
    EXPECT_EQ(sheet.questions[0].QText.value(0).size(), TQuestion::MaxText);
}

struct BandCase {
    const char* name;
    float answer;
    float correct;
    bool accepted;
};

class CalculationBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(CalculationBandTest, AcceptsWithinTwoPercent) {
    EXPECT_EQ(calculationAccepted(GetParam().answer, GetParam().correct), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Band, CalculationBandTest,
                         ::testing::Values(BandCase{"Exact", 9.81f, 9.81f, true},
                                           BandCase{"JustBelow", 9.7f, 9.81f, true},
                                           BandCase{"TooLow", 9.5f, 9.81f, false},
                                           BandCase{"UpperEdge", 10.0f, 10.2f, true},
                                           BandCase{"LowerEdge", 10.0f, 9.8f, true},
                                           BandCase{"PastUpperEdge", 10.0f, 10.21f, false},
                                           BandCase{"PastLowerEdge", 10.0f, 9.79f, false},
                                           BandCase{"NegativeExact", -9.81f, -9.81f, true},
                                           BandCase{"NegativeNear", -9.7f, -9.81f, true},
                                           BandCase{"NegativeFar", -9.5f, -9.81f, false},
                                           BandCase{"WrongSign", 9.81f, -9.81f, false},
                                           BandCase{"ZeroExact", 0.0f, 0.0f, true},
                                           BandCase{"ZeroNear", 0.001f, 0.0f, false},
                                           BandCase{"ZeroTypedForSmall", 0.0f, 0.001f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    float value;
};

class NumericAnswerTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NumericAnswerTest, TakesOnlyAWholeNumber) {
    float value = 0.0f;
    ASSERT_EQ(parseNumericAnswer(QString::fromUtf8(GetParam().text), &value), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_FLOAT_EQ(value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, NumericAnswerTest,
                         ::testing::Values(ParseCase{"Plain", "2520", true, 2520.0f},
                                           ParseCase{"Spaces", " -1.5 ", true, -1.5f},
                                           ParseCase{"Exponent", "2.52e3", true, 2520.0f},
                                           ParseCase{"Units", "2520 W", false, 0},
                                           ParseCase{"Empty", "", false, 0},
                                           ParseCase{"NotFinite", "inf", false, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Hints, RepeatTheLastOneAndCountDistinctHints) {
    int level = 0;
    std::vector<int> shown;
    for (int press = 0; press < 4; ++press) {
        const THintStep step = nextHint(level, 2);
        shown.push_back(step.shown);
        level = step.nextLevel;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(level, 2);
}

} // namespace
