// The graph configuration dialog and the format window (offscreen).

#include "graph_fixture.h"
#include "logging/formatgraph.h"
#include "logging/graph.h"
#include "logging/grphconf.h"
#include "scripted_messages.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::columnsFrom;
using tessary::test::FakeGraphData;

namespace {

// One sheet of four rows gives three possible curves, A, B and C, at indexes 0 to 2 of SeriesList.
// Their columns are plain Y, so none is drawn until a test moves it or clears its excluded flag.
// The tests call the click handlers directly, without running the dialogs modally.
class GraphDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tessary::test::ensureApplication(); }
    void SetUp() override {
        data.titles = {{1, QStringLiteral("Elapsed (s)")},
                       {2, QStringLiteral("A")},
                       {3, QStringLiteral("B")},
                       {4, QStringLiteral("C")},
                       {5, QStringLiteral("Flow")}};
        // Only column 5 has a format, so its arrival on the X axis shows that the format follows
        // the chosen column.
        data.formats = {{5, QStringLiteral("0.00")}};
        data.sheets.push_back({QStringLiteral("Run 1"), {}});
        for (int i = 1; i <= 4; ++i)
            data.addRow({{1, double(i)}, {2, i * 2.0}, {3, i * 3.0}, {4, i * 4.0}, {5, 1.0 * i}});
        columns = columnsFrom({"XD", "Y", "Y", "Y", "X"});
        // The graph is given pointers, so the data and columns must outlive it; they are declared
        // before it and thus destroyed after it.
        graph.setData(&data, &columns);
        graph.setFormatWindow(&format);
        // Called last, when the data, the columns and the format window are all attached.
        graph.Initialise();
    }

    FakeGraphData data;
    std::vector<TColumnStatus> columns;
    TGraphForm graph;
    TGraphFormat format;
};

// Returns the texts from top to bottom, so a comparison checks the order of the rows as well as
// their content.
QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

TEST_F(GraphDialogs, HighlightedRowsMoveTogether) {
    TGraphConfig config(graph);
    ASSERT_EQ(rows(config.AvailableList),
              (QStringList{QStringLiteral("Run 1 A"), QStringLiteral("Run 1 B"),
                           QStringLiteral("Run 1 C")}));
    // Creating the dialog is enough to set this flag, which holds back live points while the
    // curves are being rearranged.
    EXPECT_TRUE(graph.Configuring);
    config.AvailableList->selectAll();
    config.ToY1Click();
    EXPECT_EQ(config.AvailableList->count(), 0);
    // Holds the SeriesList index behind each row of the list. It has to change together with the
    // rows, or a later move would act on the wrong curve.
    EXPECT_EQ(config.Y1PlotSeriesIndex, (std::vector<int>{0, 1, 2}));
    // The move has already reached the graph, without OK.
    for (const TSeries_Line& s : graph.SeriesList)
        EXPECT_FALSE(s.excluded);

    // Two of three to the second axis: the remaining row moves up.
    config.Y1List->item(0)->setSelected(true);
    config.Y1List->item(2)->setSelected(true);
    // A and C go back to the available list first, from where the next step sends them to the
    // second axis.
    config.FromY1Click();
    config.AvailableList->selectAll();
    config.ToY2Click();
    EXPECT_EQ(rows(config.Y1List), QStringList{QStringLiteral("Run 1 B")});
    EXPECT_EQ(rows(config.Y2List),
              (QStringList{QStringLiteral("Run 1 A"), QStringLiteral("Run 1 C")}));
    EXPECT_TRUE(graph.SeriesList[0].Second_Y_axis);
    EXPECT_FALSE(graph.SeriesList[1].Second_Y_axis);

    config.Y2List->item(1)->setSelected(true);
    config.FromY2Click();
    EXPECT_TRUE(graph.SeriesList[2].excluded);
    // Leaving the second axis clears its flag too, so an undrawn curve doesn't remember the axis
    // it was on.
    EXPECT_FALSE(graph.SeriesList[2].Second_Y_axis);

    // Cancel keeps the moves and lets live points resume.
    config.CancelButtonClick();
    EXPECT_FALSE(graph.Configuring);
    EXPECT_TRUE(graph.SeriesList[0].Second_Y_axis);
}

TEST_F(GraphDialogs, ScKeepsAFactorThatIsNotANumber) {
    TGraphConfig config(graph);
    EXPECT_EQ(config.XScale->text(), QStringLiteral("1"));
    config.XScale->setText(QStringLiteral("abc"));
    config.YScale->setText(QStringLiteral("2.5"));
    // The two factors are read independently: "abc" leaves X at 1, while 2.5 is still taken for Y.
    config.ScClick();
    EXPECT_EQ(graph.FScalingXfactor, 1.0);
    EXPECT_EQ(graph.FScalingYfactor, 2.5);
}

