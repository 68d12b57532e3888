#pragma once
// The Trend page's plot: set point and measured value on the left axis, the output on the
// right, over the buffer's window up to the newest reading. New readings only schedule a
// repaint; repaints are coalesced to at most 25 a second.

#include <QString>
#include <QWidget>

class QTimer;

namespace tessary {

class TTrendBuffer;

class TPidTrendView : public QWidget {
    Q_OBJECT
public:
    static constexpr int RepaintIntervalMs = 40;

    TPidTrendView(const TTrendBuffer& buffer, QWidget* parent = nullptr);

    // Units of the measured variable and the output, and the output's range.
    void setScales(const QString& measuredUnits, const QString& outputUnits, double outputMin,
                   double outputMax);
    // New readings are in the buffer: repaint soon.
    void dataChanged();

    QSize sizeHint() const override { return {540, 280}; }
    QSize minimumSizeHint() const override { return {360, 230}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TTrendBuffer& m_buffer;
    QTimer* m_repaint = nullptr;
    QString m_measuredUnits;
    QString m_outputUnits;
    double m_outputMin = 0.0;
    double m_outputMax = 100.0;
};

} // namespace tessary
