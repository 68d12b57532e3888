// The compiled help reader against a small help file made by the build.

#include "platform/help/chmfile.h"
#include "test_application.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Opens compiled help files through TChmFile and compares the results with fixed expectations.
// Fixture tests open the sample named by SAMPLE_CHM afresh, then read its title, contents, index,
// context numbers, page names and word search. Failure tests write a few bytes, or the start of
// the sample, into a temporary folder and expect Open to return false with a message holding the
// path. The topic tests open no file, because chmTopic works on a string alone. Expected titles
// and pages mirror the sample, so the two must change together.
const QString kSample = QStringLiteral(SAMPLE_CHM);

class ChmFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests use the open file
    // without checking it again.
    void SetUp() override {
        test::ensureApplication();
        QString error;
        ASSERT_TRUE(file.Open(kSample, &error)) << error.toStdString();
    }
    TChmFile file;
};

TEST_F(ChmFileTest, ReadsTitleContentsAndIndex) {
    EXPECT_EQ(file.Title(), QStringLiteral("Sample & help"));
    EXPECT_EQ(file.DefaultPage(), QStringLiteral("Contents.htm"));
    const QList<TChmEntry> contents = file.Contents();
    // The fatal size check guards the indexing below, which is not valid past the end of a QList.
    ASSERT_EQ(contents.size(), 3);
    EXPECT_EQ(contents[0].name, QStringLiteral("Sample contents"));
    EXPECT_EQ(contents[0].level, 0);
    EXPECT_EQ(contents[2].page, QStringLiteral("Topics/Page_B.htm"));
    // Levels count from 0, so this third entry sits one step deeper than the first.
    EXPECT_EQ(contents[2].level, 1);
    const QList<TChmEntry> index = file.Index();
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index[0].page, QStringLiteral("Topics/Page_B.htm#T1"));
    EXPECT_EQ(index[1].name, QStringLiteral("Pump & heater"));
}

TEST_F(ChmFileTest, MapsContextNumbersToPages) {
    EXPECT_EQ(file.ContextPage(1), QStringLiteral("Contents.htm"));
    EXPECT_EQ(file.ContextPage(7), QStringLiteral("Topics/Page_B.htm"));
    // An unmapped number yields an empty string. Null and empty QStrings compare equal, so this
    // accepts either.
    EXPECT_EQ(file.ContextPage(8), QString());
}

struct FindCase {
    const char* name;
    const char* asked;
    const char* found;
};

// ChmFileTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ChmFindTest : public ChmFileTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ChmFindTest, FindsPagesAsCallersNameThem) {
    EXPECT_EQ(file.FindPage(QString::fromUtf8(GetParam().asked)),
              QString::fromUtf8(GetParam().found));
}

