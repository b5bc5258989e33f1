/*
 * Converts one scanline of a bitmap into packed 8-bit RGB or RGBA. BitmapRowToRgb picks a reader
 * for the pixel format. Each reader walks the pixels left to right and hands them to a TRowWriter,
 * which advances a pointer through the caller's buffer.
 */
#include "PixelRows.h"

#include "Platform/Exceptions.h"

namespace kestrova {
namespace {

// The top bits are copied into the low ones so the full range reaches 255. Widen5(31) is 248 | 7 =
// 255, Widen5(16) is 128 | 4 = 132, and Widen6(63) is 252 | 3 = 255.
constexpr uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
constexpr uint8_t Widen6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

struct TRowWriter {
    uint8_t* Target;
    bool WithAlpha;

    // Each call advances Target by 3 or 4 bytes, so the buffer must hold Width() such pixels.
    void Put(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        *Target++ = r;
        *Target++ = g;
        *Target++ = b;
        if (WithAlpha) *Target++ = a;
    }
};

void IndexedRow(const TBitmap& bitmap, const uint8_t* row, TRowWriter& out) {
    const TPalette& palette = bitmap.Palette();
    unsigned bits = BitsPerPixelOf(bitmap.PixelFormat());
    unsigned mask = (1u << bits) - 1;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
        size_t bit = static_cast<size_t>(x) * bits;
        // Pixels are packed high bits first. With 4 bits, x = 3 starts at bit 12: byte 1, shift 8
        // − 4 − 4 = 0, so the low nibble. With 1 bit, x = 10 reads byte 1 shifted right by 5.
        unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
        if (index < palette.size())
            out.Put(palette[index].Red, palette[index].Green, palette[index].Blue);
        else
            out.Put(0, 0, 0);
    }
}

void WordRow(const TBitmap& bitmap, const uint8_t* row, TRowWriter& out) {
    bool is565 = bitmap.PixelFormat() == BitmapFormat::Rgb16;
    for (int32_t x = 0; x < bitmap.Width(); ++x, row += 2) {
        // The word is little-endian. Rgb16 splits it 5-6-5, and Rgb15 splits it 5-5-5 with the top
        // bit unused.
        unsigned v = row[0] | (row[1] << 8);
        if (is565)
            out.Put(Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
        else
            out.Put(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
}

void BgrRow(const TBitmap& bitmap, const uint8_t* row, unsigned step, bool hasAlpha, TRowWriter& out) {
    // Stored byte order is blue, green, red, then alpha when step is 4.
    for (int32_t x = 0; x < bitmap.Width(); ++x, row += step) out.Put(row[2], row[1], row[0], hasAlpha ? row[3] : 255);
}

}  // namespace

bool HasAlpha(const TBitmap& bitmap) { return bitmap.PixelFormat() == BitmapFormat::Rgb32; }

void BitmapRowToRgb(const TBitmap& bitmap, int32_t y, bool withAlpha, uint8_t* target) {
    const uint8_t* row = bitmap.ScanLine(y);
    TRowWriter out{target, withAlpha};
    switch (bitmap.PixelFormat()) {
        case BitmapFormat::Indexed1:
        case BitmapFormat::Indexed4:
        case BitmapFormat::Indexed8: IndexedRow(bitmap, row, out); return;
        case BitmapFormat::Rgb15:
        case BitmapFormat::Rgb16: WordRow(bitmap, row, out); return;
        case BitmapFormat::Rgb24: BgrRow(bitmap, row, 3, false, out); return;
        case BitmapFormat::Rgb32: BgrRow(bitmap, row, 4, true, out); return;
        // Held like Rgb32, but its fourth byte is not alpha.
        case BitmapFormat::DeviceDependent: BgrRow(bitmap, row, 4, false, out); return;
        // CustomFormat, and any value not listed, falls through to the throw.
        case BitmapFormat::CustomFormat: break;
    }
    throw EInvalidGraphic("The picture's pixel format cannot be written");
}

}  // namespace kestrova
