/*
 * Checks BitmapRowToRgb, which converts one row of a bitmap in any of its formats to packed RGB or
 * RGBA, and HasAlpha. Each case builds a two-row bitmap from the same row bytes and converts row
 * 1, so the offset of a row is exercised. A guard byte after the RGB buffer catches any write past
 * the row's end.
 */
#include <gtest/gtest.h>

#include "Writers/PixelRows.h"
#include "support/BitmapBuilder.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

using namespace kestrova;
using kestrova::test::Bytes;

namespace {

// One conversion case. An empty Rgba means only the RGB output is checked for that format.
struct TRowCase {
    const char* Name;
    BitmapFormat Format;
    int Width;
    Bytes Row;
    TPalette Palette;
    Bytes Rgb;   // expected without alpha
    Bytes Rgba;  // expected with alpha
};

// Palette entries are red, green, blue and a fourth byte. Any index past 2 is expected to read as
// black.
const TPalette ThreeColours{{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};

std::vector<TRowCase> RowCases() {
    return {
        // Bit 7 first; indexes 0,1,1,0 with a 2-entry palette.
        {"Indexed1", BitmapFormat::Indexed1, 4, {0x60}, {{0, 0, 0, 0}, {255, 255, 255, 0}},
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}, {}},
        // High nibble first; index 5 lies beyond the three entries and shows black.
        {"Indexed4", BitmapFormat::Indexed4, 3, {0x25, 0x10}, ThreeColours,
         {70, 80, 90, 0, 0, 0, 40, 50, 60}, {}},
        {"Indexed8", BitmapFormat::Indexed8, 3, {2, 0, 200}, ThreeColours,
         {70, 80, 90, 10, 20, 30, 0, 0, 0}, {70, 80, 90, 255, 10, 20, 30, 255, 0, 0, 0, 255}},
        // 5-5-5 words, little-endian: pure red 31, then r=1 g=16 b=30 (bit 15 ignored).
        {"Rgb15", BitmapFormat::Rgb15, 2, {0x00, 0x7C, 0x1E, 0x86}, {},
         {255, 0, 0, 8, 132, 247}, {}},
        // 5-6-5 words: green 63, then r=16 g=1 b=1.
        {"Rgb16", BitmapFormat::Rgb16, 2, {0xE0, 0x07, 0x21, 0x80}, {},
         {0, 255, 0, 132, 4, 8}, {}},
        {"Rgb24", BitmapFormat::Rgb24, 2, {1, 2, 3, 4, 5, 6}, {},
         {3, 2, 1, 6, 5, 4}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"Rgb32", BitmapFormat::Rgb32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {},
         {3, 2, 1, 7, 6, 5}, {3, 2, 1, 4, 7, 6, 5, 8}},
        // Held like Rgb32, but the fourth byte is not alpha.
        {"DeviceDependent", BitmapFormat::DeviceDependent, 1, {1, 2, 3, 4}, {},
         {3, 2, 1}, {3, 2, 1, 255}},
    };
}

}  // namespace

TEST(BitmapRowToRgb, ConvertsEveryBitmapFormat) {
    for (const TRowCase& c : RowCases()) {
        SCOPED_TRACE(c.Name);
        // Both rows hold the same bytes, so converting row 1 proves the row offset rather than
        // luck with row 0.
        TBitmap bitmap = test::MakeBitmap(c.Format, c.Width, {c.Row, c.Row}, c.Palette);
        // One byte longer than the row's RGB, filled with 0xEE, so the last byte must stay
        // untouched.
        Bytes rgb(static_cast<size_t>(c.Width) * 3 + 1, 0xEE);
        BitmapRowToRgb(bitmap, 1, false, rgb.data());
        EXPECT_EQ(Bytes(rgb.begin(), rgb.end() - 1), c.Rgb);
        EXPECT_EQ(rgb.back(), 0xEE) << "wrote past the row";
        // Formats without an Rgba expectation skip the RGBA conversion.
        if (c.Rgba.empty()) continue;
        Bytes rgba(static_cast<size_t>(c.Width) * 4);
        BitmapRowToRgb(bitmap, 1, true, rgba.data());
        EXPECT_EQ(rgba, c.Rgba);
    }
}

// DeviceDependent also holds four bytes per pixel, yet only Rgb32 reports alpha.
TEST(BitmapRowToRgb, OnlyRgb32CarriesAlpha) {
    for (BitmapFormat format : {BitmapFormat::Indexed8, BitmapFormat::Rgb15, BitmapFormat::Rgb16,
                                BitmapFormat::Rgb24, BitmapFormat::DeviceDependent})
        EXPECT_FALSE(HasAlpha(test::MakeBitmap(format, 1, {{0, 0, 0, 0}}))) << BitmapFormatName(format);
    EXPECT_TRUE(HasAlpha(test::MakeBitmap(BitmapFormat::Rgb32, 1, {{0, 0, 0, 0}})));
}
