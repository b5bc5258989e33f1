#pragma once
// A bitmap built from the bytes of its rows, for tests of what reads or writes bitmaps.
#include <cstring>
#include <vector>

#include "Platform/Bitmap.h"
#include "support/TestSupport.h"

namespace kestrova::test {

// A bitmap of the format and size whose rows are the given bytes (each padded on the way in).
inline TBitmap MakeBitmap(BitmapFormat format, int width, const std::vector<Bytes>& rows, const TPalette& palette = {}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, static_cast<int32_t>(rows.size()));
    if (!palette.empty()) bitmap.SetPalette(palette);
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(bitmap.ScanLine(static_cast<int32_t>(y)), rows[y].data(), rows[y].size());
    return bitmap;
}

}  // namespace kestrova::test
