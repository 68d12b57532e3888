/*
 * Builds the capture window and keeps the controls, the controller's settings and the feature file
 * in step. A change in a control runs edit(), which reads the controls into a fresh
 * TScopeSettings, hands it to the controller and redraws the summary and the status. A capture
 * comes back through two signals: changedScope switches the buttons, and captureMessage with an
 * empty text loads the traces. DataHasChanged marks edits that are not yet in the file; it decides
 * whether Apply() writes and whether showing the window reads the file again.
 */
#include "tools/oscilloscope/oscilloscope.h"

#include "platform/services/inifile.h"
#include "platform/services/messages.h"
#include "tools/oscilloscope/scopecontroller.h"
#include "tools/oscilloscope/scopeview.h"
#include "tools/oscilloscope/tracemaths.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tessary {

namespace {

const QString None = QStringLiteral("none");
// The order is shared with the value list in refreshSummary() and the grid in buildSummary(),
// which match by index only. A new entry needs its value at the same place there, because
// values.at() is called for each label made from this list.
const QStringList SummaryNames = {
    QStringLiteral("Period [us]"),       QStringLiteral("Samples"),
    QStringLiteral("Duration [ms]"),     QStringLiteral("Channel One"),
    QStringLiteral("Channel Two"),       QStringLiteral("Trigger Type"),
    QStringLiteral("Trigger Level"),     QStringLiteral("Pre Trigger Count"),
    QStringLiteral("Post Trigger Count")};

// Row 0 is the "none" entry with NoChannel as its data. It must stay first: select() falls back to
// it, and labelFor() and refreshSummary() test for index 0.
void fillChannels(QComboBox* box, const std::vector<ScopeChannel>& list) {
    box->addItem(None, TScopeSettings::NoChannel);
    for (const ScopeChannel& c : list)
        box->addItem(c.name, c.channel);
}

// findData gives -1 for a channel the box does not hold. Passing that on would leave the box
// blank, so row 0 is chosen instead.
void select(QComboBox* box, int channel) {
    const int at = box->findData(channel);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace

// The settings panel, the traces and the status label are made first. The connections and
// LoadSettings() follow because they use widgets from all three. The controller is held by
// reference and must outlive the window.
TFormOscilloscope::TFormOscilloscope(TScopeController& controller,
                                     std::vector<ScopeChannel> analogueInputs,
                                     std::vector<ScopeChannel> digitalInputs, QString featureFile,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_controller(controller), m_analogue(std::move(analogueInputs)),
      m_digital(std::move(digitalInputs)), m_featureFile(std::move(featureFile)) {
    setWindowTitle(QStringLiteral("Corvane Oscilloscope"));
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    body->addWidget(buildSettings());
    body->addWidget(buildTraces(), 1);
    outer->addLayout(body, 1);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(m_statusBar);
    m_statusBar->addWidget(m_status, 1);
    outer->addWidget(m_statusBar);

    // The controller emits this at the start and at the end of a capture, with FIsCaptureRunning
    // already at its new value, so Capture and Abort are never enabled together.
    connect(&m_controller, &TScopeController::changedScope, this, [this] {
        m_capture->setEnabled(!m_controller.FIsCaptureRunning);
        m_abort->setEnabled(m_controller.FIsCaptureRunning);
        if (m_controller.FIsCaptureRunning)
            refreshStatus(QStringLiteral("Capturing..."));
    });
    // An empty text stands for a finished capture, and the controller has filled its vectors by
    // then. Any other text reports a failure: the traces stay as they are and the text is added to
    // the status line.
    connect(&m_controller, &TScopeController::captureMessage, this, [this](const QString& text) {
        if (text.isEmpty())
            showCapture();
        refreshStatus(text);
    });
    LoadSettings();
}

QWidget* TFormOscilloscope::buildSettings() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    auto* triggering = new QGroupBox(QStringLiteral("Triggering"), panel);
    auto* tl = new QFormLayout(triggering);
    m_software = new QRadioButton(QStringLiteral("Software Trigger"), triggering);
    m_digitalTrigger = new QRadioButton(QStringLiteral("Hardware Trigger (digital)"), triggering);
    m_analogueTrigger = new QRadioButton(QStringLiteral("Hardware Trigger (analogue)"), triggering);
    m_triggerGroup = new QButtonGroup(this);
    // The enum values serve as button ids, so checkedId() converts straight back to ScopeTrigger
    // in edited(), and showSettings() finds the radio button from the stored trigger.
    m_triggerGroup->addButton(m_software, int(ScopeTrigger::Software));
    m_triggerGroup->addButton(m_digitalTrigger, int(ScopeTrigger::Digital));
    m_triggerGroup->addButton(m_analogueTrigger, int(ScopeTrigger::Analogue));
    m_triggerInput = new QComboBox(triggering);
    fillChannels(m_triggerInput, m_digital);
    m_level = new QSpinBox(triggering);
    m_level->setRange(0, TScopeSettings::MaxLevel);
    m_levelVolts = new QLabel(triggering);
    // Reserves the width of a full negative voltage plus 8 pixels, so the row does not shift when
    // the text changes with the level.
    m_levelVolts->setMinimumWidth(
        m_levelVolts->fontMetrics().horizontalAdvance(QStringLiteral("-5.000 V")) + 8);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(m_level);
    levelRow->addWidget(m_levelVolts);
    tl->addRow(m_software);
    tl->addRow(m_digitalTrigger);
    tl->addRow(QStringLiteral("Trigger input"), m_triggerInput);
    tl->addRow(m_analogueTrigger);
    tl->addRow(QStringLiteral("Trigger level"), levelRow);
    column->addWidget(triggering);

    auto* data = new QGroupBox(QStringLiteral("Data"), panel);
    auto* dl = new QFormLayout(data);
    m_channelOne = new QComboBox(data);
    m_channelTwo = new QComboBox(data);
    fillChannels(m_channelOne, m_analogue);
    fillChannels(m_channelTwo, m_analogue);
    dl->addRow(QStringLiteral("First Data Channel"), m_channelOne);
    dl->addRow(QStringLiteral("Second Data Channel"), m_channelTwo);
    column->addWidget(data);

    auto* sampling = new QGroupBox(QStringLiteral("Sampling"), panel);
    auto* sl = new QFormLayout(sampling);
    m_interval = new QSpinBox(sampling);
    // The box shows microseconds with the fixed offset included, and edited() subtracts it again.
    // The interval setting therefore runs from 0 to 65535, which fits 16 bits.
    m_interval->setRange(TScopeSettings::IntervalOffsetUs,
                         65535 + TScopeSettings::IntervalOffsetUs);
    m_count = new QSpinBox(sampling);
    m_count->setRange(1, TScopeSettings::MaxSamples);
    m_preTrigger = new QSpinBox(sampling);
    m_preTrigger->setRange(0, TScopeSettings::MaxPreTrigger);
    // Derived from the other settings: refreshSummary() writes it from s.duration(), and edited()
    // does not read it.
    m_duration = new QLineEdit(sampling);
    m_duration->setReadOnly(true);
    sl->addRow(QStringLiteral("Sample Interval  [us]"), m_interval);
    sl->addRow(QStringLiteral("Number of Samples"), m_count);
    sl->addRow(QStringLiteral("Pre Trigger Count"), m_preTrigger);
    sl->addRow(QStringLiteral("Sample Duration [ms]"), m_duration);
    column->addWidget(sampling);

    column->addStretch(1);
    auto* buttons = new QDialogButtonBox(panel);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    column->addWidget(buttons);

    // When the user declines or the write fails, Apply() returns false and the window stays open
    // with the edits.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Apply())
            close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Calling an empty std::function throws, so the button does nothing until a handler is set.
    connect(help, &QPushButton::clicked, this, [this] {
        if (showHelp)
            showHelp();
    });
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });

    // Connected only after the boxes are filled and their ranges set. Adding a first item or
    // raising a minimum can emit a change signal, and edit() would then reach summary and status
    // labels that do not exist yet. idClicked follows user clicks only, while the box signals
    // below also follow changes made by code, which is why showSettings() needs m_loading.
    connect(m_triggerGroup, &QButtonGroup::idClicked, this, [this] { edit(); });
    for (QComboBox* box : {m_triggerInput, m_channelOne, m_channelTwo})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { edit(); });
    for (QSpinBox* box : {m_level, m_interval, m_count, m_preTrigger})
        connect(box, &QSpinBox::valueChanged, this, [this] { edit(); });
    return panel;
}

// Three columns of three under the traces (timing, channels, trigger), so that the window
// fits a laptop screen with the settings beside the traces.
QWidget* TFormOscilloscope::buildSummary(QWidget* parent) {
    auto* summary = new QGroupBox(QStringLiteral("Summary"), parent);
    auto* grid = new QGridLayout(summary);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < int(SummaryNames.size()); ++i) {
        auto* value = new QLabel(summary);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_summary.push_back(value);
        // The grid fills column by column, with a name cell and a value cell for each entry. Entry
        // 4, Channel Two, gets row 4 % 3 = 1 and column 2 * (4 / 3) = 2, and its value goes to
        // column 3.
        const int row = i % 3, column = 2 * (i / 3);
        auto* name = new QLabel(SummaryNames.at(i) + u':', summary);
        if (column > 0)
            name->setContentsMargins(12, 0, 0, 0); // apart from the values on its left
        grid->addWidget(name, row, column);
        grid->addWidget(value, row, column + 1);
        // Only the value columns stretch, so each name stays close to its value.
        grid->setColumnStretch(column + 1, 1);
    }
    return summary;
}