// Lookup ignores letter case and returns the archive's own spelling, adds a left-out .htm, and
// finds a bare name inside a folder. A folder that is given must match: Other/Page_B.htm finds
// nothing although Topics holds a page of that name.
INSTANTIATE_TEST_SUITE_P(
    Pages, ChmFindTest,
    ::testing::Values(FindCase{"Path", "Topics/Page_B.htm", "Topics/Page_B.htm"},
                      FindCase{"LetterCase", "topics/PAGE_B.HTM", "Topics/Page_B.htm"},
                      FindCase{"NoExtension", "Topics/Page_B", "Topics/Page_B.htm"},
                      FindCase{"BaseName", "Using_the_Equipment", "Topics/Using_the_Equipment.htm"},
                      FindCase{"WrongFolder", "Other/Page_B.htm", ""},
                      FindCase{"Missing", "Nowhere", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ChmFileTest, SearchFindsPagesHoldingEveryWord) {
    const QList<TChmEntry> found = file.Search(QStringLiteral("HEAT stream"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].page, QStringLiteral("Topics/Page_B.htm"));
    EXPECT_EQ(found[0].name, QStringLiteral("Page B"));
    // One matching word is not enough: "heat" alone occurs in Page B, as the search above shows. A
    // query of blanks finds nothing rather than every page.
    EXPECT_TRUE(file.Search(QStringLiteral("heat nowhere")).isEmpty());
    EXPECT_TRUE(file.Search(QStringLiteral("  ")).isEmpty());
}

struct OpenFailure {
    const char* name;
    const char* file;    // created in a temporary folder; empty: not created
    // A null array, QByteArray(), means that no file is written; an empty but non-null one would
    // still create a file.
    QByteArray contents; // its bytes
    const char* message; // part of the message
};

class ChmOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(ChmOpenFailureTest, NamesTheFile) {
    QTemporaryDir dir;
    const OpenFailure& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    if (!c.contents.isNull()) {
        // Leaving this block destroys f, which flushes and closes it before Open reads the same
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contents);
    }
    TChmFile file;
    QString error;
    EXPECT_FALSE(file.Open(path, &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
}

// The byte strings with embedded zeros pass their length, since QByteArray would otherwise stop at
// the first zero: "ITSF\x03\0\0\0" would shrink from 8 bytes to 5.
INSTANTIATE_TEST_SUITE_P(
    Files, ChmOpenFailureTest,
    ::testing::Values(OpenFailure{"Missing", "none.chm", QByteArray(), "cannot be found"},
                      OpenFailure{"NotAHelpFile", "bad.chm", QByteArray("not a help file"),
                                  "damaged or not a compiled help file"},
                      OpenFailure{"Truncated", "cut.chm", QByteArray("ITSF\x03\0\0\0", 8),
                                  "damaged or not a compiled help file"},
                      OpenFailure{"WinHelp", "old.hlp", QByteArray("?_\x03\0", 4),
                                  "Windows Help (.hlp) format"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ChmOpenFailure, CutCopyOfARealHelpFileIsRefused) {
    QFile sample(kSample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("cut.chm")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The sample must be longer than 200 bytes, or the copy would be complete and open normally.
    cut.write(sample.read(200));
    cut.close();
    TChmFile file;
    QString error;
    EXPECT_FALSE(file.Open(cut.fileName(), &error));
    EXPECT_TRUE(error.contains(cut.fileName()));
}

struct TopicCase {
    const char* name;
    const char* topic;
    bool allowed;
    const char* page;
    const char* anchor;
};

class ChmTopicTest : public ::testing::TestWithParam<TopicCase> {};

TEST_P(ChmTopicTest, KeepsTopicsInsideTheArchive) {
    const TopicCase& c = GetParam();
    const std::optional<TChmTopic> topic = chmTopic(QString::fromUtf8(c.topic));
    ASSERT_EQ(topic.has_value(), c.allowed);
    // For a refused topic the optional is empty and must not be dereferenced, so the page and
    // anchor of such a row go unread.
    if (!topic)
        return;
    EXPECT_EQ(topic->page, QString::fromUtf8(c.page));
    EXPECT_EQ(topic->anchor, QString::fromUtf8(c.anchor));
}

// "Teaching\\Nomenclature.htm#T1>main" becomes page Teaching/Nomenclature.htm with anchor T1, and
// the window name is dropped. A ".." counts as a parent step only when it is a whole path part, so
// a..b.htm stays allowed.
INSTANTIATE_TEST_SUITE_P(
    Topics, ChmTopicTest,
    ::testing::Values(TopicCase{"Backslashes", "Teaching\\Nomenclature.htm", true,
                                "Teaching/Nomenclature.htm", ""},
                      TopicCase{"AnchorAndWindow", "Teaching\\Nomenclature.htm#T1>main", true,
                                "Teaching/Nomenclature.htm", "T1"},
                      TopicCase{"Parent", "..\\..\\secret.htm", false, "", ""},
                      TopicCase{"ParentInside", "Teaching/../../x.htm", false, "", ""},
                      TopicCase{"Absolute", "/etc/passwd", false, "", ""},
                      TopicCase{"AbsoluteBackslash", "\\Windows\\x.htm", false, "", ""},
                      TopicCase{"Drive", "C:\\x.htm", false, "", ""},
                      TopicCase{"DotsInANameStay", "a..b.htm", true, "a..b.htm", ""}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
