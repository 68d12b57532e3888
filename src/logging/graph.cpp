#include "logging/graph.h"

#include "logging/formatgraph.h"
#include "logging/grphconf.h"
#include "logging/printchoice.h"
#include "platform/files/safefile.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QAction>
#include <QBuffer>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFileInfo>
#include <QLineSeries>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChartView>

#include <algorithm>
#include <stdexcept>

namespace tessary {

namespace {
// Redraws at most this often, whatever the sampling rate.
constexpr int kFlushMs = 40;
constexpr double kMsPerDay = 86400000.0;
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
    setBottomAxis(false);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &TGraphForm::Flush);
    auto* exportChart = new QAction(QStringLiteral("Export Chart..."), m_view);
    connect(exportChart, &QAction::triggered, this, &TGraphForm::ExportChart);
    m_view->addAction(exportChart);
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
    SetPlotTitles();
}

void TGraphForm::DrawGraph() {
    try {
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
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()) + QStringLiteral("\rmy message"));
    }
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
    DrawGraph();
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
    buildChart();
    if (titles)
        SetPlotTitles();
    ScaleXAxis();
    Flush();
    if (m_format)
        m_format->LoadSeries(*this);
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
    for (Curve& curve : m_curves) {
        if (!curve.dirty)
            continue;
        const std::vector<QPointF> shown = decimateMinMax(curve.points, columns);
        QList<QPointF> list(shown.begin(), shown.end());
        if (m_timeAxis)
            for (QPointF& p : list)
                p.setX(daysToChartMs(p.x()));
        curve.series->replace(list);
        curve.dirty = false;
    }
}

namespace {
void setValueRange(QAbstractAxis* axis, const TGraphAxis& settings, double lo, double hi) {
    auto* value = qobject_cast<QValueAxis*>(axis);
    if (!value)
        return;
    if (!settings.AutoScale) {
        lo = settings.ScaleMin;
        hi = settings.ScaleMax;
    }
    if (lo == hi) {
        lo -= 1.0;
        hi += 1.0;
    }
    value->setRange(lo, hi);
    value->setLabelFormat(labelFormatFor(settings.format));
    if (settings.Increment > 0.0) {
        value->setTickType(QValueAxis::TicksDynamic);
        value->setTickAnchor(lo);
        value->setTickInterval(settings.Increment);
    } else {
        value->setTickType(QValueAxis::TicksFixed);
    }
}
} // namespace

void TGraphForm::applyRanges() {
    setValueRange(m_left, YAxis, m_y1.lo, m_y1.hi);
    setValueRange(m_right, Y2Axis, m_y2.lo, m_y2.hi);
    if (auto* time = qobject_cast<QDateTimeAxis*>(m_bottom)) {
        double lo = XAxis.AutoScale ? m_x.lo : XAxis.ScaleMin;
        double hi = XAxis.AutoScale ? m_x.hi : XAxis.ScaleMax;
        if (lo == hi)
            hi = lo + 1.0 / 1440.0;
        time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(daysToChartMs(lo))),
                       QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(daysToChartMs(hi))));
    } else {
        setValueRange(m_bottom, XAxis, m_x.lo, m_x.hi);
    }
}

void TGraphForm::setBottomAxis(bool time) {
    if (m_bottom && time == m_timeAxis)
        return;
    const QString title = m_bottom ? m_bottom->titleText() : QString();
    if (m_bottom) {
        m_chart->removeAxis(m_bottom);
        delete m_bottom;
    }
    if (time) {
        auto* axis = new QDateTimeAxis;
        axis->setFormat(QStringLiteral("h:mm:ss"));
        m_bottom = axis;
    } else {
        m_bottom = new QValueAxis;
    }
    m_bottom->setTitleText(title);
    m_chart->addAxis(m_bottom, Qt::AlignBottom);
    for (Curve& curve : m_curves) {
        curve.series->attachAxis(m_bottom);
        curve.dirty = true;
    }
    m_timeAxis = time;
}

void TGraphForm::ScaleXAxis() {
    const bool time = isTimeTitle(m_bottom->titleText());
    if (time != m_timeAxis) {
        setBottomAxis(time);
        scheduleFlush();
    }
    if (auto* axis = qobject_cast<QDateTimeAxis*>(m_bottom))
        axis->setFormat(QStringLiteral("h:mm:ss"));
}

void TGraphForm::SetPlotTitles() {
    m_bottomTitle = xTitle();
    if (!FXScaleFactorText.isEmpty())
        m_bottomTitle += QLatin1Char(' ') + FXScaleFactorText;
    m_leftTitle.clear();
    m_rightTitle.clear();
    for (const Curve& curve : m_curves) {
        const TSeries_Line& line = SeriesList[static_cast<std::size_t>(curve.index)];
        QString& title = line.Second_Y_axis ? m_rightTitle : m_leftTitle;
        if (title.isEmpty())
            title = line.name;
    }
    m_bottom->setTitleText(m_bottomTitle);
    m_left->setTitleText(m_leftTitle);
    m_right->setTitleText(m_rightTitle);
    m_right->setVisible(!m_rightTitle.isEmpty());
    m_chart->setTitle(ChartTitle());
}

QString TGraphForm::ChartTitle() const {
    if (m_leftTitle.isEmpty() && m_rightTitle.isEmpty())
        return {};
    return chartTitle(m_leftTitle, m_rightTitle, m_bottomTitle);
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