QWidget* TFormOscilloscope::buildTraces() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TScopeView(panel);
    layout->addWidget(m_view, 1);
    m_readout = new QLabel(panel);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_readout);
    layout->addWidget(buildSummary(panel));
    auto* row = new QHBoxLayout;
    m_capture = new QPushButton(QStringLiteral("Capture"), panel);
    m_abort = new QPushButton(QStringLiteral("Abort"), panel);
    m_abort->setEnabled(false);
    m_export = new QPushButton(QStringLiteral("Export..."), panel);
    // showCapture() turns it on once the controller holds data.
    m_export->setEnabled(false);
    row->addWidget(m_capture);
    row->addWidget(m_abort);
    row->addStretch(1);
    row->addWidget(m_export);
    layout->addLayout(row);
    // The controls are handed over once more before the start, so the capture runs with what the
    // window shows.
    connect(m_capture, &QPushButton::clicked, this, [this] {
        m_controller.setSettings(edited());
        m_controller.Capture();
    });
    connect(m_abort, &QPushButton::clicked, &m_controller, &TScopeController::AbortScan);
    connect(m_export, &QPushButton::clicked, this, &TFormOscilloscope::exportCapture);
    // The tessary:: prefix is needed because the member cursorReadout() hides the free function of
    // that name. The samples and the interval come from the view, not from the controls, which may
    // have been edited since the capture.
    connect(m_view, &TScopeView::cursorsMoved, this, [this] {
        m_readout->setText(
            cursorText(tessary::cursorReadout(m_view->one(), m_view->two(), m_view->intervalUs(),
                                              m_view->cursor1(), m_view->cursor2())));
    });
    return panel;
}

// The counterpart of showSettings(): the two must convert the interval offset and the trigger line
// in opposite directions.
TScopeSettings TFormOscilloscope::edited() const {
    TScopeSettings s;
    s.FSampleInterval = m_interval->value() - TScopeSettings::IntervalOffsetUs;
    s.FNumberOfSamples = m_count->value();
    s.FPreTriggerCount = m_preTrigger->value();
    // checkedId() is -1 when no radio button is checked, and that is taken as 0.
    s.trigger = ScopeTrigger(m_triggerGroup->checkedId() < 0 ? 0 : m_triggerGroup->checkedId());
    const int line = m_triggerInput->currentData().toInt();
    s.FtrgValMsk =
        s.trigger == ScopeTrigger::Digital && line != TScopeSettings::NoChannel ? line + 1 : 0;
    s.FTrgLevel = m_level->value();
    s.FAIChannelOne = m_channelOne->currentData().toInt();
    s.FAIChannelTwo = m_channelTwo->currentData().toInt();
    return s;
}

