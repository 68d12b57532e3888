// The graph's settings kept with the results workbook: a saved run reopens with its graph as
// it was, and settings that cannot be read leave the usual graph and a warning.

#include "graph_fixture.h"
#include "logging/graph.h"
#include "platform/workbook/fileio.h"
#include "scripted_messages.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::columnsFrom;
using tessary::test::FakeGraphData;

namespace {

// Takes a graph's settings through their whole round: a form hands them as XML to its data object,
// which keeps them as a named part of a workbook. The workbook is written to disk and read back,
// and a second form starts from the part it finds there. The fixture supplies the same sample
// values each time, so a difference between two forms can only come from the settings. The other
// tests plant XML by hand before the form starts, then check which settings were taken, what was
// said and what was stored afterwards.
const QString kPart = QStringLiteral("graph.xml");

// Sample values in memory, settings in a workbook that is saved and read back.
class WorkbookGraphData : public FakeGraphData {
public:
    QByteArray storedFormat() const override { return book.packagePart(kPart); }
    // Storing is const in the interface although it changes the workbook, which is why book is
    // mutable.
    void storeFormat(const QByteArray& xml) const override { book.setPackagePart(kPart, xml); }
    mutable wb::Workbook book;
};

class GraphStore : public ::testing::Test {
protected:
    // The forms are widgets and need an application object before the first one is built.
    static void SetUpTestSuite() { tessary::test::ensureApplication(); }

    // Reynolds number (X), friction factor (YD), head loss (Y) over two runs.
    static void fill(WorkbookGraphData& data) {
        // The keys are the column numbers used by the rows below and by the column attribute in
        // the XML.
        data.titles = {{1, QStringLiteral("Reynolds number")},
                       {2, QStringLiteral("Friction factor")},
                       {3, QStringLiteral("Head loss (m)")}};
        for (int r = 1; r <= 2; ++r) {
            data.sheets.push_back({QStringLiteral("Run %1").arg(r), {}});
            for (int i = 1; i <= 6; ++i) {
                // Run 1 covers 2000 to 12000 and run 2 covers 4000 to 24000. The friction factor
                // follows an exact power law of these values, so a power fit has a known exponent
                // of -0.25.
                const double re = 2000.0 * i * r;
                data.addRow({{1, re}, {2, 0.316 * std::pow(re, -0.25)}, {3, 0.01 * i * r}});
            }
        }
    }
    // The data must be set before Initialise, since the stored settings are reached through them.
    // They are passed by pointer, and each test declares its data before the form so that they are
    // destroyed after it.
    void start(TGraphForm& graph, WorkbookGraphData& data) {
        graph.setData(&data, &columns);
        graph.resize(800, 600);
        graph.Initialise();
    }
    // Writes `book` as a results file and reads it into a fresh workbook.
    wb::Workbook saveAndReopen(const wb::Workbook& book, const char* name = "results.vts") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QString error;
        // These are EXPECT and not ASSERT because the function returns a value, and a fatal
        // assertion needs a void function. The file type follows from the extension in name.
        EXPECT_TRUE(wb::writeWorkbook(book, path, wb::fileTypeForPath(path), &error))
            << error.toStdString();
        wb::Workbook reopened;
        const wb::ReadResult read = wb::readWorkbook(path, reopened);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        return reopened;
    }

    QTemporaryDir dir;
    // Two Y columns over two runs give four curves, run by run: 0 and 2 are the friction factors,
    // 1 and 3 the head losses.
    std::vector<TColumnStatus> columns = columnsFrom({"XD", "YD", "Y"});
};

} // namespace

