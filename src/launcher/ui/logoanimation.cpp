#include "launcher/ui/logoanimation.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QSvgRenderer>
#include <QVideoFrame>
#include <QVideoSink>

namespace corvane {

TLogoAnimation::TLogoAnimation(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The player sends a last frame as it stops: it must not reach a half-destroyed widget.
TLogoAnimation::~TLogoAnimation() {
    if (FSink)
        disconnect(FSink, nullptr, this, nullptr);
    delete FPlayer;
}

void TLogoAnimation::Open(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        FallBack(file + QStringLiteral(" not found"));
        return;
    }
    FPlayer = new QMediaPlayer(this);
    if (!FPlayer->isAvailable()) {
        FallBack(QStringLiteral("no media backend to play ") + file);
        return;
    }
    FSink = new QVideoSink(this);
    FPlayer->setVideoSink(FSink);
    connect(FSink, &QVideoSink::videoFrameChanged, this, &TLogoAnimation::FrameArrived);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this, file](QMediaPlayer::Error, const QString& text) {
                FallBack(file + QStringLiteral(" cannot be played: ") + text);
            });
    // Some backends end after one pass even when told to loop: start it again.
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) {
            FPlayer->setPosition(0);
            FPlayer->play();
        }
    });
    FPlayer->setLoops(QMediaPlayer::Infinite);
    FPlayer->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    FPlayer->play();
}

namespace {

// RGB frames are copied as they are: QVideoFrame::toImage() converts through the GPU, and on
// an X server without a real one that stalls the decoder. The disc's clip is stored as RGB.
QImage FrameImage(const QVideoFrame& frame) {
    const QImage::Format format =
        QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (format == QImage::Format_Invalid)
        return frame.toImage();
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    QImage image =
        QImage(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), format)
            .copy();
    mapped.unmap();
    return image;
}

} // namespace

void TLogoAnimation::FrameArrived(const QVideoFrame& frame) {
    if (!frame.isValid())
        return;
    FFrame = FrameImage(frame);
    update();
}

void TLogoAnimation::FallBack(const QString& reason) {
    if (FPlayer) {
        FPlayer->disconnect(this);
        FPlayer->stop();
        FPlayer->deleteLater();
        FPlayer = nullptr;
    }
    FFrame = QImage();
    if (FFallbackReason.isEmpty())
        qWarning("corvane: still logo shown: %s", qUtf8Printable(reason));
    FFallbackReason = reason;
    update();
}

void TLogoAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!FFrame.isNull()) {
        painter.drawImage(rect(), FFrame);
        return;
    }
    QSvgRenderer still(QStringLiteral(":/corvane/logo.svg"));
    still.render(&painter, rect());
}

} // namespace corvane
