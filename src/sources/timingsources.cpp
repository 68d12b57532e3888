/*
 * Times a draining tank, captures bursts, counts pulses and identifies the connected rig, as
 * sources that the logger drives through DataWrite and DataDisplay. RegisterParent has to come
 * first: it copies the row's channels and limits into the members that the later calls depend on.
 * Work that outlasts one tick is carried between DataWrite calls, in the drain timer and in the
 * identifier's step, whereas a burst capture runs to its end inside Start. Readings come from the
 * shared device and results go into columns of the sample table.
 */
#include "sources/timingsources.h"

#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "sources/datalist.h"
#include "sources/digitalimages.h"
#include "sources/sourcefactory.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace tessary {

namespace {

// Only the cover's position and width are fixed, in pixels of the display parent; DataWrite sets
// its height from the tank reading.
constexpr int CoverLeft = 352, CoverTop = 50, CoverWidth = 55;
constexpr double SecondsPerDay = 86400.0;
constexpr int FirstIdentityInput = 2; // apparatus identity on inputs 2..5

} // namespace

// ---- Pump timer ----

void TKwPumpTimerSource::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwIOXAnalogueSource::RegisterParent(DisplayParent, Source);
    if (Display_Box)
        Display_Box->hide();
    Channel = Source.FIOX_Channel;
    analogue = Channel > 0;
    if (!analogue) {
        Channel = -(Source.FIOX_Channel + 1);
        Channel2 = -(roundHalfEven(Source.FInitialVal) + 1);
    }
    if (DisplayParent) {
        StartButton = MakeButton(DisplayParent, Source, Source.FLongLabelText, 0);
        connect(StartButton, &QPushButton::clicked, this, &TKwPumpTimerSource::Start);
        // Nothing has been read yet, so the button stays off until DataWrite finds the tank full.
        StartButton->setEnabled(false);
        if (analogue) {
            auto* cover = MakeControl<QLabel>(DisplayParent);
            cover->setGeometry(CoverLeft, CoverTop, CoverWidth, 10);
            cover->setAutoFillBackground(true);
            cover->setBackgroundRole(QPalette::Button);
            cover->setPixmap(TransparentPicture(RigPicture(Config(), QStringLiteral("empty.bmp"))));
            cover->setScaledContents(true);
            cover->show();
            Panel = cover;
        }
    }
    if (List().EnableSampleCommands)
        List().EnableSampleCommands(false);
}

void TKwPumpTimerSource::Start() {
    // A second call during a run is ignored, so it cannot restart the measurement.
    if (m_timer.timing())
        return;
    m_timer.Start();
    enableStart(false);
    stepTimer(); // a tank already past both marks ends at once
}

// The drain timer and the rate meter both take their time from here, in seconds, so they share one
// time base.
double TKwPumpTimerSource::nowS() {
    return double(clock().monotonicMs()) / 1000.0;
}

// The range check matters because a decoded line can be -1, which would otherwise index outside
// the array.
bool TKwPumpTimerSource::input(int line) const {
    return line >= 0 && line < TKwIOX::DigitalLineCount &&
           Device().DigitalInputs[std::size_t(line)] == 1;
}

// DataWrite calls this on every tick, also during a run; the timing test keeps a full tank from
// enabling the button then.
void TKwPumpTimerSource::enableStart(bool ready) {
    if (StartButton)
        StartButton->setEnabled(ready && !m_timer.timing());
}

void TKwPumpTimerSource::stepTimer() {
    if (!m_timer.timing())
        return;
    const int level = analogue ? Device().DataForChannel(LevelInput) : 0;
    // In digital mode the second line is the full switch, which marks the start, and the first
    // line is the not-empty switch, which marks the end. In analogue mode a level exactly on a
    // mark counts as below it.
    const bool aboveStart = analogue ? level > TankUpperMark : input(Channel2);
    const bool aboveStop = analogue ? level > TankLowerMark : input(Channel);
    const TDrainTimer::Result r = m_timer.Step(aboveStart, aboveStop, nowS());
    // A step without a time leaves the column as it is. Digital mode stores a fraction of a day:
    // 864 s is written as 864 / 86400 = 0.01. The write comes before SampleNow so that the sample
    // is taken with the final time in place.
    if (r.elapsedS)
        WriteNumber(analogue ? *r.elapsedS : *r.elapsedS / SecondsPerDay);
    if (r.finished && List().SampleNow)
        List().SampleNow();
}

