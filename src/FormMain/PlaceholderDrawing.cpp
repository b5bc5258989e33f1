/*
 * Stamps the 64-by-64 placeholder mask onto a bitmap's pixel rows in place. DrawPlaceholderText
 * picks black once per call, either as a palette index from NearestToBlack or as zeroed
 * direct-colour bytes. For each ink pixel inside both the mask and the bitmap, it then writes that
 * pixel with PutIndex or PutBlack, according to the pixel format. Pixels without ink are left
 * untouched.
 */
#include "PlaceholderDrawing.h"

#include <algorithm>
#include <cstring>

#include "PlaceholderBits.h"
#include "Platform/Bitmap.h"

namespace kestrova {
namespace {

unsigned NearestToBlack(const TPalette& palette, unsigned entries) {
    // Squared distance from (0, 0, 0); ties keep the lower index, and an empty palette gives index
    // 0.
    unsigned best = 0, bestDistance = ~0u;
    for (unsigned i = 0; i < entries && i < palette.size(); ++i) {
        const TPaletteEntry& e = palette[i];
        const unsigned distance = e.Red * e.Red + e.Green * e.Green + e.Blue * e.Blue;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void PutIndex(uint8_t* row, int x, BitmapFormat format, unsigned index) {
    switch (format) {
        case BitmapFormat::Indexed1: {
            // Most significant bit first: x = 5 sets or clears bit 0x04 of byte 0.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            row[x / 8] = static_cast<uint8_t>(index & 1 ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case BitmapFormat::Indexed4: {
            // Even x uses the high nibble: x = 3 writes the low nibble of byte 1.
            const int shift = x % 2 ? 0 : 4;
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0x0F << shift)) | ((index & 15) << shift));
            break;
        }
        default: row[x] = static_cast<uint8_t>(index); break;
    }
}

void PutBlack(uint8_t* row, int x, BitmapFormat format) {
    switch (format) {
        case BitmapFormat::Rgb15:
        case BitmapFormat::Rgb16: std::memset(row + 2 * x, 0, 2); break;
        case BitmapFormat::Rgb24: std::memset(row + 3 * x, 0, 3); break;
        // Four bytes per pixel: three zero colour bytes, then 255 in the fourth.
        default:
            std::memset(row + 4 * x, 0, 3);
            row[4 * x + 3] = 255;
            break;
    }
}

bool IsIndexed(BitmapFormat format) {
    return format == BitmapFormat::Indexed1 || format == BitmapFormat::Indexed4 || format == BitmapFormat::Indexed8;
}

}  // namespace

void DrawPlaceholderText(TBitmap& target) {
    const BitmapFormat format = target.PixelFormat();
    if (format == BitmapFormat::CustomFormat) return;
    // Only the indexed formats use this count; it limits the palette search to the entries the
    // format can address.
    const unsigned entries = format == BitmapFormat::Indexed1 ? 2 : format == BitmapFormat::Indexed4 ? 16 : 256;
    const unsigned black = IsIndexed(format) ? NearestToBlack(target.Palette(), entries) : 0;
    const int width = std::min(target.Width(), PlaceholderSide);
    const int height = std::min(target.Height(), PlaceholderSide);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = target.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!PlaceholderInk(x, y)) continue;
            if (IsIndexed(format))
                PutIndex(row, x, format, black);
            else
                PutBlack(row, x, format);
        }
    }
}

}  // namespace kestrova
