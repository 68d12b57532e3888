/*
 * Paints a widget-sized cut of a larger pixmap and turns left-button events into signals. Setting
 * the picture or the look only stores it and requests a repaint; paintEvent then chooses the cut.
 * The image mark is a dynamic property, so it can be set and tested on any widget.
 */
#include "sources/twolookimage.h"

#include "platform/services/pathresolve.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessary {

namespace {
constexpr char ImageMark[] = "tessaryImage";
}

void MarkAsImage(QWidget* w) {
    w->setProperty(ImageMark, true);
}

bool IsImage(const QWidget* w) {
    return w->property(ImageMark).toBool();
}

TTwoLookImage::TTwoLookImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    MarkAsImage(this);
}

bool TTwoLookImage::LoadPicture(const QString& path) {
    QPixmap p;
    const bool ok = !path.isEmpty() && p.load(path);
    // Set even after a failed load, so that the previous picture does not stay on show.
    SetPicture(p);
    return ok;
}

bool LoadRigPicture(TTwoLookImage& image, const QString& name, const QString& rigFolder) {
    const bool relative = !name.startsWith(u'\\') && !name.startsWith(u'/') && !name.contains(u':');
    return image.LoadPicture(resolvePath(relative ? rigFolder + name : name));
}

void TTwoLookImage::SetPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void TTwoLookImage::SetCenter(bool on) {
    if (on == m_center)
        return;
    m_center = on;
    update();
}

void TTwoLookImage::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    QPoint origin(0, 0);
    if (m_center) {
        // A picture 60 wide in a widget 20 wide is cut from x = (60 - 20) / 2 = 20.
        origin = QPoint((m_picture.width() - width()) / 2, (m_picture.height() - height()) / 2);
    }
    painter.drawPixmap(QPoint(0, 0), m_picture, QRect(origin, size()));
}

void TTwoLookImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_down = true;
    Q_EMIT pressed();
}

void TTwoLookImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    Q_EMIT released();
    // Releasing outside the image cancels the click, though released() has already been sent.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

} // namespace tessary
