// The sample disc as the build assembles it in build/disc.

#include "launcher/core/discpath.h"
#include "launcher/core/params.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

const QString kDisc = QStringLiteral(TESSARY_BINARY_DIR "/disc/");

TEST(SampleDisc, OffersThreePresentationsAProgramAndHelp) {
    QString error;
    const TLauncherParams params = LoadParams(kDisc, false, &error);
    EXPECT_TRUE(error.isEmpty());
    // ButtonsUsed is 3 although button 5 is configured too, so it is not the highest number in
    // use; help takes number 4, between the presentations and the program.
    EXPECT_EQ(params.ButtonsUsed, 3);
    EXPECT_EQ(params.HelpButton, 4);
    EXPECT_EQ(params.Button(5).Kind, TButtonKind::Program);
}

TEST(SampleDisc, EveryFileItNamesIsThere) {
    const TLauncherParams params = LoadParams(kDisc, false, nullptr);
    // The main picture is listed by hand, while the other names come from the loaded parameters,
    // so a slide or program added to those is checked without changing this test.
    QStringList files = {QStringLiteral("Main.bmp"), params.InstallProgramLocation,
                         params.HelpFileName};
    for (const TButtonEntry& button : params.Buttons) {
        files += button.Slides;
        if (button.Kind == TButtonKind::Program)
            files += button.Execute;
    }
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(ResolveOnDisc(kDisc, file)).isFile()) << file.toStdString();
    // Being there is not enough for the installer, which must also carry execute permission.
    EXPECT_TRUE(QFileInfo(ResolveOnDisc(kDisc, params.InstallProgramLocation)).isExecutable());
}

} // namespace
