// What each help operation of the configuration shows: file, kind and target.

#include "rig/rigcfg.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Passes help values to TRigConfig and compares the THelpRequest that comes back, without opening
// a help file itself. Each table row chooses an entry point through its Op; the one parameterised
// test sets the row's two flags, makes the call and builds the wanted request from the remaining
// fields. The fixture supplies the folder, both help file paths and the list of display names. A
// separate test covers the window name, which the configuration keeps from one hint to the next.
const QString kRoot = QStringLiteral("/rig/help/");
// Built from kRoot, which must stay defined above it because these constants are initialised in
// order. File names are appended directly, so kRoot ends in a slash.
const QString kShell = kRoot + QStringLiteral("tessar32.chm");
const QString kRig = kRoot + QStringLiteral("heatex.chm");

struct RequestCase {
    const char* name;
    bool robohelp;
    bool rigFile;
    enum Op { Shell, Rig, Hint, MoreShell, MoreRig, MoreOther } op;
    const char* value;
    THelpRequest::Kind kind;
    // Not read for None and Refused, whose wanted file is empty.
    const char* file; // after kRoot
    int context;
    const char* target;
    const char* window;
};

class HelpRequestTest : public ::testing::TestWithParam<RequestCase> {
protected:
    HelpRequestTest() {
        config.HelpFileRoot = kRoot;
        config.ShellHelpFile = kShell;
        config.RigHelpFile = kRig;
        // Entries read "display name=target". The name listed twice checks which entry wins: the
        // rows expect Using_the_Equipment, the later one, and not Old_Target.
        config.FRigHelpStringsSet = {QStringLiteral("Contents=Contents"),
                                     QStringLiteral("Using the Equipment=Old_Target"),
                                     QStringLiteral("Using the Equipment=Using_the_Equipment"),
                                     QStringLiteral("Overview=Description\\Overview.htm")};
    }
    TRigConfig config;
};

TEST_P(HelpRequestTest, ShowsTheTopicTheCallerNames) {
    const RequestCase& c = GetParam();
    config.FHelpSysIsRoboHelp8 = c.robohelp;
    config.DefinedRigHelpFile = c.rigFile;
    const QString value = QString::fromUtf8(c.value);
    THelpRequest got;
    switch (c.op) {
    case RequestCase::Shell:
        // A number becomes a context and an empty value context 1; other text is a page to jump
        // to. With the robohelp flag numbers turn into pages instead: "40" jumps to
        // Sensor_Calibration.htm and "10" gives None. That same calibration page passed as text
        // leads to the introduction, while the Retrieving_Data page comes back unchanged.
        got = config.ShellStringHelp(value);
        break;
    case RequestCase::Rig:
        // A leading "&" does not count, so "&Using the Equipment" finds its listed target. Text
        // that is not listed passes through as a page path, and without a rig help file even "21"
        // gives None.
        got = config.RigStringHelp(value);
        break;
    case RequestCase::Hint:
        // A hint reads file>window.topic, split at the first dot: "rig.a.b.htm" means topic
        // a.b.htm in rig.chm. The window keeps its ">", and leaving out the topic asks for the
        // contents. A folder in the file part is Refused, with the whole hint as target, whereas
        // the topic may hold backslashes.
        got = config.ExecuteHint(value);
        break;
    case RequestCase::MoreShell:
        // Spelled in capitals on purpose: the row using it expects the same result as for kShell,
        // so file paths must be compared without regard to case.
        got = config.ExecuteMore(QStringLiteral("/RIG/HELP/TESSAR32.CHM"), value);
        break;
    case RequestCase::MoreRig:
        got = config.ExecuteMore(kRig, value);
        break;
    case RequestCase::MoreOther:
        got = config.ExecuteMore(kRoot + QStringLiteral("other.chm"), value);
        break;
    }
    // Filled by position, so the values must follow the order of the fields in THelpRequest.
    const THelpRequest want{c.kind,
                            c.kind == THelpRequest::None || c.kind == THelpRequest::Refused
                                ? QString()
                                : kRoot + QString::fromUtf8(c.file),
                            c.context, QString::fromUtf8(c.target), QString::fromUtf8(c.window)};
    // Compared field by field, so a failure shows which part of the request differs.
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.file, want.file);
    EXPECT_EQ(got.context, want.context);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.window, want.window);
}

