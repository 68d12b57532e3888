#include "logging/graph.h"

#include "logging/formatgraph.h"
#include "logging/grphconf.h"
#include "logging/printchoice.h"
#include "platform/files/safefile.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFileInfo>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChartView>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessary {

namespace {
// Redraws at most this often, whatever the sampling rate.
constexpr int kFlushMs = 40;
constexpr double kMsPerDay = 86400000.0;
// Points a fitted line is drawn through.
constexpr int kFitPoints = 100;
// Room the axis labels and titles take from the chart view, roughly.
constexpr int kAxesWidthPx = 150;
constexpr int kAxesHeightPx = 130;
QImage markerImage(const QColor& colour, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return image;
}
} // namespace

double daysToChartMs(double days) {
    // Day 0 of the table's time values, in local time as the date-time axis shows it.
    static const double epoch =
        static_cast<double>(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).toMSecsSinceEpoch());
    return epoch + days * kMsPerDay;
}

void TGraphForm::Bounds::take(double v) {
    if (v > 0.0) {
        posLo = anyPositive ? std::min(posLo, v) : v;
        posHi = anyPositive ? std::max(posHi, v) : v;
        anyPositive = true;
    }
    if (!any) {
        lo = hi = v;
        any = true;
        return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

TGraphForm::TGraphForm(QWidget* parent)
    : QWidget(parent), m_chart(new QChart), m_view(new QChartView(m_chart)), m_left(new QValueAxis),
      m_right(new QValueAxis) {
    setWindowTitle(QStringLiteral("Graph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_chart->addAxis(m_left, Qt::AlignLeft);
    m_chart->addAxis(m_right, Qt::AlignRight);
    m_right->setVisible(false);
    setAxisKind(m_bottom, Qt::AlignBottom, AxisKind::Value);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &TGraphForm::Flush);
    m_drawTimer.setSingleShot(true);
    m_drawTimer.setInterval(0);
    connect(&m_drawTimer, &QTimer::timeout, this, &TGraphForm::DrawGraph);
    auto* exportChart = new QAction(QStringLiteral("Export Chart..."), m_view);
    connect(exportChart, &QAction::triggered, this, &TGraphForm::ExportChart);
    m_view->addAction(exportChart);
    // What the configuration dialog sets, at hand on the chart too.
    m_logX = new QAction(QStringLiteral("Logarithmic X-Axis"), m_view);
    m_logY = new QAction(QStringLiteral("Logarithmic Y-Axis"), m_view);
    for (QAction* a : {m_logX, m_logY}) {
        a->setCheckable(true);
        m_view->addAction(a);
    }
    connect(m_logX, &QAction::toggled, this, [this](bool on) {
        if (XAxis.Logarithmic != on) {
            XAxis.Logarithmic = on;
            Rebuild();
        }
    });
    connect(m_logY, &QAction::toggled, this, [this](bool on) {
        if (YAxis.Logarithmic != on) {
            YAxis.Logarithmic = on;
            Rebuild();
        }
    });
    auto* fitMenu = new QMenu(m_view);
    auto* fits = new QActionGroup(fitMenu);
    for (const FitKind k : kFitKinds) {
        QAction* a = fitMenu->addAction(fitKindName(k));
        a->setCheckable(true);
        a->setData(static_cast<int>(k));
        fits->addAction(a);
        m_fitActions.push_back(a);
        connect(a, &QAction::triggered, this, [this, k] {
            Fit = k;
            Rebuild();
        });
    }
    auto* fitted = new QAction(QStringLiteral("Fitted Line"), m_view);
    fitted->setMenu(fitMenu);
    m_view->addAction(fitted);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

TGraphForm::~TGraphForm() = default;

void TGraphForm::setData(const TGraphData* data, const std::vector<TColumnStatus>* columns) {
    m_data = data;
    m_columns = columns;
}

void TGraphForm::adoptData(std::unique_ptr<TGraphData> data,
                           const std::vector<TColumnStatus>* columns) {
    m_ownedData = std::move(data);
    setData(m_ownedData.get(), columns);
}

void TGraphForm::setFormatWindow(TGraphFormat* format) {
    m_format = format;
    if (format)
        format->setGraph(this);
}

bool TGraphForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        Q_EMIT activated();
    return QWidget::event(e);
}

void TGraphForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The number of ticks that fit depends on the size.
    applyRanges();
}

void TGraphForm::Initialise() {
    First = true;
    XAxis = YAxis = Y2Axis = TGraphAxis{};
    PlotPoints = true;
    PlotLines = false;
    XAxisList.clear();
    XAxisChoice = 0;
    if (m_data && m_columns)
        XAxisList = buildXAxisList(
            *m_columns, [this](int c) { return m_data->columnTitle(c); }, XAxisChoice);
    ClearData();
    DrawGraph();
    Configuring = false;
    SortDataByX = false;
}

void TGraphForm::ClearData() {
    SeriesList.clear();
    // The drawn curves point into the list: they go with it.
    buildChart();
    SetPlotTitles();
}

void TGraphForm::DrawGraph() {
    m_drawTimer.stop();
    try {
        // Settings the graph did not store itself came with a workbook read from a file.
        const QByteArray stored = m_data ? m_data->storedFormat() : QByteArray();
        const bool fromFile = !stored.isEmpty() && stored != m_storedFormat;
        SeriesList.clear();
        ColourIndex = 0;
        if (m_data && m_columns) {
            const auto titleOf = [this](int c) { return m_data->columnTitle(c); };
            for (int s = 1; s <= m_data->sheetCount(); ++s)
                addSheetCurves(SeriesList, s, m_data->sheetName(s), *m_columns, titleOf, PlotPoints,
                               PlotLines, ColourIndex);
        }
        rebuild(true);
        First = false;
        if (fromFile)
            loadStoredFormat(stored);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()) + QStringLiteral("\rmy message"));
    }
}

