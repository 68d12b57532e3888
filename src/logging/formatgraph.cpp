/*
 * Shows a graph's settings in five tabs and writes them back on Apply or OK. LoadSeries must come
 * first: it stores the graph that the other methods work on and copies the drawn curves' styles
 * into arrays. ShowPage then fills the remaining boxes through ReadFromChart and opens the window.
 * Edits stay in the boxes, the font and colour members and those arrays until Apply copies them to
 * the chart, its axes and the series. updateEnabling greys out what the current choices rule out.
 */
#include "logging/formatgraph.h"

#include "logging/graph.h"
#include "platform/services/messages.h"

#include <QChart>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QListWidget>
#include <QLogValueAxis>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QXYSeries>

namespace tessary {

namespace {
// An axis whose format equals this text counts as automatic: ReadFromChart compares against it and
// Apply stores it.
const QString kAuto = QString::fromUtf16(kAutoFormat);

QLineEdit* box(QWidget* parent) {
    return new QLineEdit(parent);
}

QPushButton* dots(QWidget* parent) {
    return new QPushButton(QStringLiteral("..."), parent);
}

// colour.name() has the form #rrggbb, so any transparency is left out of the sample.
void showSample(QLabel* sample, const QColor& colour) {
    sample->setStyleSheet(QStringLiteral("background-color: ") + colour.name());
}

// Gives at most six significant digits: 1234.5678 shows as 1234.57.
QString number(double v) {
    return QString::number(v);
}

// Apply sets all four margins to the same spacing, so the top one can stand for them all.
double legendSpacing(const QLegend* legend) {
    qreal l = 0, t = 0, r = 0, b = 0;
    legend->getContentsMargins(&l, &t, &r, &b);
    return t;
}

// Pen style codes of the "Line Style" list (0 "Solid" to 4 "Dash Dot Dot").
int styleCode(Qt::PenStyle style) {
    // Qt numbers SolidLine as 1, so solid becomes 0 and DashDotDotLine (5) becomes 4. Styles
    // outside the list are pulled in: NoPen (0) would give -1 and becomes 0, CustomDashLine (6)
    // would give 5 and becomes 4.
    return std::clamp(static_cast<int>(style) - static_cast<int>(Qt::SolidLine), 0, 4);
}
// The reverse of styleCode. Clamping turns the -1 of a list without a selection into a solid line.
Qt::PenStyle penStyle(int code) {
    return static_cast<Qt::PenStyle>(static_cast<int>(Qt::SolidLine) + std::clamp(code, 0, 4));
}
} // namespace

TGraphFormat::TGraphFormat(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Format"));
    Pages = new QTabWidget(this);
    Pages->addTab(plotPage(), QStringLiteral("Plot"));
    Pages->addTab(axesPage(), QStringLiteral("Axes"));
    Pages->addTab(scalingPage(), QStringLiteral("Scaling"));
    Pages->addTab(seriesPage(), QStringLiteral("Series"));
    Pages->addTab(legendPage(), QStringLiteral("Legend"));
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TGraphFormat::OKButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    // Apply leaves the window open whatever it returns; OKButtonClick uses the result to decide
    // about closing. Cancel closes without writing to the graph.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &TGraphFormat::Apply);
    // Has to follow the building of all five pages, because it reads and sets widgets on each of
    // them except the first. With no graph loaded yet, whatever depends on one starts disabled.
    updateEnabling();
}

// Like the other page builders, makes its page without a parent; addTab takes ownership of it in
// the constructor.
QWidget* TGraphFormat::plotPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    PlotTitle = box(page);
    auto* titleFont = dots(page);
    auto* background = dots(page);
    form->addRow(QStringLiteral("Plot Title"), PlotTitle);
    form->addRow(QString(), titleFont);
    form->addRow(QStringLiteral("Background Colour"), background);
    auto* margins = new QGroupBox(QStringLiteral(" Chart Margins "), page);
    auto* marginForm = new QFormLayout(margins);
    // The order top, left, bottom, right is the index order of Margins, which ReadFromChart and
    // Apply rely on as well.
    const std::array<QString, 4> names{QStringLiteral("Top"), QStringLiteral("Left"),
                                       QStringLiteral("Bottom"), QStringLiteral("Right")};
    for (std::size_t i = 0; i < Margins.size(); ++i) {
        Margins[i] = box(margins);
        marginForm->addRow(names[i], Margins[i]);
    }
    form->addRow(margins);
    // The font picker changes the member alone; the chart gets the font on Apply. The other font
    // and colour buttons work in the same way.
    connect(titleFont, &QPushButton::clicked, this, [this] { chooseFont(CaptionFont); });
    connect(background, &QPushButton::clicked, this,
            [this] { PlotColour = chooseColour(PlotColour); });
    return page;
}

