/*
 * Drives the launcher's real menu window by mouse, key and signal against a temporary disc folder,
 * and checks what it shows and what it asks of the platform. The fixture writes a small disc, a
 * test alters the disc or the platform's answers, and Open then builds the menu from them. Clicks
 * go through widgets found by object name, and requests to start programs, open links or report
 * errors end up in the recording platform, where the test reads them. The disc must be prepared
 * before Open, since the menu's buttons depend on what it finds there.
 */
#include "launcher/ui/logoanimation.h"
#include "launcher/ui/mainscreen.h"
#include "launcher/ui/picturebutton.h"
#include "recordingplatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Names here use backslashes and a letter case that differs from the files SetUp writes, so the
// tests pass only if the menu resolves them. Section BUTTON4 is left out, which leaves that number
// free for help, and the program of BUTTON5 is never written.
const QByteArray kParams = "[Title]\nTitle=Sample disc\n"
                           "[Install]\nTitle=tessary\nPath=Install\\Setup.sh\n"
                           "[BUTTON1]\nText=Rigs\nTitle=The rigs\nSlide1=slides\\one.bmp\n"
                           "Slide2=SLIDES\\Two.bmp\nSlide3=slides\\three.bmp\n"
                           "[BUTTON2]\nText=Run\nTitle=Runs it\nExecute=tools\\RUN.sh\n"
                           "Params=--rig \"heat ex\"\nDirectory=Tools\n"
                           "[BUTTON3]\nText=Driver\nExecute=driver\\setup.exe\n"
                           "[BUTTON5]\nText=Gone\nExecute=tools\\missing.exe\n";

QStringList Names(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names)
        list << QString::fromUtf8(name);
    return list;
}