TEST_F(GraphDialogs, OkAppliesStyleXColumnAndItsFormat) {
    TGraphConfig config(graph);
    config.AvailableList->item(1)->setSelected(true);
    config.ToY1Click();
    config.ShowLines->setChecked(true);
    // The two X columns first, then every other column.
    ASSERT_EQ(config.XList->count(), 5);
    EXPECT_EQ(config.XList->currentRow(), 0);
    // Row 1 is column 5, the second marked X column. XAxisChoice below stores that column number,
    // not the row.
    config.XList->setCurrentRow(1);
    config.OKButtonClick();
    EXPECT_TRUE(graph.PlotLines);
    // Lines and points are exclusive choices here, so checking lines alone switches points off.
    EXPECT_FALSE(graph.PlotPoints);
    // The style goes to all three curves, including the two that aren't drawn, so a curve added
    // later looks the same.
    for (const TSeries_Line& s : graph.SeriesList)
        EXPECT_TRUE(s.Show_Lines && !s.Show_points);
    EXPECT_EQ(graph.XAxisChoice, 5);
    EXPECT_EQ(graph.XAxis.format, QStringLiteral("0.00"));
    EXPECT_EQ(graph.bottomTitle(), QStringLiteral("Flow"));
    // These are SeriesList indexes: 1 is B, the row moved above.
    EXPECT_EQ(graph.DrawnCurves(), std::vector<int>{1});
    EXPECT_FALSE(graph.Configuring);
    // The format window's list follows the drawn curves.
    EXPECT_EQ(rows(format.SelectSeries), QStringList{QStringLiteral("Run 1 B")});
}

TEST_F(GraphDialogs, OkAppliesLogarithmicAxesAndTheFit) {
    TGraphConfig config(graph);
    EXPECT_FALSE(config.LogX->isChecked());
    EXPECT_EQ(config.FitBox->currentText(), QStringLiteral("None"));
    config.AvailableList->item(0)->setSelected(true);
    config.ToY1Click();
    // Logarithmic axes and a power fit need values above zero. X runs from 1 to 4 and A from 2 to
    // 8; A is twice X, so it follows a power law exactly.
    config.LogX->setChecked(true);
    config.LogY1->setChecked(true);
    config.FitBox->setCurrentText(QStringLiteral("Power"));
    config.OKButtonClick();
    EXPECT_TRUE(graph.XAxis.Logarithmic);
    EXPECT_TRUE(graph.YAxis.Logarithmic);
    EXPECT_FALSE(graph.Y2Axis.Logarithmic);
    EXPECT_EQ(graph.Fit, FitKind::Power);
    // Looks at the chart's axis object as well as the flag, since going logarithmic needs a
    // different axis class and not just a setting.
    EXPECT_TRUE(graph.bottomAxis()->inherits("QLogValueAxis"));
    EXPECT_TRUE(graph.leftAxis()->inherits("QLogValueAxis"));
    ASSERT_NE(graph.fitSeries(0), nullptr);
    // A curve moved to the second axis there takes that axis's colours.
    TGraphConfig again(graph);
    EXPECT_TRUE(again.LogX->isChecked());
    EXPECT_EQ(again.FitBox->currentText(), QStringLiteral("Power"));
    // A is already on the first axis, so the top available row is now B, index 1 in SeriesList.
    again.AvailableList->item(0)->setSelected(true);
    again.ToY2Click();
    // B is the second curve but the first on this axis, and so takes colour 0: the second axis
    // counts its colours separately.
    EXPECT_EQ(graph.SeriesList[1].LineColour, secondAxisColour(0));
}