void TGraphForm::ScheduleDraw() {
    m_drawTimer.start();
}

void TGraphForm::ScopeInvokeDrawGraph(int sheet, int columnOne, double xScale, int columnTwo) {
    for (int column : {columnOne, columnTwo}) {
        auto found = std::find_if(
            scopeScansDataRecods.begin(), scopeScansDataRecods.end(),
            [&](const TScopeTracker& t) { return t.sheet == sheet && t.column == column; });
        if (found == scopeScansDataRecods.end())
            scopeScansDataRecods.push_back({sheet, column, xScale, 1.0});
        else
            found->xScale = xScale;
    }
    ScheduleDraw();
}

void TGraphForm::RescaleAxis(double yFactor, double xFactor) {
    FScalingYfactor = yFactor;
    FScalingXfactor = xFactor;
    rebuild(true);
}

void TGraphForm::RefreshSeries() {
    rebuild(false);
}

void TGraphForm::Rebuild() {
    rebuild(true);
}

void TGraphForm::rebuild(bool titles) {
    m_logX->setChecked(XAxis.Logarithmic);
    m_logY->setChecked(YAxis.Logarithmic);
    for (QAction* a : m_fitActions)
        a->setChecked(a->data().toInt() == static_cast<int>(Fit));
    applyYAxisKinds();
    buildChart();
    if (titles)
        SetPlotTitles();
    ScaleXAxis();
    Flush();
    if (m_format)
        m_format->LoadSeries(*this);
    storeFormat();
}

void TGraphForm::PlaceOnAxis(int index, bool secondAxis) {
    TSeries_Line& line = SeriesList.at(static_cast<std::size_t>(index));
    if (line.Second_Y_axis == secondAxis)
        return;
    int onSecond = 0;
    for (const TSeries_Line& s : SeriesList)
        onSecond += s.Second_Y_axis && !s.excluded ? 1 : 0;
    line.Second_Y_axis = secondAxis;
    // The first axis's colour of a curve is the one it was handed at creation.
    line.LineColour = secondAxis ? secondAxisColour(onSecond) : curveColour(index);
    line.PointColour = line.LineColour;
}