// Each setter below can emit a change signal. m_loading makes edit() return at once; without it
// the first change would send half-loaded controls to the controller and set DataHasChanged.
void TFormOscilloscope::showSettings(const TScopeSettings& s) {
    m_loading = true;
    m_interval->setValue(s.intervalUs());
    m_count->setValue(s.FNumberOfSamples);
    m_preTrigger->setValue(s.FPreTriggerCount);
    m_level->setValue(s.FTrgLevel);
    select(m_channelOne, s.FAIChannelOne);
    select(m_channelTwo, s.FAIChannelTwo);
    select(m_triggerInput, s.FtrgValMsk > 0 ? s.FtrgValMsk - 1 : TScopeSettings::NoChannel);
    m_triggerGroup->button(int(s.trigger))->setChecked(true);
    m_loading = false;
}

// Replaces whatever the controls hold. Because showSettings() keeps edit() from running, the
// controller, the summary and the status are updated here directly. The controller goes first,
// since the status text is read from it.
void TFormOscilloscope::LoadSettings() {
    IniFile ini(m_featureFile);
    ini.load();
    const TScopeSettings s = loadScopeSettings(ini, m_analogue, m_digital);
    showSettings(s);
    m_controller.setSettings(s);
    refreshSummary();
    refreshStatus();
    DataHasChanged = false;
}

// The controller takes each edit at once, before anything is stored in the file. That must come
// before refreshStatus(), which reads the controller's text. Calling it without a message also
// drops the message of the last capture.
void TFormOscilloscope::edit() {
    if (m_loading)
        return;
    DataHasChanged = true;
    m_controller.setSettings(edited());
    refreshSummary();
    refreshStatus();
}

// A disabled control keeps its value, and edited() still reads the level and the pre-trigger count
// from it, so switching the trigger type back and forth loses neither.
void TFormOscilloscope::enableTriggerControls() {
    const auto trigger = ScopeTrigger(m_triggerGroup->checkedId());
    m_triggerInput->setEnabled(trigger == ScopeTrigger::Digital);
    m_level->setEnabled(trigger == ScopeTrigger::Analogue);
    m_levelVolts->setEnabled(trigger == ScopeTrigger::Analogue);
    m_preTrigger->setEnabled(trigger == ScopeTrigger::Analogue);
}

// Index 0 is the "none" row and -1 means no selection; both give the same text.
QString TFormOscilloscope::labelFor(const QComboBox* box) const {
    return box->currentIndex() <= 0 ? None : box->currentText();
}

// Works from the controls through edited(), so the derived texts match what the window shows.
void TFormOscilloscope::refreshSummary() {
    enableTriggerControls();
    const TScopeSettings s = edited();
    m_levelVolts->setText(levelVoltsText(s.FTrgLevel));
    m_duration->setText(QString::number(s.duration()));
    const QString trigger =
        m_triggerInput->currentIndex() <= 0 ? QStringLiteral("NA") : m_triggerInput->currentText();
    const ScopeSummary sum =
        scopeSummary(s, labelFor(m_channelOne), labelFor(m_channelTwo), trigger);
    // Must keep the order of SummaryNames, because the loop below pairs values and labels by
    // index.
    const QStringList values = {sum.period,       sum.samples,    sum.duration,
                                sum.channelOne,   sum.channelTwo, sum.triggerType,
                                sum.triggerLevel, sum.preTrigger, sum.postTrigger};
    for (std::size_t i = 0; i < m_summary.size(); ++i)
        m_summary[i]->setText(values.at(qsizetype(i)));
}

// The message lasts until the next call, as the whole line is rebuilt from the controller's text
// each time.
void TFormOscilloscope::refreshStatus(const QString& message) {
    m_message = message;
    m_status->setText(message.isEmpty()
                          ? m_controller.statusText()
                          : m_controller.statusText() + QStringLiteral("   ") + message);
}

QString TFormOscilloscope::summaryText() const {
    QStringList lines;
    for (std::size_t i = 0; i < m_summary.size(); ++i)
        lines << SummaryNames.at(qsizetype(i)) + QStringLiteral(": ") + m_summary[i]->text();
    return lines.join(u'\n');
}

