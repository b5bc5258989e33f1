// Draws the window's icon into FOLDER as kestrova-SIZE.png for each SIZE given: three frames
// of a film strip, fanned out, the front one showing a play mark over a pixel-art figure.
// Everything is drawn in a 256-unit square and scaled, so every size is the same picture.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

namespace {

void DrawFrame(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge) {
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Sprocket holes along the top and bottom edges.
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    for (int i = 0; i < 4; ++i) {
        const qreal x = r.left() + 18 + i * (r.width() - 36 - 14) / 3;
        p.drawRoundedRect(QRectF(x, r.top() + 9, 14, 10), 3, 3);
        p.drawRoundedRect(QRectF(x, r.bottom() - 19, 14, 10), 3, 3);
    }
}

// A soldier of a few square pixels, as the units the program plays are drawn.
void DrawFigure(QPainter& p, const QPointF& origin, qreal cell) {
    static const char* rows[] = {
        "..##..",
        "..##..",
        ".####.",
        "#.##.#",
        "..##..",
        ".#..#.",
        ".#..#.",
    };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2B, 0x3A, 0x55));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 6; ++x)
            if (rows[y][x] == '#') p.drawRect(QRectF(origin.x() + x * cell, origin.y() + y * cell, cell, cell));
}

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    QLinearGradient sky(0, 8, 0, 248);
    sky.setColorAt(0, QColor(0x3F, 0x8E, 0xC9));
    sky.setColorAt(1, QColor(0x1D, 0x3F, 0x73));
    p.fillPath(tile, sky);

    const QColor edge(0x14, 0x22, 0x3A);
    p.save();
    p.translate(128, 128);
    p.rotate(-12);
    DrawFrame(p, QRectF(-102, -96, 150, 150), QColor(255, 255, 255, 110), edge);
    p.rotate(6);
    DrawFrame(p, QRectF(-84, -84, 156, 156), QColor(255, 255, 255, 170), edge);
    p.restore();
    const QRectF front(70, 66, 170, 170);
    DrawFrame(p, front, QColor(0xFF, 0xF6, 0xE0), edge);
    DrawFigure(p, QPointF(front.left() + 30, front.top() + 40), 14);

    QPainterPath play;
    play.moveTo(front.left() + 112, front.top() + 68);
    play.lineTo(front.left() + 112, front.top() + 132);
    play.lineTo(front.left() + 158, front.top() + 100);
    play.closeSubpath();
    p.fillPath(play, QColor(0xF2, 0x8C, 0x28));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: draw_icon FOLDER SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString file = folder + QStringLiteral("/kestrova-%1.png").arg(size);
        if (size <= 0 || !DrawIcon(size).save(file, "png")) {
            std::fprintf(stderr, "draw_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