void TGraphForm::SetAxisTitles(const QString& bottom, const QString& left, const QString& right) {
    m_bottomTitle = bottom;
    m_leftTitle = left;
    m_rightTitle = right;
    m_bottom->setTitleText(bottom);
    m_left->setTitleText(left);
    m_right->setTitleText(right);
}

std::vector<int> TGraphForm::DrawnCurves() const {
    std::vector<int> drawn;
    drawn.reserve(m_curves.size());
    for (const Curve& curve : m_curves)
        drawn.push_back(curve.index);
    return drawn;
}

QString TGraphForm::xTitle() const {
    for (const TSeries_Line& x : XAxisList)
        if (x.column == XAxisChoice)
            return x.name;
    return {};
}

void TGraphForm::styleSeries(QXYSeries* series, const TSeries_Line& line) const {
    QPen pen(line.Show_Lines ? line.LineColour : line.PointColour);
    pen.setStyle(line.Show_Lines ? line.LineStyle : Qt::NoPen);
    series->setPen(pen);
    // Points are painted from a marker image only: the chart's own point dots would paint
    // every point a second time, and a scatter series keeps one scene item per point.
    series->setPointsVisible(false);
    if (line.Show_points || !line.Show_Lines) {
        series->setMarkerSize(line.PointSize * 2);
        series->setLightMarker(markerImage(line.PointColour, line.PointSize * 2));
    } else {
        series->setLightMarker(QImage());
    }
    series->setName(line.short_name);
    QAbstractAxis* y = line.Second_Y_axis ? m_right : m_left;
    QAbstractAxis* other = line.Second_Y_axis ? m_left : m_right;
    const QList<QAbstractAxis*> attached = series->attachedAxes();
    if (attached.contains(other))
        series->detachAxis(other);
    if (!attached.contains(y))
        series->attachAxis(y);
}

void TGraphForm::buildChart() {
    // The chart series of the last build are reused in order: removing and adding series
    // relays out the legend and the plot area each time. They are emptied first, so the
    // axis changes that follow recompute no stale geometry.
    std::vector<QXYSeries*> spare;
    spare.reserve(m_curves.size());
    for (const Curve& curve : m_curves) {
        curve.series->clear();
        spare.push_back(curve.series);
        if (curve.fitSeries) {
            m_chart->removeSeries(curve.fitSeries);
            delete curve.fitSeries;
        }
    }
    m_curves.clear();
    m_x = m_y1 = m_y2 = Bounds{};
    LegendCharacters = 0;
    FXScaleFactorText.clear();
    const bool scopeX = isSampleNumberTitle(xTitle());
    const int sheets = m_data ? m_data->sheetCount() : 0;
    std::size_t reused = 0;
    for (std::size_t i = 0; i < SeriesList.size(); ++i) {
        const TSeries_Line& line = SeriesList[i];
        // A run deleted since the list was built has nothing left to draw.
        if (line.excluded || line.sheet_number < 1 || line.sheet_number > sheets)
            continue;
        QXYSeries* series = reused < spare.size() ? spare[reused++] : nullptr;
        if (!series) {
            series = new QLineSeries;
            m_chart->addSeries(series);
            series->attachAxis(m_bottom);
        }
        styleSeries(series, line);
        LegendCharacters = std::max(LegendCharacters, static_cast<int>(line.short_name.size()));

        Curve curve;
        curve.index = static_cast<int>(i);
        curve.series = series;
        if (scopeX) {
            for (const TScopeTracker& t : scopeScansDataRecods)
                if (t.sheet == line.sheet_number && t.column == line.column) {
                    curve.scaleX = t.xScale;
                    curve.scaleY = t.yScale;
                    if (t.xScale != 1.0)
                        FXScaleFactorText = scaleFactorText(t.xScale);
                }
        }
        if (Fit != FitKind::None) {
            curve.fitSeries = new QLineSeries;
            m_chart->addSeries(curve.fitSeries);
            curve.fitSeries->attachAxis(m_bottom);
            curve.fitSeries->attachAxis(line.Second_Y_axis ? m_right : m_left);
            QPen pen(line.Show_Lines ? line.LineColour : line.PointColour);
            pen.setStyle(Qt::DashLine);
            pen.setWidthF(1.5);
            curve.fitSeries->setPen(pen);
        }
        const int rows = m_data->sampleCount(line.sheet_number);
        curve.points.reserve(static_cast<std::size_t>(std::max(rows, 0)));
        m_curves.push_back(std::move(curve));
        for (int row = 1; row <= rows; ++row)
            addPoint(m_curves.back(), row);
    }
    for (std::size_t k = reused; k < spare.size(); ++k) {
        m_chart->removeSeries(spare[k]);
        delete spare[k];
    }
}