QWidget* TGraphFormat::axesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ShowTicks = new QCheckBox(QStringLiteral("Show Ticks"), page);
    ShowGrid = new QCheckBox(QStringLiteral("Show Grid Lines"), page);
    ShowLabels = new QCheckBox(QStringLiteral("Show Labels"), page);
    layout->addWidget(ShowTicks);
    layout->addWidget(ShowGrid);
    layout->addWidget(ShowLabels);

    auto* titles = new QGroupBox(QStringLiteral(" Axis Titles "), page);
    auto* titleForm = new QFormLayout(titles);
    XTitle = box(titles);
    Y1Title = box(titles);
    Y2Title = box(titles);
    auto* titleFont = dots(titles);
    titleForm->addRow(QStringLiteral("X-Axis Title"), XTitle);
    titleForm->addRow(QStringLiteral("Primary Y-Axis"), Y1Title);
    titleForm->addRow(QStringLiteral("Secondary Y-Axis"), Y2Title);
    titleForm->addRow(QString(), titleFont);
    layout->addWidget(titles);

    auto* labels = new QGroupBox(QStringLiteral(" Labels "), page);
    auto* labelForm = new QFormLayout(labels);
    // Builds one line of text box and "Auto" tick and returns the pointers. Capturing by reference
    // is fine because the lambda is not used after this method ends; the connection it makes
    // captures nothing.
    const auto formatRow = [&](const QString& caption) {
        FormatBoxes boxes{box(labels), new QCheckBox(QStringLiteral("Auto"), labels)};
        auto* row = new QHBoxLayout;
        row->addWidget(boxes.format);
        row->addWidget(boxes.autoFormat);
        labelForm->addRow(caption, row);
        connect(boxes.autoFormat, &QCheckBox::toggled, this, &TGraphFormat::updateEnabling);
        return boxes;
    };
    XFormat = formatRow(QStringLiteral("X-Axis Format"));
    Y1Format = formatRow(QStringLiteral("Primary Y-Axis Format"));
    Y2Format = formatRow(QStringLiteral("Secondary Y-Axis Format"));
    auto* labelFont = dots(labels);
    labelForm->addRow(QString(), labelFont);
    layout->addWidget(labels);
    connect(titleFont, &QPushButton::clicked, this, [this] { chooseFont(TitleFont); });
    connect(labelFont, &QPushButton::clicked, this, [this] { chooseFont(LabelFont); });
    return page;
}

QWidget* TGraphFormat::scalingPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    // Returns the form next to the boxes, because the X axis needs one more row for the "Time"
    // tick; the two Y axes drop it.
    const auto axisGroup = [&](const QString& caption) {
        auto* group = new QGroupBox(caption, page);
        auto* form = new QFormLayout(group);
        AxisBoxes boxes{new QCheckBox(QStringLiteral("Auto Scaling"), group), box(group),
                        box(group), box(group)};
        form->addRow(boxes.autoScale);
        form->addRow(QStringLiteral("Minimum"), boxes.minimum);
        form->addRow(QStringLiteral("Maximum"), boxes.maximum);
        form->addRow(QStringLiteral("Interval"), boxes.interval);
        layout->addWidget(group);
        connect(boxes.autoScale, &QCheckBox::toggled, this, &TGraphFormat::updateEnabling);
        return std::pair{boxes, form};
    };
    auto [x, xForm] = axisGroup(QStringLiteral(" X-Axis "));
    XScale = x;
    TimeBox = new QCheckBox(QStringLiteral("Time"), page);
    xForm->addRow(TimeBox);
    Y1Scale = axisGroup(QStringLiteral(" Primary Y-Axis ")).first;
    Y2Scale = axisGroup(QStringLiteral(" Secondary Y-Axis ")).first;
    // Changes the text of the X format box and nothing in the graph. Ticking offers the date
    // axis's own format, or h:mm:ss if the bottom axis is not a date axis; unticking brings back
    // the format stored for the X axis.
    connect(TimeBox, &QCheckBox::toggled, this, [this](bool time) {
        if (!m_graph)
            return;
        const auto* dateAxis = qobject_cast<QDateTimeAxis*>(m_graph->bottomAxis());
        XFormat.format->setText(time ? (dateAxis ? dateAxis->format() : QStringLiteral("h:mm:ss"))
                                     : m_graph->XAxis.format);
    });
    return page;
}

