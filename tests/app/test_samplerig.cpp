// The sample rigs the build assembles read without a single complaint, in every exercise.

#include "rig/datasourcedef.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class SampleRigTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        folder = QStringLiteral(TESSARY_BINARY_DIR "/rigs/") + QLatin1String(GetParam());
        ASSERT_TRUE(QDir(folder).exists()) << "build the rigs target first";
    }
    QTemporaryDir settings;
    QString folder;
    test::ScopedMessages messages;
};

TEST_P(SampleRigTest, EveryExerciseReadsCleanly) {
    int exercises = 1;
    for (int exercise = 1; exercise <= exercises; ++exercise) {
        SCOPED_TRACE(exercise);
        TRigConfig config;
        config.PresetExercise = exercise;
        ASSERT_TRUE(config.Initialise(folder));
        config.LoadHelpSystem();
        exercises = std::max(config.Expt_Count, 1);
        EXPECT_FALSE(config.SpreadSheet_title.isEmpty());
        EXPECT_TRUE(config.Using_Graph);
        EXPECT_GT(config.ColumnsList().size(), 1u);

        int sources = 0;
        while (TDataSource_Definition::Create(config)->FSourceType != NO_MORE_DATASRC)
            ++sources;
        EXPECT_GT(sources, 0);
        EXPECT_TRUE(config.Using_IOX);
        EXPECT_GT(config.Input_Count, 0);
        EXPECT_TRUE(messages->recorded.empty()) << messages->texts().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, SampleRigTest, ::testing::Values("heatex", "flowbench"));

} // namespace
