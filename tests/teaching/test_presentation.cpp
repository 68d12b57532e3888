// The "Presentation" window: index, moves, the held step, "More", the start-up setting.

#include "platform/services/registry.h"
#include "platform/workbook/workbook.h"
#include "teaching/wtgform.h"
#include "test_application.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        registry = std::make_unique<RigRegistry>(QStringLiteral("Quiz Rig"), 1.0f);
        walk = dir.path() + QStringLiteral("/walk/");
        QDir().mkpath(walk);
        QImage slide(40, 30, QImage::Format_RGB32);
        slide.fill(Qt::blue);
        ASSERT_TRUE(slide.save(walk + QStringLiteral("a.bmp")));
    }
    // Nine chapters; the first holds a question on its first step.
    std::unique_ptr<TWalkThroughGroupForm> form() {
        wb::Workbook book;
        wb::Sheet& s = book.sheet(1);
        s.setText(1, 1, QStringLiteral("Arial"));
        int row = 1;
        for (int chapter = 1; chapter <= 9; ++chapter) {
            s.setText(row, 2, QStringLiteral("Chapter %1").arg(chapter));
            for (int step = 0; step < 2; ++step, ++row) {
                s.setText(row, 3,
                          step == 0 ? QStringLiteral("Topic_%1").arg(chapter)
                                    : QStringLiteral("0"));
                s.setText(row, 4, QStringLiteral("a.bmp"));
                s.setText(row, 5, QStringLiteral("rig.chm"));
                if (chapter == 1 && step == 0)
                    s.setNumber(row, 6, 4);
            }
        }
        TWalkThroughGroup model;
        model.Init(s, QStringLiteral("wtg.vts"), walk, dir.path() + QStringLiteral("/help/"));
        auto f = std::make_unique<TWalkThroughGroupForm>(std::move(model), registry.get());
        f->askQuestion = [this](int n) {
            asked << n;
            return answer;
        };
        f->executeMore = [this](const QString& file, const QString& topic) {
            more << QFileInfo(file).fileName() + u'|' + topic;
        };
        return f;
    }

    QTemporaryDir settings, dir;
    std::unique_ptr<RigRegistry> registry;
    QString walk;
    QList<int> asked;
    bool answer = false;
    QStringList more;
};

TEST_F(PresentationTest, HeldAtTheQuestionUntilAnswered) {
    auto f = form();
    f->show();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Presentation"));
    EXPECT_FALSE(f->Image1->slide().isNull());
    EXPECT_FALSE(f->Prev->isVisible());
    f->NextButtonClick();
    EXPECT_EQ(f->SlideNumber(), 1) << "held";
    answer = true;
    f->NextButtonClick();
    EXPECT_EQ(f->SlideNumber(), 2);
    EXPECT_EQ(asked, (QList<int>{4, 4}));
    EXPECT_FALSE(f->Next->isVisible());
    EXPECT_TRUE(f->Prev->isVisible());
    f->PrevButtonClick();
    EXPECT_EQ(f->SlideNumber(), 1);
    EXPECT_FALSE(f->AskNextQuestion()) << "no question left";
}

TEST_F(PresentationTest, IndexShowsEightChaptersAndRemembersSteps) {
    auto f = form();
    f->show();
    EXPECT_TRUE(f->Index(8)->isVisible());
    EXPECT_EQ(f->Index(8)->text(), QStringLiteral("Chapter 8"));
    EXPECT_EQ(f->Index(9), nullptr);
    f->GotoChapter(2);
    f->NextButtonClick();
    EXPECT_EQ(f->SlideNumber(), 2);
    f->GotoChapter(1);
    EXPECT_EQ(f->ChapterTitle(), QStringLiteral("Chapter 1"));
    f->GotoChapter(2);
    EXPECT_EQ(f->SlideNumber(), 1) << "chosen on its last step: starts again";
    EXPECT_EQ(f->NumberOfSlides(), 2);
}

TEST_F(PresentationTest, MoreOpensTheStepTopic) {
    auto f = form();
    f->GotoChapter(3);
    f->MoreInfoButtonClick();
    f->NextButtonClick();
    f->MoreInfoButtonClick(); // topic "0": nothing
    EXPECT_EQ(more, QStringList{QStringLiteral("rig.chm|Topic_3")});
}

TEST_F(PresentationTest, UnhideFindsTheChapterOfThePendingQuestion) {
    auto f = form();
    f->GotoChapter(5);
    EXPECT_TRUE(f->AskNextQuestion());
    EXPECT_EQ(f->ChapterNo(), 0);
    EXPECT_TRUE(asked.isEmpty()) << "asked only by Next";
}

TEST_F(PresentationTest, ShowAtStartupIsCreatedTrueAndKept) {
    EXPECT_FALSE(registry->valueExists(QStringLiteral("Show Presentation")));
    {
        auto f = form();
        EXPECT_TRUE(f->ShowAtStartup());
        EXPECT_TRUE(registry->readBool(QStringLiteral("Show Presentation"), false));
        f->CheckBox1->click();
    }
    EXPECT_FALSE(registry->readBool(QStringLiteral("Show Presentation"), true));
    EXPECT_FALSE(form()->ShowAtStartup());
}

TEST_F(PresentationTest, SheetWithoutChaptersSaysSo) {
    wb::Workbook book;
    TWalkThroughGroup model;
    model.Init(book.sheet(1), QStringLiteral("wtg.vts"), walk, walk);
    TWalkThroughGroupForm f(std::move(model), nullptr);
    f.NextButtonClick();
    f.PrevButtonClick();
    f.MoreInfoButtonClick();
    EXPECT_EQ(f.SlideNumber(), 0);
    EXPECT_FALSE(f.AskNextQuestion());
}

} // namespace
