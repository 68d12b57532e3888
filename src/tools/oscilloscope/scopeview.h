#pragma once
// The last capture as two traces against time (ms), the trigger point marked and two
// cursors the user drags (left button: the nearer cursor; a click elsewhere moves
// cursor 1, a right click cursor 2). Traces are reduced to min/max per pixel column when
// the data change or the view is resized, never per paint.

#include <QImage>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace tessary {

class TScopeView : public QWidget {
    Q_OBJECT
public:
    explicit TScopeView(QWidget* parent = nullptr);

    // `triggerIndex`: the sample at which the trigger fired, none for a software trigger.
    void setCapture(std::vector<int> one, std::vector<int> two, int intervalUs,
                    std::optional<int> triggerIndex);
    void setCursors(double cursor1Ms, double cursor2Ms);
    double cursor1() const { return m_cursor[0]; }
    double cursor2() const { return m_cursor[1]; }
    const std::vector<int>& one() const { return m_one; }
    const std::vector<int>& two() const { return m_two; }
    int intervalUs() const { return m_intervalUs; }
    double spanMs() const;
    // The view as a picture (the export's PNG).
    QImage image();

    QSize sizeHint() const override { return {560, 320}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

Q_SIGNALS:
    void cursorsMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect plotRect() const;
    double msAt(int x) const;
    int xAt(double ms) const;
    void reduce();
    void moveCursor(int which, int x);

    std::vector<int> m_one, m_two;
    int m_intervalUs = 1000;
    std::optional<int> m_trigger;
    double m_cursor[2] = {0.0, 0.0};
    int m_dragging = -1;
    double m_vMin = -5.0, m_vMax = 5.0;
    std::vector<std::pair<int, int>> m_reducedOne, m_reducedTwo;
};

} // namespace tessary
