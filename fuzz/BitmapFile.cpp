// Reads arbitrary bytes as a Windows bitmap (BMP or DIB). Any outcome passes except a crash,
// a hang or a sanitizer report: refusals are exceptions of the library. A bitmap that loads
// is written and read back, and must come back with the same colours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/Streams.h"

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
int64_t Magnitude(uint32_t field) {
    int64_t v = static_cast<int32_t>(field);
    return v < 0 ? -v : v;
}

// Clearing pictures of hundreds of megabytes would only time memset; such sizes are tested
// on their own. Looks at the width and height fields of the info header.
bool ClaimsHugePicture(const uint8_t* data, size_t size) {
    size_t dib = size >= 2 && data[0] == 'B' && data[1] == 'M' ? 14 : 0;
    if (size < dib + 12) return false;
    const uint8_t* h = data + dib;
    if (U32(h) == 12) return int64_t{h[4] | h[5] << 8} * (h[6] | h[7] << 8) > (int64_t{1} << 20);
    return Magnitude(U32(h + 4)) * Magnitude(U32(h + 8)) > (int64_t{1} << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    if (ClaimsHugePicture(data, size)) return 0;
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    if (int64_t{bitmap.Width()} * bitmap.Height() > (int64_t{1} << 16)) return 0;
    TMemoryStream saved;
    bitmap.SaveToStream(saved);
    saved.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(saved);
    if (back.Width() != bitmap.Width() || back.Height() != bitmap.Height()) std::abort();
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (back.Pixel(x, y) != bitmap.Pixel(x, y)) std::abort();
    return 0;
}
