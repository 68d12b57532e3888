// The graph window over an in-memory table (offscreen): curves, titles, the time axis,
// captures in milliseconds, live points, printing and export.

#include "failing_disk.h"
#include "graph_fixture.h"
#include "logging/graph.h"
#include "scripted_messages.h"

#include <QAction>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessary;
using tessary::test::columnsFrom;
using tessary::test::FakeGraphData;

namespace {

// Every test gets a fresh table, column list and graph window. The usual course is fill(), any
// changes to single cells, then start(); later changes to the table reach the graph through
// DataHasChanged, RefreshSeries or Rebuild.
class GraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tessary::test::ensureApplication(); }

    // Column 1 "Time (s)" (X), 2 "Flow rate (l/min)" (Y), 3 "T1 [C]" (YD), 4 "Sample Number"
    // (X); `runs` sheets of `rows` samples.
    void fill(int runs, int rows) {
        data.titles = {{1, QStringLiteral("Elapsed (s)")},
                       {2, QStringLiteral("Flow rate (l/min)")},
                       {3, QStringLiteral("T1 [C]")},
                       {4, QStringLiteral("Sample Number")}};
        // The values reveal where they came from: sample 3 of run 2 has X = 6, flow rate 23, T1 =
        // 203 and sample number 3. With zero rows the sheets exist but hold no samples.
        for (int r = 1; r <= runs; ++r) {
            data.sheets.push_back({QStringLiteral("Run %1").arg(r), {}});
            for (int i = 1; i <= rows; ++i)
                data.addRow({{1, i * 2.0}, {2, r * 10.0 + i}, {3, r * 100.0 + i}, {4, double(i)}});
        }
    }
    // The list moves into the member before its address is handed over, because the graph works on
    // the pointer. Initialise comes last, as it builds the curves from the data and columns set
    // here.
    void start(std::vector<TColumnStatus> cols) {
        columns = std::move(cols);
        graph.setData(&data, &columns);
        graph.resize(800, 600);
        graph.Initialise();
    }

    // The graph is declared last and so destroyed first, while the table and column list it points
    // to still exist.
    FakeGraphData data;
    std::vector<TColumnStatus> columns;
    TGraphForm graph;
};

} // namespace