void TGraphForm::addPoint(Curve& curve, int sample) {
    const TSeries_Line& line = SeriesList[static_cast<std::size_t>(curve.index)];
    const double x = m_data->cellValue(line.sheet_number, sample, XAxisChoice);
    const double y = m_data->cellValue(line.sheet_number, sample, line.column);
    // A point with either cell empty would plot the empty mark itself.
    if (x == kEmptyCell || y == kEmptyCell)
        return;
    const QPointF p(x * FScalingXfactor * curve.scaleX, y * FScalingYfactor * curve.scaleY);
    curve.points.push_back(p);
    m_x.take(p.x());
    (line.Second_Y_axis ? m_y2 : m_y1).take(p.y());
    curve.dirty = true;
}

void TGraphForm::DataHasChanged(int sample) {
    if (First) {
        DrawGraph();
        return;
    }
    if (Configuring || !m_data)
        return;
    const int newest = m_data->sheetCount();
    for (Curve& curve : m_curves)
        if (SeriesList[static_cast<std::size_t>(curve.index)].sheet_number == newest)
            addPoint(curve, sample);
    ScaleXAxis();
    scheduleFlush();
}

void TGraphForm::scheduleFlush() {
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

double TGraphForm::plotWidth() const {
    return std::max(m_view->width() - kAxesWidthPx, 100);
}

double TGraphForm::plotHeight() const {
    return std::max(m_view->height() - kAxesHeightPx, 100);
}

int TGraphForm::pixelColumns() const {
    const int plot = static_cast<int>(m_chart->plotArea().width());
    return std::max({plot, m_view->width() - 100, 600});
}

void TGraphForm::Flush() {
    m_flushTimer.stop();
    // Ranges first: after a rebuild the series are still empty, so only the new points below
    // are laid out, once.
    applyRanges();
    const int columns = pixelColumns();
    const bool logX = qobject_cast<QLogValueAxis*>(m_bottom) != nullptr;
    for (Curve& curve : m_curves) {
        if (!curve.dirty)
            continue;
        const bool second = SeriesList[static_cast<std::size_t>(curve.index)].Second_Y_axis;
        const bool logY = qobject_cast<QLogValueAxis*>(second ? m_right : m_left) != nullptr;
        const std::vector<QPointF> shown = decimateMinMax(curve.points, columns);
        QList<QPointF> list;
        list.reserve(static_cast<qsizetype>(shown.size()));
        for (const QPointF& p : shown) {
            // A logarithmic axis has no place for zero or less.
            if ((logX && !(p.x() > 0.0)) || (logY && !(p.y() > 0.0)))
                continue;
            list.append(m_timeAxis ? QPointF(daysToChartMs(p.x()), p.y()) : p);
        }
        curve.series->replace(list);
        drawFit(curve);
        curve.dirty = false;
    }
}

void TGraphForm::drawFit(Curve& curve) {
    if (!curve.fitSeries)
        return;
    const TSeries_Line& line = SeriesList[static_cast<std::size_t>(curve.index)];
    curve.fit = fitCurve(Fit, curve.points);
    QList<QPointF> drawn;
    if (curve.fit.ok) {
        curve.fitSeries->setName(line.short_name.trimmed() + QStringLiteral(": ") +
                                 fitEquation(curve.fit) + QStringLiteral(", R² = ") +
                                 QString::number(curve.fit.r2, 'f', 4));
        double lo = curve.points.front().x(), hi = lo;
        for (const QPointF& p : curve.points) {
            lo = std::min(lo, p.x());
            hi = std::max(hi, p.x());
        }
        // Evenly spaced as the X axis shows them, so the line looks smooth on either scale.
        const bool logX = qobject_cast<QLogValueAxis*>(m_bottom) != nullptr && lo > 0.0;
        for (int i = 0; i < kFitPoints; ++i) {
            const double t = static_cast<double>(i) / (kFitPoints - 1);
            const double x = logX ? lo * std::pow(hi / lo, t) : lo + (hi - lo) * t;
            const double y = fitValue(curve.fit, x);
            if (std::isfinite(y))
                drawn.append(QPointF(m_timeAxis ? daysToChartMs(x) : x, y));
        }
    } else {
        curve.fitSeries->setName(line.short_name.trimmed() + QStringLiteral(": no ") +
                                 fitKindName(Fit).toLower() + QStringLiteral(" fit (") +
                                 curve.fit.reason + QLatin1Char(')'));
    }
    curve.fitSeries->replace(drawn);
}

CurveFit TGraphForm::curveFit(int index) const {
    for (const Curve& curve : m_curves)
        if (curve.index == index && curve.fitSeries)
            return curve.fit;
    return {};
}

QLineSeries* TGraphForm::fitSeries(int index) const {
    for (const Curve& curve : m_curves)
        if (curve.index == index)
            return curve.fitSeries;
    return nullptr;
}

namespace {
void setAxisRange(QAbstractAxis* axis, const TGraphAxis& settings, double lo, double hi,
                  double pixels) {
    if (auto* log = qobject_cast<QLogValueAxis*>(axis)) {
        const bool own =
            !settings.AutoScale && settings.ScaleMin > 0.0 && settings.ScaleMax > settings.ScaleMin;
        const AxisTicks t = own ? AxisTicks{settings.ScaleMin, settings.ScaleMax, 10.0}
                                : niceLogRange(lo, hi, pixels);
        log->setRange(t.min, t.max);
        log->setLabelFormat(labelFormatFor(settings.format));
        return;
    }
    auto* value = qobject_cast<QValueAxis*>(axis);
    if (!value)
        return;
    AxisTicks t;
    if (settings.AutoScale) {
        t = niceTicks(lo, hi, pixels);
    } else {
        lo = settings.ScaleMin;
        hi = settings.ScaleMax;
        if (lo == hi) {
            lo -= 1.0;
            hi += 1.0;
        }
        t = ticksWithin(lo, hi, pixels);
    }
    value->setRange(t.min, t.max);
    value->setLabelFormat(labelFormatFor(settings.format));
    value->setTickType(QValueAxis::TicksDynamic);
    if (settings.Increment > 0.0) {
        value->setTickAnchor(t.min);
        value->setTickInterval(settings.Increment);
    } else if (t.step > 0.0) {
        // Ticks on whole multiples of the round step.
        value->setTickAnchor(0.0);
        value->setTickInterval(t.step);
    } else {
        value->setTickType(QValueAxis::TicksFixed);
    }
}
} // namespace

void TGraphForm::applyRanges() {
    const auto range = [](const Bounds& b, QAbstractAxis* axis, double& lo, double& hi) {
        const bool log = qobject_cast<QLogValueAxis*>(axis) != nullptr;
        lo = log ? b.posLo : b.lo;
        hi = log ? b.posHi : b.hi;
    };
    double lo = 0, hi = 0;
    range(m_y1, m_left, lo, hi);
    setAxisRange(m_left, YAxis, lo, hi, plotHeight());
    range(m_y2, m_right, lo, hi);
    setAxisRange(m_right, Y2Axis, lo, hi, plotHeight());
    if (auto* time = qobject_cast<QDateTimeAxis*>(m_bottom)) {
        lo = XAxis.AutoScale ? m_x.lo : XAxis.ScaleMin;
        hi = XAxis.AutoScale ? m_x.hi : XAxis.ScaleMax;
        if (lo == hi)
            hi = lo + 1.0 / 1440.0;
        time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(daysToChartMs(lo))),
                       QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(daysToChartMs(hi))));
    } else {
        range(m_x, m_bottom, lo, hi);
        setAxisRange(m_bottom, XAxis, lo, hi, plotWidth());
    }
}

