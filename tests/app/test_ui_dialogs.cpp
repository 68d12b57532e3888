// Small dialogs: TDC offset, exercise choice, about box, sheet name, warning window.

#include "app/ui/aboutbox.h"
#include "app/ui/askexptdlg.h"
#include "app/ui/changesheetnamedlg.h"
#include "app/ui/formmessagebox.h"
#include "app/ui/offsetform.h"
#include "manual_clock.h"
#include "platform/services/registry.h"
#include "test_ui_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tessary;

namespace {

class DialogTest : public test::UiTest {};

TEST_F(DialogTest, OffsetIsStoredAndShownAgainAfterARestart) {
    auto registry = std::make_unique<RigRegistry>(QStringLiteral("Engine Rig"), 2.0f);
    auto accessor = [&registry] { return registry.get(); };
    {
        TOffsetForm form(accessor);
        EXPECT_EQ(form.OffsetEdit->text(), QStringLiteral("0"));
        EXPECT_TRUE(registry->valueExists(QStringLiteral("TDC Offset"))) << "0 written";
        form.show();
        form.OffsetEdit->setText(QStringLiteral("2.5"));
        form.OKButtonClick();
        EXPECT_DOUBLE_EQ(form.Offset, 2.5);
        form.show();
        form.OffsetEdit->setText(QStringLiteral("abc"));
        form.OKButtonClick();
        EXPECT_DOUBLE_EQ(form.Offset, 2.5) << "text that is no number changes nothing";
    }
    registry = std::make_unique<RigRegistry>(QStringLiteral("Engine Rig"), 2.0f);
    TOffsetForm again(accessor);
    EXPECT_DOUBLE_EQ(again.Offset, 2.5);
    EXPECT_EQ(again.OffsetEdit->text(), QStringLiteral("2.5"));
}

TEST_F(DialogTest, OffsetWithoutARigKeyIsZeroAndKeptInMemory) {
    TOffsetForm form([] { return static_cast<RigRegistry*>(nullptr); });
    form.OffsetEdit->setText(QStringLiteral("-1.25"));
    form.OKButtonClick();
    EXPECT_DOUBLE_EQ(form.Offset, -1.25);
}

TEST(ParseNumberText, AcceptsNumbersOnly) {
    EXPECT_EQ(parseNumberText(QStringLiteral(" 2.5 ")), 2.5);
    EXPECT_EQ(parseNumberText(QStringLiteral("-10")), -10.0);
    for (const char* bad : {"abc", "", "2.5x", "inf", "nan"})
        EXPECT_FALSE(parseNumberText(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST_F(DialogTest, ExerciseDialogGrowsWithTheListAndHighlightsTheFirst) {
    TAskExptDlg dialog(QStringLiteral("Heat Exchanger"), true);
    for (int k = 1; k <= 8; ++k)
        dialog.setOption(QStringLiteral("Exercise %1").arg(k));
    dialog.show();
    EXPECT_GE(dialog.height(), 8 * 25 + 180);
    EXPECT_EQ(dialog.Selected(), -1);
    EXPECT_TRUE(dialog.findChildren<QRadioButton*>().at(0)->isChecked());
    dialog.findChildren<QRadioButton*>().at(4)->setChecked(true);
    dialog.LoadButtonClick();
    EXPECT_EQ(dialog.Selected(), 5);
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_FALSE(dialog.isVisible());
    QApplication::restoreOverrideCursor();
}

TEST_F(DialogTest, ExerciseDialogShowsTheLogoOfTheEdition) {
    TAskExptDlg education(QStringLiteral("Rig"), true);
    EXPECT_NE(education.findChild<QLabel*>(QStringLiteral("educationLogo")), nullptr);
    EXPECT_NE(education.findChild<QLabel*>(QStringLiteral("note")), nullptr);
    TAskExptDlg industrial(QStringLiteral("Rig"), false);
    EXPECT_NE(industrial.findChild<QLabel*>(QStringLiteral("industrialLogo")), nullptr);
    EXPECT_EQ(industrial.findChild<QLabel*>(QStringLiteral("note")), nullptr);
    for (QPushButton* b : industrial.findChildren<QPushButton*>()) {
        if (b->text() == u"Help") {
            EXPECT_FALSE(b->isEnabled());
        }
    }
}

TEST_F(DialogTest, AboutBoxTexts) {
    AboutInfo info;
    info.baseName = QStringLiteral("tessary");
    info.versionText = QStringLiteral("3.6.0.12");
    EXPECT_EQ(TAboutBox::shellVersionText(info), QStringLiteral("tessary build 3.6.0.12"));
    test::ScopedClock clock(QDateTime(QDate(2031, 5, 2), QTime(8, 0)));
    EXPECT_EQ(TAboutBox::noticeText(QStringLiteral("Copyright Corvane")),
              QStringLiteral("Copyright Corvane 2031"));
    clock->setNow(QDateTime());
    EXPECT_EQ(TAboutBox::noticeText(QStringLiteral("Copyright Corvane")),
              QStringLiteral("Copyright Corvane This Year"));
}

TEST_F(DialogTest, AboutBoxOffersOnlyWebAddresses) {
    AboutInfo info;
    info.website = QUrl(QStringLiteral("file:///etc/passwd"));
    TAboutBox unsafe(info);
    EXPECT_EQ(unsafe.findChildren<QPushButton*>().size(), 1) << "OK only";
    info.website = QUrl(QStringLiteral("https://example.org/"));
    TAboutBox web(info);
    EXPECT_EQ(web.findChildren<QPushButton*>().size(), 2);
}

TEST_F(DialogTest, SheetNameIsSelectedForTyping) {
    TChangeSheetNameDlg dialog;
    dialog.SheetName->setText(QStringLiteral("Sheet3"));
    dialog.show();
    EXPECT_EQ(dialog.SheetName->selectedText(), QStringLiteral("Sheet3"));
}

TEST_F(DialogTest, WarningWindowBreaksLinesAtCarriageReturns) {
    TFormMessageBox box;
    box.setMessage(QStringLiteral("first\rsecond"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Warning!"));
    EXPECT_EQ(box.message(), QStringLiteral("first\nsecond"));
}

} // namespace