TEST_F(GraphTest, ThreeRunsTwoYColumnsGiveSixCurvesOnlyDefaultsDrawn) {
    fill(3, 5);
    start(columnsFrom({"XD", "Y", "YD", "X"}));
    // The list runs through the columns of one run before the next run: indices 0 and 1 are flow
    // rate and T1 of run 1, 2 and 3 those of run 2. T1 is the column marked as default, hence 1, 3
    // and 5 are drawn.
    ASSERT_EQ(graph.SeriesList.size(), 6u);
    EXPECT_EQ(graph.XAxisChoice, 1);
    EXPECT_EQ(graph.DrawnCurves(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(graph.chart()->series().size(), 3);
    // Points only (PlotPoints at start) in the colours handed out in turn.
    const QXYSeries* first = graph.chartSeries(1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->lightMarker().isNull());
    // No line is drawn, but the pen still carries the colour of the curve, which the next check
    // relies on.
    EXPECT_EQ(first->pen().style(), Qt::NoPen);
    EXPECT_EQ(first->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(first->name(), QStringLiteral("Run 1 T1 "));
    const auto* points = graph.curvePoints(3);
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->size(), 5u);
    EXPECT_EQ(points->front(), QPointF(2.0, 201.0));
    // "Run 1 T1 " has nine characters, counting the space left in front of the removed unit.
    EXPECT_EQ(graph.LegendCharacters, 9);
}

TEST_F(GraphTest, XdColumnStartsOnTheXAxis) {
    fill(1, 3);
    start(columnsFrom({"", "X", "XD", "Y"}));
    // Column 2 comes first among the X columns, but the default mark on column 3 outweighs the
    // order.
    EXPECT_EQ(graph.XAxisChoice, 3);
    // Any column can go on the X axis, the marked ones first.
    ASSERT_EQ(graph.XAxisList.size(), 4u);
    EXPECT_EQ(graph.XAxisList[0].column, 2);
    EXPECT_EQ(graph.XAxisList[1].column, 3);
}

TEST_F(GraphTest, TitlesLeftRightAndChart) {
    fill(1, 3);
    start(columnsFrom({"X", "YD", "YD"}));
    EXPECT_EQ(graph.bottomTitle(), QStringLiteral("Elapsed (s)"));
    // Both curves are on the left axis: its title names both.
    EXPECT_EQ(graph.leftTitle(), QStringLiteral("Flow rate (l/min), T1 [C]"));
    EXPECT_EQ(graph.rightTitle(), QString());
    // The chart title drops the units and joins curves on the same axis with a comma. Once T1 is
    // on the right axis, "and" separates the two sides.
    EXPECT_EQ(graph.chart()->title(), QStringLiteral("Flow rate, T1 against Elapsed "));
    EXPECT_FALSE(graph.rightAxis()->isVisible());

    // Setting the flag changes the list alone; axes, titles and attached series follow with
    // Rebuild.
    graph.SeriesList[1].Second_Y_axis = true;
    graph.Rebuild();
    EXPECT_EQ(graph.rightTitle(), QStringLiteral("T1 [C]"));
    EXPECT_EQ(graph.chart()->title(), QStringLiteral("Flow rate and T1 against Elapsed "));
    EXPECT_TRUE(graph.rightAxis()->isVisible());
    EXPECT_TRUE(graph.chartSeries(1)->attachedAxes().contains(graph.rightAxis()));
    EXPECT_FALSE(graph.chartSeries(1)->attachedAxes().contains(graph.leftAxis()));
}

TEST_F(GraphTest, RebuildsFollowTheCurveListWithoutStaleSeries) {
    fill(2, 4);
    start(columnsFrom({"XD", "YD", "YD"}));
    ASSERT_EQ(graph.chart()->series().size(), 4);

    // Fewer curves, now as lines: the chart holds exactly the drawn ones, restyled.
    for (TSeries_Line& line : graph.SeriesList) {
        // Excludes both curves of run 1, so indices 2 and 3 remain.
        line.excluded = line.sheet_number == 1;
        line.Show_Lines = true;
        line.Show_points = false;
    }
    graph.Rebuild();
    ASSERT_EQ(graph.chart()->series().size(), 2);
    // chartSeries takes the index in SeriesList, not the position in the chart: curve 2 is now the
    // first of two series.
    const QXYSeries* line = graph.chartSeries(2);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name(), QStringLiteral("Run 2 Flow rate "));
    EXPECT_TRUE(line->lightMarker().isNull());
    EXPECT_EQ(line->pen().style(), Qt::SolidLine);
    EXPECT_EQ(line->count(), 4);
    EXPECT_EQ(line->at(0), QPointF(2.0, 21.0));

    // More again: added after the kept ones, in list order.
    graph.SeriesList[0].excluded = false;
    graph.Rebuild();
    EXPECT_EQ(graph.DrawnCurves(), (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(graph.chart()->series().size(), 3);
    // A rebuild that appended to a kept series instead of replacing its points would show eight
    // here.
    for (int index : graph.DrawnCurves())
        EXPECT_EQ(graph.chartSeries(index)->count(), 4) << index;
    EXPECT_EQ(graph.chartSeries(0)->name(), QStringLiteral("Run 1 Flow rate "));
}

// New Results starts the graph again over curves already drawn: nothing of them is left.
TEST_F(GraphTest, ClearingDropsTheDrawnCurvesWithTheirList) {
    fill(2, 4);
    start(columnsFrom({"XD", "YD", "YD"}));
    ASSERT_EQ(graph.DrawnCurves().size(), 4u);

    // Clears the curves but not the table, which is why Initialise can bring back all four without
    // new data.
    graph.ClearData();
    EXPECT_TRUE(graph.SeriesList.empty());
    EXPECT_TRUE(graph.DrawnCurves().empty());
    EXPECT_TRUE(graph.chart()->series().isEmpty());
    EXPECT_EQ(graph.leftTitle(), QString());

    graph.Initialise();
    EXPECT_EQ(graph.DrawnCurves().size(), 4u);
    EXPECT_EQ(graph.leftTitle(), QStringLiteral("Flow rate (l/min), T1 [C]"));
}

TEST_F(GraphTest, TimeTitleSwitchesToADateTimeAxisAndBack) {
    fill(1, 3);
    data.titles[1] = QStringLiteral("Time (h:m:s)");
    // Times are fractions of a day: 0.5 is noon and 1/86400 is one second, so the samples lie at
    // 12:00:00, 12:00:01 and 12:00:02.
    data.sheets[0].columns[1] = {0.5, 0.5 + 1.0 / 86400, 0.5 + 2.0 / 86400};
    start(columnsFrom({"XD", "YD", "", "X"}));
    ASSERT_TRUE(graph.timeAxis());
    auto* time = qobject_cast<QDateTimeAxis*>(graph.bottomAxis());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->format(), QStringLiteral("h:mm:ss"));
    EXPECT_EQ(time->min().time(), QTime(12, 0, 0));
    // On the date axis the chart's X values are milliseconds since the epoch, so they are
    // converted back before the time is compared.
    const QPointF shown = graph.chartSeries(0)->at(1);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(shown.x())).time(), QTime(12, 0, 1));

    // The sample number column needs an ordinary value axis, so the axis object is replaced. The
    // series must then be attached to the new one, and its second point is sample 2 with flow rate
    // 12.
    graph.XAxisChoice = 4;
    graph.Rebuild();
    EXPECT_FALSE(graph.timeAxis());
    ASSERT_NE(qobject_cast<QValueAxis*>(graph.bottomAxis()), nullptr);
    EXPECT_EQ(graph.chartSeries(0)->at(1), QPointF(2.0, 12.0));
    EXPECT_TRUE(graph.chartSeries(0)->attachedAxes().contains(graph.bottomAxis()));
}

