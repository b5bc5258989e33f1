#pragma once
// Shared by the fuzz targets that load whole pictures.
#include <cstdint>

#include "Platform/Bitmap.h"

namespace kestrova::fuzz {

// Reads every pixel's colour of a picture of at most a megapixel, so that a row shorter
// than the bitmap claims, or an index beyond the palette, would show.
inline void TouchEveryPixel(const TBitmap& picture) {
    if (int64_t{picture.Width()} * picture.Height() > (int64_t{1} << 20)) return;
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) (void)picture.Pixel(x, y);
}

}  // namespace kestrova::fuzz
