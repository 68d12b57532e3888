#pragma once
// A small image that is a window onto a larger picture: with "center" off it shows the
// picture's top-left corner, with it on the picture's centre. One picture file thus
// carries both looks of a digital line (off and on). Clicks are reported as signals.

#include <QPixmap>
#include <QWidget>

namespace tessary {

// Images of source frames carry a mark, so that a group frame can capture them.
void MarkAsImage(QWidget* w);
bool IsImage(const QWidget* w);

class TTwoLookImage : public QWidget {
    Q_OBJECT

public:
    explicit TTwoLookImage(QWidget* parent = nullptr);

    // An empty or unreadable file leaves the image blank; false then.
    bool LoadPicture(const QString& path);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return m_picture; }

    bool Center() const { return m_center; }
    void SetCenter(bool on);

Q_SIGNALS:
    void pressed();
    void released();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    bool m_center = false;
    bool m_down = false;
};

// The picture of a digital line or warning light: a relative name is the rig folder's
// (`rigFolder` ends in a separator), wherever the program was started. False when it
// cannot be read; the image is then blank.
bool LoadRigPicture(TTwoLookImage& image, const QString& name, const QString& rigFolder);

} // namespace tessary
