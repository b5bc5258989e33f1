#pragma once
// Rows of a bitmap as 8-bit RGB or RGBA samples, the layout the output files take.
#include <cstdint>

#include "Platform/Bitmap.h"

namespace kestrova {

// Whether the bitmap's pixels carry an alpha sample worth writing (Rgb32 bitmaps).
bool HasAlpha(const TBitmap& bitmap);

// Converts row y into `target`, which holds Width() pixels of 3 bytes (RGB) or, with
// `withAlpha`, 4 bytes (RGBA; alpha 255 where the bitmap has none). Indexed pixels go
// through the palette, an index beyond it giving black; 5- and 6-bit channels widen by
// repeating their high bits.
void BitmapRowToRgb(const TBitmap& bitmap, int32_t y, bool withAlpha, uint8_t* target);

}  // namespace kestrova