void TKwPumpTimerSource::DataWrite() {
    // The timer is stepped before the button is refreshed, so a run that ends on this tick no
    // longer holds the button back.
    stepTimer();
    if (!analogue) {
        enableStart(input(Channel2) && input(Channel));
        return;
    }
    const double now = nowS();
    // The meter does not give a rate on every call; without one, the rate column keeps its last
    // value.
    if (const auto rate = m_rate.Step(roundHalfEven(Device().DataForChannel(CrossingInput)), now))
        WriteNumberAt(RateColumn, *rate);
    // The cover and the button follow the row's own channel, while the timing in stepTimer reads
    // LevelInput.
    const TTankBand band = tankBand(Device().DataForChannel(Channel));
    if (Panel)
        Panel->resize(CoverWidth, band.height);
    enableStart(band.full);
}

// ---- Burst capture ----

void TKwBurstSource::RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) {
    TKwIOXAnalogueSource::RegisterParent(DisplayParent, Source);
    if (Display_Box)
        Display_Box->hide();
    // Start indexes the device's capture buffers up to this count, so it must not exceed
    // BurstSamples. A configured duration of 0 still gives one sample.
    Samples = std::clamp(Config().MasterValues.Duration, 1, TKwIOX::BurstSamples);
    TriggerChannel = Source.FIOX_Channel;
    FirstChannel = Source.FMimicData_X_Pos;
    SecondChannel = Source.FMimicData_Y_Pos;
}

// Returns a reference, so the fallback is a static empty table that outlives the call. The loop
// does not stop at a match, which is why the last source on the channel wins.
const TCalibrationTable& TKwBurstSource::tableFor(int channel) const {
    static const TCalibrationTable none;
    const TCalibrationTable* found = &none;
    for (TKwSource* s : List().Sources())
        if (auto* input = dynamic_cast<TKwAnalogueInputSource*>(s);
            input && input->FChannel == channel)
            found = &input->Table();
    return *found;
}

void TKwBurstSource::Start() {
    TKwDataList& list = List();
    TKwIOX& device = Device();
    // The channels are chosen before GetBurst asks for the capture, and the two value buffers are
    // read only after it returns.
    device.SetBurstChannel(quint16(FirstChannel), quint16(SecondChannel));
    list.TakeSample(1);
    if (list.ShowSampleStatus)
        list.ShowSampleStatus(TriggerChannel != 0
                                  ? QStringLiteral("Data Capture in progress - trigger channel ") +
                                        QString::number(TriggerChannel)
                                  : QStringLiteral("Data Capture in progress - software trigger"));
    device.GetBurst(TriggerChannel);
    const TCalibrationTable& a = tableFor(FirstChannel);
    const TCalibrationTable& b = tableFor(SecondChannel);
    TCaptureColumns capture{.periodS = SamplePeriodS, .columns = {}};
    std::vector<double> first, second;
    for (int i = 0; i < Samples; ++i) {
        first.push_back(Process(a, device.Ch1Vals[std::size_t(i)]));
        second.push_back(Process(b, device.Ch2Vals[std::size_t(i)]));
    }
    // Without a column of its own only the sample numbers and times are written.
    if (Source_Column > 0) {
        // The second channel goes into the next column: with column 5 the capture fills 5 and 6.
        // The vectors are moved from and must not be used afterwards.
        capture.columns.emplace_back(Source_Column, std::move(first));
        capture.columns.emplace_back(Source_Column + 1, std::move(second));
    }
    if (TSampleTable* table = list.Table())
        table->WriteCapture(capture);
}

// ---- Frequency ----

TKwFrequencySource::~TKwFrequencySource() {
    // The device was given this object's address in RegisterParent, so it must be told before the
    // object goes. A source that never registered leaves the device alone.
    if (m_registered)
        Device().unregisterFrequencyReader(this);
}

void TKwFrequencySource::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    channel = Source.FIOX_Channel;
    column = Source.FColumn;
    fUnits_text = QStringLiteral("Hz"); // the box shows hertz whatever the row's units
    FgetNewFrq = true;
    Device().registerFrequencyReader(this);
    m_registered = true;
}

// Takes the device's current count and writes it unless the column is 0. A count that
// updateFrqCallBack delivers later changes what the box shows, but it is not written from there,
// and the next tick replaces it with the device's value.
void TKwFrequencySource::DataWrite() {
    Device().GetFrequency(channel);
    Frequency = Device().Frequency;
    if (column != 0)
        WriteNumberAt(column, Frequency);
}

void TKwFrequencySource::DataDisplay() {
    if (Display_Box)
        ShowInBox(QString::number(Frequency));
}

void TKwFrequencySource::updateFrqCallBack(int AFrq) {
    Frequency = AFrq;
    FgetNewFrq = true;
}

// ---- Twin frequencies ----

void TKwTwinFreqs::RegisterParent(QWidget* DisplayParent, const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    channel1 = Source.FIOX_Channel;
    channel2 = Source.FIOX_Channel + 1;
    // The two results are scaled against a full-scale count; without one they read 0.
    Device().RegisterChannel(32, MaxValue > 0 ? MaxValue : DefaultFullScale);
}

