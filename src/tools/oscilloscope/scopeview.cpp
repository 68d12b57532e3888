/*
 * Draws a capture as two traces over time with a volt scale, a trigger mark and two draggable
 * cursors. setCapture stores the samples, fixes the volt range, places the cursors and reduces the
 * traces to pixel columns; paintEvent then draws from that reduced form. The number of columns
 * depends on the plot width, so a resize reduces again from the full samples. Mouse input goes
 * through moveCursor, which turns a pixel into a time, repaints and emits cursorsMoved. Cursor
 * positions are kept in milliseconds and therefore survive a resize.
 */
#include "tools/oscilloscope/scopeview.h"

#include "tools/oscilloscope/tracemaths.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

// The right margin holds half of the last time label, which is centred on the edge.
constexpr int MarginLeft = 58, MarginRight = 30, MarginTop = 12, MarginBottom = 34;
constexpr int Divisions = 10, VoltDivisions = 8;
// Smallest margin in volts above and below the traces. Without it a flat trace would give a range
// of zero, and the scaling in paintEvent divides by that range.
constexpr double MinSpanV = 0.05;
const QColor TraceOne(0, 90, 200);
const QColor TraceTwo(200, 60, 0);
const QColor CursorColour(20, 140, 20);

} // namespace

TScopeView::TScopeView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background with this attribute, so paintEvent must fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

double TScopeView::spanMs() const {
    // The longer trace sets the span, measured to its last sample: 1000 samples at 1000 µs span
    // 999 ms. With fewer than two samples it is 1 ms, so that xAt never divides by zero.
    const std::size_t n = std::max(m_one.size(), m_two.size());
    return n > 1 ? sampleTimeMs(int(n) - 1, m_intervalUs) : 1.0;
}

void TScopeView::setCapture(std::vector<int> one, std::vector<int> two, int intervalUs,
                            std::optional<int> triggerIndex) {
    m_one = std::move(one);
    m_two = std::move(two);
    // An interval of zero or less becomes 1 µs, which keeps spanMs() above zero.
    m_intervalUs = intervalUs > 0 ? intervalUs : 1;
    m_trigger = triggerIndex;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    // Both traces share one volt scale. The flag lets the first trace that has samples replace the
    // starting zeros, so 0 V is not forced into the range.
    for (const auto* v : {&m_one, &m_two}) {
        if (v->empty())
            continue;
        const auto [a, b] = std::minmax_element(v->begin(), v->end());
        lo = any ? std::min(lo, countsToVolts(*a)) : countsToVolts(*a);
        hi = any ? std::max(hi, countsToVolts(*b)) : countsToVolts(*b);
        any = true;
    }
    if (!any) {
        lo = -5.0;
        hi = 5.0;
    }
    // A tenth of the range is added on both sides: traces from -1 V to 1 V are shown from -1.2 V
    // to 1.2 V, and a flat trace at 0 V from -0.05 V to 0.05 V.
    const double pad = std::max(MinSpanV, (hi - lo) * 0.1);
    m_vMin = lo - pad;
    m_vMax = hi + pad;
    const double span = spanMs();
    m_cursor[0] = span * 0.25;
    m_cursor[1] = span * 0.75;
    reduce();
    update();
    Q_EMIT cursorsMoved();
}

void TScopeView::setCursors(double cursor1Ms, double cursor2Ms) {
    m_cursor[0] = std::clamp(cursor1Ms, 0.0, spanMs());
    m_cursor[1] = std::clamp(cursor2Ms, 0.0, spanMs());
    update();
    Q_EMIT cursorsMoved();
}

QRect TScopeView::plotRect() const {
    return rect().adjusted(MarginLeft, MarginTop, -MarginRight, -MarginBottom);
}

double TScopeView::msAt(int x) const {
    const QRect r = plotRect();
    // The clamp holds a cursor at the end of the capture when the mouse is dragged out of the
    // plot, and the width is taken as at least 1 to keep the division valid.
    return std::clamp(double(x - r.left()) / std::max(1, r.width()) * spanMs(), 0.0, spanMs());
}

int TScopeView::xAt(double ms) const {
    const QRect r = plotRect();
    return r.left() + int(std::lround(ms / spanMs() * r.width()));
}

void TScopeView::reduce() {
    const int columns = plotRect().width();
    // There are never more columns than samples, so a short capture is spread over the width
    // instead of repeating samples. A plot squeezed to no width gives no columns, and drawTrace
    // then draws nothing.
    m_reducedOne = minMaxColumns(m_one, std::min<int>(columns, int(m_one.size())));
    m_reducedTwo = minMaxColumns(m_two, std::min<int>(columns, int(m_two.size())));
}

void TScopeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reduce();
}

void TScopeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect r = plotRect();
    p.fillRect(r, Qt::white);
    p.setPen(QPen(QColor(220, 220, 220), 1));
    const QFontMetrics fm = p.fontMetrics();
    const auto timeLabel = [this](int i) {
        return QString::number(spanMs() * i / Divisions, 'f', spanMs() < 10 ? 2 : 1);
    };
    // A narrow view labels every second (or third...) line, so that labels never run together.
    const int widest = fm.horizontalAdvance(timeLabel(Divisions)) + 8;
    // The division rounds up. With labels 60 pixels wide, gap included, and a plot of 472 pixels,
    // (600 + 471) / 472 gives 2, so every second line is labelled.
    const int labelEvery =
        std::max(1, (widest * Divisions + r.width() - 1) / std::max(r.width(), 1));
    for (int i = 0; i <= Divisions; ++i) {
        const int x = r.left() + r.width() * i / Divisions;
        p.setPen(QPen(QColor(220, 220, 220), 1));
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(palette().windowText().color());
        if (i % labelEvery == 0)
            p.drawText(QRect(x - 40, r.bottom() + 2, 80, fm.height()), Qt::AlignHCenter,
                       timeLabel(i));
    }
    for (int i = 0; i <= VoltDivisions; ++i) {
        // Widget y grows downwards, so the lines are counted up from the bottom edge to put the
        // lowest voltage there.
        const int y = r.bottom() - r.height() * i / VoltDivisions;
        p.setPen(QPen(QColor(220, 220, 220), 1));
        p.drawLine(r.left(), y, r.right(), y);
        p.setPen(palette().windowText().color());
        const double v = m_vMin + (m_vMax - m_vMin) * i / VoltDivisions;
        p.drawText(QRect(0, y - fm.height() / 2, MarginLeft - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 3));
    }
    p.drawText(QRect(r.left(), r.bottom() + 2 + fm.height(), r.width(), fm.height()),
               Qt::AlignHCenter, QStringLiteral("time [ms]"));
    p.setPen(QPen(palette().windowText().color(), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));

    const auto yAt = [&](int counts) {
        const double v = countsToVolts(counts);
        return r.bottom() - int(std::lround((v - m_vMin) / (m_vMax - m_vMin) * r.height()));
    };
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto drawTrace = [&](const std::vector<std::pair<int, int>>& cols, const QColor& colour) {
        if (cols.empty())
            return;
        p.setPen(QPen(colour, 1));
        // With fewer columns than pixels the step exceeds 1: 100 columns over 472 pixels are 4.72
        // apart, and column 10 lies 47 pixels from the left edge.
        const double step = double(r.width()) / double(cols.size());
        int lastY = yAt(cols.front().first);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const int x = r.left() + int(c * step);
            const int yLo = yAt(cols[c].first), yHi = yAt(cols[c].second);
            // The stroke is stretched to the middle of the previous column, so steep edges show no
            // vertical gap. After a middle at y = 100, a column from 140 to 150 is drawn from 100
            // to 150.
            p.drawLine(x, std::min(lastY, yHi), x, std::max(lastY, yLo));
            p.drawLine(x, yHi, x, yLo);
            lastY = (yLo + yHi) / 2;
        }
    };
    p.setClipRect(r);
    drawTrace(m_reducedOne, TraceOne);
    drawTrace(m_reducedTwo, TraceTwo);
    // Which trace is which, named as in the summary.
    const auto legend = [&](int line, const QString& text, const QColor& colour) {
        // The line number belongs to the channel, so Channel Two keeps the second row even when it
        // is shown alone.
        const QRect box(r.right() - fm.horizontalAdvance(text) - 8,
                        r.top() + 2 + line * fm.height(), fm.horizontalAdvance(text) + 6,
                        fm.height());
        p.fillRect(box, QColor(255, 255, 255, 210));
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, text);
    };
    if (!m_one.empty())
        legend(0, QStringLiteral("\u2014 Channel One"), TraceOne);
    if (!m_two.empty())
        legend(1, QStringLiteral("\u2014 Channel Two"), TraceTwo);
    if (m_trigger && (!m_one.empty() || !m_two.empty())) {
        const int x = xAt(sampleTimeMs(*m_trigger, m_intervalUs));
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawLine(x, r.top(), x, r.bottom());
        p.drawText(x + 3, r.top() + fm.ascent() + 2, QStringLiteral("T"));
    }
    for (int i = 0; i < 2; ++i) {
        const int x = xAt(m_cursor[i]);
        p.setPen(QPen(CursorColour, 1, Qt::DotLine));
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(CursorColour);
        p.drawText(x + 3, r.bottom() - 4, QString::number(i + 1));
    }
}

void TScopeView::moveCursor(int which, int x) {
    m_cursor[which] = msAt(x);
    update();
    Q_EMIT cursorsMoved();
}

void TScopeView::mousePressEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (event->button() == Qt::RightButton) {
        // A right click moves cursor 2 once; it does not change which cursor a left drag moves.
        moveCursor(1, x);
        return;
    }
    const int d0 = std::abs(x - xAt(m_cursor[0])), d1 = std::abs(x - xAt(m_cursor[1]));
    // Cursor 2 is picked when it is nearer than cursor 1 and less than 8 pixels away. With the
    // cursors at x = 200 and 400, a press at 395 takes cursor 2, but one at 380 moves cursor 1
    // there. A tie goes to cursor 1.
    m_dragging = d1 < d0 && d1 < 8 ? 1 : 0;
    moveCursor(m_dragging, x);
}

void TScopeView::mouseMoveEvent(QMouseEvent* event) {
    // The choice made at the press is not cleared on release, so the test for the held left button
    // is what ends a drag.
    if (m_dragging >= 0 && (event->buttons() & Qt::LeftButton))
        moveCursor(m_dragging, int(event->position().x()));
}

QImage TScopeView::image() {
    // The widget is rendered as it stands, so the picture has its present size and includes
    // cursors and legend.
    return grab().toImage();
}

} // namespace tessary
