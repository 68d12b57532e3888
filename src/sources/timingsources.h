#pragma once
// The sources that time, count and identify: the pump timer (a tank's emptying time and a
// crossing-rate meter), the frequency and twin-frequency counts of the device's pulse
// inputs, and the apparatus and inverter identifier of a legacy card.

#include "iox/iox.h"
#include "sources/analogue.h"
#include "sources/pulsetiming.h"

#include <QPointer>
#include <array>

class QLabel;
class QPushButton;

namespace tessary {

// Digital mode (channel 0 or below): a tank-full and a tank-not-empty switch; the time from
// the full switch opening to the not-empty switch opening, in days, into the row's column.
// Analogue mode (channel above 0): the tank level on input 3, the time from the upper to the
// lower mark in seconds, and the crossing rate of input 1 into column 9. Either way the timer
// takes its own sample when the tank is empty, so the main window's sample commands are off.
// The waits run on the logger's ticks: the program stays responsive and the readings fresh.
class TKwPumpTimerSource : public TKwIOXAnalogueSource {
public:
    using TKwIOXAnalogueSource::TKwIOXAnalogueSource;
    static constexpr int RateColumn = 9;
    static constexpr int LevelInput = 3;
    static constexpr int CrossingInput = 1;

    void RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) override;
    void DataWrite() override;
    void DataDisplay() override {}
    // The start button's click: wait for the start mark, then time.
    void Start();

    bool analogue = false;
    int Channel = 0, Channel2 = 0;
    bool Timing() const { return m_timer.timing(); }
    QPushButton* StartButton = nullptr;
    QWidget* Panel = nullptr; // the cover over the tank drawing's empty part (analogue mode)

private:
    void stepTimer();
    void enableStart(bool ready);
    bool input(int line) const;
    static double nowS();

    TDrainTimer m_timer;
    TCrossingRateMeter m_rate;
};

// A high-speed capture of two inputs straight into the results: started by the logger's
// sample command in capture mode, it writes the sample numbers, times and both channels,
// each converted by its analogue input's calibration, from results row 2 down. The row's
// channel is the trigger input (0: software trigger); its data position cells name the two
// captured inputs.
class TKwBurstSource : public TKwIOXAnalogueSource {
public:
    using TKwIOXAnalogueSource::TKwIOXAnalogueSource;
    static constexpr double SamplePeriodS = 0.000778;

    void RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) override;
    void DataWrite() override {}
    void DataDisplay() override {}
    // One capture; returns when it is in the results.
    void Start();
    // The forward conversion of one captured value by another source's table, without tare.
    static double Process(const TCalibrationTable& table, double x) {
        return table.Forward(x, 0.0);
    }

    int Samples = 0;
    int TriggerChannel = 0, FirstChannel = 0, SecondChannel = 0;

private:
    // The calibration of the analogue input that reads the channel (the last in the list);
    // none: everything reads 0.
    const TCalibrationTable& tableFor(int channel) const;
};

// The pulse count of one input, read each tick (over the link the count arrives later and
// is taken by updateFrqCallBack).
class TKwFrequencySource : public TKwSource, public TFrequencyReader {
public:
    using TKwSource::TKwSource;
    ~TKwFrequencySource() override;
    void RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) override;
    void DataWrite() override;
    void DataDisplay() override;
    void updateFrqCallBack(int AFrq) override;
    void reSetFrequencyReader() override { FgetNewFrq = true; }
    bool getNewFrq() const { return FgetNewFrq; }

    int channel = 0;
    int column = 0;
    double Frequency = 0.0;

private:
    bool FgetNewFrq = true;
    bool m_registered = false;
};

// Two inputs counted in turn (the row's channel and the next), into the row's column and
// the one after it, scaled as the device scales its two frequency results.
class TKwTwinFreqs : public TKwSource {
public:
    using TKwSource::TKwSource;
    // The full-scale count when the row gives none: the counts then go through unscaled.
    static constexpr int DefaultFullScale = 2047;
    void RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) override;
    void DataWrite() override;
    void DataDisplay() override {}

    int channel1 = 0, channel2 = 0;
    double Frequency1 = 0.0, Frequency2 = 0.0;
};

// Which apparatus (by the interface's digital inputs 2..5) and which inverter program are
// connected, checked against the program's own rig (its title). One request to the
// inverter per tick until it answers; the result is reported once.
class TKwIOX7Identifier : public TKwSource {
public:
    using TKwSource::TKwSource;
    void RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) override;
    void DataWrite() override;
    // The box names the inverter's program once known.
    void DataDisplay() override;

    bool CheckedInverter = false;
    bool CheckedEquipment = false;
    bool NotDisplayedYet = true;
    int InverterProgram = 0;
    int InverterType = 0;
    int Apparatus = 0;
    int Software = 0;

private:
    enum class Step { AskPresence, AskType, Evaluate, ReadProgram };
    void query();
    void report();
    static QString name(int number);
    Step m_step = Step::AskPresence;
    QString m_replyJ01;
};

} // namespace tessary