TEST_F(GraphStore, SavedWorkbookReopensWithItsGraphAsItWas) {
    WorkbookGraphData before;
    fill(before);
    TGraphForm graph;
    start(graph, before);
    // The user's graph: run 2's head loss on the second axis, lines, log-log, a power fit,
    // fixed Y2 scale, its own titles and a colour.
    graph.PlotLines = true;
    graph.PlotPoints = false;
    for (TSeries_Line& s : graph.SeriesList) {
        s.Show_Lines = true;
        s.Show_points = false;
    }
    // Head loss is not drawn by default, so the curve has to be switched on as well as moved to
    // the second axis.
    graph.SeriesList[3].excluded = false;
    graph.PlaceOnAxis(3, true);
    // Only curve 0 gets a colour and line style of its own. The others show that default looks
    // also come back unchanged.
    graph.SeriesList[0].LineColour = QColor(0x12, 0x34, 0x56);
    graph.SeriesList[0].LineStyle = Qt::DashDotLine;
    graph.XAxis.Logarithmic = true;
    graph.YAxis.Logarithmic = true;
    graph.Y2Axis.AutoScale = false;
    graph.Y2Axis.ScaleMin = 0;
    graph.Y2Axis.ScaleMax = 0.2;
    graph.Y2Axis.Increment = 0.05;
    graph.Fit = FitKind::Power;
    graph.Rebuild();
    graph.SetAxisTitles(QStringLiteral("Re"), QStringLiteral("f"), QStringLiteral("h (m)"));
    // The ampersand and angle brackets have a meaning in XML, so the title comes back whole only
    // if it is escaped on writing.
    graph.chart()->setTitle(QStringLiteral("Moody chart, run 1 & 2 <smooth pipe>"));
    graph.RefreshSeries();

    WorkbookGraphData after;
    fill(after);
    // The test never asks for a save of the settings: the form must have put them into before.book
    // by itself by now.
    after.book = saveAndReopen(before.book);
    TGraphForm reopened;
    // Set up before the form starts, so that a warning given while loading is recorded.
    tessary::test::ScopedMessages messages;
    start(reopened, after);
    EXPECT_TRUE(messages->recorded.empty());

    // Fatal, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(reopened.SeriesList.size(), graph.SeriesList.size());
    for (std::size_t i = 0; i < graph.SeriesList.size(); ++i) {
        const TSeries_Line& a = graph.SeriesList[i];
        const TSeries_Line& b = reopened.SeriesList[i];
        EXPECT_EQ(b.excluded, a.excluded) << i;
        EXPECT_EQ(b.Second_Y_axis, a.Second_Y_axis) << i;
        EXPECT_EQ(b.LineColour, a.LineColour) << i;
        EXPECT_EQ(b.PointColour, a.PointColour) << i;
        EXPECT_EQ(b.LineStyle, a.LineStyle) << i;
        EXPECT_EQ(b.Show_Lines, a.Show_Lines) << i;
    }
    // Curves 0 and 2 are the usual ones; 3 is the head loss added above.
    EXPECT_EQ(reopened.DrawnCurves(), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(reopened.PlotLines);
    EXPECT_EQ(reopened.Fit, FitKind::Power);
    EXPECT_TRUE(qobject_cast<QLogValueAxis*>(reopened.bottomAxis()));
    EXPECT_TRUE(qobject_cast<QLogValueAxis*>(reopened.leftAxis()));
    // The second axis was left linear while the other two are logarithmic, so each axis must have
    // kept its own setting.
    const auto* right = qobject_cast<QValueAxis*>(reopened.rightAxis());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->max(), 0.2);
    EXPECT_EQ(right->tickInterval(), 0.05);
    EXPECT_FALSE(reopened.Y2Axis.AutoScale);
    ASSERT_NE(reopened.fitSeries(0), nullptr);
    EXPECT_TRUE(reopened.curveFit(0).ok);
    // The fit itself is worked out again from the samples; the exponent shows it ran on the
    // friction factors of run 1.
    EXPECT_NEAR(reopened.curveFit(0).b, -0.25, 1e-9);
    EXPECT_EQ(reopened.chart()->title(), QStringLiteral("Moody chart, run 1 & 2 <smooth pipe>"));
    EXPECT_EQ(reopened.bottomAxis()->titleText(), QStringLiteral("Re"));
    EXPECT_EQ(reopened.rightTitle(), QStringLiteral("h (m)"));
    // The same settings are kept for the next save.
    EXPECT_EQ(after.book.packagePart(kPart), reopened.SaveFormat());

    // A format that cannot hold them (Excel 2003 XML) reopens with the usual graph.
    EXPECT_TRUE(saveAndReopen(before.book, "results.xls").packagePart(kPart).isEmpty());
}

