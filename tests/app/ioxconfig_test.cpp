// The device settings window: views and the advanced button, lock and allow boxes, Apply
// with its question, the start-up loading and the feature file written at program end.

#include "app/ui/ioxconfig.h"
#include "app/ui/master.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "platform/services/registry.h"
#include "rig/rigcfg.h"
#include "test_ui_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace tessary;

namespace {

const QString kPrivileges = QStringLiteral(
    "Configuration could not be updated. The user does not have sufficient privillages.");
const QString kSlowPc = QStringLiteral(
    "This frequency may not be maintainable on slower PCs. Is this sample rate correct?");

const QByteArray kFeatureFile = "; written by hand\r\n"
                                "[AUTOPILOT]\r\nfeature=off\r\n"
                                "[Scope]\r\nfeature=off\r\ntrigger=2\r\n"
                                "[IOX7]\r\nis_iox7_mode=0\r\n"
                                "[IOX]\r\ntbt=50\r\nguiref=50\r\nthreadsel=0\r\n"
                                "[help]\r\nfilename=Rig Help.chm\r\n";

TEST(AdjustedDispatcherPeriod, AddsTheRoundedRefreshShare) {
    const struct {
        int base, refresh, period;
    } cases[] = {
        {50, 60, 55},        {50, 50, 50}, {50, 0, 25},
        {50, 100, 75},       {5, 60, 5}, // +0.5 rounds to the even 0
        {15, 60, 17},                    // +1.5 rounds to the even 2
        {3, 0, 1},                       // -1.5 rounds to -2: still 1 ms
        {1, 0, 1},                       // -0.5 rounds to 0
        {65535, 100, 98303},             // +32767.5 rounds to the even 32768
    };
    for (const auto& c : cases)
        EXPECT_EQ(adjustedDispatcherPeriod(c.base, c.refresh), c.period)
            << c.base << " " << c.refresh;
}

class IoxConfigTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(rigDir.isValid());
        featureFile = rigDir.filePath(QStringLiteral("Configuration.ini"));
        writeFeatureFile(kFeatureFile);
        config.FPathConfigurationIni = featureFile;
        config.Reg = std::make_unique<RigRegistry>(QStringLiteral("Settings Test Rig"), 1.0f);
        config.IOXSampleRate = 1000;
        config.IOXFilter = 4;
        device = std::make_unique<TKwIOX>(config, nullptr);
        master = std::make_unique<TMaster>();
        master->setConfig(&config);
        TAvailablePorts::start();
    }
    void TearDown() override {
        dialog.reset();
        TAvailablePorts::stop();
    }

    void writeFeatureFile(const QByteArray& text) const {
        QFile file(featureFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QByteArray featureFileText() const {
        QFile file(featureFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TIOXConfig& create() {
        dialog = std::make_unique<TIOXConfig>(*device, *master, config);
        return *dialog;
    }
    // Runs `answer` once the modal window is up.
    int configureAnswering(int rate, std::function<void(TIOXConfig&)> answer) {
        QTimer::singleShot(0, dialog.get(), [this, answer] {
            EXPECT_TRUE(QTest::qWaitFor([this] { return dialog->isActiveWindow(); }));
            answer(*dialog);
        });
        return dialog->Configure(rate);
    }

    QTemporaryDir rigDir;
    QString featureFile;
    TRigConfig config;
    std::unique_ptr<TKwIOX> device;
    std::unique_ptr<TMaster> master;
    std::unique_ptr<TIOXConfig> dialog;
};

TEST_F(IoxConfigTest, RefreshSixtyOnFiftyGivesFiftyFiveAndIsStoredAsTheTimeBase) {
    config.GuiRefresh = 60;
    config.InverterQueryShow = true;
    master->EnableScopeFeature();
    TIOXConfig& d = create();
    d.LoadInitialisationValues();
    EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), 55);
    EXPECT_TRUE(d.chkbxEnableScope->isChecked());
    EXPECT_FALSE(d.chkbxEnableScheduler->isChecked());
    EXPECT_TRUE(master->action(Cmd::InverterProgrammer)->isVisible());

    Q_EMIT master->shuttingDown(); // leaving was confirmed
    QSettings ini(featureFile, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("IOX/tbt")).toInt(), 55);
    EXPECT_EQ(ini.value(QStringLiteral("IOX/guiref")).toInt(), 50);
    EXPECT_EQ(ini.value(QStringLiteral("Scope/feature")).toString(), QStringLiteral("on"));
    EXPECT_EQ(ini.value(QStringLiteral("AUTOPILOT/feature")).toString(), QStringLiteral("off"));
    EXPECT_EQ(ini.value(QStringLiteral("IOX7/inv_prg_show")).toString(), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("IOX7/inv_prg_enable")).toString(), QStringLiteral("0"));
    // Keys of other windows, comments and other sections stay.
    EXPECT_EQ(ini.value(QStringLiteral("Scope/trigger")).toInt(), 2);
    EXPECT_EQ(ini.value(QStringLiteral("help/filename")).toString(),
              QStringLiteral("Rig Help.chm"));
    EXPECT_TRUE(featureFileText().startsWith("; written by hand"));
    EXPECT_TRUE(messages->recorded.empty());

    // Written once: the window's destruction afterwards leaves the file alone.
    d.chkbxEnableScheduler->setChecked(true);
    dialog.reset();
    EXPECT_EQ(QSettings(featureFile, QSettings::IniFormat)
                  .value(QStringLiteral("AUTOPILOT/feature"))
                  .toString(),
              QStringLiteral("off"));
}

