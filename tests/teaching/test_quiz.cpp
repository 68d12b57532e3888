// The question dialogs offscreen (drag and drop, keyboard, hints, wrong answers) and the
// quiz's counters and score in the results.

#include "logging/resultsbook.h"
#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"
#include "scripted_messages.h"
#include "teaching/qalist.h"
#include "test_application.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

TQuestion choiceQuestion(int number, QStringList hints = {}) {
    TQuestion q;
    q.FNumber = number;
    q.QFormat = QF_MultipleChoice;
    q.QText = {QStringLiteral("Which stream gives heat?")};
    q.QAnswers = {QStringLiteral("cold"), QStringLiteral("hot")};
    q.QCorrectAnswer[0] = 1;
    q.QHints = std::move(hints);
    return q;
}

TQuestion phraseQuestion(int number, QStringList hints = {}) {
    TQuestion q;
    q.FNumber = number;
    q.QFormat = QF_Phrase;
    q.QText = {QStringLiteral("In counter-current flow the streams enter at"),
               QStringLiteral("ends, so the cold outlet can be"),
               QStringLiteral("than the hot outlet.")};
    q.QAnswers = {QStringLiteral("the same"), QStringLiteral("opposite"), QStringLiteral("hotter"),
                  QStringLiteral("colder")};
    q.QCorrectAnswer[0] = 1;
    q.QCorrectAnswer[1] = 2;
    q.QHints = std::move(hints);
    return q;
}

TQuestion calculationQuestion(int number, float answer) {
    TQuestion q;
    q.FNumber = number;
    q.QFormat = QF_Calculation;
    q.QText = {QStringLiteral("Heat given by the hot water, in W?")};
    q.QNumericAnswer = answer;
    return q;
}

class QuizTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        // A run sheet of three columns, the third hidden until the questions are answered.
        wb::Workbook run;
        wb::Sheet& s = run.sheet(1);
        s.setText(1, 1, QStringLiteral("Sample"));
        s.setText(1, 2, QStringLiteral("T1"));
        s.setText(1, 3, QStringLiteral("Q"));
        s.setMaxCol(3);
        s.setMaxRow(3);
        s.setColumnHidden(3, true);
        const QString path = dir.filePath(QStringLiteral("run.vts"));
        ASSERT_TRUE(wb::writeWorkbook(run, path, wb::FileType::Vts3, nullptr));
        ASSERT_TRUE(results.Initialise(path));
        list = std::make_unique<TQuestionList>(&results);
        list->setHintHandler([this](const QString& hint) { hints << hint; });
    }
    // Runs `act` on the question dialog once it is shown modally, then asks `number`.
    bool ask(int number, const std::function<void(QDialog&)>& act) {
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        return list->AskQuestion(number);
    }
    const wb::Sheet& newest() { return results.results().sheet(results.GetSheetCount()); }

    QTemporaryDir dir;
    TResultsBook results;
    std::unique_ptr<TQuestionList> list;
    QStringList hints;
    test::ScopedMessages messages;
};

