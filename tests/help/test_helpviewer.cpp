// The help window on a small help file made by the build: requests of every form land on
// the right page, and what cannot be shown is reported by name.

#include "app/ui/helpviewer.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "test_application.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Sends requests and hints to a help window and checks the page reached, the title, the visibility
// and the recorded messages. Each test starts with a new window and a configuration whose program
// help and rig help are both the sample file. ShowRequest uses the program help for false and the
// rig help for true, while ShowHint takes the file from the hint's text. Messages add up within a
// test, so each count includes those of earlier calls.
class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        // The slash at the end matters because names are joined straight on. Hints find the sample
        // as this folder plus "sample.chm", so the built file must bear that name.
        const QString folder = QFileInfo(QStringLiteral(SAMPLE_CHM)).absolutePath() + u'/';
        config.HelpFileRoot = folder;
        config.ShellHelpFile = folder + QStringLiteral("sample.chm");
        config.RigHelpFile = config.ShellHelpFile;
        config.DefinedRigHelpFile = true;
        config.FRigHelpStringsSet = {
            QStringLiteral("Using the Equipment=Topics\\Using_the_Equipment.htm")};
        owned = std::make_unique<THelpViewer>();
    }
    TRigConfig config;
    // Held by pointer because a widget needs the application object, which SetUp creates first; a
    // plain member would be constructed before SetUp runs.
    std::unique_ptr<THelpViewer> owned;
    THelpViewer& viewer() { return *owned; }
    test::ScopedMessages messages;
};

TEST_F(HelpViewerTest, ContextNumberOpensItsPage) {
    viewer().ShowRequest(config, false, QStringLiteral("7"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Topics/Page_B.htm"));
    EXPECT_EQ(viewer().currentFile(), config.ShellHelpFile);
    EXPECT_TRUE(viewer().isVisible());
    EXPECT_EQ(viewer().windowTitle(), QStringLiteral("Help - Sample & help"));
    viewer().ShowRequest(config, true, QStringLiteral("&Contents"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Contents.htm"));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(HelpViewerTest, DisplayNameWithAmpersandOpensItsTarget) {
    viewer().ShowRequest(config, true, QStringLiteral("&Using the Equipment"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Topics/Using_the_Equipment.htm"));
}

TEST_F(HelpViewerTest, PagePathAndHintOpenThePageAtItsAnchor) {
    viewer().ShowRequest(config, true, QStringLiteral("Topics\\Page_B.htm"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Topics/Page_B.htm"));
    // Page_B is already showing, so the window goes back to the contents first; otherwise the hint
    // could do nothing and still seem to have opened it.
    viewer().ShowRequest(config, true, QStringLiteral("Contents"));
    viewer().ShowHint(config, QStringLiteral("sample>main.Topics\\Page_B.htm#T1"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Topics/Page_B.htm#T1"));
    EXPECT_EQ(config.HelpWindow, QStringLiteral(">main"));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(HelpViewerTest, PageLeavingTheArchiveIsRefused) {
    // Opens a known page so that the checks below can tell that a refusal leaves it in place.
    viewer().ShowRequest(config, true, QStringLiteral("Contents"));
    viewer().ShowRequest(config, true, QStringLiteral("..\\..\\secret.htm"));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Contents.htm"));
    ASSERT_EQ(messages->recorded.size(), 1u);
    EXPECT_TRUE(messages->anyContains(QStringLiteral("lies outside the help file")));
    viewer().ShowHint(config, QStringLiteral("../evil>main.x"));
    viewer().ShowHint(config, QStringLiteral("sub\\evil>main.x"));
    // One refused page plus two refused hints, one with each kind of slash. The page and the hints
    // have different messages.
    EXPECT_EQ(messages->recorded.size(), 3u);
    EXPECT_TRUE(messages->anyContains(QStringLiteral("outside the help folder")));
    EXPECT_EQ(viewer().currentPage(), QStringLiteral("Contents.htm"));
}

TEST_F(HelpViewerTest, UnknownContextAndPageAreReportedWithTheFile) {
    viewer().ShowRequest(config, false, QStringLiteral("99"));
    viewer().ShowRequest(config, true, QStringLiteral("Nowhere.htm"));
    ASSERT_EQ(messages->recorded.size(), 2u);
    EXPECT_TRUE(messages->recorded[0].text.contains(QStringLiteral("context number 99")));
    EXPECT_TRUE(messages->recorded[1].text.contains(QStringLiteral("Nowhere.htm")));
    // Both requests went to different help settings, but these hold the same path, so one check
    // fits both messages.
    for (const auto& m : messages->recorded)
        EXPECT_TRUE(m.text.contains(config.ShellHelpFile));
}

TEST_F(HelpViewerTest, MissingCorruptAndOldFormatFilesAreNamed) {
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bad.chm")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    // Flushes the bytes to disk before the viewer opens the file.
    bad.close();
    // Hints now resolve in the temporary folder: "bad.1" asks for context 1 of bad.chm there.
    config.HelpFileRoot = dir.path() + u'/';
    viewer().ShowHint(config, QStringLiteral("missing.1"));
    viewer().ShowHint(config, QStringLiteral("bad.1"));
    // This file is not created, yet the message expected is the one about the .hlp format, so the
    // name alone must decide it.
    config.ShellHelpFile = dir.filePath(QStringLiteral("tessar32.hlp"));
    viewer().ShowRequest(config, false, QStringLiteral("7"));
    ASSERT_EQ(messages->recorded.size(), 3u);
    EXPECT_TRUE(messages->recorded[0].text.contains(dir.filePath(QStringLiteral("missing.chm"))));
    EXPECT_TRUE(messages->recorded[1].text.contains(dir.filePath(QStringLiteral("bad.chm"))));
    EXPECT_TRUE(messages->recorded[2].text.contains(QStringLiteral("(.hlp)")));
    // None of the three requests succeeded, so the window must not have appeared.
    EXPECT_FALSE(viewer().isVisible());
}

} // namespace
