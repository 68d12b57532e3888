#include "launcher/ui/logoanimation.h"

#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QSvgRenderer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>

namespace corvane {

TLogoAnimation::TLogoAnimation(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
    auto* sink = new QVideoSink(this);
    FPlayer->setVideoSink(sink);
    connect(sink, &QVideoSink::videoFrameChanged, this, &TLogoAnimation::FrameArrived);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this, file](QMediaPlayer::Error, const QString& text) {
                FallBack(file + QStringLiteral(" cannot be played: ") + text);
            });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, &TLogoAnimation::PositionChanged);
    FPlayer->setLoops(QMediaPlayer::Infinite);
    FPlayer->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    FPlayer->play();
}

void TLogoAnimation::FrameArrived(const QVideoFrame& frame) {
    if (!frame.isValid())
        return;
    FFrame = frame.toImage();
    update();
}

// A longer clip replays from its first frame once frame 61 has shown.
void TLogoAnimation::PositionChanged(qint64 position) {
    const double rate = FPlayer->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
    if (rate <= 0)
        return;
    const auto lastFrameEnd = qint64(std::lround(kLastFrame * 1000.0 / rate));
    if (position >= lastFrameEnd)
        FPlayer->setPosition(0);
}

void TLogoAnimation::FallBack(const QString& reason) {
    if (FPlayer) {
        FPlayer->stop();
        FPlayer->deleteLater();
        FPlayer = nullptr;
    }
    FFrame = QImage();
    if (FFallbackReason.isEmpty())
        qWarning("corvane: still logo shown: %s", qUtf8Printable(reason));
    FFallbackReason = reason;
    update();
    Q_EMIT fellBack(reason);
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