QWidget* TGraphFormat::seriesPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    SelectSeries = new QListWidget(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Select Series"), page));
    left->addWidget(SelectSeries);
    layout->addLayout(left);

    auto* points = new QGroupBox(QStringLiteral(" Format Points "), page);
    auto* pointForm = new QFormLayout(points);
    PointStyle = new QComboBox(points);
    PointStyle->addItems({QStringLiteral("square"), QStringLiteral("circle"),
                          QStringLiteral("diamond"), QStringLiteral("cross")});
    PointStyle->setPlaceholderText(QStringLiteral("Select Style"));
    // Index -1 means that nothing is selected, which is when the placeholder text shows.
    PointStyle->setCurrentIndex(-1);
    PointSize = box(points);
    PointColourSample = new QLabel(points);
    auto* pointColour = dots(points);
    pointForm->addRow(QStringLiteral("Point Style "), PointStyle);
    pointForm->addRow(QStringLiteral("Point Size"), PointSize);
    pointForm->addRow(QStringLiteral("Point Colour"), PointColourSample);
    pointForm->addRow(QString(), pointColour);
    // Kept so that updateEnabling can switch the whole group at once; LineGroup below serves the
    // same purpose.
    PointGroup = points;

    auto* lines = new QGroupBox(QStringLiteral(" Format Lines "), page);
    auto* lineForm = new QFormLayout(lines);
    LineStyle = new QComboBox(lines);
    LineStyle->addItems({QStringLiteral("Solid"), QStringLiteral("Dash Dash"),
                         QStringLiteral("Dot Dot"), QStringLiteral("Dash Dot"),
                         QStringLiteral("Dash Dot Dot")});
    LineStyle->setPlaceholderText(QStringLiteral("Select Style"));
    LineStyle->setCurrentIndex(-1);
    LineColourSample = new QLabel(lines);
    auto* lineColour = dots(lines);
    lineForm->addRow(QStringLiteral("Line Style"), LineStyle);
    lineForm->addRow(QStringLiteral("Line Colour"), LineColourSample);
    lineForm->addRow(QString(), lineColour);
    LineGroup = lines;

    auto* right = new QVBoxLayout;
    right->addWidget(points);
    right->addWidget(lines);
    layout->addLayout(right);

    connect(SelectSeries, &QListWidget::currentRowChanged, this, &TGraphFormat::seriesChosen);
    // Runs on Enter or when the box loses focus. Text that is not a whole number is ignored
    // without a message, and the array keeps its earlier size.
    connect(PointSize, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int size = PointSize->text().toInt(&ok);
        if (ok && SeriesIndex >= 0 && SeriesIndex < kCurves)
            PointSizes[static_cast<std::size_t>(SeriesIndex)] = size;
    });
    // activated comes from the user's choice and not from setCurrentIndex, so showing a series in
    // seriesChosen does not write back into the array.
    connect(LineStyle, &QComboBox::activated, this, [this](int code) {
        if (SeriesIndex >= 0 && SeriesIndex < kCurves)
            LineStyles[static_cast<std::size_t>(SeriesIndex)] = code;
    });
    // The arrays passed in are members, so the reference held by the click handler stays valid as
    // long as the dialog does. One helper thus serves both points and lines.
    const auto colourButton = [this](QPushButton* button, std::array<QColor, kCurves>& colours,
                                     QLabel* sample) {
        connect(button, &QPushButton::clicked, this, [this, &colours, sample] {
            // Without a chosen series, or with a row beyond the arrays, there is no entry to
            // change, so the colour dialog does not open.
            if (SeriesIndex < 0 || SeriesIndex >= kCurves)
                return;
            QColor& colour = colours[static_cast<std::size_t>(SeriesIndex)];
            colour = chooseColour(colour);
            showSample(sample, colour);
        });
    };
    colourButton(pointColour, PointColors, PointColourSample);
    colourButton(lineColour, LineColors, LineColourSample);
    return page;
}

