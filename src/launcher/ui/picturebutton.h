#pragma once
// Text with its black copy 2 pixels (scaled) to the right and below, as the menu draws its
// title and button captions; and the menu's picture button, whose picture and caption both
// take the click.

#include <QAbstractButton>
#include <QWidget>

namespace corvane {

void DrawShadowText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                    double scale);

class TShadowText final : public QWidget {
    Q_OBJECT
public:
    explicit TShadowText(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return FText; }
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    double FScale = 1.0;
};

class TPictureButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TPictureButton(const QString& caption, QWidget* parent = nullptr);
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double FScale = 1.0;
};

} // namespace corvane
