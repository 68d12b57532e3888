/*
 * Checks how launcher parameters become a TLauncherParams and how file names are found on a disc.
 * The first half passes INI text straight to ParseParams, with one table row per rule about
 * titles, installer paths, button kinds and slides. The second half writes real files into a
 * temporary folder and goes through LoadParams and ResolveOnDisc, where letter case, backslashes
 * and missing files matter. ParseParams takes no folder, so the table rows state through a flag
 * whether a help file is present, while LoadParams finds that out itself.
 */
#include "launcher/core/discpath.h"
#include "launcher/core/params.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// One letter per button: '-' hidden, 'S' slides, 'P' program, 'H' help.
QString Kinds(const TLauncherParams& params) {
    QString kinds;
    for (const TButtonEntry& button : params.Buttons) {
        // There is no default branch: a kind outside these four adds no letter, so the string
        // comes out shorter than the five letters the rows expect and the comparison fails.
        switch (button.Kind) {
        case TButtonKind::Hidden:
            kinds += u'-';
            break;
        case TButtonKind::Presentation:
            kinds += u'S';
            break;
        case TButtonKind::Program:
            kinds += u'P';
            break;
        case TButtonKind::Help:
            kinds += u'H';
            break;
        }
    }
    return kinds;
}

// The initialisers double as the expected result for an empty file. A row therefore spells out its
// input and just the results that differ from the defaults; changing a default here changes what
// many rows expect.
struct ParamCase {
    const char* name;
    QByteArray text;
    bool isWow64 = false;
    bool helpPresent = false;
    // The space at the end is part of the expected title: a file with Title=Lab rigs has to give
    // "Lab rigs " too.
    const char* title = "Welcome to Pellamy ";
    const char* installer = "install\\setup.exe";
    // Two spaces, because the title from [Install] goes between them and is empty here. With
    // Title=Rig the text becomes "Install the Rig software".
    const char* installDescription = "Install the  software";
    const char* kinds = "-----";
    int helpButton = 0;
    qsizetype slidesOfButton1 = 0;
};

// GoogleTest finds this overload through the namespace of ParamCase and prints the name for a
// failing row, instead of dumping the bytes of the struct.
void PrintTo(const ParamCase& c, std::ostream* os) {
    *os << c.name;
}

// Slides(2) gives Slide1=s1.bmp and Slide2=s2.bmp below a captioned [BUTTON1]. The numbering
// starts at 1 and has no gaps, since a gap would end the slides early.
QByteArray Slides(int count) {
    QByteArray text = "[BUTTON1]\nText=Many\n";
    for (int n = 1; n <= count; ++n)
        text += "Slide" + QByteArray::number(n) + "=s" + QByteArray::number(n) + ".bmp\n";
    return text;
}

// The bytes come from a formula, so a failure can be repeated. 7919 is odd, so each stretch of 256
// bytes holds every byte value once, including zero, line breaks, brackets and equals signs; the
// 4096 bytes repeat that 16 times.
QByteArray Garbage() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919 + 13) % 256);
    return bytes;
}

class ParamFile : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParamFile, Reads) {
    const ParamCase& c = GetParam();
    TLauncherParams params = ParseParams(c.text, c.isWow64);
    // Placing help is a separate step after parsing because it depends on which buttons ended up
    // in use. With "SP---" help goes to button 3 and gives "SPH--"; with "SSSSS" nothing is free
    // and HelpButton stays 0.
    if (c.helpPresent)
        PlaceHelpButton(params);
    // A title longer than 100 characters is compared by its last three, so the 1 MB row can expect
    // "xx " and a failure does not print a megabyte. Shorter titles are compared whole.
    EXPECT_EQ(params.Title.size() > 100 ? params.Title.right(3) : params.Title,
              QString::fromUtf8(c.title));
    EXPECT_EQ(params.InstallProgramLocation, QString::fromUtf8(c.installer));
    EXPECT_EQ(params.InstallDescription, QString::fromUtf8(c.installDescription));
    EXPECT_EQ(Kinds(params), QString::fromUtf8(c.kinds));
    EXPECT_EQ(params.HelpButton, c.helpButton);
    EXPECT_EQ(params.Button(1).Slides.size(), c.slidesOfButton1);
}