QWidget* TGraphFormat::legendPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ShowLegend = new QCheckBox(QStringLiteral("Show Legend"), page);
    auto* legendFont = new QPushButton(QStringLiteral("Legend Font"), page);
    AutomaticDimensions = new QCheckBox(QStringLiteral("Automatic Dimensions"), page);
    ResizeChart = new QCheckBox(QStringLiteral("Resize Chart"), page);
    auto* position = new QGroupBox(QStringLiteral(" Legend Position "), page);
    auto* form = new QFormLayout(position);
    Across = box(position);
    Down = box(position);
    ItemSpacing = box(position);
    form->addRow(QStringLiteral("Across"), Across);
    form->addRow(QStringLiteral("Down"), Down);
    form->addRow(QStringLiteral("Item Spacing"), ItemSpacing);
    // The element type is spelled out because the list mixes check boxes, a button and a group
    // box, from which no common type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{ShowLegend, legendFont, AutomaticDimensions,
                                                      ResizeChart, position})
        layout->addWidget(w);
    connect(legendFont, &QPushButton::clicked, this, [this] { chooseFont(LegendFont); });
    connect(AutomaticDimensions, &QCheckBox::toggled, this, &TGraphFormat::updateEnabling);
    return page;
}

// Works out every state afresh from the ticks and the graph, so it can be called at any time and
// any number of times, provided that all pages exist.
void TGraphFormat::updateEnabling() {
    for (const FormatBoxes* f : {&XFormat, &Y1Format, &Y2Format})
        f->format->setEnabled(!f->autoFormat->isChecked());
    for (const AxisBoxes* a : {&XScale, &Y1Scale, &Y2Scale})
        for (QLineEdit* b : {a->minimum, a->maximum, a->interval})
            b->setEnabled(!a->autoScale->isChecked());
    // The secondary axis's boxes are usable when the right axis is visible and shows labels. This
    // has to follow the loop above, which enables Y2Format by its "Auto" tick alone.
    const bool secondary =
        m_graph && m_graph->rightAxis()->isVisible() && m_graph->rightAxis()->labelsVisible();
    Y2Title->setEnabled(secondary);
    Y2Format.format->setEnabled(secondary && !Y2Format.autoFormat->isChecked());
    Y2Format.autoFormat->setEnabled(secondary);
    const bool automatic = AutomaticDimensions->isChecked();
    for (QLineEdit* b : {Across, Down, ItemSpacing})
        b->setEnabled(!automatic);
    // "Resize Chart" goes with automatic dimensions, so switching those off clears the tick as
    // well as disabling it; switching them on again does not bring it back.
    if (!automatic)
        ResizeChart->setChecked(false);
    ResizeChart->setEnabled(automatic);
    PointGroup->setEnabled(m_graph && m_graph->PlotPoints);
    LineGroup->setEnabled(m_graph && m_graph->PlotLines);
}