QString TFormOscilloscope::statusText() const {
    return m_status->text();
}

QString TFormOscilloscope::cursorReadout() const {
    return m_readout->text();
}

// True means that nothing is left to store, so OK may close the window. Without changes no
// question is asked and the file is not touched.
bool TFormOscilloscope::Apply() {
    if (!DataHasChanged)
        return true;
    if (ask(QStringLiteral("Do you want to overwrite the current values?")) != MessageAnswer::Yes)
        return false;
    m_controller.setSettings(edited());
    IniFile ini(m_featureFile);
    QString error;
    // The file is loaded first so that its other content is kept when it is saved. The comma
    // expression runs the store step only after a successful load and ignores its value, so a file
    // that could not be read is not overwritten. On failure DataHasChanged stays set and Apply()
    // can be tried again.
    if (!ini.load(&error) || (storeScopeSettings(ini, edited()), !ini.save(&error))) {
        showError(QStringLiteral("The oscilloscope settings could not be stored: ") + error);
        return false;
    }
    DataHasChanged = false;
    return true;
}

void TFormOscilloscope::showCapture() {
    // These are the settings the capture was taken with; the controls may have changed since. The
    // trigger passed to the view is the pre-trigger count for an analogue trigger, for example 20,
    // then 0 for a digital one and empty for a software one.
    const TScopeSettings& s = m_controller.capturedSettings();
    std::optional<int> trigger;
    if (s.trigger == ScopeTrigger::Analogue)
        trigger = s.FPreTriggerCount;
    else if (s.trigger == ScopeTrigger::Digital)
        trigger = 0;
    m_view->setCapture(m_controller.FVectorHSSScanCH1, m_controller.FVectorHSSScanCH2,
                       s.intervalUs(), trigger);
    m_export->setEnabled(m_controller.FHasCapturedData);
}

bool TFormOscilloscope::exportTo(const QString& path) {
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    // QSaveFile writes to a temporary file, and only commit() puts it in place of the target, so a
    // failed export leaves an existing file as it was.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && csv) {
        const TScopeSettings& s = m_controller.capturedSettings();
        // An input that is not in the list is named by its number, such as "channel 5".
        const auto name = [this](int channel) {
            const auto found = findScopeChannel(m_analogue, channel);
            return found ? found->name : QStringLiteral("channel ") + QString::number(channel);
        };
        // write() gives -1 on an error, so an empty text still counts as written.
        ok = file.write(scopeCsv(m_view->one(), m_view->two(), m_view->intervalUs(),
                                 name(s.FAIChannelOne), name(s.FAIChannelTwo))
                            .toUtf8()) >= 0;
    } else if (ok) {
        ok = m_view->image().save(&file, "PNG");
    }
    if (ok)
        ok = file.commit();
    if (!ok)
        showError(QStringLiteral("The capture could not be written to ") + path +
                  QStringLiteral(": ") + file.errorString());
    return ok;
}

void TFormOscilloscope::exportCapture() {
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Save;
    request.caption = QStringLiteral("Export the capture");
    request.fileName = QStringLiteral("capture.csv");
    request.filters = {QStringLiteral("Comma-separated values (*.csv)"),
                       QStringLiteral("PNG picture (*.png)")};
    const FileDialogResult result = messages().fileDialog(request);
    if (!result.accepted || result.path.isEmpty())
        return;
    QString path = result.path;
    // The chosen filter only matters when the name has neither ending. "run1" with the PNG filter
    // becomes "run1.png", "run1.csv" stays CSV under either filter, and "run1.txt" with the CSV
    // filter becomes "run1.txt.csv".
    const QString suffix = result.filter == 1 ? QStringLiteral(".png") : QStringLiteral(".csv");
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += suffix;
    exportTo(path);
}

// The file is read again at each show unless edits wait to be stored. Those stay in the controls,
// so hiding and showing the window does not discard them.
void TFormOscilloscope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!DataHasChanged)
        LoadSettings();
}

} // namespace tessary
