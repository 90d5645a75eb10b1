// SPDX-License-Identifier: GPL-2.0-or-later
// Renders an SVG icon into a square image at build time: a PNG for desktops
// asking for fixed-size icons, or, for an output named *.rgba, the bare
// pixels (premultiplied RGBA, 8 bits each, row after row) that the program
// shows without decoding anything.
#include <QByteArray>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

constexpr int kMaxSize = 1024;

int Fail(const char* message, const char* detail)
{
    std::fprintf(stderr, "merlox-render-icon: %s: %s\n", message, detail);
    return 1;
}

// The drawing keeps its proportions and sits centred in the square.
QRectF FitSquare(const QRectF& viewBox, int size)
{
    const qreal side = size;
    if (viewBox.width() <= 0 || viewBox.height() <= 0)
        return QRectF(0, 0, side, side);
    const qreal scale = qMin(side / viewBox.width(), side / viewBox.height());
    const qreal width = viewBox.width() * scale;
    const qreal height = viewBox.height() * scale;
    return QRectF((side - width) / 2, (side - height) / 2, width, height);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: merlox-render-icon SVG PNG SIZE\n");
        return 2;
    }
    bool sizeOk = false;
    const int size = QByteArray(argv[3]).toInt(&sizeOk);
    if (!sizeOk || size < 1 || size > kMaxSize)
        return Fail("size must be 1 to 1024 pixels", argv[3]);

    // Text in a drawing needs the font database, which needs an application;
    // the offscreen platform keeps the build independent of any display.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char* appArgv[] = {argv[0], platformOption, platformName, nullptr};
    int appArgc = 3;
    QGuiApplication app(appArgc, appArgv);

    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid())
        return Fail("cannot read the drawing", argv[1]);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, FitSquare(renderer.viewBoxF(), size));
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!output.endsWith(QLatin1String(".rgba")))
        return image.save(output, "PNG") ? 0 : Fail("cannot write", argv[2]);
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QSaveFile file(output);
    const qint64 bytes = static_cast<qint64>(pixels.sizeInBytes());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(pixels.constBits()), bytes) != bytes || !file.commit())
        return Fail("cannot write", argv[2]);
    return 0;
}
