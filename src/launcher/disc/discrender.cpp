// Draws the sample disc's pictures at build time:
//   corvane-discrender picture OUT IN.svg               one drawing, format by OUT's extension
//   corvane-discrender frames OUTDIR IN.svg COUNT SIZE  COUNT square frames frame01.png ...,
//       the drawing's first "rotate(0 " turned by 360/COUNT degrees per frame

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

bool Render(const QByteArray& svg, QSize size, const QString& out) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "not a drawing: %s\n", qPrintable(out));
        return false;
    }
    // The picture mode passes no size and gets the drawing's own.
    if (size.isEmpty())
        size = renderer.defaultSize();
    // RGB32 holds no transparency and a new image has undefined pixels, so the white fill is what
    // shows wherever the drawing is open.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    if (!image.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return false;
    }
    return true;
}

// An unreadable file and an empty one both give an empty array, which main treats as a failure.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return {};
    }
    return file.readAll();
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"picture") {
        const QByteArray svg = ReadFile(args[3]);
        return !svg.isEmpty() && Render(svg, {}, args[2]) ? 0 : 1;
    }
    if (args.size() == 6 && args[1] == u"frames") {
        const QByteArray svg = ReadFile(args[3]);
        const int count = args[4].toInt();
        const int side = args[5].toInt();
        // toInt() gives 0 for text that is no number, so such a COUNT or SIZE is refused here too.
        if (svg.isEmpty() || count < 1 || side < 1 || !QDir().mkpath(args[2]))
            return 1;
        for (int frame = 0; frame < count; ++frame) {
            // Each frame starts from the untouched text, because the marker is gone once it has
            // been replaced.
            QByteArray turned = svg;
            // With a COUNT of 8 the fourth frame is turned by 360 * 3 / 8 = 135.00 degrees and the
            // last by 315.00, so a loop shows no position twice.
            const QByteArray angle = QByteArray::number(360.0 * frame / count, 'f', 2);
            // The blank in the marker keeps an angle such as "rotate(0.5 " from matching.
            turned.replace("rotate(0 ", QByteArray("rotate(" + angle + ' '));
            const QString out = QStringLiteral("%1/frame%2.png")
                                    .arg(args[2])
                                    .arg(frame + 1, 2, 10, QLatin1Char('0'));
            if (!Render(turned, {side, side}, out))
                return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: corvane-discrender picture OUT IN.svg | frames OUTDIR IN.svg "
                         "COUNT SIZE\n");
    // Status 2 marks a wrong command line, 1 a failed run.
    return 2;
}