// Each test gets its own disc folder, platform recorder and menu; only the QApplication is shared.
class Menu : public ::testing::Test {
protected:
    // Runs once for the suite, as a process may hold only one QApplication. argc and argv are
    // static because QApplication keeps referring to them for its whole life. Test mode points
    // QStandardPaths at separate locations, away from the user's own settings.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "launcher_ui_test";
        static char* argv[] = {name, nullptr};
        QStandardPaths::setTestModeEnabled(true);
        new QApplication(argc, argv); // lives as long as the test program
    }

    // The installer, the help file and the logo animation are deliberately absent; tests that need
    // one add it before Open.
    void SetUp() override {
        ASSERT_TRUE(FDisc.isValid());
        Write(QStringLiteral("param.ini"), kParams);
        Picture(QStringLiteral("Main.bmp"), Qt::darkBlue);
        Picture(QStringLiteral("Slides/One.bmp"), Qt::red);
        Picture(QStringLiteral("Slides/two.bmp"), Qt::green);
        Picture(QStringLiteral("Slides/Three.bmp"), Qt::blue);
        Write(QStringLiteral("tools/run.sh"), "#!/bin/sh\n");
        Write(QStringLiteral("driver/setup.exe"), "MZ");
    }

    // The menu goes before the fixture's members, so the platform it uses outlives it. If it has
    // already deleted itself, the pointer is null and the delete does nothing.
    void TearDown() override { delete FMenu; }

    QString Folder() const { return FDisc.path() + u'/'; }

    // A failed ASSERT here leaves only this helper, not the calling test; the same holds for
    // Picture and Click.
    void Write(const QString& name, const QByteArray& bytes) {
        const QString path = Folder() + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void Picture(const QString& name, Qt::GlobalColor colour) {
        QDir().mkpath(QFileInfo(Folder() + name).path());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(Folder() + name, "BMP"));
    }

    // The screen rectangle is passed in, so the placement does not depend on the desktop the test
    // runs on.
    TPellamy& Open() {
        FMenu = new TPellamy(Folder(), FPlatform, QStringLiteral("https://corvane.example.com/"));
        FMenu->ShowOn(QRect(0, 0, 1024, 768));
        return *FMenu;
    }

    // Returns null when no button has that name.
    QAbstractButton* Button(const char* name) const {
        return FMenu->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    void Click(const char* name) {
        QAbstractButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        // A hidden button fails the test here, so a click stands for something the user could
        // really do.
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The names of the visible buttons, in creation order.
    QStringList VisibleButtons() const {
        QStringList names;
        for (const QAbstractButton* button : FMenu->findChildren<QAbstractButton*>())
            if (button->isVisible())
                names << button->objectName();
        return names;
    }

    // Gives the name as spelt on the disc, not as in param.ini: "two.bmp" for "SLIDES\\Two.bmp".
    QString Shown() const { return QFileInfo(FMenu->ShownPicture()).fileName(); }

    QTemporaryDir FDisc;
    TRecordingPlatform FPlatform;
    // Turns null when the menu deletes itself, which the Escape test waits for.
    QPointer<TPellamy> FMenu;
};

TEST_F(Menu, MainPageShowsTheConfiguredButtons) {
    TPellamy& menu = Open();
    EXPECT_TRUE(FPlatform.Errors.isEmpty()) << FPlatform.Errors.join(u'|').toStdString();
    // Button5 is offered although its program is missing; that is reported only on a click.
    // Without a help file there is no Button4.
    EXPECT_EQ(VisibleButtons(), Names({"Button1", "Button2", "Button3", "Button5", "InstallButton",
                                       "WebButton", "ExitButton"}));
    // The trailing space is added by the menu; param.ini has none.
    EXPECT_EQ(menu.findChild<TShadowText*>(QStringLiteral("TitleText"))->text(), u"Sample disc ");
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("Title2"))->text(), u"Runs it");
    EXPECT_EQ(Button("Button1")->text(), u"Rigs");
    EXPECT_EQ(Shown(), u"Main.bmp");
    EXPECT_TRUE(menu.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(Menu, NextPastTheLastSlideReturnsHomeWithTheSameButtons) {
    Open();
    // Taken before the presentation starts, to prove that coming home restores exactly this set.
    const QStringList home = VisibleButtons();
    Click("Button1");
    EXPECT_EQ(Shown(), u"One.bmp");
    EXPECT_EQ(VisibleButtons(), Names({"HomeButton", "NextButton", "PrevButton"}));
    EXPECT_FALSE(FMenu->findChild<TShadowText*>(QStringLiteral("TitleText"))->isVisible());
    Click("NextButton");
    EXPECT_EQ(Shown(), u"two.bmp");
    Click("NextButton");
    EXPECT_EQ(Shown(), u"Three.bmp");
    Click("NextButton");
    EXPECT_EQ(Shown(), u"Main.bmp");
    EXPECT_EQ(VisibleButtons(), home);
    EXPECT_TRUE(FMenu->findChild<TShadowText*>(QStringLiteral("TitleText"))->isVisible());
}

TEST_F(Menu, PreviousBeforeTheFirstSlideReturnsHome) {
    Open();
    Click("Button1");
    Click("NextButton");
    Click("PrevButton");
    EXPECT_EQ(Shown(), u"One.bmp");
    Click("PrevButton");
    EXPECT_EQ(Shown(), u"Main.bmp");
    EXPECT_FALSE(FMenu->SlideShow().Active());
}

TEST_F(Menu, HomeLeavesThePresentation) {
    Open();
    Click("Button1");
    Click("NextButton");
    Click("HomeButton");
    EXPECT_EQ(Shown(), u"Main.bmp");
    EXPECT_TRUE(Button("ExitButton")->isVisible());
}

TEST_F(Menu, PicturesAreFoundWhereverTheMenuWasStarted) {
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    Open();
    // The slide is opened while the current directory is still elsewhere, so a path relative to it
    // would fail. The old directory is restored before the temporary one is removed.
    Click("Button1");
    QDir::setCurrent(before);
    EXPECT_EQ(Shown(), u"One.bmp");
    EXPECT_TRUE(FPlatform.Errors.isEmpty());
}

TEST_F(Menu, MissingSlideIsReportedOnceByName) {
    QFile::remove(Folder() + u"Slides/two.bmp");
    Open();
    Click("Button1");
    Click("NextButton");
    EXPECT_TRUE(FMenu->ShownPicture().isEmpty());
    // Going back and forward reaches the missing slide a second time, yet the error count must
    // stay at 1.
    Click("PrevButton");
    Click("NextButton");
    ASSERT_EQ(FPlatform.Errors.size(), 1);
    // The message quotes the name as written in param.ini, which is what the disc's maker can look
    // up.
    EXPECT_TRUE(FPlatform.Errors[0].startsWith(u"Cannot show the picture SLIDES\\Two.bmp"))
        << FPlatform.Errors[0].toStdString();
    EXPECT_TRUE(Button("NextButton")->isVisible()); // the way on stays open
}

TEST_F(Menu, ProgramButtonStartsTheResolvedProgram) {
    Open();
    Click("Button2");
    ASSERT_EQ(FPlatform.Opened.size(), 1);
    EXPECT_EQ(FPlatform.Opened[0].Path, Folder() + u"tools/run.sh");
    // The quotes in Params keep "heat ex" together, so the line splits into two arguments, not
    // three.
    EXPECT_EQ(FPlatform.Opened[0].Arguments, Names({"--rig", "heat ex"}));
    EXPECT_EQ(FPlatform.Opened[0].WorkingDirectory, Folder() + u"tools");
    EXPECT_EQ(Shown(), u"Main.bmp");
}

TEST_F(Menu, ProgramThatIsNotThereIsReported) {
    Open();
    Click("Button5");
    EXPECT_TRUE(FPlatform.Opened.isEmpty());
    ASSERT_EQ(FPlatform.Errors.size(), 1);
    EXPECT_TRUE(FPlatform.Errors[0].startsWith(u"Cannot open tools\\missing.exe"));
}

TEST_F(Menu, MissingInstallerIsReported) {
    Open();
    Click("InstallButton");
    EXPECT_EQ(FPlatform.Errors, Names({"Setup folder cannot be found"}));
    // The label takes "tessary" from the Title of the Install section.
    EXPECT_EQ(FMenu->findChild<QLabel*>(QStringLiteral("InstallButtonTitle"))->text(),
              u"Install the tessary software");
}

TEST_F(Menu, InstallerStarts) {
    Write(QStringLiteral("install/setup.sh"), "#!/bin/sh\n");
    Open();
    Click("InstallButton");
    ASSERT_EQ(FPlatform.Opened.size(), 1);
    EXPECT_EQ(FPlatform.Opened[0].Path, Folder() + u"install/setup.sh");
    EXPECT_TRUE(FPlatform.Errors.isEmpty());
}

TEST_F(Menu, WebButtonOpensTheWebSite) {
    Open();
    Click("WebButton");
    EXPECT_EQ(FPlatform.Urls, QList<QUrl>({QUrl(QStringLiteral("https://corvane.example.com/"))}));
}

TEST_F(Menu, EscapeClosesTheMenu) {
    Open();
    FMenu->activateWindow();
    // Key events need an active window, so the test waits for activation before pressing Escape.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMenu.data()));
    QTest::keyClick(FMenu.data(), Qt::Key_Escape);
    // The menu may be deleted later from the event loop, so the test polls for up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return FMenu.isNull(); }, 5000));
}

TEST_F(Menu, DriverInstallerIsNotOfferedOn64BitWindows) {
    // Set before Open, because the answer decides which buttons are shown.
    FPlatform.Wow64.IsWow64 = true;
    Open();
    EXPECT_FALSE(Button("Button3")->isVisible());
    EXPECT_TRUE(Button("Button2")->isVisible());
}

TEST_F(Menu, FailedSixtyFourBitCheckIsReported) {
    FPlatform.Wow64.Error = QStringLiteral("IsWow64: bad process handle");
    Open();
    EXPECT_EQ(FPlatform.Errors, Names({"IsWow64: bad process handle"}));
    // When the check fails the driver stays on offer; only a positive answer hides it.
    EXPECT_TRUE(Button("Button3")->isVisible());
}

TEST_F(Menu, NarrowScreenIsWarnedAbout) {
    // Built without Open, which would use a screen 1024 wide and give no warning.
    FMenu = new TPellamy(Folder(), FPlatform, {});
    FMenu->ShowOn(QRect(0, 0, 640, 480));
    EXPECT_EQ(FPlatform.Warnings,
              Names({"Setup has detected that your screen is not sized at 800 x 600. "
                     "Problems may be experienced with your display."}));
}

TEST_F(Menu, WideScreenGetsACentredWindow) {
    Open();
    EXPECT_TRUE(FPlatform.Warnings.isEmpty());
    EXPECT_EQ(FMenu->geometry(), QRect(112, 84, 800, 600));
}

TEST_F(Menu, BrokenParameterFileGivesTheDefaultMenu) {
    QByteArray garbage(100000, '\0');
    // 131 is odd, so any 256 consecutive bytes take every value once (7, 138, 13 and so on), line
    // breaks, brackets and zeros included. The content is the same on every run.
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) % 256);
    Write(QStringLiteral("param.ini"), garbage);
    Open();
    EXPECT_EQ(FMenu->findChild<TShadowText*>(QStringLiteral("TitleText"))->text(),
              u"Welcome to Pellamy ");
    // No configurable button survives; the three fixed ones remain usable.
    EXPECT_EQ(VisibleButtons(), Names({"InstallButton", "WebButton", "ExitButton"}));
}