bool TGraphForm::setAxisKind(QAbstractAxis*& axis, Qt::Alignment side, AxisKind kind) {
    const auto kindOf = [](const QAbstractAxis* a) {
        if (qobject_cast<const QDateTimeAxis*>(a))
            return AxisKind::Time;
        return qobject_cast<const QLogValueAxis*>(a) ? AxisKind::Log : AxisKind::Value;
    };
    if (axis && kindOf(axis) == kind)
        return false;
    QAbstractAxis* fresh = nullptr;
    if (kind == AxisKind::Time) {
        auto* time = new QDateTimeAxis;
        time->setFormat(QStringLiteral("h:mm:ss"));
        fresh = time;
    } else if (kind == AxisKind::Log) {
        auto* log = new QLogValueAxis;
        log->setBase(10.0);
        log->setMinorTickCount(8);
        fresh = log;
    } else {
        fresh = new QValueAxis;
    }
    if (axis) {
        fresh->setTitleText(axis->titleText());
        fresh->setTitleFont(axis->titleFont());
        fresh->setLabelsFont(axis->labelsFont());
        fresh->setLabelsVisible(axis->labelsVisible());
        fresh->setLineVisible(axis->isLineVisible());
        fresh->setGridLineVisible(axis->isGridLineVisible());
        fresh->setVisible(axis->isVisible());
        m_chart->removeAxis(axis);
        delete axis;
    }
    if (kind == AxisKind::Log)
        fresh->setMinorGridLineVisible(fresh->isGridLineVisible());
    m_chart->addAxis(fresh, side);
    for (Curve& curve : m_curves) {
        const bool second = SeriesList[static_cast<std::size_t>(curve.index)].Second_Y_axis;
        const bool attach = side == Qt::AlignBottom || (side == Qt::AlignRight) == second;
        if (attach) {
            curve.series->attachAxis(fresh);
            if (curve.fitSeries)
                curve.fitSeries->attachAxis(fresh);
        }
        curve.dirty = true;
    }
    axis = fresh;
    if (side == Qt::AlignBottom)
        m_timeAxis = kind == AxisKind::Time;
    return true;
}

