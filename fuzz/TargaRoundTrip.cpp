// Saves a picture made from arbitrary bytes as a Targa file, plain and run-length encoded,
// and loads it again: the same colours must come back for every pixel, and the same bytes
// for 32-bit pixels. The first bytes choose the pixel format and the width.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "GraphicFormats/TargaGraphic.h"
#include "Platform/Exceptions.h"

namespace {

using namespace kestrova;

constexpr BitmapFormat Formats[] = {BitmapFormat::Indexed1, BitmapFormat::Indexed4, BitmapFormat::Indexed8,
                                    BitmapFormat::Rgb15,    BitmapFormat::Rgb16,    BitmapFormat::Rgb24,
                                    BitmapFormat::Rgb32,    BitmapFormat::DeviceDependent};

void RoundTrip(const TTargaGraphic& original, bool compressed) {
    TTargaGraphic saved;
    saved.Assign(original);
    TMemoryStream stream;
    saved.WriteTarga(stream, compressed);
    stream.SetPosition(0);
    TTargaGraphic loaded;
    loaded.LoadFromStream(stream);
    if (loaded.Width() != original.Width() || loaded.Height() != original.Height()) std::abort();
    if (stream.Position() != stream.Size()) std::abort();
    for (int32_t y = 0; y < original.Height(); ++y)
        for (int32_t x = 0; x < original.Width(); ++x)
            if (loaded.Pixel(x, y) != original.Pixel(x, y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const BitmapFormat format = Formats[data[0] % std::size(Formats)];
    const int32_t width = data[1] % 64 + 1;
    data += 2;
    size -= 2;
    const unsigned bits = BitsPerPixelOf(format);
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    const int32_t height = static_cast<int32_t>(std::min<size_t>(size / rowBytes, 64));
    if (height == 0) return 0;

    TTargaGraphic original;
    original.SetPixelFormat(format);
    original.SetSize(width, height);
    if (bits <= 8) {
        TPalette palette;
        for (unsigned i = 0; i < (1u << bits); ++i)
            palette.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i), 0});
        original.SetPalette(palette);
    }
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(data + static_cast<size_t>(y) * rowBytes, rowBytes, original.ScanLine(y));
    RoundTrip(original, true);
    RoundTrip(original, false);
    return 0;
}
