/*
 * ReadPam takes the sizes from the text header up to ENDHDR and the rest of the file as row-major
 * samples; SamePixels then walks a bitmap against them. The comparison stops at the first
 * difference and reports it, checking the size first, then each pixel's alpha and finally its
 * colour.
 */
#pragma once
// Reference decodes written by ImageMagick as PAM files (8-bit RGB or RGB_ALPHA), and a
// pixel-for-pixel comparison of a bitmap with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "support/TestSupport.h"

namespace kestrova::test {

struct ReferencePicture {
    int Width = 0;
    int Height = 0;
    int Depth = 0;  // 3 (RGB) or 4 (RGB and alpha)
    std::vector<uint8_t> Samples;

    // Samples are packed row by row with Depth bytes each and no padding.
    const uint8_t* At(int x, int y) const { return Samples.data() + (size_t(y) * Width + x) * Depth; }
    TColor Colour(int x, int y) const { return RGBColor(At(x, y)[0], At(x, y)[1], At(x, y)[2]); }
    // An RGB reference counts as fully opaque.
    uint8_t Alpha(int x, int y) const { return Depth == 4 ? At(x, y)[3] : 255; }
};

inline ReferencePicture ReadPam(const std::string& fixture) {
    Bytes bytes = ReadFile(FixturePath(fixture));
    std::string text(bytes.begin(), bytes.end());
    size_t end = text.find("ENDHDR\n");
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) throw std::runtime_error("not a PAM: " + fixture);
    ReferencePicture p;
    std::istringstream header(text.substr(3, end - 3));
    // Reads keys and values in pairs; keys other than the three sizes, such as MAXVAL, are read
    // and ignored.
    for (std::string key; header >> key;) {
        std::string value;
        header >> value;
        if (key == "WIDTH") p.Width = std::atoi(value.c_str());
        if (key == "HEIGHT") p.Height = std::atoi(value.c_str());
        if (key == "DEPTH") p.Depth = std::atoi(value.c_str());
    }
    // Skips the seven characters of "ENDHDR\n".
    p.Samples.assign(bytes.begin() + static_cast<ptrdiff_t>(end + 7), bytes.end());
    // A sample count that differs from width x height x depth is refused, whether too short or too
    // long.
    if (p.Samples.size() != size_t(p.Width) * p.Height * p.Depth) throw std::runtime_error("short PAM: " + fixture);
    return p;
}

inline uint8_t AlphaOf(const TBitmap& b, int x, int y) {
    // Rgb32 and DeviceDependent hold a fourth byte that is read as alpha; all other formats count
    // as opaque.
    bool alpha = b.PixelFormat() == BitmapFormat::Rgb32 || b.PixelFormat() == BitmapFormat::DeviceDependent;
    return alpha ? b.ScanLine(y)[4 * x + 3] : 255;
}

// Every pixel's colour within `tolerance` per channel, and its alpha; the colour of a fully
// transparent pixel is not compared.
inline ::testing::AssertionResult SamePixels(const TBitmap& b, const ReferencePicture& r, int tolerance = 0) {
    if (b.Width() != r.Width || b.Height() != r.Height)
        return ::testing::AssertionFailure() << "size " << b.Width() << "x" << b.Height() << ", expected "
                                             << r.Width << "x" << r.Height;
    for (int y = 0; y < r.Height; ++y) {
        for (int x = 0; x < r.Width; ++x) {
            if (AlphaOf(b, x, y) != r.Alpha(x, y))
                return ::testing::AssertionFailure() << "alpha at (" << x << "," << y << ") is "
                                                     << int(AlphaOf(b, x, y)) << ", expected " << int(r.Alpha(x, y));
            if (r.Alpha(x, y) == 0) continue;
            TColor got = b.Pixel(x, y), want = r.Colour(x, y);
            // True when two channel values differ by more than the tolerance.
            auto off = [&](uint8_t a, uint8_t c) { return std::abs(int(a) - int(c)) > tolerance; };
            if (off(RedOf(got), RedOf(want)) || off(GreenOf(got), GreenOf(want)) || off(BlueOf(got), BlueOf(want)))
                return ::testing::AssertionFailure() << "colour at (" << x << "," << y << ") is " << std::hex << got
                                                     << ", expected " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestrova::test