// Keeps a pointer to the graph, which must therefore outlive its use here. The cast is needed
// because Apply later writes through that pointer. The arrays are indexed by position among the
// drawn curves, not by place in SeriesList: with curves 2 and 5 drawn, row 0 is SeriesList[2] and
// row 1 is SeriesList[5].
void TGraphFormat::LoadSeries(const TGraphForm& graph) {
    m_graph = const_cast<TGraphForm*>(&graph);
    const std::vector<int> drawn = graph.DrawnCurves();
    DrawnCount = static_cast<int>(drawn.size());
    // Clearing and filling the list can change its current row, which would call seriesChosen
    // while the arrays are half filled.
    SelectSeries->blockSignals(true);
    SelectSeries->clear();
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        const TSeries_Line& s = graph.SeriesList[static_cast<std::size_t>(drawn[p])];
        SelectSeries->addItem(s.short_name);
        // The list names every drawn curve, but the arrays have a fixed length; rows past their
        // end have no stored style, and seriesChosen shows none for them.
        if (p < LineColors.size()) {
            LineColors[p] = s.LineColour;
            PointColors[p] = s.PointColour;
            LineStyles[p] = styleCode(s.LineStyle);
            PointSizes[p] = s.PointSize;
        }
    }
    SelectSeries->blockSignals(false);
    // No series is chosen after loading, so the edit handlers ignore changes until the user picks
    // a row.
    SeriesIndex = -1;
    PointStyle->setCurrentIndex(-1);
    LineStyle->setCurrentIndex(-1);
    updateEnabling();
}

// The row is stored even when it is out of range, -1 for no selection, so that the edit handlers'
// own checks turn edits away.
void TGraphFormat::seriesChosen(int row) {
    SeriesIndex = row;
    if (row < 0 || row >= kCurves)
        return;
    const auto p = static_cast<std::size_t>(row);
    PointStyle->setCurrentIndex(0);
    PointSize->setText(QString::number(PointSizes[p]));
    showSample(PointColourSample, PointColors[p]);
    LineStyle->setCurrentIndex(LineStyles[p]);
    showSample(LineColourSample, LineColors[p]);
}

// Rereads the chart at each call, so unapplied changes in the boxes are replaced, while the series
// arrays keep their contents until the next LoadSeries. The page number is clamped to the existing
// tabs: -1 opens the first, and 9 the fifth.
void TGraphFormat::ShowPage(int page) {
    ReadFromChart();
    Pages->setCurrentIndex(std::clamp(page, 0, Pages->count() - 1));
    show();
    raise();
    activateWindow();
}

void TGraphFormat::ReadFromChart() {
    if (!m_graph)
        return;
    QChart* chart = m_graph->chart();
    QAbstractAxis* bottom = m_graph->bottomAxis();
    QAbstractAxis* left = m_graph->leftAxis();
    QAbstractAxis* right = m_graph->rightAxis();

    PlotTitle->setText(chart->title());
    CaptionFont = chart->titleFont();
    PlotColour = chart->backgroundBrush().color();
    const QMargins m = chart->margins();
    // Pairs each box with its margin in the order in which plotPage made them.
    for (auto [b, v] : {std::pair{Margins[0], m.top()}, std::pair{Margins[1], m.left()},
                        std::pair{Margins[2], m.bottom()}, std::pair{Margins[3], m.right()}})
        b->setText(QString::number(v));

    // The bottom axis speaks for the others here, since Apply gives ticks, labels and their fonts
    // to all three axes alike.
    ShowTicks->setChecked(bottom->isLineVisible());
    ShowGrid->setChecked(bottom->isGridLineVisible());
    ShowLabels->setChecked(bottom->labelsVisible());
    XTitle->setText(bottom->titleText());
    Y1Title->setText(left->titleText());
    Y2Title->setText(right->titleText());
    TitleFont = bottom->titleFont();
    LabelFont = bottom->labelsFont();

    // Whether the X axis shows time is read from the type of the axis in use, not from a stored
    // setting.
    const bool time = qobject_cast<QDateTimeAxis*>(bottom) != nullptr;
    for (auto [boxes, axis] :
         {std::pair{&XFormat, &m_graph->XAxis}, std::pair{&Y1Format, &m_graph->YAxis},
          std::pair{&Y2Format, &m_graph->Y2Axis}}) {
        boxes->format->setText(axis->format);
        boxes->autoFormat->setChecked(axis->format == kAuto);
    }
    for (auto [boxes, axis, chartAxis] :
         {std::tuple{&XScale, &m_graph->XAxis, bottom}, std::tuple{&Y1Scale, &m_graph->YAxis, left},
          std::tuple{&Y2Scale, &m_graph->Y2Axis, right}}) {
        boxes->autoScale->setChecked(axis->AutoScale);
        // The range the axis chose shows while it scales itself.
        double shownMin = axis->ScaleMin, shownMax = axis->ScaleMax;
        // Value and logarithmic axes report their present range. An axis of another type, such as
        // a date axis, matches neither branch and shows the stored limits, as does an axis with
        // fixed scaling.
        if (const auto* value = qobject_cast<QValueAxis*>(chartAxis); value && axis->AutoScale) {
            shownMin = value->min();
            shownMax = value->max();
        } else if (const auto* log = qobject_cast<QLogValueAxis*>(chartAxis);
                   log && axis->AutoScale) {
            shownMin = log->min();
            shownMax = log->max();
        }
        boxes->minimum->setText(number(shownMin));
        boxes->maximum->setText(number(shownMax));
        boxes->interval->setText(number(axis->Increment));
    }
    // Blocked because the toggled handler would overwrite the X format text filled in above.
    TimeBox->blockSignals(true);
    TimeBox->setChecked(time);
    TimeBox->blockSignals(false);

    QLegend* legend = chart->legend();
    ShowLegend->setChecked(legend->isVisible());
    LegendFont = legend->font();
    // An attached legend is placed by the chart, which is what the "Automatic Dimensions" tick
    // stands for; Apply attaches or detaches it to match.
    AutomaticDimensions->setChecked(legend->isAttachedToChart());
    ResizeChart->setChecked(m_graph->LegendResizeChart);
    const QRectF place = legend->geometry();
    Across->setText(number(place.left()));
    Down->setText(number(place.top()));
    ItemSpacing->setText(number(legendSpacing(legend)));
    // Needed even though the ticks trigger it themselves: setChecked emits nothing when the state
    // stays the same, while the graph's right axis, points or lines may have changed.
    updateEnabling();
}

