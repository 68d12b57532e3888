// Curve bookkeeping without a chart: colours, legend texts, X column choice, titles,
// label formats and the min/max reduction.

#include "graph_fixture.h"
#include "logging/graphcurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessary;
using tessary::test::columnsFrom;

// The index wraps round: curve 7 is red again, like curve 0. Charts with more than seven curves
// therefore repeat colours.
TEST(GraphCurves, ColoursFollowTheSequenceAndWrapAfterSeven) {
    // Black where yellow would be: yellow can hardly be seen on the white chart.
    const std::vector<QColor> expected{
        Qt::red,           Qt::blue,           QColor(0, 128, 0), Qt::black, QColor(128, 0, 128),
        QColor(0, 0, 128), QColor(255, 0, 255)};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(curveColour(i), expected[std::size_t(i)]) << i;
        EXPECT_EQ(curveColour(i + 7), expected[std::size_t(i)]) << i + 7;
    }
}

TEST(GraphCurves, EveryColourReadsOnWhiteAndTheSecondAxisSharesNone) {
    for (int i = 0; i < 7; ++i) {
        for (const QColor& c : {curveColour(i), secondAxisColour(i)}) {
            // WCAG relative luminance; 3:1 against white is the least for graphics.
            const auto channel = [](double v) {
                // Undoes the sRGB gamma, as luminance has to be summed from linear light.
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            const double l = 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                             0.0722 * channel(c.blueF());
            // White has luminance 1, which gives the 1.05. Magenta (255, 0, 255) comes close to
            // the limit: l = 0.2126 + 0.0722 = 0.2848, and 1.05 / 0.3348 is about 3.14. Yellow, at
            // 0.9278, would reach only 1.07.
            EXPECT_GE(1.05 / (l + 0.05), 3.0) << c.name().toStdString();
        }
        // Compares across the two sequences, not just at equal indexes, so a curve's colour alone
        // tells which axis it belongs to.
        for (int j = 0; j < 7; ++j)
            EXPECT_NE(secondAxisColour(i), curveColour(j)) << i << " " << j;
        EXPECT_EQ(secondAxisColour(i + 7), secondAxisColour(i));
    }
}

// The number is the greatest length of the joined titles. Repeats are dropped before the length
// matters, so two curves of the same quantity give one title.
TEST(GraphCurves, AxisTitleListsTheColumnsOnceOrSaysMultiple) {
    const auto list = [](std::initializer_list<const char*> names) {
        QStringList l;
        for (const char* n : names)
            l << QString::fromLatin1(n);
        return l;
    };
    EXPECT_EQ(axisTitle({}, 40), QString());
    EXPECT_EQ(axisTitle(list({"Flow (l/min)", "Flow (l/min)"}), 40),
              QStringLiteral("Flow (l/min)"));
    EXPECT_EQ(axisTitle(list({"T1 [C]", "T2 [C]", "T1 [C]"}), 40),
              QStringLiteral("T1 [C], T2 [C]"));
    // Joined, these would take 3 x 6 characters plus two separators of 2, that is 22, which is
    // over the limit of 20.
    EXPECT_EQ(axisTitle(list({"T1 [C]", "T2 [C]", "T3 [C]"}), 20),
              QStringLiteral("Multiple series"));
    // One title is shown whole, however long.
    EXPECT_EQ(axisTitle(list({"Heat transfer coefficient"}), 5),
              QStringLiteral("Heat transfer coefficient"));
}

// The title is cut at its round bracket, or at the square one if there is no round one: "Level [m]
// (gauge)" keeps its "[m]". Runs of spaces shrink to one, and the space before the cut stays, so
// the expected texts end in a blank.
TEST(GraphCurves, LegendTextAndTitleStem) {
    struct Case {
        const char* sheet;
        const char* title;
        const char* legend;
    } cases[] = {
        {"Run 1", "Flow rate (l/min)", "Run 1 Flow rate "},
        {"Run 2", "T1 [C]", "Run 2 T1 "},
        {"Run 1", "Pressure", "Run 1 Pressure"},
        {"Run 1", "Heat  flow  (W) [x]", "Run 1 Heat flow "},
        {"Run 1", "Level [m] (gauge)", "Run 1 Level [m] "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legendText(QString::fromLatin1(c.sheet), QString::fromLatin1(c.title)),
                  QString::fromLatin1(c.legend))
            << c.title;
}

TEST(GraphCurves, XColumnChoice) {
    struct Case {
        std::vector<TColumnStatus> columns;
        int choice;
        std::size_t count;
    };
    // Columns count from 1. The last XD column wins, so two of them at 1 and 2 give 2; without an
    // XD the first X is taken, and without either the choice is 0.
    const Case cases[] = {
        // Every titled column can be X; the marked ones come first.
        {columnsFrom({"Y", "X", "XD", "Y"}), 3, 4},
        {columnsFrom({"X", "Y", "X"}), 1, 3},
        {columnsFrom({"XD", "XD", "X"}), 2, 3},
        {columnsFrom({"Y", "YD"}), 0, 2},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that a result of 0 was written by the call and not left over.
        int choice = -1;
        const auto list = buildXAxisList(
            c.columns, [](int col) { return QStringLiteral("C%1").arg(col); }, choice);
        EXPECT_EQ(choice, c.choice);
        ASSERT_EQ(list.size(), c.count);
        for (const TSeries_Line& x : list) {
            // The list is not in column order, so each entry has to carry its own column number
            // and the title belonging to it.
            EXPECT_EQ(x.name, QStringLiteral("C%1").arg(x.column));
            EXPECT_FALSE(x.excluded);
        }
    }
}

TEST(GraphCurves, SheetCurvesOnlyForYColumnsDefaultsDrawnAndNoDuplicates) {
    const auto columns = columnsFrom({"X", "Y", "YD", ""});
    std::vector<TSeries_Line> list;
    // Passed by reference and moved on by one for each curve added, so a later sheet can carry on
    // in the colour sequence.
    int colour = 0;
    const auto title = [](int c) {
        return c == 2 ? QStringLiteral("Flow  rate (l/min)") : QStringLiteral("Temp [C]");
    };
    addSheetCurves(list, 1, QStringLiteral("Run 1"), columns, title, true, false, colour);
    // The same call again must add nothing and use up no colour: a curve already listed for this
    // sheet and column is left as it is.
    addSheetCurves(list, 1, QStringLiteral("Run 1"), columns, title, true, false, colour);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(colour, 2);
    EXPECT_EQ(list[0].column, 2);
    // A plain Y column is listed but not drawn until the user picks it; a YD column is drawn from
    // the start.
    EXPECT_TRUE(list[0].excluded);
    EXPECT_FALSE(list[0].Default_Plot);
    // Unlike the legend text, the name keeps its unit; only the double space is reduced.
    EXPECT_EQ(list[0].name, QStringLiteral("Flow rate (l/min)"));
    EXPECT_EQ(list[0].Column_Label, QStringLiteral("Run 1 Flow rate (l/min)"));
    EXPECT_EQ(list[0].LineColour, QColor(Qt::red));
    EXPECT_EQ(list[1].column, 3);
    EXPECT_FALSE(list[1].excluded);
    EXPECT_TRUE(list[1].Default_Plot);
    EXPECT_TRUE(list[1].Show_points);
    EXPECT_FALSE(list[1].Show_Lines);
    EXPECT_EQ(list[1].PointColour, QColor(Qt::blue));
    EXPECT_EQ(list[1].PointSize, 5);
}

// Units are cut from the axis titles before they are joined. "T1 [C]" and "Q (W)" over "Time"
// become "T1 and Q against Time". A bottom title without brackets goes in whole, scale text
// included, and one that was cut leaves its blank at the end.
TEST(GraphCurves, ChartTitles) {
    struct Case {
        const char* left;
        const char* right;
        const char* bottom;
        const char* title;
    } cases[] = {
        {"Flow (l/min)", "", "Time (s)", "Flow against Time "},
        {"T1 [C]", "Q (W)", "Time", "T1 and Q against Time"},
        {"Heat  in (W)", "", "Sample Number x 0.5 ms", "Heat in against Sample Number x 0.5 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chartTitle(QString::fromLatin1(c.left), QString::fromLatin1(c.right),
                             QString::fromLatin1(c.bottom)),
                  QString::fromLatin1(c.title));
}

// "time" may stand anywhere in a title, in either case. A sample number title must match in full
// once outer blanks are removed, so an added unit makes it an ordinary column.
TEST(GraphCurves, TimeTitlesSampleNumberAndScaleText) {
    EXPECT_TRUE(isTimeTitle(QStringLiteral("Elapsed time (s)")));
    EXPECT_TRUE(isTimeTitle(QStringLiteral("TIME")));
    EXPECT_FALSE(isTimeTitle(QStringLiteral("Flow")));
    EXPECT_TRUE(isSampleNumberTitle(QStringLiteral("  sample number ")));
    EXPECT_FALSE(isSampleNumberTitle(QStringLiteral("Sample Number (n)")));
    EXPECT_EQ(scaleFactorText(0.5), QStringLiteral("x 0.5 ms"));
    // A factor of 1 changes nothing, so it adds no text to the axis.
    EXPECT_EQ(scaleFactorText(1.0), QString());
}

TEST(GraphCurves, LabelFormats) {
    EXPECT_EQ(labelFormatFor(QStringLiteral("#,##0.###")), QStringLiteral("%g"));
    // The zeros after the point set the number of decimals: two here, none for "0".
    EXPECT_EQ(labelFormatFor(QStringLiteral("0.00")), QStringLiteral("%.2f"));
    EXPECT_EQ(labelFormatFor(QStringLiteral("0")), QStringLiteral("%.0f"));
}

TEST(GraphCurves, MinMaxReductionKeepsExtremesInOrder) {
    std::vector<QPointF> points;
    // Every block of 100 points has one peak at offset 37 and one dip at offset 71. With 100
    // blocks, a reduction that keeps each block's minimum and maximum returns at most 200 points
    // and loses none of the spikes.
    for (int i = 0; i < 10000; ++i)
        points.emplace_back(i, (i % 100 == 37) ? 50.0 : (i % 100 == 71 ? -50.0 : 0.0));
    const auto reduced = decimateMinMax(points, 100);
    EXPECT_LE(reduced.size(), 200u);
    int highs = 0, lows = 0;
    // The peak comes before the dip in each block, so writing the minimum first would make X run
    // backwards and the line double back.
    for (std::size_t i = 1; i < reduced.size(); ++i)
        EXPECT_LT(reduced[i - 1].x(), reduced[i].x()) << "insertion order kept";
    for (const QPointF& p : reduced) {
        highs += p.y() == 50.0;
        lows += p.y() == -50.0;
    }
    EXPECT_EQ(highs, 100);
    EXPECT_EQ(lows, 100);

    const std::vector<QPointF> few{{0, 1}, {1, 5}, {2, 3}};
    // Three points are already fewer than the reduction could return, so they come back untouched.
    EXPECT_EQ(decimateMinMax(few, 100), few);
    // Having neither points nor blocks must give an empty result, not a division by zero.
    EXPECT_TRUE(decimateMinMax({}, 0).empty());
}
