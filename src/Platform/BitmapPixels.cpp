/*
 * Converts one scan line of a TBitmap into 4-byte red, green, blue, alpha pixels, or into one byte
 * per palette index. BitmapRowToRgba reads the row through ScanLine and picks a row converter by
 * pixel format; each converter writes Width() pixels through Put. The caller provides a target of
 * at least 4 × Width() bytes for RGBA, or Width() bytes for indexes.
 */
#include "BitmapPixels.h"

#include "Exceptions.h"

namespace kestrova {
namespace {

// Repeats the high bits in the low ones so that 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 =
// 132, and 0 stays 0.
constexpr uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
constexpr uint8_t Widen6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The pointer is taken by reference so that successive calls fill successive pixels.
inline void Put(uint8_t*& target, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    target[0] = r;
    target[1] = g;
    target[2] = b;
    target[3] = a;
    target += 4;
}

// The index of pixel x in a row of `bits`-bit pixels packed from the most significant bit.
inline unsigned IndexAt(const uint8_t* row, int32_t x, unsigned bits) {
    const size_t bit = static_cast<size_t>(x) * bits;
    // For 4 bits and x = 3: bit is 12, so the byte is 1 and the shift is 8 - 4 - 4 = 0, giving the
    // low nibble. At 1, 4 and 8 bits a pixel never straddles a byte, so the shift never goes
    // negative.
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

void IndexedRow(const TBitmap& bitmap, const uint8_t* row, uint8_t* target) {
    const TPalette& palette = bitmap.Palette();
    const unsigned bits = BitsPerPixelOf(bitmap.PixelFormat());
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const unsigned index = IndexAt(row, x, bits);
        // An index past the palette gives opaque black.
        if (index < palette.size())
            Put(target, palette[index].Red, palette[index].Green, palette[index].Blue);
        else
            Put(target, 0, 0, 0);
    }
}

void WordRow(const TBitmap& bitmap, const uint8_t* row, uint8_t* target) {
    const bool is565 = bitmap.PixelFormat() == BitmapFormat::Rgb16;
    for (int32_t x = 0; x < bitmap.Width(); ++x, row += 2) {
        // Two bytes, low byte first.
        const unsigned v = row[0] | (row[1] << 8);
        // Rgb16 is 5-6-5; Rgb15 takes three 5-bit fields from bits 0 to 14, and its top bit is
        // dropped.
        if (is565)
            Put(target, Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
        else
            Put(target, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
}

void BgrRow(const TBitmap& bitmap, const uint8_t* row, unsigned step, bool hasAlpha, uint8_t* target) {
    // Source bytes are blue, green, red; step is 3 or 4 bytes per pixel.
    for (int32_t x = 0; x < bitmap.Width(); ++x, row += step) Put(target, row[2], row[1], row[0], hasAlpha ? row[3] : 255);
}

}  // namespace

// DeviceDependent also has four bytes per pixel but does not count.
bool BitmapHasAlpha(const TBitmap& bitmap) { return bitmap.PixelFormat() == BitmapFormat::Rgb32; }

bool BitmapIsIndexed(const TBitmap& bitmap) {
    const BitmapFormat format = bitmap.PixelFormat();
    return format == BitmapFormat::Indexed1 || format == BitmapFormat::Indexed4 || format == BitmapFormat::Indexed8;
}

void BitmapRowToRgba(const TBitmap& bitmap, int32_t y, uint8_t* target) {
    const uint8_t* row = bitmap.ScanLine(y);
    switch (bitmap.PixelFormat()) {
        case BitmapFormat::Indexed1:
        case BitmapFormat::Indexed4:
        case BitmapFormat::Indexed8: IndexedRow(bitmap, row, target); return;
        case BitmapFormat::Rgb15:
        case BitmapFormat::Rgb16: WordRow(bitmap, row, target); return;
        case BitmapFormat::Rgb24: BgrRow(bitmap, row, 3, false, target); return;
        case BitmapFormat::Rgb32: BgrRow(bitmap, row, 4, true, target); return;
        // Held like Rgb32, but its fourth byte is not alpha.
        case BitmapFormat::DeviceDependent: BgrRow(bitmap, row, 4, false, target); return;
        case BitmapFormat::CustomFormat: break;
    }
    // Reached for CustomFormat and for any format the switch does not name.
    throw EInvalidGraphic("The picture's pixel format cannot be converted");
}

void BitmapRowToIndexes(const TBitmap& bitmap, int32_t y, uint8_t* target) {
    // The format is checked before the row is read.
    if (!BitmapIsIndexed(bitmap)) throw EInvalidGraphic("The picture's pixels are not palette indexes");
    const uint8_t* row = bitmap.ScanLine(y);
    const unsigned bits = BitsPerPixelOf(bitmap.PixelFormat());
    for (int32_t x = 0; x < bitmap.Width(); ++x) target[x] = static_cast<uint8_t>(IndexAt(row, x, bits));
}

}  // namespace kestrova