TEST_F(GraphTest, ScopeCaptureIsDrawnInMilliseconds) {
    fill(1, 4);
    start(columnsFrom({"X", "YD", "YD", "XD"}));
    // The call just queues the drawing; the graph stays pending until the event loop has run.
    graph.ScopeInvokeDrawGraph(1, 2, 0.5, 3);
    EXPECT_TRUE(graph.drawPending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.drawPending());
    EXPECT_EQ(graph.bottomTitle(), QStringLiteral("Sample Number x 0.5 ms"));
    EXPECT_EQ(graph.FXScaleFactorText, QStringLiteral("x 0.5 ms"));
    const auto* points = graph.curvePoints(0);
    ASSERT_NE(points, nullptr);
    // Sample 4 at 0.5 ms each lies at 2.0 ms, with flow rate 14.
    EXPECT_EQ(points->back(), QPointF(2.0, 14.0));

    // Against another X column the capture factor does not apply.
    graph.XAxisChoice = 1;
    graph.Rebuild();
    EXPECT_EQ(graph.bottomTitle(), QStringLiteral("Elapsed (s)"));
    // The plain column value again: sample 4 has X = 8.
    EXPECT_EQ(graph.curvePoints(0)->back(), QPointF(8.0, 14.0));
}

TEST_F(GraphTest, GlobalScaleFactors) {
    fill(1, 2);
    start(columnsFrom({"XD", "YD"}));
    // The Y factor comes first. The last sample, X = 4 and Y = 12, becomes 4 x 0.5 = 2 and 12 x 10
    // = 120.
    graph.RescaleAxis(10.0, 0.5);
    EXPECT_EQ(graph.curvePoints(0)->back(), QPointF(2.0, 120.0));
}

