#pragma once
// A bitmap's pixels as 8-bit RGBA samples, or as one palette index per pixel, whatever its
// pixel format: the layouts programs outside the library take pictures in.
#include <cstdint>

#include "Bitmap.h"

namespace kestrova {

// Whether the pixels carry an alpha sample (Rgb32 bitmaps).
bool BitmapHasAlpha(const TBitmap& bitmap);
// Whether the pixels are palette indexes (Indexed1, Indexed4, Indexed8).
bool BitmapIsIndexed(const TBitmap& bitmap);

// Converts row y into `target`: Width() pixels of red, green, blue and alpha, alpha 255 where
// the bitmap has none. Indexed pixels go through the palette, an index beyond it giving black;
// 5- and 6-bit channels widen by repeating their high bits.
void BitmapRowToRgba(const TBitmap& bitmap, int32_t y, uint8_t* target);

// Row y of an indexed bitmap as Width() bytes, one index each; raises EInvalidGraphic for
// other pixel formats.
void BitmapRowToIndexes(const TBitmap& bitmap, int32_t y, uint8_t* target);

}  // namespace kestrova
