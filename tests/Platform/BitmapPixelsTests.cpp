/*
 * Checks that each pixel format's stored row converts to RGBA bytes, and that indexed rows also
 * give back their raw palette indexes. Each case puts one row's bytes in row 1 of a two-row bitmap
 * and converts it into a buffer one byte longer than needed; that extra byte must keep its 0xEE
 * fill. The same cases check which formats report alpha (Rgb32 alone) and which are indexed, and
 * that asking a non-indexed bitmap for indexes throws EInvalidGraphic.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/BitmapPixels.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

using namespace kestrova;
using kestrova::test::Bytes;

namespace {

// Builds a bitmap two rows high and copies the row into row 1, so a reader that ignored the row
// number or the stride would pick up the cleared row 0 instead; the row must fit in one scan line.
TBitmap MakeBitmap(BitmapFormat format, int width, const Bytes& row, const TPalette& palette = {}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, 2);
    if (!palette.empty()) bitmap.SetPalette(palette);
    std::memcpy(bitmap.ScanLine(1), row.data(), row.size());
    return bitmap;
}

const TPalette ThreeColours{{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};

struct TRowCase {
    const char* Name;
    BitmapFormat Format;
    int Width;
    Bytes Row;
    TPalette Palette;
    Bytes Rgba;
    Bytes Indexes;  // empty for formats that are not indexed
};

}  // namespace

TEST(BitmapPixels, RowsOfEveryPixelFormatBecomeRgbaAndIndexedRowsIndexes) {
    // The 5-bit channels of the Rgb15 and Rgb16 cases expect v * 8 + v / 4, so 1, 16 and 30 become
    // 8, 132 and 247; Rgb16's 6-bit green expects v * 4 + v / 16, so 1 becomes 4. Indexed8's index
    // 200 lies past the palette, shows black and still comes back as 200.
    const std::vector<TRowCase> cases = {
        // Bit 7 first: indexes 0, 1, 1, 0.
        {"Indexed1", BitmapFormat::Indexed1, 4, {0x60}, {{0, 0, 0, 0}, {255, 255, 255, 0}},
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}, {0, 1, 1, 0}},
        // High nibble first; index 5 lies beyond the three entries and shows black.
        {"Indexed4", BitmapFormat::Indexed4, 3, {0x25, 0x10}, ThreeColours,
         {70, 80, 90, 255, 0, 0, 0, 255, 40, 50, 60, 255}, {2, 5, 1}},
        {"Indexed8", BitmapFormat::Indexed8, 3, {2, 0, 200}, ThreeColours,
         {70, 80, 90, 255, 10, 20, 30, 255, 0, 0, 0, 255}, {2, 0, 200}},
        // 5-5-5 little-endian words: pure red, then r=1 g=16 b=30 (bit 15 ignored).
        {"Rgb15", BitmapFormat::Rgb15, 2, {0x00, 0x7C, 0x1E, 0x86}, {}, {255, 0, 0, 255, 8, 132, 247, 255}, {}},
        // 5-6-5 words: pure green, then r=16 g=1 b=1.
        {"Rgb16", BitmapFormat::Rgb16, 2, {0xE0, 0x07, 0x21, 0x80}, {}, {0, 255, 0, 255, 132, 4, 8, 255}, {}},
        {"Rgb24", BitmapFormat::Rgb24, 2, {1, 2, 3, 4, 5, 6}, {}, {3, 2, 1, 255, 6, 5, 4, 255}, {}},
        {"Rgb32", BitmapFormat::Rgb32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {3, 2, 1, 4, 7, 6, 5, 8}, {}},
        // Held like Rgb32, but the fourth byte is not alpha.
        {"DeviceDependent", BitmapFormat::DeviceDependent, 1, {1, 2, 3, 4}, {}, {3, 2, 1, 255}, {}},
    };
    for (const TRowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBitmap bitmap = MakeBitmap(c.Format, c.Width, c.Row, c.Palette);
        // The byte after the expected RGBA is a guard that an overrunning write would change.
        Bytes rgba(c.Rgba.size() + 1, 0xEE);
        BitmapRowToRgba(bitmap, 1, rgba.data());
        EXPECT_EQ(Bytes(rgba.begin(), rgba.end() - 1), c.Rgba);
        EXPECT_EQ(rgba.back(), 0xEE) << "wrote past the row";
        // DeviceDependent also has four bytes a pixel, but it does not count as carrying alpha and
        // its case expects 255 in every alpha byte.
        EXPECT_EQ(BitmapHasAlpha(bitmap), c.Format == BitmapFormat::Rgb32);
        EXPECT_EQ(BitmapIsIndexed(bitmap), !c.Indexes.empty());
        if (c.Indexes.empty()) {
            EXPECT_THROW(BitmapRowToIndexes(bitmap, 1, rgba.data()), EInvalidGraphic);
            continue;
        }
        Bytes indexes(c.Indexes.size() + 1, 0xEE);
        BitmapRowToIndexes(bitmap, 1, indexes.data());
        EXPECT_EQ(Bytes(indexes.begin(), indexes.end() - 1), c.Indexes);
        EXPECT_EQ(indexes.back(), 0xEE) << "wrote past the row";
    }
}