TEST_F(GraphTest, EmptyCellsAddNoPoint) {
    fill(1, 3);
    // Index 1 is sample 2, which loses both values, and sample 3 loses its Y. Sample 1 is left as
    // the single point.
    data.sheets[0].columns[1][1] = kEmptyCell;
    data.sheets[0].columns[2][1] = kEmptyCell;
    data.sheets[0].columns[2][2] = kEmptyCell; // Y alone empty: no spike at 1e12 either
    start(columnsFrom({"XD", "YD"}));
    ASSERT_EQ(graph.curvePoints(0)->size(), 1u);
}

TEST_F(GraphTest, VanishedSheetsAndColumnsAreSkipped) {
    fill(2, 3);
    start(columnsFrom({"XD", "YD", "YD"}));
    ASSERT_EQ(graph.DrawnCurves().size(), 4u);
    data.sheets.pop_back();          // a run deleted
    data.sheets[0].columns.erase(3); // a column gone
    // The curves of the deleted run leave the drawing. Curve 1 stays in it although its column is
    // gone, but has no points.
    graph.RefreshSeries();
    EXPECT_EQ(graph.DrawnCurves(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(graph.curvePoints(1)->empty());
    // Nothing is checked afterwards: the call has to get through a notification while the curve
    // list still names a column that is gone.
    graph.DataHasChanged(3);
}

TEST_F(GraphTest, LivePointsGoToTheNewestRunUnlessConfiguring) {
    fill(2, 2);
    start(columnsFrom({"XD", "YD"}));
    // The row goes to the newest sheet as its sample 3, the number passed to DataHasChanged. Run 1
    // therefore keeps its two points.
    data.addRow({{1, 6.0}, {2, 99.0}});
    graph.DataHasChanged(3);
    EXPECT_EQ(graph.curvePoints(0)->size(), 2u);
    ASSERT_EQ(graph.curvePoints(1)->size(), 3u);
    EXPECT_EQ(graph.curvePoints(1)->back(), QPointF(6.0, 99.0));
    // The chart catches up on the coalesced redraw.
    EXPECT_EQ(graph.chartSeries(1)->count(), 2);
    // New points enter the curve at once but the chart only with the next redraw, so several
    // samples can share one. Flush carries out that redraw now.
    graph.Flush();
    EXPECT_EQ(graph.chartSeries(1)->count(), 3);

    // While the graph is being configured a new sample is left out of the curve, so it keeps three
    // points although the run now has four samples.
    graph.Configuring = true;
    data.addRow({{1, 8.0}, {2, 98.0}});
    graph.DataHasChanged(4);
    EXPECT_EQ(graph.curvePoints(1)->size(), 3u);
}

TEST_F(GraphTest, FirstSampleBuildsTheChart) {
    fill(1, 0);
    start(columnsFrom({"XD", "YD"}));
    // With First set, the next sample builds the chart directly, so no Flush is needed before
    // counting its points.
    graph.First = true;
    data.addRow({{1, 1.0}, {2, 2.0}});
    graph.DataHasChanged(1);
    EXPECT_FALSE(graph.First);
    EXPECT_EQ(graph.chartSeries(0)->count(), 1);
}

TEST_F(GraphTest, LongCurvesReachTheChartReduced) {
    fill(1, 0);
    // One value of 1000 among values from 0 to 9. Thinning by taking every n-th sample could
    // easily miss it, so the test demands that the reduced curve still contains the peak.
    for (int i = 1; i <= 100000; ++i)
        data.addRow({{1, double(i)}, {2, (i == 77777) ? 1000.0 : double(i % 10)}});
    start(columnsFrom({"XD", "YD"}));
    const QXYSeries* series = graph.chartSeries(0);
    EXPECT_LT(series->count(), 5000);
    bool peak = false;
    for (const QPointF& p : series->points())
        peak = peak || p.y() == 1000.0;
    EXPECT_TRUE(peak);
    // The peak sets the range, with a little room above it so its marker shows whole.
    const double max = static_cast<const QValueAxis*>(graph.leftAxis())->max();
    EXPECT_GT(max, 1000.0);
    EXPECT_LE(max, 1100.0);
}

TEST_F(GraphTest, PrintsToPdfAndExportsPngAndSvg) {
    fill(1, 20);
    start(columnsFrom({"XD", "YD"}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    // Replaces the printer dialog, so PrintForm runs unattended and writes a file that can be
    // examined.
    graph.askPrinter = tessary::test::pdfPrinter(pdf);
    graph.PrintForm();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(4) == "%PDF");

    const QString png = dir.filePath(QStringLiteral("graph.png"));
    ASSERT_TRUE(graph.ExportImage(png));
    // QImage is null unless the file decodes, so this checks the content as well as its existence.
    EXPECT_FALSE(QImage(png).isNull());

    // The chart's context menu; the SVG filter adds its suffix.
    tessary::test::ScopedMessages messages;
    // The queued answer accepts the save dialog with a name that has no suffix. Filter 1 is the
    // SVG one, so the file has to appear as chart.svg.
    messages->fileAnswers.push_back({true, dir.filePath(QStringLiteral("chart")), 1});
    const QList<QAction*> menu = graph.chartView()->actions();
    // The menu consists of the actions attached to the chart view, so the entry is found by its
    // visible text.
    const auto exportChart = std::find_if(menu.begin(), menu.end(), [](const QAction* a) {
        return a->text() == QStringLiteral("Export Chart...");
    });
    ASSERT_NE(exportChart, menu.end());
    EXPECT_EQ(graph.chartView()->contextMenuPolicy(), Qt::ActionsContextMenu);
    (*exportChart)->trigger();
    ASSERT_EQ(messages->fileRequests.size(), 1u);
    EXPECT_EQ(messages->fileRequests[0].mode, FileDialogRequest::Mode::Save);
    QFile svg(dir.filePath(QStringLiteral("chart.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.startsWith("<?xml") || text.startsWith("<svg"));
    // The closing tag shows that the file was written to its end.
    EXPECT_TRUE(text.contains("</svg>"));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(GraphTest, ExportOnAFullDiskKeepsTheEarlierImage) {
    fill(1, 5);
    start(columnsFrom({"XD", "YD"}));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("graph.png"));
    ASSERT_TRUE(graph.ExportImage(png));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Keeps the bytes of a good export for comparison. The file is closed so that the next export
    // does not meet an open handle, and is opened again afterwards.
    const QByteArray before = file.readAll();
    file.close();
    QString reason;
    {
        // The braces limit the fault to this one export; the reading below works with a normal
        // disk again.
        tessary::test::ScopedFailingDisk full(tessary::test::FailingDisk::Fault::Full, 64);
        EXPECT_FALSE(graph.ExportImage(png, &reason));
    }
    EXPECT_TRUE(reason.contains(QStringLiteral("No space left on device"))) << reason.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(GraphTest, FailedExportNamesTheFileAndLeavesNothing) {
    fill(1, 5);
    start(columnsFrom({"XD", "YD"}));
    QTemporaryDir dir;
    // A plain file where the folder should be: not writable even with every permission.
    QFile blocker(dir.filePath(QStringLiteral("results")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char* name : {"results/chart.png", "results/chart.svg"}) {
        const QString target = dir.filePath(QString::fromLatin1(name));
        tessary::test::ScopedMessages messages;
        // The target lies below "results", which is a plain file, so neither name can be created.
        // Both names carry their suffix already, so the same filter index serves for both.
        messages->fileAnswers.push_back({true, target, 0});
        graph.ExportChart();
        ASSERT_EQ(messages->recorded.size(), 1u) << name;
        EXPECT_EQ(messages->recorded[0].kind, MessageKind::Error);
        const QString shown = messages->recorded[0].text;
        EXPECT_TRUE(shown.contains(target)) << shown.toStdString();
        // The reason follows the file name.
        EXPECT_FALSE(shown.endsWith(QStringLiteral(":\r"))) << shown.toStdString();
        // Only the blocking file may remain, so a temporary file left over from the failed export
        // would be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("results")});
    }
}

TEST_F(GraphTest, AutoScaledAxesTickAtRoundValuesWithRoomForTheEndPoints) {
    fill(1, 5);
    start(columnsFrom({"XD", "YD", "Y", "X"}));
    // X 2..10, Y 11..15.
    const auto* x = qobject_cast<QValueAxis*>(graph.bottomAxis());
    const auto* y = qobject_cast<QValueAxis*>(graph.leftAxis());
    ASSERT_TRUE(x && y);
    for (const QValueAxis* axis : {x, y}) {
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        // Ticks are counted from zero, so with a round step they fall on round values even though
        // the axis itself starts a little before the data.
        EXPECT_EQ(axis->tickAnchor(), 0.0);
        // niceStep leaves a step unchanged if it is already round, so equality proves that the
        // interval is one.
        EXPECT_DOUBLE_EQ(niceStep(axis->tickInterval()), axis->tickInterval());
    }
    EXPECT_LT(x->min(), 2.0);
    EXPECT_GT(x->max(), 10.0);
    EXPECT_LT(y->min(), 11.0);
    EXPECT_GT(y->max(), 15.0);
}

TEST_F(GraphTest, SecondAxisCurvesTakeTheirOwnColoursAndGiveThemBack) {
    fill(2, 3);
    start(columnsFrom({"XD", "YD", "YD", "X"}));
    // Curves 1 and 3 are T1 of the two runs. The colours of the second axis are dealt in the order
    // the curves move there, so they get numbers 0 and 1.
    graph.PlaceOnAxis(1, true);
    graph.PlaceOnAxis(3, true);
    EXPECT_EQ(graph.SeriesList[1].LineColour, secondAxisColour(0));
    EXPECT_EQ(graph.SeriesList[3].PointColour, secondAxisColour(1));
    graph.Rebuild();
    EXPECT_EQ(graph.rightTitle(), QStringLiteral("T1 [C]"));
    EXPECT_EQ(graph.chartSeries(3)->pen().color(), secondAxisColour(1));
    // Back on the left axis, curve 1 has the colour belonging to its place in the list again.
    graph.PlaceOnAxis(1, false);
    EXPECT_EQ(graph.SeriesList[1].LineColour, curveColour(1));
}

TEST_F(GraphTest, LogarithmicAxesLeaveOutValuesOfZeroAndBelow) {
    fill(1, 4);
    // Samples 1 and 3 each get one value that has no logarithm. Samples 2 and 4 remain, at X = 4
    // and X = 8, which is why the axis limits are checked against those two.
    data.sheets[0].columns[1][0] = 0.0;  // X of sample 1
    data.sheets[0].columns[3][2] = -5.0; // Y of sample 3
    start(columnsFrom({"XD", "Y", "YD", "X"}));
    graph.XAxis.Logarithmic = true;
    graph.YAxis.Logarithmic = true;
    graph.Rebuild();
    const auto* x = qobject_cast<QLogValueAxis*>(graph.bottomAxis());
    const auto* y = qobject_cast<QLogValueAxis*>(graph.leftAxis());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(graph.curvePoints(1)->size(), 4u); // kept, only not drawn
    QXYSeries* series = graph.chartSeries(1);
    ASSERT_EQ(series->count(), 2);
    EXPECT_TRUE(series->attachedAxes().contains(graph.bottomAxis()));
    EXPECT_TRUE(series->attachedAxes().contains(graph.leftAxis()));
    EXPECT_GT(x->min(), 0.0);
    EXPECT_LT(x->min(), 4.0);
    EXPECT_GT(x->max(), 8.0);
    // Back to linear: every point again, the title kept.
    graph.XAxis.Logarithmic = false;
    graph.YAxis.Logarithmic = false;
    graph.Rebuild();
    ASSERT_TRUE(qobject_cast<QValueAxis*>(graph.bottomAxis()));
    EXPECT_EQ(graph.bottomAxis()->titleText(), QStringLiteral("Elapsed (s)"));
    EXPECT_EQ(graph.chartSeries(1)->count(), 4);
}

TEST_F(GraphTest, FittedLineWithEquationAndRSquaredInTheLegend) {
    fill(1, 5); // T1 = 100 + i against X = 2 i: y = 0.5 x + 100
    start(columnsFrom({"XD", "Y", "YD", "X"}));
    // Without a chosen fit there is no fit series, even for a drawn curve.
    EXPECT_EQ(graph.fitSeries(1), nullptr);
    graph.Fit = FitKind::Linear;
    graph.Rebuild();
    QLineSeries* fit = graph.fitSeries(1);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->name(), QStringLiteral("Run 1 T1: y = 0.5x + 100, R² = 1.0000"));
    // The line is drawn with 100 points from the smallest to the largest X, 2 to 10, so the last
    // one has Y = 0.5 x 10 + 100 = 105.
    EXPECT_EQ(fit->count(), 100);
    EXPECT_DOUBLE_EQ(fit->at(0).x(), 2.0);
    EXPECT_DOUBLE_EQ(fit->at(99).y(), 105.0);
    EXPECT_TRUE(graph.curveFit(1).ok);

    // Live samples refit the line.
    data.addRow({{1, 12.0}, {3, 200.0}});
    graph.DataHasChanged(6);
    graph.Flush();
    EXPECT_LT(graph.curveFit(1).r2, 0.9);

    // A power fit cannot take a value of zero: the legend says why.
    data.sheets[0].columns[3][0] = 0.0;
    graph.Fit = FitKind::Power;
    graph.Rebuild();
    // The fit series is kept without points, because its name is what puts the reason into the
    // legend.
    EXPECT_EQ(graph.fitSeries(1)->name(),
              QStringLiteral("Run 1 T1: no power fit (a power fit needs X and Y values above "
                             "zero; point 1 has Y = 0)"));
    EXPECT_EQ(graph.fitSeries(1)->count(), 0);

    graph.Fit = FitKind::None;
    graph.Rebuild();
    EXPECT_EQ(graph.fitSeries(1), nullptr);
    // The curve itself is the one series left; the fit has gone from the chart as well.
    EXPECT_EQ(graph.chart()->series().size(), 1);
}

TEST_F(GraphTest, ContextMenuSwitchesLogarithmicAxesAndTheFit) {
    fill(1, 3);
    start(columnsFrom({"XD", "Y", "YD", "X"}));
    // Searches the top level and one level of submenus, where an entry may sit, and returns null
    // if the text is not found.
    const auto action = [this](const QString& text) -> QAction* {
        for (QAction* a : graph.chartView()->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    if (sub->text() == text)
                        return sub;
        }
        return nullptr;
    };
    ASSERT_NE(action(QStringLiteral("Logarithmic X-Axis")), nullptr);
    // No Rebuild follows here: the menu entry itself has to set the flag and exchange the axis.
    action(QStringLiteral("Logarithmic X-Axis"))->trigger();
    EXPECT_TRUE(graph.XAxis.Logarithmic);
    EXPECT_TRUE(qobject_cast<QLogValueAxis*>(graph.bottomAxis()));
    action(QStringLiteral("Logarithmic Y-Axis"))->trigger();
    EXPECT_TRUE(qobject_cast<QLogValueAxis*>(graph.leftAxis()));
    ASSERT_NE(action(QStringLiteral("Power")), nullptr);
    // The values from fill() are all above zero, so a power fit is possible. As before, the menu
    // entry has to add the fit series by itself.
    action(QStringLiteral("Power"))->trigger();
    EXPECT_EQ(graph.Fit, FitKind::Power);
    EXPECT_NE(graph.fitSeries(1), nullptr);
}
