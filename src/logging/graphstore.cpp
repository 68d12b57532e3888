// The graph's settings as a part of the results workbook: which curves are drawn on which
// axis in which colours, the X column, the axes, the fit and the titles. A workbook saved
// with them reopens with its graph as it was.

#include "logging/graph.h"
#include "platform/services/messages.h"

#include <QChart>
#include <QLegend>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace tessary {

namespace {
// The parser compares the root element's namespace with this exact text, so changing it makes
// every part already saved unreadable.
const QString kNamespace = QStringLiteral("urn:tessary:graph");
// Raise this when a change would mislead an older reader: parse() refuses a higher number, while
// added elements or attributes are merely skipped and need no new number.
constexpr int kVersion = 1;

// Seventeen significant digits bring a double back bit for bit; 0.1 is written as
// 0.10000000000000001 and reads back as the same value. Fewer digits could shift an axis end
// slightly with each save and load.
QString number(double v) {
    return QString::number(v, 'g', 17);
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// What a part holds, read completely before any of it is applied.
struct StoredAxis {
    TGraphAxis settings;
    QString title;
    // Tells an empty title, which clears the axis title, from a missing one, which leaves the
    // current title in place.
    bool hasTitle = false;
};

// One curve's settings in the form the part holds them. `lineStyle` counts from 0 for a solid
// line, one below Qt::PenStyle, and a colour left invalid means that the curve keeps its own.
struct StoredCurve {
    bool shown = false;
    bool second = false;
    QColor line, point;
    int lineStyle = 0;
    int pointSize = 5;
};

// The defaults here stand for a part that has no "plot" element at all. Axes and curves that the
// part does not mention are simply absent from the maps, so LoadFormat can leave those alone.
struct Stored {
    bool points = true, lines = false;
    int x = 0;
    double scaleX = 1.0, scaleY = 1.0;
    FitKind fit = FitKind::None;
    QString title;
    bool hasTitle = false;
    QColor background;
    bool legend = true;
    std::map<QString, StoredAxis> axes;
    std::map<std::pair<int, int>, StoredCurve> curves; // by sheet and column
};

// Typed reading of one element's attributes, in which a missing or malformed value becomes a
// fallback instead of an error.
class Attributes {
public:
    explicit Attributes(const QXmlStreamAttributes& a) : m_a(a) {}
    bool has(const char* name) const { return m_a.hasAttribute(QLatin1String(name)); }
    QString text(const char* name) const { return m_a.value(QLatin1String(name)).toString(); }
    // Values that are missing or not numbers keep `fallback`.
    double number(const char* name, double fallback) const {
        bool ok = false;
        const double v = m_a.value(QLatin1String(name)).toDouble(&ok);
        return ok && std::isfinite(v) ? v : fallback;
    }
    int integer(const char* name, int fallback) const {
        bool ok = false;
        const int v = m_a.value(QLatin1String(name)).toInt(&ok);
        return ok ? v : fallback;
    }
    // Only "1" counts as true, matching flag(); a present "true" or "yes" reads as false, and the
    // fallback applies only when the attribute is missing.
    bool boolean(const char* name, bool fallback) const {
        return has(name) ? text(name) == QLatin1String("1") : fallback;
    }
    QColor colour(const char* name) const {
        const QColor c = QColor::fromString(text(name));
        return c.isValid() ? c : QColor();
    }

private:
    const QXmlStreamAttributes& m_a;
};

// Matches without regard to case because SaveFormat writes the name in lower case. The stored word
// is the dialog's own name for the fit, so renaming an entry in fitKindName makes saved fits read
// as None.
FitKind fitFrom(const QString& name) {
    for (const FitKind k : kFitKinds)
        if (name.compare(fitKindName(k), Qt::CaseInsensitive) == 0)
            return k;
    return FitKind::None;
}

// Fills `out` while reading, so after a false return it may be half filled and must be discarded.
// `reason` is written without a check and must not be null.
bool parse(const QByteArray& xml, Stored& out, QString* reason) {
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("graph") ||
        reader.namespaceUri() != kNamespace) {
        *reason = reader.hasError() ? reader.errorString()
                                    : QStringLiteral("it does not hold graph settings");
        return false;
    }
    const Attributes root(reader.attributes());
    // A missing version counts as 0 and is accepted; with kVersion at 1, a part marked 2 is
    // refused.
    if (root.integer("version", 0) > kVersion) {
        *reason = QStringLiteral("it was written by a newer version of the program");
        return false;
    }
    // Elements and attributes this version does not know are skipped.
    while (reader.readNextStartElement()) {
        const Attributes a(reader.attributes());
        const auto name = reader.name();
        if (name == QLatin1String("plot")) {
            out.points = a.boolean("points", out.points);
            out.lines = a.boolean("lines", out.lines);
            out.x = a.integer("x", 0);
            out.scaleX = a.number("scaleX", 1.0);
            out.scaleY = a.number("scaleY", 1.0);
            out.fit = fitFrom(a.text("fit"));
            out.hasTitle = a.has("title");
            out.title = a.text("title");
            out.background = a.colour("background");
            out.legend = a.boolean("legend", true);
        } else if (name == QLatin1String("axis")) {
            StoredAxis axis;
            TGraphAxis& s = axis.settings;
            s.AutoScale = a.boolean("auto", true);
            s.ScaleMin = a.number("min", 0.0);
            s.ScaleMax = a.number("max", 0.0);
            // A negative interval becomes 0, the same value a missing one gets.
            s.Increment = std::max(a.number("interval", 0.0), 0.0);
            // Without the attribute the format keeps the default of TGraphAxis; an empty attribute
            // does replace it.
            if (a.has("format"))
                s.format = a.text("format");
            s.Logarithmic = a.boolean("log", false);
            axis.hasTitle = a.has("title");
            axis.title = a.text("title");
            // Assigning by key lets the last of several elements with the same name win; the
            // curves below follow the same rule.
            out.axes[a.text("name")] = axis;
        } else if (name == QLatin1String("curve")) {
            StoredCurve c;
            c.shown = a.boolean("shown", false);
            c.second = a.boolean("second", false);
            c.line = a.colour("lineColour");
            c.point = a.colour("pointColour");
            // The clamp keeps the later cast to Qt::PenStyle within SolidLine to DashDotDotLine,
            // whatever number the part holds.
            c.lineStyle = std::clamp(a.integer("lineStyle", 0), 0, 4);
            c.pointSize = std::clamp(a.integer("pointSize", 5), 1, 50);
            out.curves[{a.integer("sheet", 0), a.integer("column", 0)}] = c;
        }
        // Moves past the end of this element, children included. Otherwise the next
        // readNextStartElement would meet that end tag, return false and finish the loop after the
        // first element.
        reader.skipCurrentElement();
    }
    // The loop ends in the same way at the root's end tag and at broken XML, so only this check
    // tells a complete part from a truncated one.
    if (reader.hasError()) {
        *reason =
            QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber());
        return false;
    }
    return true;
}
} // namespace

