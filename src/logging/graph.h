#pragma once
// TGraphForm: the logged results as curves, one per run and plotted column, against the
// chosen X column. Curve data live in our own buffers; the chart only ever gets a
// reduced copy (about two points per pixel column), and redraws are coalesced, because
// the chart re-processes a whole series on every change.

#include "logging/graphcurves.h"
#include "logging/graphmaths.h"
#include "logging/printchoice.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractAxis;
class QAction;
class QChart;
class QChartView;
class QLineSeries;
class QPrinter;
class QXYSeries;

namespace tessary {

class TGraphFormat;

// What the graph reads from the results table.
class TGraphData {
public:
    virtual ~TGraphData() = default;
    virtual int sheetCount() const = 0;
    virtual QString sheetName(int sheet) const = 0;
    virtual QString columnTitle(int column) const = 0;
    // The table's number format of a results column.
    virtual QString columnFormat(int column) const = 0;
    // The graph's settings kept with the workbook ("" when it holds none).
    virtual QByteArray storedFormat() const { return {}; }
    virtual void storeFormat(const QByteArray&) const {}
    // Samples held by a sheet (rows 1 to n).
    virtual int sampleCount(int sheet) const = 0;
    // kEmptyCell for an empty or missing cell.
    virtual double cellValue(int sheet, int sample, int column) const = 0;
};

// One plotted oscilloscope capture channel.
struct TScopeTracker {
    int sheet = 0;
    int column = 0;
    double xScale = 1.0; // milliseconds per sample
    double yScale = 1.0;
};

class TGraphForm : public QWidget {
    Q_OBJECT
public:
    explicit TGraphForm(QWidget* parent = nullptr);
    ~TGraphForm() override;

    // The table and the columns list; both must outlive the graph.
    void setData(const TGraphData* data, const std::vector<TColumnStatus>* columns);
    // The same, the graph owning the table view.
    void adoptData(std::unique_ptr<TGraphData> data, const std::vector<TColumnStatus>* columns);
    // The format window the graph keeps informed (may be null).
    void setFormatWindow(TGraphFormat* format);
    // Opens the configuration dialog; unset: the graph's own modal TGraphConfig.
    std::function<void(TGraphForm&)> configure;
    // The printer choice; unset: the platform's print dialog.
    PrinterChoice askPrinter;
    // Program help on a topic (unset: none).
    std::function<void(const QString& topic)> showHelp;

    void Initialise();
    void ClearData();
    void DataHasChanged(int sample);
    void DrawGraph();
    // DrawGraph once the event in hand is done: the requests of one event (a new sheet and
    // the capture that fills it) give one drawing, and the event does not wait for it.
    void ScheduleDraw();
    bool drawPending() const { return m_drawTimer.isActive(); }
    // The capture's columns drawn against milliseconds (`xScale` per sample) from the
    // scheduled drawing on.
    void ScopeInvokeDrawGraph(int sheet, int columnOne, double xScale, int columnTwo);
    void RescaleAxis(double yFactor, double xFactor);
    void RefreshSeries();
    void LaunchConfigBox();
    void Format(int page);
    void SetPlotTitles();
    void ScaleXAxis();
    void PrintForm();
    // Prints the chart on one page of `printer` (a PDF file works).
    bool PrintTo(QPrinter& printer);
    // Writes the chart as PNG or SVG, chosen by the file's suffix, through a temporary
    // file renamed over `path` once complete; on failure `reason` says why.
    bool ExportImage(const QString& path, QString* reason = nullptr);
    // Asks for a file name through the message seam and exports there ("Export Chart...",
    // the chart's context menu).
    void ExportChart();

    // Hands the buffered points to the chart now (normally done by a coalescing timer).
    void Flush();

    // Rebuilds the chart from the curve list and sets the titles (configuration OK).
    void Rebuild();
    // Axis titles chosen in the format window.
    void SetAxisTitles(const QString& bottom, const QString& left, const QString& right);
    // Moves curve `index` of SeriesList to the second Y axis or back, in that axis's colours.
    void PlaceOnAxis(int index, bool secondAxis);
    // The graph's settings as kept with the workbook, and back: false, the graph unchanged
    // and `reason` set, when `xml` cannot be read.
    QByteArray SaveFormat() const;
    bool LoadFormat(const QByteArray& xml, QString* reason);
    // The fit drawn for curve `index` (kind None when there is none).
    CurveFit curveFit(int index) const;
    QLineSeries* fitSeries(int index) const;
    // Positions in SeriesList of the drawn curves, in drawing order.
    std::vector<int> DrawnCurves() const;

