/*
 * Draws the menu's shadowed text and its rounded buttons. Both widgets size their font from their
 * own height and pass it through the painter to DrawShadowText, while the scale set from outside
 * affects just the shadow's distance.
 */
#include "launcher/ui/picturebutton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

void DrawShadowText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                    double scale) {
    // Scale 1 gives 2 pixels; at 0.1 the result would be 0, so 1 keeps the shadow visible.
    const int offset = std::max(1, int(2 * scale + 0.5));
    painter.setPen(Qt::black);
    // The black copy goes first, so the white text lies over it.
    painter.drawText(rect.translated(offset, offset), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
}

namespace {

QFont CaptionFont(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(std::max(6, pixelSize));
    return font;
}

} // namespace

TShadowText::TShadowText(QWidget* parent) : QWidget(parent) {
    // Lets clicks pass through to whatever lies beneath the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShadowText::setText(const QString& text) {
    FText = text;
    update();
}

void TShadowText::setScale(double scale) {
    FScale = scale;
    update();
}

void TShadowText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(CaptionFont(int(height() * 0.62)));
    DrawShadowText(painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, FText, FScale);
}

TPictureButton::TPictureButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the lit state in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
}

void TPictureButton::setScale(double scale) {
    FScale = scale;
    update();
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the 1-pixel outline inside the widget: a width of 100 runs from
    // 0.5 to 99.5.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = height() / 2.0;
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    const bool lit = underMouse() && !isDown();
    fill.setColorAt(0, lit ? QColor(0x4f, 0x8f, 0xd8) : QColor(0x2f, 0x6c, 0xb5));
    fill.setColorAt(1, isDown() ? QColor(0x0c, 0x25, 0x4a) : QColor(0x12, 0x34, 0x66));
    painter.setPen(QPen(QColor(0xc9, 0xdc, 0xf2), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, radius, radius);
    painter.setFont(CaptionFont(int(height() * 0.55)));
    DrawShadowText(painter, rect().adjusted(0, -1, 0, -1), Qt::AlignCenter, text(), FScale);
}

} // namespace corvane
