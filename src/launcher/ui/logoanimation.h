#pragma once
// The logo animation in the menu's corner: "corlogo.avi" (61 frames) through Qt Multimedia,
// over and over. When the file, a media backend or a decoder is missing, the still logo stands
// there instead and the reason is logged once.

#include <QImage>
#include <QWidget>

class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace corvane {

class TLogoAnimation final : public QWidget {
    Q_OBJECT
public:
    explicit TLogoAnimation(QWidget* parent = nullptr);
    ~TLogoAnimation() override;
    void Open(const QString& file);

    bool Playing() const { return FPlayer != nullptr; }
    QString FallbackReason() const { return FFallbackReason; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FallBack(const QString& reason);
    void FrameArrived(const QVideoFrame& frame);

    QMediaPlayer* FPlayer = nullptr;
    QVideoSink* FSink = nullptr;
    QImage FFrame;
    QString FFallbackReason;
};

} // namespace corvane