    QChart* chart() const { return m_chart; }
    QAbstractAxis* bottomAxis() const { return m_bottom; }
    QAbstractAxis* leftAxis() const { return m_left; }
    QAbstractAxis* rightAxis() const { return m_right; }
    QChartView* chartView() const { return m_view; }
    // The chart series of curve `index` of SeriesList (null when it is not drawn).
    QXYSeries* chartSeries(int index) const;
    // The buffered (unreduced) points of curve `index`.
    const std::vector<QPointF>* curvePoints(int index) const;
    bool timeAxis() const { return m_timeAxis; }
    QString bottomTitle() const { return m_bottomTitle; }
    QString leftTitle() const { return m_leftTitle; }
    QString rightTitle() const { return m_rightTitle; }
    // The results table's number format of a column ("" when unknown).
    QString columnFormat(int column) const;

    std::vector<TSeries_Line> SeriesList;
    std::vector<TSeries_Line> XAxisList;
    int XAxisChoice = 0;
    TGraphAxis XAxis, YAxis, Y2Axis;
    int ColourIndex = 0;
    int LegendCharacters = 0;
    bool First = true;
    bool SortDataByX = false;
    bool Configuring = false;
    bool PlotPoints = true;
    bool PlotLines = false;
    double FScalingXfactor = 1.0;
    double FScalingYfactor = 1.0;
    QString FXScaleFactorText;
    std::vector<TScopeTracker> scopeScansDataRecods;
    // Legend placement kept for the format window.
    bool LegendResizeChart = true;
    // The line fitted to every drawn curve.
    FitKind Fit = FitKind::None;

Q_SIGNALS:
    void activated();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Curve {
        int index = 0; // in SeriesList
        QXYSeries* series = nullptr;
        QLineSeries* fitSeries = nullptr;
        CurveFit fit;
        std::vector<QPointF> points;
        double scaleX = 1.0;
        double scaleY = 1.0;
        bool dirty = true;
    };
    struct Bounds {
        double lo = 0, hi = 0;
        bool any = false;
        // The positive values only, for a logarithmic axis.
        double posLo = 0, posHi = 0;
        bool anyPositive = false;
        void take(double v);
    };
    enum class AxisKind { Value, Log, Time };
    void buildChart();
    void styleSeries(QXYSeries* series, const TSeries_Line& line) const;
    void rebuild(bool titles);
    void addPoint(Curve& curve, int sample);
    void scheduleFlush();
    void applyRanges();
    // Replaces `axis` by one of `kind` when it is another, keeping its look and its curves;
    // true when it did.
    bool setAxisKind(QAbstractAxis*& axis, Qt::Alignment side, AxisKind kind);
    void applyYAxisKinds();
    void drawFit(Curve& curve);
    // Applies settings read with a workbook; a warning when they cannot be read.
    void loadStoredFormat(const QByteArray& stored);
    void storeFormat();
    QString xTitle() const;
    int pixelColumns() const;
    // Rough lengths of the plot area along X and Y.
    double plotWidth() const;
    double plotHeight() const;

    std::unique_ptr<TGraphData> m_ownedData;
    const TGraphData* m_data = nullptr;
    const std::vector<TColumnStatus>* m_columns = nullptr;
    QPointer<TGraphFormat> m_format;
    QChart* m_chart;
    QChartView* m_view;
    QAbstractAxis* m_bottom = nullptr;
    QAbstractAxis* m_left;
    QAbstractAxis* m_right;
    std::vector<Curve> m_curves;
    Bounds m_x, m_y1, m_y2;
    bool m_timeAxis = false;
    QString m_bottomTitle, m_leftTitle, m_rightTitle;
    QTimer m_flushTimer;
    QTimer m_drawTimer;
    QAction* m_logX;
    QAction* m_logY;
    std::vector<QAction*> m_fitActions;
    // What the graph last stored in the workbook: anything else there came from a file.
    QByteArray m_storedFormat;
};

// Days (the table's time values) to the chart's milliseconds, and back.
double daysToChartMs(double days);

} // namespace tessary
