#include "BitmapImage.h"

#include <algorithm>
#include <array>

#include "Platform/Bitmap.h"

namespace kestrova::app {
namespace {

QRgb RgbOf(const TPaletteEntry& e) { return qRgb(e.Red, e.Green, e.Blue); }

uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Widen6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The palette as a lookup of all 256 indices; indices past its end show black.
std::array<QRgb, 256> ColourTable(const TBitmap& bitmap) {
    std::array<QRgb, 256> table;
    table.fill(qRgb(0, 0, 0));
    const TPalette& palette = bitmap.Palette();
    for (size_t i = 0; i < palette.size() && i < table.size(); ++i) table[i] = RgbOf(palette[i]);
    return table;
}

QRgb PixelOf(const uint8_t* row, int x, BitmapFormat format, const std::array<QRgb, 256>& table) {
    switch (format) {
        case BitmapFormat::Indexed1: return table[(row[x / 8] >> (7 - x % 8)) & 1];
        case BitmapFormat::Indexed4: return table[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        case BitmapFormat::Indexed8: return table[row[x]];
        case BitmapFormat::Rgb15: {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            return qRgb(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
        }
        case BitmapFormat::Rgb16: {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            return qRgb(Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
        }
        case BitmapFormat::Rgb24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case BitmapFormat::DeviceDependent:
        case BitmapFormat::Rgb32: return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        case BitmapFormat::CustomFormat: break;
    }
    return qRgb(0, 0, 0);
}

// 1 for pictures within MaxImagePixels, else the smallest step that brings them within it.
int SamplingStep(qint64 width, qint64 height) {
    int step = 1;
    while ((width / step) * (height / step) > MaxImagePixels) ++step;
    return step;
}

}  // namespace

QImage ImageOfBitmap(const TBitmap& bitmap) {
    const BitmapFormat format = bitmap.PixelFormat();
    if (bitmap.Empty() || format == BitmapFormat::CustomFormat) return {};
    const int step = SamplingStep(bitmap.Width(), bitmap.Height());
    const int width = std::max(1, bitmap.Width() / step);
    const int height = std::max(1, bitmap.Height() / step);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const std::array<QRgb, 256> table = ColourTable(bitmap);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = bitmap.ScanLine(y * step);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) target[x] = PixelOf(source, x * step, format, table);
    }
    return image;
}

QImage ImageOfGraphic(const TGraphic* graphic) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
    return bitmap ? ImageOfBitmap(*bitmap) : QImage();
}

}  // namespace kestrova::app