TEST_F(IoxConfigTest, TheAppliedPeriodIsStoredWhenTheDispatcherHasEnded) {
    config.ThreadSleepTime = 40;
    config.GuiRefresh = 75;
    create().LoadInitialisationValues();
    TAvailablePorts::stop();
    dialog.reset();
    EXPECT_EQ(QSettings(featureFile, QSettings::IniFormat).value(QStringLiteral("IOX/tbt")).toInt(),
              50);
}

TEST_F(IoxConfigTest, AutocomDecidesWhetherTheRememberedPortsAreReconnectedSilently) {
    const struct {
        const char* autocom; // null: missing
        bool reconnect;
    } cases[] = {{nullptr, true}, {"true", true}, {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autocom ? c.autocom : "missing");
        config.Reg->deleteValue(QStringLiteral("autocom"));
        if (c.autocom)
            config.Reg->writeBool(QStringLiteral("autocom"), QByteArray(c.autocom) == "true");
        config.Reg->writeInteger(QStringLiteral("lastcom_m"), 7);
        config.Reg->deleteValue(QStringLiteral("lastcom_s"));
        device = std::make_unique<TKwIOX>(config, nullptr);
        int connects = 0;
        master->setCommandHandler(Cmd::ConnectIOX, [&connects] { ++connects; });
        master->UserClickedForComms = true;

        create().LoadInitialisationValues();
        EXPECT_EQ(connects, 0); // posted, not run inside start-up
        QCoreApplication::processEvents();
        EXPECT_EQ(connects, c.reconnect ? 1 : 0);
        EXPECT_EQ(device->FtryAutoComConnect, c.reconnect);
        if (c.reconnect) {
            EXPECT_FALSE(master->UserClickedForComms);
            EXPECT_EQ(device->FlastPortValCOMm, 7);
            EXPECT_EQ(device->FlastPortValCOMs, -1);
        }
        dialog.reset();
    }
}