TEST_F(GraphDialogs, BadMinimumWarnsOtherAxesStillAppliedAndOkStaysOpen) {
    // Sets the flag directly, as a move in the dialog would; Rebuild then brings the chart into
    // line with it.
    graph.SeriesList[0].excluded = false;
    graph.Rebuild();
    tessary::test::ScopedMessages messages;
    // The number is the page to open, here the scales.
    graph.Format(2);
    ASSERT_TRUE(format.isVisible());
    EXPECT_EQ(format.Pages->currentIndex(), 2);
    format.XScale.autoScale->setChecked(false);
    EXPECT_TRUE(format.XScale.minimum->isEnabled());
    // An exponent without digits, as left by someone who stopped typing halfway.
    format.XScale.minimum->setText(QStringLiteral("1e"));
    format.XScale.maximum->setText(QStringLiteral("9"));
    format.Y1Scale.autoScale->setChecked(false);
    format.Y1Scale.minimum->setText(QStringLiteral("-5"));
    format.Y1Scale.maximum->setText(QStringLiteral("50"));
    format.Y1Scale.interval->setText(QStringLiteral("5"));
    const double oldMin = graph.XAxis.ScaleMin;
    format.OKButtonClick();
    EXPECT_TRUE(format.BadInput);
    EXPECT_TRUE(format.isVisible());
    // One bad box gives one warning, however many boxes were read.
    ASSERT_EQ(messages->recorded.size(), 1u);
    EXPECT_EQ(messages->recorded[0].text, QStringLiteral("This is not a valid number"));
    EXPECT_EQ(messages->recorded[0].kind, MessageKind::Warning);
    // The rejected text is selected, so typing replaces it.
    EXPECT_EQ(format.XScale.minimum->selectedText(), QStringLiteral("1e"));
    // Refusal works box by box: the minimum keeps its old value, while the new maximum and the
    // switch to manual scaling are accepted.
    EXPECT_EQ(graph.XAxis.ScaleMin, oldMin);
    EXPECT_EQ(graph.XAxis.ScaleMax, 9.0);
    EXPECT_FALSE(graph.XAxis.AutoScale);
    const auto* left = qobject_cast<QValueAxis*>(graph.leftAxis());
    EXPECT_EQ(left->min(), -5.0);
    EXPECT_EQ(left->max(), 50.0);
    EXPECT_EQ(left->tickInterval(), 5.0);

    format.XScale.minimum->setText(QStringLiteral("0"));
    // A fresh OK starts with BadInput cleared, so the corrected entry is applied and the window
    // closes.
    format.OKButtonClick();
    EXPECT_FALSE(format.BadInput);
    EXPECT_FALSE(format.isVisible());
    EXPECT_EQ(qobject_cast<QValueAxis*>(graph.bottomAxis())->min(), 0.0);
}

TEST_F(GraphDialogs, EnablingRules) {
    graph.SeriesList[0].excluded = false;
    graph.Rebuild();
    graph.Format(3);
    // Points plotted: the line controls are off, point controls on; no curve chosen yet.
    EXPECT_FALSE(format.LineGroup->isEnabled());
    EXPECT_TRUE(format.PointGroup->isEnabled());
    // With no row selected, both the style box and the curve index stand at -1, and no curve can
    // be changed by accident.
    EXPECT_EQ(format.LineStyle->currentIndex(), -1);
    EXPECT_EQ(format.SeriesIndex, -1);
    // The secondary axis controls need a right axis with labels.
    EXPECT_FALSE(format.Y2Title->isEnabled());
    // Auto formats and scaling disable their boxes.
    EXPECT_TRUE(format.XFormat.autoFormat->isChecked());
    EXPECT_FALSE(format.XFormat.format->isEnabled());
    EXPECT_FALSE(format.Y1Scale.minimum->isEnabled());
    // Without automatic legend dimensions Resize Chart is cleared and disabled.
    format.ResizeChart->setChecked(true);
    format.AutomaticDimensions->setChecked(false);
    EXPECT_FALSE(format.ResizeChart->isChecked());
    EXPECT_FALSE(format.ResizeChart->isEnabled());
    // Manual layout is the case in which the number of legend entries across is for the user to
    // set.
    EXPECT_TRUE(format.Across->isEnabled());
}

TEST_F(GraphDialogs, SeriesPageEditsReachTheCurve) {
    graph.SeriesList[0].excluded = false;
    graph.Rebuild();
    format.pickColour = [](QColor& c) {
        c = QColor(Qt::darkCyan);
        return true;
    };
    graph.Format(3);
    // Selecting a row loads that curve's settings into the controls; 5 is the size a new curve
    // starts with.
    format.SelectSeries->setCurrentRow(0);
    EXPECT_EQ(format.PointSize->text(), QStringLiteral("5"));
    format.PointSize->setText(QStringLiteral("8"));
    // setText doesn't emit editingFinished, which Qt sends on Return or loss of focus, so the test
    // sends it to have the size taken over.
    Q_EMIT format.PointSize->editingFinished();
    format.PointColors[0] = QColor(Qt::darkCyan);
    format.PlotTitle->setText(QStringLiteral("My run"));
    // Passes the curve's size and colour and the plot title to the graph in one step.
    EXPECT_TRUE(format.Apply());
    EXPECT_EQ(graph.SeriesList[0].PointSize, 8);
    EXPECT_EQ(graph.SeriesList[0].PointColour, QColor(Qt::darkCyan));
    EXPECT_EQ(graph.chart()->title(), QStringLiteral("My run"));
}
