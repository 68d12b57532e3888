/*
 * Turns the results table's column flags and titles into curve records, legend texts, axis and
 * chart titles, label formats and thinned point lists. Titles pass through reduceBlanks to tidy
 * them and titleStem to drop the bracketed unit, and both the legend and the chart title are built
 * from these two. Nothing is remembered between calls: the curve list, the next colour number and
 * the chosen X column belong to the caller and are updated by reference.
 */
#include "logging/graphcurves.h"

#include "rig/rigcfg.h"

#include <algorithm>
#include <array>

namespace tessary {

namespace {
// The double modulo keeps negative numbers inside the palette: -1 gives -1 % 7 = -1, then 6, the
// last colour, while 7 wraps round to 0.
QColor fromPalette(const std::array<QRgb, 7>& palette, int index) {
    return QColor(palette[static_cast<std::size_t>(((index % 7) + 7) % 7)]);
}
} // namespace

QColor curveColour(int index) {
    // Dark enough to read on the white chart: black stands where yellow would vanish.
    static constexpr std::array<QRgb, 7> palette{0xFF0000, 0x0000FF, 0x008000, 0x000000,
                                                 0x800080, 0x000080, 0xFF00FF};
    return fromPalette(palette, index);
}

QColor secondAxisColour(int index) {
    // None of them is among the first axis's colours.
    static constexpr std::array<QRgb, 7> palette{0xE66100, 0x008B8B, 0x8B4513, 0x6B8E23,
                                                 0x800000, 0x5A5A5A, 0xB8860B};
    return fromPalette(palette, index);
}

QString reduceBlanks(QString text) {
    // One pass only about halves a run of blanks, so it repeats until no pair is left: four become
    // two, then one.
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QString titleStem(const QString& title) {
    // A round bracket wins even when a square one stands before it: "Gain [dB] (rms)" is cut to
    // "Gain [dB] ".
    qsizetype cut = title.indexOf(QLatin1Char('('));
    if (cut < 0)
        cut = title.indexOf(QLatin1Char('['));
    return cut < 0 ? title : title.left(cut);
}

QString legendText(const QString& sheetName, const QString& title) {
    return sheetName + QLatin1Char(' ') + titleStem(reduceBlanks(title));
}

std::vector<TSeries_Line> buildXAxisList(const std::vector<TColumnStatus>& columns,
                                         const ColumnTitle& titleOf, int& choice) {
    std::vector<TSeries_Line> list;
    choice = 0;
    // The columns marked for X first, as the rig meant them, then every other one.
    for (const bool marked : {true, false}) {
        // Entry 0 is passed over because the index doubles as the table's column number, which
        // starts at 1.
        for (int c = 1; c < static_cast<int>(columns.size()); ++c) {
            const TColumnStatus& status = columns[static_cast<std::size_t>(c)];
            if (status.plot_on_X_Axis != marked)
                continue;
            TSeries_Line x;
            x.column = c;
            x.name = titleOf(c);
            // This test comes before the choice below, so a marked column without a title can
            // never become the chosen one.
            if (x.name.trimmed().isEmpty())
                continue;
            x.Column_Label = x.name;
            list.push_back(x);
            // With columns 2, 3 and 5 marked and DefPlot set on 3 alone, choice goes from 0 to 2,
            // then to 3, and stays there at 5.
            if (marked && (choice == 0 || status.DefPlot))
                choice = c;
        }
    }
    return list;
}

void addSheetCurves(std::vector<TSeries_Line>& list, int sheet, const QString& sheetName,
                    const std::vector<TColumnStatus>& columns, const ColumnTitle& titleOf,
                    bool plotPoints, bool plotLines, int& colourIndex) {
    for (int c = 1; c < static_cast<int>(columns.size()); ++c) {
        const TColumnStatus& status = columns[static_cast<std::size_t>(c)];
        if (!status.plot_on_Y_Axis)
            continue;
        // Sheet and column together identify a curve. Skipping the known ones lets this run again
        // for the same sheet: their colours and settings stay as they are and no colour number is
        // used up.
        const bool exists = std::any_of(list.begin(), list.end(), [&](const TSeries_Line& s) {
            return s.sheet_number == sheet && s.column == c;
        });
        if (exists)
            continue;
        TSeries_Line curve;
        curve.sheet_number = sheet;
        curve.column = c;
        curve.name = reduceBlanks(titleOf(c));
        curve.short_name = legendText(sheetName, curve.name);
        curve.Column_Label = sheetName + QLatin1Char(' ') + curve.name;
        curve.Default_Plot = status.DefPlot;
        // A column without DefPlot still gets its entry and its colour, but starts out excluded.
        curve.excluded = !status.DefPlot;
        curve.Show_points = plotPoints;
        curve.Show_Lines = plotLines;
        curve.LineColour = curveColour(colourIndex++);
        curve.PointColour = curve.LineColour;
        list.push_back(curve);
    }
}

QString axisTitle(const QStringList& names, int maxChars) {
    QStringList distinct;
    for (const QString& n : names)
        if (!distinct.contains(n))
            distinct << n;
    const QString joined = distinct.join(QLatin1String(", "));
    // The length includes the ", " separators. A single title is returned whole, however long it
    // is.
    if (distinct.size() > 1 && joined.size() > maxChars)
        return QStringLiteral("Multiple series");
    return joined;
}

QString chartTitle(const QString& left, const QString& right, const QString& bottom) {
    // The stems keep the blank before their bracket, so joining them makes double blanks, which
    // the last step removes: "Force (N)" and "Time (s)" give "Force against Time ", with the final
    // blank left in place.
    QString title = titleStem(left);
    if (!right.isEmpty())
        title += QLatin1String(" and ") + titleStem(right);
    title += QLatin1String(" against ") + titleStem(bottom);
    return reduceBlanks(title);
}

bool isTimeTitle(const QString& title) {
    return title.toUpper().contains(QLatin1String("TIME"));
}

bool isSampleNumberTitle(const QString& title) {
    return title.trimmed().compare(QLatin1String("Sample Number"), Qt::CaseInsensitive) == 0;
}

QString scaleFactorText(double factor) {
    if (factor == 1.0)
        return {};
    return QLatin1String("x ") + QString::number(factor) + QLatin1String(" ms");
}

QString labelFormatFor(const QString& valueFormat) {
    // "0.00" gives "%.2f", "0" gives "%.0f" and "#,##0.###" gives "%g". Signs before the point
    // have no influence.
    const qsizetype point = valueFormat.indexOf(QLatin1Char('.'));
    if (point < 0)
        return QStringLiteral("%.0f");
    const QString decimals = valueFormat.mid(point + 1);
    const auto places = std::count_if(decimals.begin(), decimals.end(), [](QChar ch) {
        return ch == QLatin1Char('0') || ch == QLatin1Char('#');
    });
    // Optional places ("#") drop trailing zeros, which only %g does.
    if (decimals.contains(QLatin1Char('#')))
        return QStringLiteral("%g");
    return QStringLiteral("%.") + QString::number(places) + QLatin1Char('f');
}

std::vector<QPointF> decimateMinMax(const std::vector<QPointF>& points, int columns) {
    const std::size_t n = points.size();
    const std::size_t buckets = static_cast<std::size_t>(std::max(columns, 1));
    // Beyond this test there are more than two points per bucket on average, so no bucket below is
    // empty and reading points[from] is valid.
    if (n <= 2 * buckets)
        return points;
    std::vector<QPointF> out;
    out.reserve(2 * buckets + 2);
    for (std::size_t b = 0; b < buckets; ++b) {
        // Integer arithmetic shares out the remainder and leaves no gap: 10 points in 3 buckets
        // split at 0, 3, 6 and 10.
        const std::size_t from = b * n / buckets;
        const std::size_t to = (b + 1) * n / buckets;
        std::size_t lo = from;
        std::size_t hi = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            // Strict comparisons keep the first of equal values, so a flat run leaves lo == hi and
            // yields one point instead of two.
            if (points[i].y() < points[lo].y())
                lo = i;
            if (points[i].y() > points[hi].y())
                hi = i;
        }
        // The smaller index goes first, so the line still runs through the two extremes in the
        // order they were recorded.
        out.push_back(points[std::min(lo, hi)]);
        if (lo != hi)
            out.push_back(points[std::max(lo, hi)]);
    }
    return out;
}

} // namespace tessary
