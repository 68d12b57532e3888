/*
 * Holds the arithmetic behind the trace view and its export, as functions without state. Times
 * come from a sample index and an interval in microseconds, voltages from signed counts. Cursor
 * times are first snapped to samples, and the readout is worked out from those samples, so
 * differences in time and voltage belong to the same two points.
 */
#include "tools/oscilloscope/tracemaths.h"

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

constexpr double VoltsPerCount = 5.0 / 2048.0;

std::optional<double> valueAt(const std::vector<int>& v, int index) {
    // Traces may differ in length, so an index valid for the longer one can lie outside the other;
    // that gives no value, which cursorText shows as a dash.
    if (index < 0 || std::size_t(index) >= v.size())
        return std::nullopt;
    return countsToVolts(v[std::size_t(index)]);
}

QString numberOrDash(const std::optional<double>& v, int decimals, const QString& unit) {
    return v ? QString::number(*v, 'f', decimals) + unit : QStringLiteral("-");
}

} // namespace

double countsToVolts(int counts) {
    return counts * VoltsPerCount;
}

double sampleTimeMs(int index, int intervalUs) {
    return index * double(intervalUs) / 1000.0;
}

int sampleAt(double ms, int intervalUs, int count) {
    if (count <= 0 || intervalUs <= 0)
        return 0;
    // Rounds to the nearest sample, with halves going to the even one in the default rounding
    // mode: at 1000 µs, 2.5 ms gives sample 2 and 3.5 ms sample 4. Clamping comes before the
    // conversion to int, so a very large time cannot overflow it.
    const double index = std::nearbyint(ms * 1000.0 / intervalUs);
    return int(std::clamp(index, 0.0, double(count - 1)));
}

CursorReadout cursorReadout(const std::vector<int>& one, const std::vector<int>& two,
                            int intervalUs, double cursor1Ms, double cursor2Ms) {
    const int count = int(std::max(one.size(), two.size()));
    const int i1 = sampleAt(cursor1Ms, intervalUs, count);
    const int i2 = sampleAt(cursor2Ms, intervalUs, count);
    CursorReadout r;
    // Taken from the samples, not the cursors: at 1000 µs, cursors at 1.4 and 3.6 ms fall on
    // samples 1 and 4 and read 3 ms, or 333.3 Hz. It is negative when cursor 2 is left of cursor
    // 1, and zero when both fall on one sample.
    r.dtMs = sampleTimeMs(i2 - i1, intervalUs);
    const auto delta = [&](const std::vector<int>& v) -> std::optional<double> {
        const auto a = valueAt(v, i1), b = valueAt(v, i2);
        if (!a || !b)
            return std::nullopt;
        return *b - *a;
    };
    r.dv1 = delta(one);
    r.dv2 = delta(two);
    if (r.dtMs != 0.0)
        r.frequencyHz = 1000.0 / std::abs(r.dtMs);
    return r;
}

QString cursorText(const CursorReadout& r) {
    const QString gap = QStringLiteral("   ");
    return QStringLiteral("Δt = ") + QString::number(r.dtMs, 'f', 3) + QStringLiteral(" ms") + gap +
           QStringLiteral("ΔV1 = ") + numberOrDash(r.dv1, 3, QStringLiteral(" V")) + gap +
           QStringLiteral("ΔV2 = ") + numberOrDash(r.dv2, 3, QStringLiteral(" V")) + gap +
           QStringLiteral("1/Δt = ") + numberOrDash(r.frequencyHz, 1, QStringLiteral(" Hz"));
}

std::vector<std::pair<int, int>> minMaxColumns(const std::vector<int>& values, int columns) {
    std::vector<std::pair<int, int>> out;
    if (values.empty() || columns <= 0)
        return out;
    const auto n = qint64(values.size());
    out.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
        // Columns share the samples without gaps: 10 samples in 4 columns give the ranges 0-2,
        // 2-5, 5-7 and 7-10, each end excluded. With more columns than samples, the lower limit of
        // first + 1 keeps one sample in a column, so some samples repeat.
        qint64 first = n * c / columns;
        qint64 last = std::max(first + 1, n * (c + 1) / columns);
        first = std::min(first, n - 1);
        last = std::min(last, n);
        const auto [lo, hi] = std::minmax_element(values.begin() + first, values.begin() + last);
        out.emplace_back(*lo, *hi);
    }
    return out;
}

QString scopeCsv(const std::vector<int>& one, const std::vector<int>& two, int intervalUs,
                 const QString& nameOne, const QString& nameTwo) {
    const auto quoted = [](const QString& name) -> QString {
        QString n = name;
        // Quotes inside a name are doubled, as CSV needs, so that a comma or quote in it cannot
        // split the column.
        n.replace(u'"', QStringLiteral("\"\""));
        return u'"' + n + QStringLiteral(" [V]\"");
    };
    QString out = QStringLiteral("\"time [ms]\"");
    if (!one.empty())
        out += u',' + quoted(nameOne);
    if (!two.empty())
        out += u',' + quoted(nameTwo);
    out += u'\n';
    const std::size_t rows = std::max(one.size(), two.size());
    for (std::size_t i = 0; i < rows; ++i) {
        out += QString::number(sampleTimeMs(int(i), intervalUs), 'f', 3);
        for (const auto* v : {&one, &two}) {
            if (v->empty())
                continue;
            // The comma is written even after a shorter trace has ended, leaving an empty cell so
            // that the columns stay aligned with the header.
            out += u',';
            if (i < v->size())
                out += QString::number(countsToVolts((*v)[i]), 'f', 4);
        }
        out += u'\n';
    }
    return out;
}

} // namespace tessary
