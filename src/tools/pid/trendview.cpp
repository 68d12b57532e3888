#include "tools/pid/trendview.h"

#include "logging/graphmaths.h"
#include "tools/pid/trendbuffer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

const QColor SetPointColour(200, 40, 40);
const QColor MeasuredColour(30, 80, 200);
const QColor OutputColour(20, 140, 60);

QString tickText(double v, double step) {
    const int decimals = step >= 1.0 ? 0 : std::min(6, int(std::ceil(-std::log10(step))));
    return QString::number(v, 'f', decimals);
}

} // namespace

TPidTrendView::TPidTrendView(const TTrendBuffer& buffer, QWidget* parent)
    : QWidget(parent), m_buffer(buffer) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_repaint = new QTimer(this);
    m_repaint->setSingleShot(true);
    m_repaint->setInterval(RepaintIntervalMs);
    connect(m_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TPidTrendView::setScales(const QString& measuredUnits, const QString& outputUnits,
                              double outputMin, double outputMax) {
    m_measuredUnits = measuredUnits;
    m_outputUnits = outputUnits;
    m_outputMin = outputMin;
    m_outputMax = outputMax > outputMin ? outputMax : outputMin + 1.0;
    update();
}

void TPidTrendView::dataChanged() {
    if (isVisible() && !m_repaint->isActive())
        m_repaint->start();
}

void TPidTrendView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = p.fontMetrics();
    const int text = fm.height();
    const int leftW = fm.horizontalAdvance(QStringLiteral("-0000.00")) + 8;
    const int rightW = fm.horizontalAdvance(QStringLiteral("000.0")) + 8;
    // Above the plot the units; below it the time axis and the legend.
    const QRectF plot(leftW, text * 1.6, width() - leftW - rightW, height() - text * 5.0);
    if (plot.width() < 20 || plot.height() < 20)
        return;

    const auto& pts = m_buffer.points();
    double lo = 0.0, hi = 1.0;
    if (!pts.empty()) {
        lo = hi = pts.front().measured;
        for (const TTrendPoint& q : pts) {
            lo = std::min({lo, q.measured, q.setPoint});
            hi = std::max({hi, q.measured, q.setPoint});
        }
    }
    const AxisTicks left = niceTicks(lo, hi, plot.height());
    const AxisTicks right = ticksWithin(m_outputMin, m_outputMax, plot.height());
    const double tEnd = pts.empty() ? 0.0 : pts.back().t;
    const double window = m_buffer.windowS();
    const auto x = [&](double t) { return plot.right() - (tEnd - t) / window * plot.width(); };
    const auto yLeft = [&](double v) {
        return plot.bottom() - (v - left.min) / (left.max - left.min) * plot.height();
    };
    const auto yRight = [&](double v) {
        return plot.bottom() - (v - m_outputMin) / (m_outputMax - m_outputMin) * plot.height();
    };

    // Grid and axes: a line a minute, the left axis's ticks.
    p.setPen(QPen(palette().color(QPalette::Mid), 0, Qt::DotLine));
    const int minutes = int(window / 60.0);
    for (int m = 0; m <= minutes; ++m) {
        const double px = plot.right() - m * 60.0 / window * plot.width();
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
    // Ticks at whole steps inside the axis.
    const auto ticks = [](const AxisTicks& a, auto each) {
        if (!(a.step > 0.0))
            return;
        for (double k = std::ceil(a.min / a.step - 1e-9); k * a.step <= a.max + a.step * 1e-9; ++k)
            each(k * a.step);
    };
    ticks(left, [&](double v) {
        p.drawLine(QPointF(plot.left(), yLeft(v)), QPointF(plot.right(), yLeft(v)));
    });
    p.setPen(palette().color(QPalette::Text));
    p.drawRect(plot);
    ticks(left, [&](double v) {
        p.drawText(QRectF(0, yLeft(v) - text / 2.0, leftW - 4, text),
                   Qt::AlignRight | Qt::AlignVCenter, tickText(v, left.step));
    });
    p.setPen(OutputColour);
    ticks(right, [&](double v) {
        p.drawText(QRectF(plot.right() + 4, yRight(v) - text / 2.0, rightW - 4, text),
                   Qt::AlignLeft | Qt::AlignVCenter, tickText(v, right.step));
    });
    p.setPen(palette().color(QPalette::Text));
    for (int m = 0; m <= minutes; ++m) {
        const double px = plot.right() - m * 60.0 / window * plot.width();
        p.drawText(QRectF(px - 40, plot.bottom() + 2, 80, text), Qt::AlignCenter,
                   m == 0 ? QStringLiteral("now") : QStringLiteral("-%1 min").arg(m));
    }
    p.drawText(QRectF(0, 0, width() / 2.0, text * 1.4), Qt::AlignLeft | Qt::AlignVCenter,
               m_measuredUnits);
    p.drawText(QRectF(width() / 2.0, 0, width() / 2.0 - 2, text * 1.4),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Output ") + m_outputUnits);

    // The three traces, clipped to the plot.
    p.save();
    p.setClipRect(plot);
    const auto trace = [&](const QColor& colour, Qt::PenStyle style, auto value, auto y) {
        if (pts.empty())
            return;
        QPainterPath path;
        path.moveTo(x(pts.front().t), y(value(pts.front())));
        for (const TTrendPoint& q : pts)
            path.lineTo(x(q.t), y(value(q)));
        p.setPen(QPen(colour, 1.5, style));
        p.drawPath(path);
    };
    trace(
        OutputColour, Qt::SolidLine, [](const TTrendPoint& q) { return q.output; }, yRight);
    trace(
        SetPointColour, Qt::DashLine, [](const TTrendPoint& q) { return q.setPoint; }, yLeft);
    trace(
        MeasuredColour, Qt::SolidLine, [](const TTrendPoint& q) { return q.measured; }, yLeft);
    p.restore();

    // Legend under the time axis.
    double lx = plot.left();
    const double ly = plot.bottom() + text * 2.0;
    const std::array<std::pair<QString, QColor>, 3> legend{
        {{QStringLiteral("Set point"), SetPointColour},
         {QStringLiteral("Measured"), MeasuredColour},
         {QStringLiteral("Output"), OutputColour}}};
    for (const auto& [name, colour] : legend) {
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(lx, ly + text / 2.0), QPointF(lx + 20, ly + text / 2.0));
        p.setPen(palette().color(QPalette::Text));
        const int w = fm.horizontalAdvance(name);
        p.drawText(QRectF(lx + 24, ly, w + 2, text), Qt::AlignLeft | Qt::AlignVCenter, name);
        lx += 24 + w + 18;
    }
}

} // namespace tessary