void TKwTwinFreqs::DataWrite() {
    // The counts come back as device channels 32 and 33, not under the two input channels; 32 is
    // the one given its full scale in RegisterParent.
    Device().GetTwinFreqs(channel1, channel2);
    Frequency1 = Device().DataForChannel(32);
    Frequency2 = Device().DataForChannel(33);
    if (Source_Column != 0) {
        WriteNumberAt(Source_Column, Frequency1);
        WriteNumberAt(Source_Column + 1, Frequency2);
    }
}

// ---- Identifier ----

void TKwIOX7Identifier::RegisterParent(QWidget* DisplayParent,
                                       const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    CheckedInverter = false;
    CheckedEquipment = false;
    NotDisplayedYet = true;
    Software = equipmentIndex(Config().SpreadSheet_title);
}

// The four identity inputs can give any number from 0 to 15 and the inverter supplies its own, so
// a number outside the list is shown as, for example, "program 12" instead of indexing past the
// end.
QString TKwIOX7Identifier::name(int number) {
    return number >= 0 && number < int(equipmentIDs().size())
               ? equipmentIDs()[std::size_t(number)]
               : QStringLiteral("program %1").arg(number);
}

void TKwIOX7Identifier::DataWrite() {
    if (!CheckedInverter)
        query();
    // Rebuilt from zero on each tick, with input 2 as the lowest bit: inputs 2 and 5 on give 1 + 8
    // = 9.
    Apparatus = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (Device().DigitalInputs[std::size_t(FirstIdentityInput + bit)] == 1)
            Apparatus += 1 << bit;
    CheckedEquipment = true;
    // The query above may have finished on this very tick; the identity inputs are read before
    // this test so that the report has both numbers.
    if (CheckedInverter && NotDisplayedYet)
        report();
}

void TKwIOX7Identifier::DataDisplay() {
    if (Display_Box)
        ShowInBox(CheckedInverter ? name(InverterProgram) : QStringLiteral("checking"));
}

// One request per tick: the card passes it on and has the reply by the next tick.
void TKwIOX7Identifier::query() {
    TKwIOX& device = Device();
    // Beyond the first step, each step reads the reply to the request sent one tick earlier, so a
    // full pass takes four ticks.
    switch (m_step) {
    case Step::AskPresence:
        device.SendToInverter(QStringLiteral("RJ01 0000"));
        m_step = Step::AskType;
        break;
    case Step::AskType:
        // Kept until the next tick, because the inverter type is judged from this reply and the
        // following one together.
        m_replyJ01 = device.ReadFromInverter();
        device.SendToInverter(QStringLiteral("RH10 0000"));
        m_step = Step::Evaluate;
        break;
    case Step::Evaluate:
        InverterType = identifierInverterType(m_replyJ01, device.ReadFromInverter());
        if (InverterType == 0) {
            m_step = Step::AskPresence; // nobody answered: ask again
            break;
        }
        device.SendToInverter(QStringLiteral("RA05 0000"));
        m_step = Step::ReadProgram;
        break;
    case Step::ReadProgram:
        // A reply without a readable number is asked for again.
        if (const auto program = identifierProgram(device.ReadFromInverter(), InverterType)) {
            InverterProgram = *program;
            CheckedInverter = true;
        }
        // Without a program number the whole sequence starts again on the next tick. After a
        // success the step no longer matters, since DataWrite stops calling query.
        m_step = Step::AskPresence;
        break;
    }
}

void TKwIOX7Identifier::report() {
    // Cleared before the messages, so that a tick arriving while one is open does not report
    // again.
    NotDisplayedYet = false;
    if (Apparatus != Software)
        showWarning(QStringLiteral("This software (") + name(Software) +
                    QStringLiteral(") does not match the apparatus you are connected to (") +
                    name(Apparatus) +
                    QStringLiteral("). You should load the correct program now."));
    // Independent of the check above: with software 3, apparatus 5 and inverter program 3 both
    // messages appear.
    if (Apparatus != InverterProgram)
        showInformation(QStringLiteral("Inverter is currently programmed for ") +
                        name(InverterProgram) + QStringLiteral(", and is connected to ") +
                        name(Apparatus));
}

void registerTimingSources(TSourceFactory& f) {
    f.Register(PUMPTIMER_DATASRC, TSourceFactory::Construct<TKwPumpTimerSource>);
    f.Register(BURST_DATASRC, TSourceFactory::Construct<TKwBurstSource>);
    f.Register(FREQUENCY_DATASRC, TSourceFactory::Construct<TKwFrequencySource>);
    f.Register(TWIN_FREQS_DATASRC, TSourceFactory::Construct<TKwTwinFreqs>);
    f.Register(IOX7_IDENTIFIER_DATASRC, TSourceFactory::Construct<TKwIOX7Identifier>);
}

} // namespace tessary