// Writes the current state in the form parse() reads; element names, attribute names and units
// have to change in both together.
QByteArray TGraphForm::SaveFormat() const {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    // Called before the root is started, so the declaration lands on "graph", where parse() looks
    // for it.
    w.writeDefaultNamespace(kNamespace);
    w.writeStartElement(QStringLiteral("graph"));
    w.writeAttribute(QStringLiteral("version"), QString::number(kVersion));
    w.writeStartElement(QStringLiteral("plot"));
    w.writeAttribute(QStringLiteral("points"), flag(PlotPoints));
    w.writeAttribute(QStringLiteral("lines"), flag(PlotLines));
    w.writeAttribute(QStringLiteral("x"), QString::number(XAxisChoice));
    w.writeAttribute(QStringLiteral("scaleX"), number(FScalingXfactor));
    w.writeAttribute(QStringLiteral("scaleY"), number(FScalingYfactor));
    // No fit is expressed by leaving the attribute out; the empty text then matches no name and
    // reads as None.
    if (Fit != FitKind::None)
        w.writeAttribute(QStringLiteral("fit"), fitKindName(Fit).toLower());
    w.writeAttribute(QStringLiteral("title"), m_chart->title());
    // HexArgb keeps the background's transparency; the curve colours below are written without
    // alpha.
    w.writeAttribute(QStringLiteral("background"),
                     m_chart->backgroundBrush().color().name(QColor::HexArgb));
    w.writeAttribute(QStringLiteral("legend"), flag(m_chart->legend()->isVisible()));
    w.writeEndElement();
    // The names are the keys LoadFormat looks up, so both lists must agree.
    const std::array axes{std::tuple{"x", &XAxis, m_bottomTitle},
                          std::tuple{"y1", &YAxis, m_leftTitle},
                          std::tuple{"y2", &Y2Axis, m_rightTitle}};
    for (const auto& [name, axis, title] : axes) {
        w.writeStartElement(QStringLiteral("axis"));
        w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        w.writeAttribute(QStringLiteral("auto"), flag(axis->AutoScale));
        w.writeAttribute(QStringLiteral("min"), number(axis->ScaleMin));
        w.writeAttribute(QStringLiteral("max"), number(axis->ScaleMax));
        w.writeAttribute(QStringLiteral("interval"), number(axis->Increment));
        w.writeAttribute(QStringLiteral("format"), axis->format);
        w.writeAttribute(QStringLiteral("log"), flag(axis->Logarithmic));
        w.writeAttribute(QStringLiteral("title"), title);
        w.writeEndElement();
    }
    for (const TSeries_Line& s : SeriesList) {
        w.writeStartElement(QStringLiteral("curve"));
        w.writeAttribute(QStringLiteral("sheet"), QString::number(s.sheet_number));
        w.writeAttribute(QStringLiteral("column"), QString::number(s.column));
        w.writeAttribute(QStringLiteral("shown"), flag(!s.excluded));
        w.writeAttribute(QStringLiteral("second"), flag(s.Second_Y_axis));
        w.writeAttribute(QStringLiteral("lineColour"), s.LineColour.name());
        w.writeAttribute(QStringLiteral("pointColour"), s.PointColour.name());
        // Stored one below Qt's number: DashLine is 2, is written as 1 and loads as 2 again. NoPen
        // (0) would give -1 and is clamped to 0, so it comes back as a solid line.
        w.writeAttribute(QStringLiteral("lineStyle"),
                         QString::number(std::clamp(static_cast<int>(s.LineStyle) - 1, 0, 4)));
        w.writeAttribute(QStringLiteral("pointSize"), QString::number(s.PointSize));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Parses into a local copy first, so a part that cannot be read leaves the graph as it was.
// `reason` may be null.
bool TGraphForm::LoadFormat(const QByteArray& xml, QString* reason) {
    Stored stored;
    QString why;
    if (!parse(xml, stored, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    PlotPoints = stored.points;
    PlotLines = stored.lines;
    // A column the table no longer has keeps the current X column.
    for (const TSeries_Line& x : XAxisList)
        if (x.column == stored.x)
            XAxisChoice = stored.x;
    FScalingXfactor = stored.scaleX;
    FScalingYfactor = stored.scaleY;
    Fit = stored.fit;
    for (auto [name, axis] :
         {std::pair{"x", &XAxis}, std::pair{"y1", &YAxis}, std::pair{"y2", &Y2Axis}}) {
        // An axis found in the part is replaced whole, so any field of TGraphAxis that is not
        // stored returns to its default.
        const auto it = stored.axes.find(QString::fromLatin1(name));
        if (it != stored.axes.end())
            *axis = it->second.settings;
    }
    // Points and lines are one choice for the whole graph and are copied to every curve, even to
    // those the part does not list. Such curves otherwise keep their placement, colours and style.
    for (TSeries_Line& s : SeriesList) {
        s.Show_points = PlotPoints;
        s.Show_Lines = PlotLines;
        const auto it = stored.curves.find({s.sheet_number, s.column});
        if (it == stored.curves.end())
            continue;
        const StoredCurve& c = it->second;
        s.excluded = !c.shown;
        s.Second_Y_axis = c.second;
        if (c.line.isValid())
            s.LineColour = c.line;
        if (c.point.isValid())
            s.PointColour = c.point;
        s.LineStyle = static_cast<Qt::PenStyle>(static_cast<int>(Qt::SolidLine) + c.lineStyle);
        s.PointSize = c.pointSize;
    }
    // Runs once all curve and axis settings are in place, and before the titles, so a title the
    // part lacks falls back to the one present after the rebuild.
    rebuild(true);
    const auto title = [&stored](const char* name, const QString& current) {
        const auto it = stored.axes.find(QString::fromLatin1(name));
        return it != stored.axes.end() && it->second.hasTitle ? it->second.title : current;
    };
    SetAxisTitles(title("x", m_bottomTitle), title("y1", m_leftTitle), title("y2", m_rightTitle));
    if (stored.hasTitle)
        m_chart->setTitle(stored.title);
    if (stored.background.isValid())
        m_chart->setBackgroundBrush(stored.background);
    m_chart->legend()->setVisible(stored.legend);
    // Writes the settings back as now applied, so the stored part matches the graph, with missing
    // values filled in and unknown attributes dropped.
    storeFormat();
    return true;
}

// Keeps the same bytes here and in the data source; without a data source neither is touched.
void TGraphForm::storeFormat() {
    if (!m_data)
        return;
    m_storedFormat = SaveFormat();
    m_data->storeFormat(m_storedFormat);
}

void TGraphForm::loadStoredFormat(const QByteArray& stored) {
    QString reason;
    if (LoadFormat(stored, &reason))
        return;
    showWarning(QStringLiteral("The graph settings kept with the results could not be read (") +
                reason + QStringLiteral("). The graph is drawn with its usual settings."));
    // Replaces the unreadable part with the settings now in use.
    storeFormat();
}

} // namespace tessary