TEST_F(Menu, HelpButtonOpensTheHelpPage) {
    // The file alone brings up the help button, as param.ini does not mention it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSARY_BINARY_DIR "/disc/installation.chm"),
                            Folder() + u"installation.chm"));
    Open();
    QAbstractButton* help = Button("Button4"); // after the one presentation and the program
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), u"Help");
    EXPECT_EQ(FMenu->findChild<QLabel*>(QStringLiteral("Title4"))->text(),
              u"How to install Corvane Software");
    Click("Button4");
    auto* page = FMenu->findChild<QTextBrowser*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->source().path(), u"/Preliminaries/Contents.htm");
    EXPECT_TRUE(page->toPlainText().contains(u"Installing tessary"));
    EXPECT_TRUE(FPlatform.Errors.isEmpty()) << FPlatform.Errors.join(u'|').toStdString();
}

TEST_F(Menu, HelpLinksLeadToOtherPages) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSARY_BINARY_DIR "/disc/installation.chm"),
                            Folder() + u"installation.chm"));
    Open();
    Click("Button4");
    auto* page = FMenu->findChild<QTextBrowser*>();
    ASSERT_NE(page, nullptr);
    // The signal is emitted directly, so no link has to be located in the text. The relative name
    // is resolved against the current page's folder, Preliminaries, while the web address below
    // goes to the platform.
    Q_EMIT page->anchorClicked(QUrl(QStringLiteral("Requirements.htm")));
    EXPECT_EQ(page->source().path(), u"/Preliminaries/Requirements.htm");
    Q_EMIT page->anchorClicked(QUrl(QStringLiteral("https://corvane.example.com/help")));
    EXPECT_EQ(FPlatform.Urls.size(), 1);
}

TEST_F(Menu, HelpFileThatIsNoHelpFileIsReported) {
    Write(QStringLiteral("installation.chm"), "not a help file");
    Open();
    // The button is offered because the file exists; its content is found unreadable only on
    // opening.
    Click("Button4");
    ASSERT_EQ(FPlatform.Errors.size(), 1);
    EXPECT_TRUE(FPlatform.Errors[0].contains(u"cannot be read"));
}

TEST_F(Menu, MissingLogoAnimationShowsTheStillLogo) {
    Open();
    EXPECT_FALSE(FMenu->Logo()->Playing());
    EXPECT_TRUE(FMenu->Logo()->FallbackReason().contains(u"corlogo.avi not found"));
}

TEST_F(Menu, UndecodableLogoAnimationShowsTheStillLogo) {
    Write(QStringLiteral("corlogo.avi"), QByteArray(4096, 'x'));
    Open();
    // Decoding may fail some time after the window is shown, hence the wait of up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FMenu->Logo()->Playing(); }, 20000));
    // "cannot be played", or "no media backend" on a system without one.
    EXPECT_TRUE(FMenu->Logo()->FallbackReason().contains(u"corlogo.avi"));
}

} // namespace
