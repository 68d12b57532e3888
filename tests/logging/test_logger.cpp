// The logger's sampling state machine and the sample dialog's rules, over a data list with
// no sources and a results table that counts rows.

#include "iox/iox.h"
#include "logging/kwlogger.h"
#include "logging/samplecfg.h"
#include "manual_clock.h"
#include "platform/workbook/f1book.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sources/datalist.h"
#include "sources/sourcefactory.h"
#include "test_application.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace tessary {
namespace {

// Drives the logger panel without hardware, windows or waiting: a test moves a manual clock, calls
// Tick itself and reads the row numbers that arrive in this table. The host records what the panel
// shows, and scripted messages answer its questions. SampleNow starts or stops a run, or takes one
// sample in manual mode, while in a run the samples come from Tick. The last two tests leave the
// panel aside and check the sample dialog and its choice of units.
struct CountingTable : TSampleTable {
    void WriteRow(TF1Book&, int n, int) override { rows.push_back(n); }
    QString GetColumnFormat(int) override { return QStringLiteral("0.0"); }
    std::vector<int> rows;
};

// Stands in for the window around the panel. It keeps the last value of each call, and the sample
// button state and the interval are also read back from it by the panel, so they must return what
// was set.
struct RecordingHost : TLoggerHost {
    void ShowSampleCommand(const QString& c, int p) override {
        caption = c;
        picture = p;
    }
    bool SampleCommandEnabled() const override { return sampleEnabled; }
    void EnableSampleCommand(bool on) override { sampleEnabled = on; }
    void EnableNextResults(bool on) override { nextEnabled = on; }
    void EnableConfigure(bool on) override { configureEnabled = on; }
    void SetSampleStatus(const QString& t) override { status = t; }
    void SetSampleMode(int m) override { mode = m; }
    int SampleInterval() const override { return interval; }
    void SetSampleInterval(int ms) override { interval = ms; }
    void AddResultsSheet() override { ++sheetsAdded; }

    QString caption, status;
    // The mode starts at -1, which none of the checked states uses, so a panel that never reports
    // its mode is noticed.
    int picture = 0, mode = -1, interval = 2000, sheetsAdded = 0;
    bool sampleEnabled = true, nextEnabled = true, configureEnabled = true;
};

// Members are built in the order they are declared, and the order matters: the application comes
// before the widget, and the configuration before the device, list and panel that are built from
// it.
class Logger : public ::testing::Test {
protected:
    // The configuration is filled in after the panel was built, so the panel has to read it during
    // Initialise.
    void start(int captureType, int tableSampleCount = 0) {
        config.fData_Capture_Type = captureType;
        config.fTable_Sample_Count = tableSampleCount;
        // The factory returns an empty pointer: no test here needs a real source.
        list.Initialise(table, [] { return std::unique_ptr<TDataSource_Definition>(); });
        logger.Initialise(list, nullptr, false);
    }
    // Advances the clock by the read interval and ticks, `n` times.
    void ticks(int n, int periodMs = 1000) {
        // The clock moves before each tick, so the first tick of a call comes one full period
        // later. Tests that want a sample at time zero call Tick directly first.
        for (int i = 0; i < n; ++i) {
            clock->advance(periodMs);
            logger.Tick();
        }
    }