bool TGraphFormat::readNumber(QLineEdit* numberBox, double& value) {
    bool ok = false;
    const double v = numberBox->text().trimmed().toDouble(&ok);
    if (ok) {
        value = v;
        return true;
    }
    showWarning(QStringLiteral("This is not a valid number"));
    numberBox->setFocus();
    numberBox->selectAll();
    BadInput = true;
    return false;
}

void TGraphFormat::applyAxis(const AxisBoxes& boxes, TGraphAxis& axis) {
    axis.AutoScale = boxes.autoScale->isChecked();
    // With automatic scaling the boxes are not read at all, so their text cannot cause a warning
    // and the stored limits stay as they were.
    if (axis.AutoScale)
        return;
    // The results can be ignored because readNumber records a failure in BadInput.
    readNumber(boxes.minimum, axis.ScaleMin);
    readNumber(boxes.maximum, axis.ScaleMax);
    readNumber(boxes.interval, axis.Increment);
}

// A bad number does not stop the rest: every valid setting still takes effect, and the false
// result merely tells OKButtonClick to keep the window open. Without a graph there is nothing to
// write, so true lets OK close it.
bool TGraphFormat::Apply() {
    BadInput = false;
    if (!m_graph)
        return true;
    QChart* chart = m_graph->chart();
    QAbstractAxis* bottom = m_graph->bottomAxis();
    QAbstractAxis* left = m_graph->leftAxis();
    QAbstractAxis* right = m_graph->rightAxis();

    chart->setTitle(PlotTitle->text());
    chart->setTitleFont(CaptionFont);
    // An invalid colour means that none has been read or chosen, and the chart keeps its brush.
    if (PlotColour.isValid())
        chart->setBackgroundBrush(PlotColour);
    QMargins margins = chart->margins();
    // Starts from the present margins, so a box with a bad number leaves its side as it is.
    std::array<double, 4> m{static_cast<double>(margins.top()), static_cast<double>(margins.left()),
                            static_cast<double>(margins.bottom()),
                            static_cast<double>(margins.right())};
    for (std::size_t i = 0; i < m.size(); ++i)
        readNumber(Margins[i], m[i]);
    // QMargins takes left, top, right, bottom, whereas m holds top, left, bottom, right. Boxes
    // reading 10, 20, 30, 40 therefore become QMargins(20, 10, 40, 30).
    chart->setMargins(QMargins(qRound(m[1]), qRound(m[0]), qRound(m[3]), qRound(m[2])));

    for (QAbstractAxis* axis : {bottom, left, right}) {
        // In Qt Charts this switch covers the tick marks together with the axis line.
        axis->setLineVisible(ShowTicks->isChecked());
        axis->setLabelsVisible(ShowLabels->isChecked());
        axis->setTitleFont(TitleFont);
        axis->setLabelsFont(LabelFont);
    }
    // The grid is set for the bottom and primary axes; the right axis's own grid lines are left as
    // they are.
    bottom->setGridLineVisible(ShowGrid->isChecked());
    left->setGridLineVisible(ShowGrid->isChecked());
    m_graph->SetAxisTitles(XTitle->text(), Y1Title->text(), Y2Title->text());

    for (auto [boxes, axis] :
         {std::pair{&XFormat, &m_graph->XAxis}, std::pair{&Y1Format, &m_graph->YAxis},
          std::pair{&Y2Format, &m_graph->Y2Axis}})
        axis->format = boxes->autoFormat->isChecked() ? kAuto : boxes->format->text();

    applyAxis(XScale, m_graph->XAxis);
    applyAxis(Y1Scale, m_graph->YAxis);
    applyAxis(Y2Scale, m_graph->Y2Axis);

    // Asks for the drawn curves again and matches them to the arrays by position, so the same
    // curves must be drawn as at the last LoadSeries. Otherwise a curve would receive another
    // one's style.
    const std::vector<int> drawn = m_graph->DrawnCurves();
    for (std::size_t p = 0; p < drawn.size() && p < LineColors.size(); ++p) {
        TSeries_Line& s = m_graph->SeriesList[static_cast<std::size_t>(drawn[p])];
        // Line settings are written when lines are drawn, and point settings when points are,
        // matching the groups that updateEnabling leaves open.
        if (m_graph->PlotLines) {
            s.LineColour = LineColors[p];
            s.LineStyle = penStyle(LineStyles[p]);
        }
        if (m_graph->PlotPoints) {
            s.PointColour = PointColors[p];
            s.PointSize = PointSizes[p];
        }
    }

    QLegend* legend = chart->legend();
    legend->setFont(LegendFont);
    m_graph->LegendResizeChart = ResizeChart->isChecked();
    legend->setVisible(ShowLegend->isChecked());
    // For a hidden legend the position boxes are not read, and its placement stays as it was.
    if (ShowLegend->isChecked()) {
        if (AutomaticDimensions->isChecked()) {
            legend->attachToChart();
        } else {
            // The present position and spacing serve as defaults for boxes that fail to parse.
            double across = legend->geometry().left(), down = legend->geometry().top();
            double spacing = legendSpacing(legend);
            readNumber(Across, across);
            readNumber(Down, down);
            readNumber(ItemSpacing, spacing);
            // Detached before it is placed, because the chart's layout would otherwise move an
            // attached legend back. Its size is kept; the boxes change just the corner and the
            // margins.
            legend->detachFromChart();
            legend->setContentsMargins(spacing, spacing, spacing, spacing);
            legend->setGeometry(QRectF(QPointF(across, down), legend->size()));
        }
    }
    // Called last, once the axes, series and legend hold their new settings.
    m_graph->RefreshSeries();
    return !BadInput;
}

void TGraphFormat::OKButtonClick() {
    if (Apply())
        close();
}

// pickColour, when set, takes the place of the dialog, so a colour can be chosen without one being
// opened. Cancelling the dialog returns an invalid colour, in which case the one passed in is
// kept.
QColor TGraphFormat::chooseColour(QColor colour) {
    if (pickColour) {
        pickColour(colour);
        return colour;
    }
    const QColor chosen = QColorDialog::getColor(colour, this);
    return chosen.isValid() ? chosen : colour;
}

// Changes the font in place, through pickFont if that is set. A cancelled dialog leaves ok false
// and the font as it was.
void TGraphFormat::chooseFont(QFont& font) {
    if (pickFont) {
        pickFont(font);
        return;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok)
        font = chosen;
}

} // namespace tessary