// No name generator is given, so the tests are numbered and the row names, which contain spaces,
// show up as the printed parameter. Rows that share their text and differ in isWow64 or
// helpPresent belong together: the same driver entry has to give "-----" with isWow64 set and
// "P----" without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamFile,
    ::testing::Values(
        ParamCase{.name = "empty file: every default"},
        ParamCase{.name = "binary garbage: every default", .text = Garbage()},
        ParamCase{.name = "names ignore letter case",
                  .text = "[title]\nTITLE=Lab rigs\n[INSTALL]\npath=Setup\\Go.exe\n"
                          "TiTlE=Rig\n[button1]\ntext=One\nslide1=a.bmp\n",
                  .title = "Lab rigs ",
                  .installer = "Setup\\Go.exe",
                  .installDescription = "Install the Rig software",
                  .kinds = "S----",
                  .slidesOfButton1 = 1},
        ParamCase{.name = "32-bit program on 64-bit Windows takes pathx86",
                  .text = "[Install]\nPath=p32.exe\npathx86=p64.exe\n",
                  .isWow64 = true,
                  .installer = "p64.exe"},
        ParamCase{.name = "elsewhere Path",
                  .text = "[Install]\nPath=p32.exe\npathx86=p64.exe\n",
                  .installer = "p32.exe"},
        ParamCase{.name = "a button without text is hidden",
                  .text = "[BUTTON2]\nTitle=No caption\nSlide1=a.bmp\n[BUTTON3]\nText=Go\n"
                          "Execute=go.exe\n",
                  .kinds = "--P--"},
        ParamCase{.name = "slides until the first empty one",
                  .text = "[BUTTON1]\nText=T\nSlide1=a\nSlide2=b\nSlide3=\nSlide4=d\n",
                  .kinds = "S----",
                  .slidesOfButton1 = 2},
        ParamCase{.name = "a missing slide key ends the slides",
                  .text = "[BUTTON1]\nText=T\nSlide1=a\nSlide3=c\n",
                  .kinds = "S----",
                  .slidesOfButton1 = 1},
        ParamCase{.name = "ten thousand slides",
                  .text = Slides(10000),
                  .kinds = "S----",
                  .slidesOfButton1 = 10000},
        ParamCase{.name = "driver installer hidden on 64-bit Windows",
                  .text = "[BUTTON1]\nText=Driver\nExecute=driver\\setup.exe\n",
                  .isWow64 = true},
        ParamCase{.name = "driver installer offered on 32-bit Windows",
                  .text = "[BUTTON1]\nText=Driver\nExecute=driver\\setup.exe\n",
                  .kinds = "P----"},
        ParamCase{.name = "only that exact entry is the driver installer",
                  .text = "[BUTTON1]\nText=Driver\nExecute=Driver\\Setup.exe\n",
                  .isWow64 = true,
                  .kinds = "P----"},
        ParamCase{.name = "help after two presentations",
                  .text = "[BUTTON1]\nText=A\nSlide1=a\n[BUTTON2]\nText=B\nSlide1=b\n",
                  .helpPresent = true,
                  .kinds = "SSH--",
                  .helpButton = 3,
                  .slidesOfButton1 = 1},
        ParamCase{.name = "no help file, no help button",
                  .text = "[BUTTON1]\nText=A\nSlide1=a\n",
                  .kinds = "S----",
                  .slidesOfButton1 = 1},
        ParamCase{.name = "help on the first button when nothing else is offered",
                  .helpPresent = true,
                  .kinds = "H----",
                  .helpButton = 1},
        ParamCase{.name = "a program button keeps its place, help takes the next",
                  .text = "[BUTTON1]\nText=A\nSlide1=a\n[BUTTON2]\nText=Run\nExecute=r.exe\n",
                  .helpPresent = true,
                  .kinds = "SPH--",
                  .helpButton = 3,
                  .slidesOfButton1 = 1},
        ParamCase{.name = "five presentations leave no place for help",
                  .text = "[BUTTON1]\nText=1\nSlide1=a\n[BUTTON2]\nText=2\nSlide1=a\n"
                          "[BUTTON3]\nText=3\nSlide1=a\n[BUTTON4]\nText=4\nSlide1=a\n"
                          "[BUTTON5]\nText=5\nSlide1=a\n",
                  .helpPresent = true,
                  .kinds = "SSSSS",
                  .slidesOfButton1 = 1},
        ParamCase{.name = "a 1 MB line",
                  .text = "[Title]\nTitle=" + QByteArray(1 << 20, 'x') + "\n",
                  .title = "xx "},
        ParamCase{.name = "Windows-1252 text",
                  .text = "[Title]\nTitle=Caf\xe9 \x80 rigs\n",
                  .title = "Caf\u00e9 \u20ac rigs "},
        ParamCase{
            .name = "UTF-8 text", .text = "[Title]\nTitle=Caf\xc3\xa9\n", .title = "Caf\u00e9 "}));