TEST_F(GraphStore, UnknownContentsAreSkipped) {
    WorkbookGraphData data;
    fill(data);
    // Good and bad values are mixed within one element on purpose: a bad attribute must cost only
    // itself, not its neighbours or the rest of the part. The z axis and sheet 7 do not exist, and
    // 99 is no column.
    data.book.setPackagePart(kPart, R"(<?xml version="1.0"?>
<graph xmlns="urn:tessary:graph" version="1" future="yes">
  <hologram depth="3"><layer/></hologram>
  <plot fit="spline" points="1" x="99" scaleX="abc"/>
  <axis name="y1" log="1" min="1e" colour="teal"/>
  <axis name="z" log="1"/>
  <curve sheet="7" column="2" shown="1"/>
  <curve sheet="1" column="3" shown="1" lineColour="not a colour" pointSize="9999"/>
</graph>)");
    tessary::test::ScopedMessages messages;
    TGraphForm graph;
    start(graph, data);
    EXPECT_TRUE(messages->recorded.empty());
    EXPECT_EQ(graph.Fit, FitKind::None);
    EXPECT_EQ(graph.XAxisChoice, 1);
    EXPECT_EQ(graph.FScalingXfactor, 1.0);
    // Taken from the y1 element even though its min and colour are unusable; min stays at 0.
    EXPECT_TRUE(graph.YAxis.Logarithmic);
    EXPECT_EQ(graph.YAxis.ScaleMin, 0.0);
    EXPECT_FALSE(graph.XAxis.Logarithmic);
    EXPECT_FALSE(graph.SeriesList[1].excluded);
    EXPECT_EQ(graph.SeriesList[1].LineColour, curveColour(1));
    // A number out of range is limited and not dropped: 9999 becomes 50.
    EXPECT_EQ(graph.SeriesList[1].PointSize, 50);
}

// The five rows are XML cut off in the middle, bytes that are not XML, a wrong root element, a
// wrong namespace and a version that is too new. The first two reasons end at the bracket, which
// leaves the detail after it free.
TEST_F(GraphStore, DamagedSettingsWarnAndLeaveTheUsualGraph) {
    struct Case {
        const char* xml;
        const char* reason;
    } cases[] = {
        {R"(<graph xmlns="urn:tessary:graph"><plot fit="power"/><curve sheet="1")",
         "could not be read ("},
        {"\xff\xfe garbage", "could not be read ("},
        {R"(<results xmlns="urn:tessary:graph"/>)", "it does not hold graph settings"},
        {R"(<graph xmlns="urn:other"/>)", "it does not hold graph settings"},
        {R"(<graph xmlns="urn:tessary:graph" version="7"/>)", "newer version of the program"},
    };
    for (const Case& c : cases) {
        WorkbookGraphData data;
        fill(data);
        data.book.setPackagePart(kPart, QByteArray(c.xml));
        tessary::test::ScopedMessages messages;
        TGraphForm graph;
        start(graph, data);
        // Fatal, because the next line reads the first message.
        ASSERT_EQ(messages->recorded.size(), 1u) << c.xml;
        EXPECT_EQ(messages->recorded[0].kind, MessageKind::Warning);
        EXPECT_TRUE(messages->anyContains(QString::fromLatin1(c.reason)))
            << messages->texts().join(u'|').toStdString();
        // The first row holds a readable power fit before the break. None here shows that settings
        // read before an error are not applied by halves.
        EXPECT_EQ(graph.Fit, FitKind::None) << c.xml;
        EXPECT_EQ(graph.DrawnCurves(), (std::vector<int>{0, 2})) << c.xml;
        // The damaged part gives way to the graph's own at the next save.
        EXPECT_EQ(data.book.packagePart(kPart), graph.SaveFormat()) << c.xml;
        // Drawing again must not repeat the warning.
        graph.DrawGraph();
        EXPECT_EQ(messages->recorded.size(), 1u) << c.xml;
    }
}