TEST_F(IoxConfigTest, LegacyRigShowsAdvancedOnlyAfterCtrlShiftF) {
    ASSERT_TRUE(device->LegIOActive());
    TIOXConfig& d = create();
    d.show();
    EXPECT_FALSE(d.btnAdvanced->isEnabled());
    EXPECT_FALSE(d.grbxResponsiveness->isVisible());
    EXPECT_EQ(d.height(), TIOXConfig::compactHeight());

    QTest::keyClick(d.FilterConstant, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(d.btnAdvanced->isEnabled());
    QTest::keyClick(d.FilterConstant, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(d.btnAdvanced->isEnabled());

    d.btnAdvanced->click();
    EXPECT_TRUE(d.FIOXConfigurationToolExtended);
    for (QWidget* w : {static_cast<QWidget*>(d.grbxResponsiveness),
                       static_cast<QWidget*>(d.grpbxOptions), static_cast<QWidget*>(d.grpbxTools),
                       static_cast<QWidget*>(d.grpbxInverter), static_cast<QWidget*>(d.chkbxLock)})
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    EXPECT_EQ(d.height(), TIOXConfig::compactHeight() + TIOXConfig::AdvancedExtraHeight);
    d.btnAdvanced->click();
    EXPECT_FALSE(d.grbxResponsiveness->isVisible());
    EXPECT_TRUE(d.btnAdvanced->isEnabled());
    EXPECT_EQ(d.height(), TIOXConfig::compactHeight());

    // Shown again: the compact view with the button disabled.
    d.hide();
    d.show();
    EXPECT_FALSE(d.btnAdvanced->isEnabled());
}

TEST_F(IoxConfigTest, LockBoxDisablesTheFourGroupsAndAllowBoxTheTwoTimingBoxes) {
    TIOXConfig& d = create();
    d.show();
    d.btnAdvancedClick();
    const QGroupBox* groups[] = {d.grbxResponsiveness, d.grpbxOptions, d.grpbxTools,
                                 d.grpbxInverter};
    EXPECT_TRUE(d.chkbxLock->isChecked());
    for (const QGroupBox* g : groups)
        EXPECT_FALSE(g->isEnabled()) << g->title().toStdString();
    d.chkbxLock->click();
    for (const QGroupBox* g : groups)
        EXPECT_TRUE(g->isEnabled()) << g->title().toStdString();

    EXPECT_FALSE(d.spnedtThreadTimeBase->isEnabled());
    EXPECT_FALSE(d.spEdThreadTBdelta->isEnabled());
    d.chckbxAllowSelectionTimeBase->click();
    EXPECT_TRUE(d.spnedtThreadTimeBase->isEnabled());
    EXPECT_TRUE(d.spEdThreadTBdelta->isEnabled());
    d.chckbxAllowSelectionTimeBase->click();
    EXPECT_FALSE(d.spnedtThreadTimeBase->isEnabled());

    // Showing again locks the groups.
    d.hide();
    d.show();
    EXPECT_TRUE(d.chkbxLock->isChecked());
    EXPECT_FALSE(d.grpbxTools->isEnabled());
}

TEST_F(IoxConfigTest, ApplyAsksBelowOneHundredMillisecondsAndNoKeepsOnlyTheRate) {
    const struct {
        int interval;
        std::optional<MessageAnswer> answer; // nullopt: no question expected
        int expectedInterval, expectedFilter;
    } cases[] = {{80, MessageAnswer::No, 1000, 4},
                 {80, MessageAnswer::Yes, 80, 9},
                 {100, std::nullopt, 100, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        messages->recorded.clear();
        config.Reg->writeInteger(QStringLiteral("IOX Frequency"), 1000);
        config.Reg->writeInteger(QStringLiteral("IOX Filter"), 4);
        device = std::make_unique<TKwIOX>(config, nullptr);
        TIOXConfig& d = create();
        d.FrequencyNumber->setValue(c.interval);
        d.FilterConstant->setValue(9);
        d.spnedtThreadTimeBase->setValue(40);
        if (c.answer)
            messages->answers.push_back(*c.answer);

        d.btnApply->click();
        ASSERT_EQ(messages->recorded.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(messages->recorded[0].text, kSlowPc);
            EXPECT_EQ(messages->recorded[0].kind, MessageKind::Warning);
            EXPECT_EQ(messages->recorded[0].buttons, MessageButtons::YesNo);
        }
        EXPECT_EQ(device->Interval, c.expectedInterval);
        EXPECT_EQ(device->FilterWeight, c.expectedFilter);
        EXPECT_EQ(config.Reg->readInteger(QStringLiteral("IOX Frequency"), 0), c.expectedInterval);
        // The rest of Apply runs whatever the answer.
        EXPECT_EQ(TAvailablePorts::getDispatcherSleepInterval(), 40);
        dialog.reset();
    }
}

TEST_F(IoxConfigTest, StoredTimingOutsideTheRangesIsIgnored) {
    const struct {
        int tbt, guiref, timeBase, refresh;
    } cases[] = {{1, 1, 50, 50},           {65535, 100, 50, 50}, {0, 0, 50, 50},
                 {70000, -3, 50, 50},      {2, 2, 2, 2},         {65534, 99, 65534, 99},
                 {-1 - 65536, 101, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tbt << " " << c.guiref);
        config.ThreadSleepTime = c.tbt;
        config.GuiRefresh = c.guiref;
        TIOXConfig& d = create();
        d.LoadInitialisationValues();
        EXPECT_EQ(d.spnedtThreadTimeBase->value(), c.timeBase);
        EXPECT_EQ(d.spEdThreadTBdelta->value(), c.refresh);
        dialog.reset();
    }
}

TEST_F(IoxConfigTest, WithoutAFeatureFilePathNothingIsLoadedOrStored) {
    config.FPathConfigurationIni.clear();
    config.ThreadSleepTime = 80;
    config.ThreadSettingsChangeable = true;
    TIOXConfig& d = create();
    d.LoadInitialisationValues();
    EXPECT_EQ(d.spnedtThreadTimeBase->value(), 50);
    EXPECT_FALSE(d.chckbxAllowSelectionTimeBase->isChecked());
    dialog.reset();
    EXPECT_EQ(featureFileText(), kFeatureFile);
    EXPECT_TRUE(messages->recorded.empty());
}

// Root ignores file permissions: the write is made as an ordinary user.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_wasRoot(geteuid() == 0) {
        if (m_wasRoot) {
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~AsOrdinaryUser() {
        if (m_wasRoot) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_wasRoot;
};

TEST_F(IoxConfigTest, ReadOnlyFeatureFileShowsThePrivilegesWarningAndStaysUnchanged) {
    TIOXConfig& d = create();
    d.LoadInitialisationValues();
    d.chkbxEnableScheduler->setChecked(true);
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(featureFile, readOnly));
    ASSERT_TRUE(QFile::setPermissions(rigDir.path(),
                                      readOnly | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther));
    {
        AsOrdinaryUser user;
        dialog.reset();
    }
    ASSERT_EQ(messages->recorded.size(), 1u);
    EXPECT_EQ(messages->recorded[0].text, kPrivileges);
    EXPECT_EQ(messages->recorded[0].kind, MessageKind::Warning);
    EXPECT_EQ(featureFileText(), kFeatureFile);
    EXPECT_EQ(QDir(rigDir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("Configuration.ini")});
}

TEST_F(IoxConfigTest, HelpShowsTheProgramHelpOnTheSettings) {
    std::vector<std::pair<bool, QString>> shown;
    master->setHelpHandler(
        [&shown](bool rigHelp, const QString& topic) { shown.emplace_back(rigHelp, topic); });
    create().HelpButton->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].first);
    EXPECT_EQ(shown[0].second, QStringLiteral("IOX_Settings"));
}

TEST_F(IoxConfigTest, ConfigureShowsTheRateAndReturnsWhatWasApplied) {
    const struct {
        const char* name;
        std::function<void(TIOXConfig&)> answer;
        int result;
    } cases[] = {
        {"OK",
         [](TIOXConfig& d) {
             d.FrequencyNumber->setValue(300);
             d.OKButton->click();
         },
         300},
        {"Cancel",
         [](TIOXConfig& d) {
             d.FrequencyNumber->setValue(300);
             d.CancelButton->click();
         },
         500},
        {"Apply, then Cancel",
         [](TIOXConfig& d) {
             d.FrequencyNumber->setValue(700);
             d.btnApply->click();
             d.CancelButton->click();
         },
         700},
    };
    config.Using_EXP = true;
    config.UsingSingleEndedChannels = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        int shownRate = 0;
        QString master, slave, firmware;
        const int result = configureAnswering(500, [&](TIOXConfig& d) {
            shownRate = d.FrequencyNumber->value();
            master = d.lblAIsModeMaster->text();
            slave = d.lblAIsModeSlave->text();
            firmware = d.FirmwareIssue->text();
            c.answer(d);
        });
        EXPECT_EQ(shownRate, 500);
        EXPECT_EQ(master, QStringLiteral("Single Ended"));
        EXPECT_EQ(slave, QStringLiteral("Differential"));
        EXPECT_EQ(firmware, QStringLiteral("No Device"));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device->Interval, c.result);
        dialog.reset();
    }
}

} // namespace