// The table above registers as Cases/ParamFile, so this plain test can use the name ParamFile
// without mixing two fixtures in one suite.
TEST(ParamFile, ProgramButtonKeepsItsEntries) {
    const TLauncherParams params = ParseParams(
        "[BUTTON4]\nText=Run\nTitle=Runs it\nExecute=tools\\run.exe\nParams=-a \"b c\"\n"
        "Directory=tools\n",
        false);
    const TButtonEntry& button = params.Button(4);
    EXPECT_EQ(button.Kind, TButtonKind::Program);
    EXPECT_EQ(button.Title, u"Runs it");
    EXPECT_EQ(button.Execute, u"tools\\run.exe");
    // The inner quotes have to survive parsing, otherwise "b c" would reach the program as two
    // arguments.
    EXPECT_EQ(button.Params, u"-a \"b c\"");
    EXPECT_EQ(button.Directory, u"tools");
}

// Each test gets a folder of its own, which QTemporaryDir deletes together with the fixture, so
// files written by one test cannot be found by the next.
class DiscFolder : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    // Ends in a slash because the tests append relative names to it directly.
    QString Folder() const { return FDir.path() + u'/'; }
    // Creates the folders on the way, so a name such as docs/install.chm works at once. The
    // assertion leaves just this function: the test is marked as failed but its body continues.
    void Write(const QString& name, const QByteArray& bytes) {
        const QString path = Folder() + name;
        QDir().mkpath(QFileInfo(path).path());
        // The local QFile closes when the function returns, which flushes the bytes before the
        // test reads them back.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir FDir;
};

TEST_F(DiscFolder, MissingParameterFileGivesDefaultsWithoutError) {
    QString error;
    const TLauncherParams params = LoadParams(Folder(), false, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(params.Title, u"Welcome to Pellamy ");
    EXPECT_EQ(params.HelpButton, 0);
}

// Both the parameter file and the help file it names differ in letter case from what is looked up,
// and the help path uses a backslash as well. HelpButton 1 proves that both were found: no other
// button is offered, so help takes the first.
TEST_F(DiscFolder, FindsFilesWhateverTheirLetterCase) {
    Write(QStringLiteral("PARAM.INI"), "[Help]\nFile=Docs\\Install.CHM\n");
    Write(QStringLiteral("docs/install.chm"), "x");
    QString error;
    const TLauncherParams params = LoadParams(Folder(), false, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(params.HelpButton, 1);
}

// Opening a folder as a file fails whatever the permissions, so the test also works for a
// privileged user. Unlike a missing file this sets the error, yet the defaults are still returned.
TEST_F(DiscFolder, UnreadableParameterFileIsReportedAndDefaultsKept) {
    QDir().mkpath(Folder() + u"param.ini"); // a folder where the file should be
    QString error;
    const TLauncherParams params = LoadParams(Folder(), false, &error);
    EXPECT_TRUE(error.contains(u"param.ini")) << error.toStdString();
    EXPECT_EQ(params.InstallProgramLocation, u"install\\setup.exe");
}

struct PathCase {
    const char* name;
    const char* written;
    const char* found; // relative to the folder
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base beside the one from DiscFolder.
class DiscPath : public DiscFolder, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DiscPath, Resolves) {
    Write(QStringLiteral("Slides/One.bmp"), "x");
    // These two folders differ in letter case alone, so they are separate just where the file
    // system distinguishes case. The row for Slides2 then requires the exact name to win over the
    // other candidate.
    Write(QStringLiteral("slides2/a.bmp"), "x");
    Write(QStringLiteral("Slides2/a.bmp"), "y");
    // A path comes back even if nothing is there: for Slides\Two.bmp the existing folder is
    // matched, the missing file name is kept as written and the backslash becomes a slash.
    EXPECT_EQ(ResolveOnDisc(Folder(), QString::fromUtf8(GetParam().written)),
              Folder() + QString::fromUtf8(GetParam().found));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscPath,
    ::testing::Values(PathCase{"as it is", "Slides/One.bmp", "Slides/One.bmp"},
                      PathCase{"backslashes", "Slides\\One.bmp", "Slides/One.bmp"},
                      PathCase{"other letter case", "SLIDES\\one.BMP", "Slides/One.bmp"},
                      PathCase{"exact match preferred", "Slides2\\a.bmp", "Slides2/a.bmp"},
                      PathCase{"missing part kept as written", "Slides\\Two.bmp", "Slides/Two.bmp"},
                      PathCase{"below a missing folder", "none\\one.bmp", "none/one.bmp"}));

} // namespace
