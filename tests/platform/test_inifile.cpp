#include "failing_disk.h"
#include "platform/services/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tessary::IniFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path();
    }
    QByteArray contents() const {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString path() const { return dir.filePath(QStringLiteral("Configuration.ini")); }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, NamesIgnoreLetterCase) {
    IniFile ini(write("[autopilot]\nFEATURE=on\n[Iox]\nTBT = 75\n"));
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("AUTOPILOT"), QStringLiteral("feature")),
              QStringLiteral("on"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("IOX"), QStringLiteral("tbt"), 50), 75);
    EXPECT_TRUE(ini.valueExists(QStringLiteral("AutoPilot"), QStringLiteral("Feature")));
}

TEST_F(IniFileTest, WritingKeepsOtherSectionsKeysAndComments) {
    IniFile ini(write("; rig features\n[Scope]\nfeature=off\nTrigger Mode=2\n"
                      "[Paths]\nsheet=C:\\Rig\\config\\run.vts\n"));
    ASSERT_TRUE(ini.load());
    ini.writeString(QStringLiteral("SCOPE"), QStringLiteral("Feature"), QStringLiteral("on"));
    ini.writeBool(QStringLiteral("IOX"), QStringLiteral("threadsel"), true);
    ASSERT_TRUE(ini.save());

    const QByteArray text = contents();
    EXPECT_TRUE(text.contains("; rig features"));
    EXPECT_TRUE(text.contains("Trigger Mode=2"));
    EXPECT_TRUE(text.contains("feature=on"));
    EXPECT_TRUE(text.contains("C:\\Rig\\config\\run.vts"));
    EXPECT_LT(text.indexOf("[Scope]"), text.indexOf("[Paths]"));
    EXPECT_FALSE(text.contains("[SCOPE]")); // the existing section was updated, not doubled

    IniFile again(path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readString(QStringLiteral("scope"), QStringLiteral("feature")),
              QStringLiteral("on"));
    EXPECT_EQ(again.readInteger(QStringLiteral("iox"), QStringLiteral("THREADSEL"), 0), 1);
    EXPECT_EQ(again.keys(QStringLiteral("Scope")),
              (QStringList{QStringLiteral("feature"), QStringLiteral("Trigger Mode")}));
}

TEST_F(IniFileTest, SavingOnAFullDiskKeepsTheFileAndSaysWhy) {
    const QByteArray earlier = "[Scope]\nfeature=off\n";
    IniFile ini(write(earlier));
    ASSERT_TRUE(ini.load());
    ini.writeString(QStringLiteral("Scope"), QStringLiteral("feature"), QStringLiteral("on"));
    QString error;
    {
        tessary::test::ScopedFailingDisk full(tessary::test::FailingDisk::Fault::Full, 4);
        EXPECT_FALSE(ini.save(&error));
    }
    EXPECT_EQ(contents(), earlier);
    EXPECT_TRUE(error.contains(path())) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
}

TEST_F(IniFileTest, TextIsWindows1252OnDisk) {
    IniFile ini(write("[Labels]\nunit=\xb0"
                      "C\nprice=\x80 5\n"));
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Labels"), QStringLiteral("unit")),
              QStringLiteral(u"\u00B0C"));
    EXPECT_EQ(ini.readString(QStringLiteral("Labels"), QStringLiteral("price")),
              QStringLiteral(u"\u20AC 5"));

    ini.writeString(QStringLiteral("Labels"), QStringLiteral("flow"), QStringLiteral(u"\u00B5l/s"));
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(contents().contains("flow=\xb5l/s"));
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    IniFile ini(path());
    EXPECT_TRUE(ini.load());
    EXPECT_FALSE(ini.fileExists());
    EXPECT_EQ(
        ini.readString(QStringLiteral("Scope"), QStringLiteral("feature"), QStringLiteral("off")),
        QStringLiteral("off"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("IOX"), QStringLiteral("tbt"), 50), 50);
}

TEST_F(IniFileTest, TextThatIsNotIniIsReportedWithFileAndLine) {
    const struct {
        QByteArray bytes;
        int line;
    } cases[] = {
        {"[IOX]\ntbt=10\nthis is not a setting\n", 3},
        {QByteArray("[IOX]\0\1\2garbage", 15), 1},
        {"[]\nx=1\n", 1},
        {"=5\n", 1},
    };
    for (const auto& c : cases) {
        IniFile ini(write(c.bytes));
        QString error;
        EXPECT_FALSE(ini.load(&error)) << c.bytes.constData();
        EXPECT_TRUE(error.contains(path())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("line %1").arg(c.line))) << error.toStdString();
        EXPECT_EQ(ini.readInteger(QStringLiteral("IOX"), QStringLiteral("tbt"), 50), 50);
    }
}

TEST_F(IniFileTest, NumbersAndBooleans) {
    IniFile ini(write("[s]\none=1\nzero=0\nseven=7\nword=abc\nempty=\nreal=2.5\n"));
    ASSERT_TRUE(ini.load());
    const QString s = QStringLiteral("s");
    const struct {
        const char* key;
        bool boolean; // default true
        int integer;  // default -1
    } cases[] = {
        {"one", true, 1},    {"zero", false, 0},    {"seven", true, 7}, {"word", true, -1},
        {"empty", true, -1}, {"missing", true, -1}, {"real", true, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readBool(s, QLatin1String(c.key), true), c.boolean) << c.key;
        EXPECT_EQ(ini.readInteger(s, QLatin1String(c.key), -1), c.integer) << c.key;
    }
    EXPECT_DOUBLE_EQ(ini.readFloat(s, QStringLiteral("real"), 0.0), 2.5);
}

TEST_F(IniFileTest, DeletingKeysAndSections) {
    IniFile ini(write("[AUTOPILOT]\nfeature=on\nschedule1=a\n[Scope]\nfeature=on\n"));
    ASSERT_TRUE(ini.load());
    ini.deleteKey(QStringLiteral("autopilot"), QStringLiteral("SCHEDULE1"));
    ini.eraseSection(QStringLiteral("scope"));
    ASSERT_TRUE(ini.save());
    IniFile again(path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.sections(), QStringList{QStringLiteral("AUTOPILOT")});
    EXPECT_EQ(again.keys(QStringLiteral("AUTOPILOT")), QStringList{QStringLiteral("feature")});
}

} // namespace
