#pragma once
// The graph's bookkeeping without a chart: which curves exist, their legend texts and
// colours, the axis titles, and the reduction of long curves to what a screen can show.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tessary {

struct TColumnStatus;

// The results table's mark for an empty cell.
inline constexpr double kEmptyCell = 999999999999.0;
// The default value format of every axis.
inline constexpr char16_t kAutoFormat[] = u"#,##0.###";

// One possible curve (or one possible X column).
struct TSeries_Line {
    int sheet_number = 0;
    int column = 0;
    QString name;         // column title, double blanks reduced
    QString short_name;   // legend text
    QString Column_Label; // sheet name + " " + name
    bool excluded = false;
    bool Show_points = false;
    bool Show_Lines = false;
    bool Second_Y_axis = false;
    bool Default_Plot = false;
    Qt::PenStyle LineStyle = Qt::SolidLine;
    QColor LineColour;
    QColor PointColour;
    int PointSize = 5;
    double scalingXaxis = 1.0;
    double scalingYaxis = 1.0;
};

struct TGraphAxis {
    bool AutoScale = true;
    double ScaleMax = 0.0;
    double ScaleMin = 0.0;
    int major = 0;
    int minor = 0;
    double Increment = 0.0; // desired tick interval; 0: the axis chooses
    QString format = QString::fromUtf16(kAutoFormat);
    bool edit_is_allowed = true;
    bool Logarithmic = false; // a base-10 axis; values of zero or below are not drawn
};

// Colour number `index` of the sequence handed to new curves (red, blue, green, black,
// purple, navy, fuchsia, then red again).
QColor curveColour(int index);
// Colour number `index` of the curves on the second Y axis, none of them a first-axis one.
QColor secondAxisColour(int index);

// Double blanks reduced to one.
QString reduceBlanks(QString text);
// The title up to its first "(" (else "["): the blank before the bracket stays.
QString titleStem(const QString& title);
// The legend text of a column on a sheet.
QString legendText(const QString& sheetName, const QString& title);

using ColumnTitle = std::function<QString(int column)>;

// The columns a curve can be drawn against: every titled results column (1-based columns
// list entries), those marked X or XD first, so any column can go against any other.
// `choice` = the first marked one, or the last one marked "XD"; 0 without any.
std::vector<TSeries_Line> buildXAxisList(const std::vector<TColumnStatus>& columns,
                                         const ColumnTitle& titleOf, int& choice);

// Appends the curves of sheet `sheet` that `list` does not hold yet; `colourIndex` is the
// next colour to hand out.
void addSheetCurves(std::vector<TSeries_Line>& list, int sheet, const QString& sheetName,
                    const std::vector<TColumnStatus>& columns, const ColumnTitle& titleOf,
                    bool plotPoints, bool plotLines, int& colourIndex);

// The title of an axis carrying curves of the columns `names`: each title once, joined by
// commas, or "Multiple series" when that is longer than `maxChars`.
QString axisTitle(const QStringList& names, int maxChars);

// Chart title from the three axis titles (`right` empty: no right-axis curve).
QString chartTitle(const QString& left, const QString& right, const QString& bottom);

// True when an X axis with this title shows times of day.
bool isTimeTitle(const QString& title);
// The text appended to the X title for a capture's milliseconds per sample ("" for 1).
QString scaleFactorText(double factor);
// True when the X column is a capture's sample count (its values are then scaled).
bool isSampleNumberTitle(const QString& title);

// The printf-style label format an axis uses for a value format such as "#,##0.###".
QString labelFormatFor(const QString& valueFormat);

// Reduces `points` (in insertion order) to at most about two points per column of
// `columns`: each run of consecutive points keeps its lowest and highest point, in their
// original order. Shorter curves are returned unchanged.
std::vector<QPointF> decimateMinMax(const std::vector<QPointF>& points, int columns);

} // namespace tessary