using K = THelpRequest::Kind;
using R = RequestCase;
// Context 0 is a real request in ShellZeroIsAContextToo, yet the rows of the other kinds also
// expect 0 there; only the kind tells them apart. Row names become test names and must be unique,
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, HelpRequestTest,
    ::testing::Values(
        R{"ShellNumber", false, true, R::Shell, "7", K::Context, "tessar32.chm", 7, "", ""},
        R{"ShellContents", false, true, R::Shell, "", K::Context, "tessar32.chm", 1, "", ""},
        R{"ShellPage", false, true, R::Shell, "Sample_Configuration", K::Jump, "tessar32.chm", 0,
          "Sample_Configuration", ""},
        R{"ShellZeroIsAContextToo", false, true, R::Shell, "0", K::Context, "tessar32.chm", 0, "",
          ""},
        R{"RoboSevenIsIntroduction", true, true, R::Shell, "7", K::Jump, "tessar32.chm", 0,
          "Introduction\\Copy_of_Introduction.htm", ""},
        R{"RoboTenIsNothing", true, true, R::Shell, "10", K::None, "", 0, "", ""},
        R{"RoboFortyIsCalibration", true, true, R::Shell, "40", K::Jump, "tessar32.chm", 0,
          "Calibration_and_Configuration_of_the_Equipment\\Sensor_Calibration.htm", ""},
        R{"RoboPageOfFortyIsIntroduction", true, true, R::Shell,
          "Calibration_and_Configuration_of_the_Equipment\\Sensor_Calibration.htm", K::Jump,
          "tessar32.chm", 0, "Introduction\\Copy_of_Introduction.htm", ""},
        R{"RoboPageOfTwelveStays", true, true, R::Shell,
          "Saving_Exporting_Retrieving_and_Clearing_Data\\Retrieving_Data.htm", K::Jump,
          "tessar32.chm", 0, "Saving_Exporting_Retrieving_and_Clearing_Data\\Retrieving_Data.htm",
          ""},
        R{"RoboContents", true, true, R::Shell, "", K::Jump, "tessar32.chm", 0,
          "Preliminaries\\Contents.htm", ""},
        R{"RigAmpersandContents", false, true, R::Rig, "&Contents", K::Context, "heatex.chm", 1, "",
          ""},
        R{"RigDisplayNameWithAmpersand", false, true, R::Rig, "&Using the Equipment", K::Jump,
          "heatex.chm", 0, "Using_the_Equipment", ""},
        R{"RigPagePath", false, true, R::Rig, "Teaching\\Nomenclature.htm", K::Jump, "heatex.chm",
          0, "Teaching\\Nomenclature.htm", ""},
        R{"RigNumber", false, true, R::Rig, "21", K::Context, "heatex.chm", 21, "", ""},
        R{"NoRigHelpFile", false, false, R::Rig, "21", K::None, "", 0, "", ""},
        R{"HintFileWindowTopic", false, true, R::Hint, "manual>main.Topic_A", K::Jump, "manual.chm",
          0, "Topic_A", ">main"},
        R{"HintAnchor", false, true, R::Hint, "heatex>main.Teaching\\Nomenclature.htm#T1", K::Jump,
          "heatex.chm", 0, "Teaching\\Nomenclature.htm#T1", ">main"},
        R{"HintNumber", false, true, R::Hint, "heatex.12", K::Context, "heatex.chm", 12, "", ""},
        R{"HintDisplayName", false, true, R::Hint, "heatex.Overview", K::Jump, "heatex.chm", 0,
          "Description\\Overview.htm", ""},
        R{"HintWithoutTopic", false, true, R::Hint, "heatex>main", K::Contents, "heatex.chm", 0, "",
          ">main"},
        R{"HintDotsInTopicStay", false, true, R::Hint, "rig.a.b.htm", K::Jump, "rig.chm", 0,
          "a.b.htm", ""},
        R{"NotAHint", false, true, R::Hint, "Nomenclature", K::None, "", 0, "", ""},
        R{"EmptyHint", false, true, R::Hint, "", K::None, "", 0, "", ""},
        R{"HintLeavingTheFolder", false, true, R::Hint, "sub/evil>main.x", K::Refused, "", 0,
          "sub/evil>main.x", ""},
        R{"HintParentFolder", false, true, R::Hint, "..\\x", K::Refused, "", 0, "..\\x", ""},
        R{"MoreProgramHelpIgnoresCase", false, true, R::MoreShell, "6", K::Context, "tessar32.chm",
          6, "", ""},
        R{"MoreRigHelp", false, true, R::MoreRig, "Description\\Safety.htm", K::Jump, "heatex.chm",
          0, "Description\\Safety.htm", ""},
        R{"MoreOtherFile", false, true, R::MoreOther, "6", K::None, "", 0, "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Results are ignored because only the side effect matters: the second hint names no window and
// must clear the ">main" left by the first.
TEST(HelpRequest, HintRemembersItsWindow) {
    TRigConfig config;
    config.HelpFileRoot = kRoot;
    config.ExecuteHint(QStringLiteral("manual>main.Topic_A"));
    EXPECT_EQ(config.HelpWindow, QStringLiteral(">main"));
    config.ExecuteHint(QStringLiteral("manual.Topic_A"));
    EXPECT_EQ(config.HelpWindow, QString());
}

} // namespace