TEST_F(QuizTest, WrongChoiceCountsAndWarns) {
    list->Set_List({choiceQuestion(1)});
    const bool answered = ask(1, [this](QDialog&) {
        TQA_RadioBut& d = *list->RadioBut();
        EXPECT_EQ(d.Selected(), -1) << "no item selected when asked";
        d.OKButtonClick(); // nothing chosen
        d.Select(0);
        d.OKButtonClick();
        d.Select(1);
        d.OKButtonClick();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(results.WrongAnswers, 2);
    EXPECT_EQ(messages->texts(), QStringList(2, QStringLiteral("Wrong, try a hint to help you")));
}

TEST_F(QuizTest, CancelLeavesTheQuestionUnansweredAndAsksAfresh) {
    list->Set_List({choiceQuestion(1)});
    EXPECT_FALSE(ask(1, [this](QDialog&) { list->RadioBut()->Select(1); }));
    EXPECT_FALSE(ask(1, [this](QDialog&) { EXPECT_EQ(list->RadioBut()->Selected(), -1); }));
    EXPECT_FALSE(list->AskQuestion(2)) << "no such question";
    EXPECT_FALSE(list->AskQuestion(0));
}

TEST_F(QuizTest, PhraseByDragAndDrop) {
    list->Set_List({phraseQuestion(1)});
    const bool answered = ask(1, [this](QDialog&) {
        TQA_DragDrop& d = *list->DragDrop();
        ASSERT_EQ(d.trylabs().size(), 2);
        ASSERT_EQ(d.qlabs().size(), 4);
        const auto drop = [&d](int choice, int gap) {
            std::unique_ptr<QMimeData> data(d.qlabs()[choice]->mimeData());
            TDropLabel* target = d.trylabs()[gap];
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
        };
        drop(2, 0); // "hotter" into the first gap: wrong
        drop(2, 1);
        d.OKButtonClick();
        drop(1, 0);
        EXPECT_EQ(d.GapAnswers(),
                  (QStringList{QStringLiteral("opposite"), QStringLiteral("hotter")}));
        d.OKButtonClick();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Wrong, try a hint to help you")});
    EXPECT_EQ(results.WrongAnswers, 0) << "a wrong phrase is not counted";
}

TEST_F(QuizTest, DropFromAnotherDialogIsRefused) {
    TQA_DragDrop other;
    other.Load(phraseQuestion(9));
    list->Set_List({phraseQuestion(1)});
    ask(1, [this, &other](QDialog&) {
        std::unique_ptr<QMimeData> data(other.qlabs()[1]->mimeData());
        TDropLabel* gap = list->DragDrop()->trylabs()[0];
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(gap, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(gap, &dropped);
        EXPECT_EQ(gap->answer(), QString());
    });
}

TEST_F(QuizTest, PhraseByKeyboardOnly) {
    list->Set_List({phraseQuestion(1)});
    const bool answered = ask(1, [this](QDialog& dialog) {
        TQA_DragDrop& d = *list->DragDrop();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const auto key = [](int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); };
        ASSERT_EQ(QApplication::focusWidget(), d.trylabs()[0]) << "the first gap has the focus";
        key(Qt::Key_Down); // "the same"
        key(Qt::Key_Down); // "opposite"
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d.trylabs()[1]);
        key(Qt::Key_Up); // from none: the last choice, "colder"
        key(Qt::Key_Up); // "hotter"
        EXPECT_EQ(d.GapAnswers(),
                  (QStringList{QStringLiteral("opposite"), QStringLiteral("hotter")}));
        key(Qt::Key_1);
        key(Qt::Key_3); // digits pick a choice directly
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d.OKButton);
        key(Qt::Key_Space);
    });
    EXPECT_TRUE(answered);
}

TEST_F(QuizTest, CalculationWantsANumberWithinTheBand) {
    list->Set_List({calculationQuestion(1, 9.81f)});
    const bool answered = ask(1, [this](QDialog&) {
        TQA_Calculate& d = *list->Calculate();
        EXPECT_TRUE(d.AnswerNumber->text().isEmpty());
        d.AnswerNumber->setText(QStringLiteral("nine"));
        d.OKButtonClick();
        d.AnswerNumber->setText(QStringLiteral("9.5"));
        d.OKButtonClick();
        d.AnswerNumber->setText(QStringLiteral("9.7"));
        d.OKButtonClick();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(messages->texts(), (QStringList{QStringLiteral("Please input a numeric answer"),
                                              QStringLiteral("Wrong, try a hint to help you")}));
}

TEST_F(QuizTest, HintsShowInTurnAndCountWhenAnswered) {
    list->Set_List({phraseQuestion(1, {QStringLiteral("h1"), QStringLiteral("h2")})});
    ask(1, [this](QDialog&) {
        for (int press = 0; press < 4; ++press)
            list->DragDrop()->QAHint->click();
    });
    EXPECT_EQ(hints, (QStringList{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h2"),
                                  QStringLiteral("h2")}));
    EXPECT_EQ(results.HintsUsed, 0) << "counted only once answered";
    ask(1, [this](QDialog&) {
        TQA_DragDrop& d = *list->DragDrop();
        d.QAHint->click();
        QTest::keyClick(d.trylabs()[0], Qt::Key_2);
        QTest::keyClick(d.trylabs()[1], Qt::Key_3);
        d.OKButtonClick();
    });
    EXPECT_EQ(results.HintsUsed, 1);
}

TEST_F(QuizTest, HintButtonOnlyWithHints) {
    list->Set_List({choiceQuestion(1), choiceQuestion(2, {QStringLiteral("h")})});
    ask(1, [this](QDialog&) { EXPECT_FALSE(list->RadioBut()->QAHint->isEnabled()); });
    ask(2, [this](QDialog&) { EXPECT_TRUE(list->RadioBut()->QAHint->isEnabled()); });
}

TEST_F(QuizTest, LastQuestionWritesTheScoreAndRevealsColumns) {
    list->Set_List({choiceQuestion(1, {QStringLiteral("h")}), calculationQuestion(2, 5.0f),
                    choiceQuestion(3)});
    const auto answerChoice = [this](QDialog&) {
        TQA_RadioBut& d = *list->RadioBut();
        d.QAHint->click();
        d.Select(0);
        d.OKButtonClick(); // wrong
        d.Select(1);
        d.OKButtonClick();
    };
    ASSERT_TRUE(ask(3, answerChoice)); // the last by number, answered first
    EXPECT_TRUE(results.QuestionsAreAnswered);
    EXPECT_EQ(results.QuestionCount, 3);
    EXPECT_DOUBLE_EQ(results.Score, 0.001 + 0.0) << "no hints: 0.001";
    EXPECT_DOUBLE_EQ(newest().number(2, 1), 0.001);
    EXPECT_FALSE(newest().columnHidden(3));

    ASSERT_TRUE(ask(1, answerChoice));
    EXPECT_EQ(results.HintsUsed, 1);
    EXPECT_EQ(results.WrongAnswers, 2);
    results.AddSheet();
    EXPECT_DOUBLE_EQ(newest().number(2, 1), 0.001) << "a later sheet shows the score";
    EXPECT_FALSE(newest().columnHidden(3));
    results.WriteCell();
    EXPECT_DOUBLE_EQ(newest().number(2, 1), 1.02);
    EXPECT_DOUBLE_EQ(results.results().sheet(1).number(2, 1), 1.02);
}

TEST_F(QuizTest, HiddenColumnsStayHiddenUntilAnswered) {
    EXPECT_TRUE(newest().columnHidden(3));
    results.AddSheet();
    EXPECT_TRUE(newest().columnHidden(3));
}

struct ScoreCase {
    int hints;
    int wrong;
    double score;
};

class QuizScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(QuizScoreTest, HintsPlusAHundredthPerWrongAnswer) {
    EXPECT_DOUBLE_EQ(quizScore(GetParam().hints, GetParam().wrong), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Scores, QuizScoreTest,
                         ::testing::Values(ScoreCase{0, 5, 0.001}, ScoreCase{2, 150, 3.0},
                                           ScoreCase{2, 100, 3.0}, ScoreCase{1, 3, 1.03},
                                           ScoreCase{4, 0, 4.0}));

} // namespace