void TGraphForm::applyYAxisKinds() {
    setAxisKind(m_left, Qt::AlignLeft, YAxis.Logarithmic ? AxisKind::Log : AxisKind::Value);
    setAxisKind(m_right, Qt::AlignRight, Y2Axis.Logarithmic ? AxisKind::Log : AxisKind::Value);
}

void TGraphForm::ScaleXAxis() {
    const AxisKind kind = isTimeTitle(m_bottom->titleText()) ? AxisKind::Time
                          : XAxis.Logarithmic                ? AxisKind::Log
                                                             : AxisKind::Value;
    if (setAxisKind(m_bottom, Qt::AlignBottom, kind))
        scheduleFlush();
    if (auto* axis = qobject_cast<QDateTimeAxis*>(m_bottom))
        axis->setFormat(QStringLiteral("h:mm:ss"));
}

void TGraphForm::SetPlotTitles() {
    m_bottomTitle = xTitle();
    if (!FXScaleFactorText.isEmpty())
        m_bottomTitle += QLatin1Char(' ') + FXScaleFactorText;
    QStringList names[2], stems[2];
    for (const Curve& curve : m_curves) {
        const TSeries_Line& line = SeriesList[static_cast<std::size_t>(curve.index)];
        names[line.Second_Y_axis ? 1 : 0] << line.name;
        stems[line.Second_Y_axis ? 1 : 0] << titleStem(line.name).trimmed();
    }
    // As many characters as the axis is long.
    const int axisChars = static_cast<int>(plotHeight()) /
                          std::max(QFontMetrics(m_left->titleFont()).averageCharWidth(), 1);
    m_leftTitle = axisTitle(names[0], axisChars);
    m_rightTitle = axisTitle(names[1], axisChars);
    m_bottom->setTitleText(m_bottomTitle);
    m_left->setTitleText(m_leftTitle);
    m_right->setTitleText(m_rightTitle);
    m_right->setVisible(!m_rightTitle.isEmpty());
    if (m_leftTitle.isEmpty() && m_rightTitle.isEmpty()) {
        m_chart->setTitle(QString());
        return;
    }
    const int titleChars = static_cast<int>(plotWidth()) /
                           std::max(QFontMetrics(m_chart->titleFont()).averageCharWidth(), 1);
    m_chart->setTitle(chartTitle(axisTitle(stems[0], titleChars / 2),
                                 axisTitle(stems[1], titleChars / 2), m_bottomTitle));
}