    // The comma operator runs the call for its effect and then yields true, which gets the
    // application ready during member initialisation.
    bool appReady = (test::ensureApplication(), true); // widgets below need the application
    test::ScopedClock clock;
    // The message service takes ownership of the object; this plain pointer only looks at it and
    // is valid until another service is set.
    test::ScriptedMessages* said = [] {
        auto s = std::make_unique<test::ScriptedMessages>();
        auto* raw = s.get();
        setMessageService(std::move(s));
        return raw;
    }();
    TRigConfig config;
    TKwIOX device{config, nullptr};
    TF1Book run;
    QWidget mimic;
    TSourceFactory factory;
    TKwDataList list{&mimic, config, device, run, factory};
    CountingTable table;
    RecordingHost host;
    TKwLoggerPanel logger{config, &host};
};

// Each row has its own configuration, host and panel, so no state is carried from one capture type
// to the next.
TEST_F(Logger, CaptureTypeGivesStartState) {
    struct Case {
        int type;
        Programmed_Sample_States mode;
        Running_Sample_States state;
        QString caption;
        bool configure;
    };
    const Case cases[] = {
        {0, PSS_FreeRun, RSS_Idle, QStringLiteral("Start Sample"), true},
        {1, PSS_Manual, RSS_Manual, QStringLiteral("Sample Now"), true},
        {2, PSS_HighSpeed, RSS_HighSpeed, QStringLiteral("Sample Now"), false},
    };
    for (const Case& c : cases) {
        TRigConfig cfg;
        cfg.fData_Capture_Type = c.type;
        RecordingHost h;
        TKwLoggerPanel panel(cfg, &h);
        panel.Initialise(list, nullptr, false);
        EXPECT_EQ(panel.Programmed_Sample_Mode, c.mode) << c.type;
        EXPECT_EQ(panel.Current_Sample_State, c.state) << c.type;
        EXPECT_EQ(h.caption, c.caption) << c.type;
        EXPECT_EQ(h.mode, int(c.state)) << c.type;
        // The host starts with this enabled, so false shows that high speed mode switched it off.
        EXPECT_EQ(h.configureEnabled, c.configure) << c.type;
        EXPECT_EQ(panel.Sample_Interval, 2000);
        EXPECT_EQ(panel.IOX_Read_Interval, 1000); // no registry value
        EXPECT_FALSE(panel.LoggerActive());
    }
}

// A capture type no mode belongs to (an exercise row says 7) once left the panel in the
// demonstration's state with no interval, and a recording never sampled.
class UnknownCaptureType : public Logger, public ::testing::WithParamInterface<int> {};

// An unknown type falls back to continuous sampling and warns once, naming the cell to correct.
// The row is the count row plus the exercise index, 15 + 2 = 17, and only the file name is shown,
// not its folder.
TEST_P(UnknownCaptureType, SamplesContinuouslyAndSaysWhereItCameFrom) {
    config.General_Spreadsheet = QStringLiteral("/rig/config/General.vts");
    config.Expt_Count_Row = 15;
    config.Experiment_Index = 2;
    start(GetParam());
    EXPECT_EQ(logger.Programmed_Sample_Mode, PSS_FreeRun);
    EXPECT_EQ(logger.Current_Sample_State, RSS_Idle);
    EXPECT_EQ(logger.Sample_Interval, 2000);
    ASSERT_EQ(said->recorded.size(), 1u);
    EXPECT_EQ(said->recorded[0].kind, MessageKind::Warning);
    EXPECT_TRUE(said->recorded[0].text.contains(
        QStringLiteral("capture type %1 in row 17, column C of General.vts (exercise 2)")
            .arg(GetParam())))
        << said->recorded[0].text.toStdString();
    // SampleNow starts the run, the direct tick takes the sample due at once, and four ticks of 2
    // s add four more, five in all.
    logger.SampleNow();
    logger.Tick();
    ticks(4, 2000);
    EXPECT_EQ(table.rows.size(), 5u);
}

// One value below the known types, two above them and the largest int.
INSTANTIATE_TEST_SUITE_P(Values, UnknownCaptureType, ::testing::Values(-1, 4, 7, 2147483647));

// A device that delivers no readings (here: no card at all) once had its zeros sampled.
// Sampling is held, in every mode, and the status says why.
TEST_F(Logger, NoReadingsHoldSampling) {
    // The device is in use but has no card behind it, so there is nothing real to sample.
    config.Using_IOX = true;
    for (const int captureType : {0, 1}) {
        RecordingHost h;
        TKwLoggerPanel panel(config, &h);
        // Set before Initialise, once for an automatic run and once for manual sampling.
        config.fData_Capture_Type = captureType;
        panel.Initialise(list, &device, false);
        std::vector<bool> held;
        // The signal must mark a change and not repeat on each tick: after SampleNow and five
        // ticks the list holds a single true.
        QObject::connect(&panel, &TKwLoggerPanel::samplingHeldChanged,
                         [&held](bool on) { held.push_back(on); });
        int samples = 0;
        QObject::connect(&panel, &TKwLoggerPanel::sampleTaken, [&samples] { ++samples; });
        panel.SampleNow(); // GO, or one manual sample
        for (int i = 0; i < 5; ++i) {
            clock->advance(1000);
            panel.Tick();
        }
        // Manual sampling is held as well, although there the user asked for the sample directly.
        EXPECT_EQ(samples, 0) << captureType;
        EXPECT_TRUE(panel.SamplingHeld);
        EXPECT_EQ(held, std::vector<bool>{true});
        EXPECT_EQ(h.status, QStringLiteral("Sampling held: no interface card is open. It goes on "
                                           "when readings come in again."));
    }
}

// Max_Count is the duration divided by the interval plus one, since there is a sample at both
// ends: 60 s / 2 s + 1 = 31.
TEST_F(Logger, FixedDurationRunStopsAfterMaxCount) {
    start(0);
    logger.ApplyConfiguration(false, false, 2000, 60);
    logger.SampleNow();
    EXPECT_EQ(logger.Max_Count, 31);
    EXPECT_EQ(host.caption, QStringLiteral("Stop Sample"));
    EXPECT_EQ(host.picture, kPictureStop);
    EXPECT_EQ(host.status, QStringLiteral("Sampling - click 'STOP' to end the current run"));
    EXPECT_NE(logger.Start_Time, 0.0);
    logger.Tick(); // the first sample is due at once
    // The count is reached after 60 of these ticks; the other 40 must add nothing.
    ticks(100);
    EXPECT_EQ(table.rows.size(), 31u);
    EXPECT_EQ(table.rows.back(), 31);
    EXPECT_EQ(logger.Current_Sample_State, RSS_Idle);
    // A run that ends by its count clears the start time, whereas one stopped by hand and started
    // again on the same sheet goes on from its old one, as a later test shows.
    EXPECT_EQ(logger.Start_Time, 0.0);
    EXPECT_EQ(host.status, QStringLiteral("Stopped - click 'GO' to begin recording data"));
}

// Ten ticks give four samples, the first and one for each full 3 s after it. Sampling on each tick
// would give ten.
TEST_F(Logger, SamplesFollowTheIntervalNotTheTicks) {
    start(0);
    logger.ApplyConfiguration(false, true, 3000, 3600);
    logger.SampleNow();
    ticks(10); // 10 s of 1 s ticks after the first at t = 0
    EXPECT_EQ(table.rows, (std::vector<int>{1, 2, 3, 4}));
}

// The limit applies to the run and the numbering to the sheet. Two samples before the stop and a
// full five after it make seven rows, the last numbered 7.
TEST_F(Logger, RestartOnSameSheetKeepsStartTimeAndTakesFullCount) {
    start(0);
    logger.ApplyConfiguration(false, false, 1000, 4); // Max_Count 5
    logger.SampleNow();
    ticks(2);
    // Read while the first run is still going, then compared after a pause of a minute.
    const double started = logger.Start_Time;
    logger.SampleNow(); // stop
    EXPECT_EQ(logger.Current_Sample_State, RSS_Idle);
    clock->advance(60000);
    logger.SampleNow(); // new run, same sheet
    EXPECT_EQ(logger.Start_Time, started);
    ticks(20);
    EXPECT_EQ(table.rows.size(), 2u + 5u);
    EXPECT_EQ(table.rows.back(), 7); // numbering continues on the sheet
}

// Samples of the continuous run must not count towards the fixed one. It already took more than
// the limit of five, so a shared count would end the second run at once.
TEST_F(Logger, FixedRunAfterContinuousRunTakesFullCount) {
    start(0);
    logger.ApplyConfiguration(false, true, 1000, 4);
    logger.SampleNow();
    ticks(9);
    logger.SampleNow();
    const std::size_t before = table.rows.size();
    logger.ApplyConfiguration(false, false, 1000, 4);
    logger.SampleNow();
    ticks(20);
    EXPECT_EQ(table.rows.size() - before, 5u);
}

// With one sample allowed per sheet, the first click uses it up: the sample button is disabled
// until NextResults adds a sheet.
TEST_F(Logger, ManualOneSamplePerSheet) {
    start(1, 1);
    EXPECT_EQ(host.status, QStringLiteral("Click 'GO' to record data"));
    logger.SampleNow();
    // The row is written within SampleNow, without waiting for a tick.
    EXPECT_EQ(table.rows, std::vector<int>{1});
    EXPECT_FALSE(host.sampleEnabled);
    EXPECT_TRUE(host.nextEnabled);
    EXPECT_EQ(host.status, QStringLiteral("Click the New Sheet button to start a new page"));
    ticks(5);
    EXPECT_EQ(table.rows.size(), 1u); // ticks take no samples in manual mode
    logger.NextResults();
    EXPECT_TRUE(host.sampleEnabled);
    EXPECT_FALSE(host.nextEnabled);
    EXPECT_EQ(host.sheetsAdded, 1);
    EXPECT_EQ(logger.Sample_Transfer_Count, 0);
    logger.SampleNow();
    // Numbering starts again at 1 on the new sheet, unlike a second run on the same sheet.
    EXPECT_EQ(table.rows.back(), 1);
}

// The interval is refused when the run is started: SampleNow gives the message and leaves the
// state idle, so later ticks have nothing to do.
TEST_F(Logger, ZeroIntervalDoesNotStartARun) {
    start(0);
    logger.ApplyConfiguration(false, true, 0, 60);
    logger.SampleNow();
    EXPECT_EQ(logger.Current_Sample_State, RSS_Idle);
    EXPECT_TRUE(said->anyContains(QStringLiteral("Sample Interval value is invalid")));
    ticks(3);
    EXPECT_TRUE(table.rows.empty());
}

TEST_F(Logger, ClearDataAsksBeforeStoppingARun) {
    start(0);
    logger.SampleNow();
    logger.Tick();
    // Answers are laid out before the call, because the question is asked and answered inside it.
    // No must leave both the run and the count as they were.
    said->answers = {MessageAnswer::No};
    EXPECT_FALSE(logger.ClearData());
    EXPECT_EQ(logger.Current_Sample_State, RSS_Active);
    EXPECT_EQ(logger.Sample_Transfer_Count, 1);
    said->answers = {MessageAnswer::Yes};
    EXPECT_TRUE(logger.ClearData());
    EXPECT_EQ(logger.Current_Sample_State, RSS_Idle);
    EXPECT_EQ(logger.Sample_Transfer_Count, 0);
}

TEST_F(Logger, TickIsSkippedWhileOneIsRunning) {
    start(0);
    logger.SampleNow();
    // Set by hand to stand for an outer tick that has not returned. The inner one does nothing,
    // and the sample that was due is taken by the next tick and not lost.
    logger.Processing_Sample_Timer = true; // a tick still working in a nested message loop
    logger.Tick();
    EXPECT_TRUE(table.rows.empty());
    logger.Processing_Sample_Timer = false;
    logger.Tick();
    EXPECT_EQ(table.rows.size(), 1u);
}

TEST_F(Logger, ConfiguringManualDuringARunNeedsConfirmation) {
    start(0);
    logger.SampleNow();
    // The hook runs in place of the open dialog: it picks manual and presses OK through TryAccept,
    // so the dialog's own rules still apply.
    logger.runDialog = [](TSampleConfig& d) {
        d.ManualButton->setChecked(true);
        return d.TryAccept();
    };
    // The question comes after the dialog was accepted, so No has to throw its choice away and let
    // the run go on.
    said->answers = {MessageAnswer::No};
    logger.ConfigureSample();
    EXPECT_EQ(logger.Current_Sample_State, RSS_Active);
    said->answers = {MessageAnswer::Yes};
    logger.ConfigureSample();
    EXPECT_EQ(logger.Current_Sample_State, RSS_Manual);
    EXPECT_EQ(logger.Programmed_Sample_Mode, PSS_Manual);
    EXPECT_EQ(host.mode, int(RSS_Manual));
}

// A value is shown in the largest unit that divides it without a rest. 90000 ms is 1.5 minutes and
// so becomes 90 seconds, while 120000 ms becomes 2 minutes. Intervals are in milliseconds and
// durations in seconds, each with its own unit numbers.
TEST(SampleConfigUnits, LargestExactUnit) {
    struct Case {
        int value;
        bool interval;
        UnitValue shown;
    };
    const Case cases[] = {
        {90000, true, {90, 1}}, {120000, true, {2, 0}}, {1500, true, {1500, 2}},
        {5400, false, {90, 1}}, {7200, false, {2, 0}},  {75, false, {75, 2}},
    };
    for (const Case& c : cases) {
        const UnitValue u = c.interval ? intervalForDisplay(c.value) : durationForDisplay(c.value);
        EXPECT_EQ(u.value, c.shown.value) << c.value;
        EXPECT_EQ(u.unit, c.shown.unit) << c.value;
    }
}

TEST(SampleConfigDialog, OkRules) {
    test::ensureApplication();
    struct Case {
        const char* interval;
        int intervalUnit; // 0 mins, 1 secs, 2 msecs
        bool fixed;
        const char* duration;
        int durationUnit; // 0 hrs, 1 mins, 2 secs
        std::vector<MessageAnswer> answers;
        bool accepted;
        const char* message; // fragment of the last message; "" for none
        int intervalMs;
        int durationS;
    };
    // Unusable numbers are refused outright, and 1.5 is one of them as only whole numbers count.
    // Doubtful ones ask first: 400 ms as too fast for some machines, 10 s over one minute as too
    // few samples, 1 s over two hours as some 7200. The first row, 2 s over one minute, gives 31
    // samples and passes without a word.
    const Case cases[] = {
        {"2", 1, true, "1", 1, {}, true, "", 2000, 60},
        {"abc", 1, false, "1", 0, {}, false, "Sample Interval value is invalid", 0, 0},
        {"1.5", 1, false, "1", 0, {}, false, "Sample Interval value is invalid", 0, 0},
        {"2", 1, true, "x", 1, {}, false, "Duration value is invalid", 0, 0},
        {"400", 2, false, "1", 0, {MessageAnswer::No}, false, "slower PCs", 0, 0},
        {"400", 2, false, "1", 0, {MessageAnswer::Yes}, true, "slower PCs", 400, 3600},
        {"10", 1, true, "1", 1, {MessageAnswer::No}, false, "less than 10 samples", 0, 0},
        {"1", 1, true, "2", 0, {MessageAnswer::Yes}, true, "over 1000 samples", 1000, 7200},
        {"1", 1, true, "2", 0, {MessageAnswer::No}, false, "over 1000 samples", 0, 0},
        {"0", 1, false, "1", 0, {}, false, "Sample Interval value is invalid", 0, 0},
    };
    for (const Case& c : cases) {
        // A new service for each row, so messages of the row before cannot satisfy or spoil the
        // checks.
        auto scripted = std::make_unique<test::ScriptedMessages>();
        test::ScriptedMessages& said = *scripted;
        setMessageService(std::move(scripted));
        said.answers.assign(c.answers.begin(), c.answers.end());
        TSampleConfig d;
        // No accepted row stores -1, so it still being there shows that the callback did not run.
        int stored = -1;
        d.onAccepted = [&stored](int ms, bool) { stored = ms; };
        d.LoadFields();
        d.AutomaticButton->setChecked(true);
        (c.fixed ? d.FixedButton : d.ContinuousButton)->setChecked(true);
        d.IntervalEdit->setText(QString::fromLatin1(c.interval));
        d.IntervalUnits->setCurrentIndex(c.intervalUnit);
        d.DurationEdit->setText(QString::fromLatin1(c.duration));
        d.DurationUnits->setCurrentIndex(c.durationUnit);
        EXPECT_EQ(d.TryAccept(), c.accepted) << c.interval << " " << c.duration;
        // An empty text asks for more than a missing fragment: nothing at all may have been said.
        if (*c.message)
            EXPECT_TRUE(said.anyContains(QString::fromLatin1(c.message))) << c.message;
        else
            EXPECT_TRUE(said.recorded.empty()) << c.interval;
        // Results are in milliseconds and seconds whatever units were chosen. The duration is kept
        // for a continuous run too: 1 hour gives 3600 in the 400 ms row.
        if (c.accepted) {
            EXPECT_EQ(d.FInterval, c.intervalMs);
            EXPECT_EQ(d.FDuration, c.durationS);
            EXPECT_EQ(stored, c.intervalMs);
        } else {
            EXPECT_EQ(stored, -1);
        }
    }
    setMessageService(nullptr);
}

} // namespace
} // namespace tessary