QString TGraphForm::columnFormat(int column) const {
    return m_data ? m_data->columnFormat(column) : QString();
}

QXYSeries* TGraphForm::chartSeries(int index) const {
    for (const Curve& curve : m_curves)
        if (curve.index == index)
            return curve.series;
    return nullptr;
}

const std::vector<QPointF>* TGraphForm::curvePoints(int index) const {
    for (const Curve& curve : m_curves)
        if (curve.index == index)
            return &curve.points;
    return nullptr;
}

void TGraphForm::LaunchConfigBox() {
    Configuring = true;
    if (configure) {
        configure(*this);
    } else {
        TGraphConfig dialog(*this, this);
        dialog.exec();
    }
    Configuring = false;
}

void TGraphForm::Format(int page) {
    if (!m_format)
        return;
    m_format->ShowPage(page);
}

bool TGraphForm::PrintTo(QPrinter& printer) {
    Flush();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    QSize size = m_view->size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(m_view->rect());
    m_view->render(&painter);
    return painter.end();
}

void TGraphForm::PrintForm() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (choosePrinter(printer, askPrinter, this) && !PrintTo(printer))
        showError(QStringLiteral("The graph could not be printed."));
}

bool TGraphForm::ExportImage(const QString& path, QString* reason) {
    Flush();
    QBuffer image;
    image.open(QIODevice::WriteOnly);
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&image);
        svg.setSize(m_view->size());
        svg.setViewBox(m_view->rect());
        svg.setTitle(m_chart->title());
        QPainter painter(&svg);
        m_view->render(&painter);
    } else if (!m_view->grab().save(&image, "PNG")) {
        if (reason)
            *reason = QStringLiteral("PNG encoding failed");
        return false;
    }
    return writeFileSafely(path, image.data(), reason);
}

void TGraphForm::ExportChart() {
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Save;
    request.caption = QStringLiteral("Export Chart");
    request.filters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG drawing (*.svg)")};
    const FileDialogResult result = messages().fileDialog(request);
    if (!result.accepted)
        return;
    QString path = result.path;
    const QString suffix = result.filter == 1 ? QStringLiteral("svg") : QStringLiteral("png");
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    QString reason;
    if (!ExportImage(path, &reason))
        showError(QStringLiteral("The chart could not be written to ") + path +
                  QStringLiteral(":\r") + reason);
}

} // namespace tessary
