/*
 * Checks the Missing Frame placeholder: PlaceholderImage, a 64 by 64 image built from the
 * PlaceholderInk bits, and DrawPlaceholderText, which paints the same bits into a TBitmap of any
 * pixel format. InkBounds measures where the ink lies, row band by row band, so that the tests can
 * pin each of the two words to its place. The ink count is checked both in the image and in every
 * drawn bitmap.
 */
#include <gtest/gtest.h>

#include "Placeholder.h"
#include "PlaceholderBits.h"
#include "Platform/Bitmap.h"

namespace kestrova::app {
namespace {

// Returns the smallest rectangle that holds every ink pixel in rows firstRow to lastRow across the
// full width. With no ink in those rows it stays a null QRect, because uniting a null rectangle
// with a pixel gives just that pixel.
QRect InkBounds(int firstRow, int lastRow) {
    QRect bounds;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = 0; x < PlaceholderSide; ++x)
            if (PlaceholderInk(x, y)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(PlaceholderTest, HoldsTheTwoWordsWithinTheirBounds) {
    const QImage image = PlaceholderImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    int black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb p = image.pixel(x, y);
            // Only opaque pixels may be ink. Every other pixel must be the one fully transparent
            // fill value, so the image has exactly two pixel values.
            if (qAlpha(p) == 255) {
                EXPECT_EQ(p, qRgba(0, 0, 0, 255));
                ++black;
            } else {
                EXPECT_EQ(p, qRgba(183, 183, 202, 0));
            }
        }
    // The same 363 is checked against PlaceholderInk in the drawing test, so the image and the
    // drawn text hold the same pixels.
    EXPECT_EQ(black, 363);
    // "Missing", its g reaching below the baseline, then "Frame".
    EXPECT_EQ(InkBounds(0, 30), QRect(QPoint(7, 16), QPoint(56, 28)));
    EXPECT_EQ(InkBounds(31, 63), QRect(QPoint(14, 32), QPoint(52, 41)));
    // Rows 26 to 28 lie below the baseline of "Missing", and there the ink spans only x 50 to 56.
    EXPECT_EQ(InkBounds(26, 28), QRect(QPoint(50, 26), QPoint(56, 28)));  // only the g descends
}

// Drawn into a bitmap of every format: 363 pixels turn black (the darkest entry of a palette),
// the rest keep their fill.
TEST(PlaceholderTest, DrawsItsTextIntoEveryBitmapFormat) {
    struct Case {
        BitmapFormat Format;
        TPalette Palette;
        TColor Fill;
        TColor Ink;
    };
    const TPalette twoGreys{{200, 200, 200, 0}, {40, 40, 40, 0}};
    TPalette sixteen(16, TPaletteEntry{250, 250, 250, 0});
    // Entry 11 is the darkest of the sixteen, so the ink must land on it and not on index 0 or 15.
    sixteen[11] = {10, 0, 5, 0};
    const std::vector<Case> cases{
        {BitmapFormat::Indexed1, twoGreys, RGBColor(200, 200, 200), RGBColor(40, 40, 40)},
        {BitmapFormat::Indexed4, sixteen, RGBColor(250, 250, 250), RGBColor(10, 0, 5)},
        {BitmapFormat::Indexed8, {}, RGBColor(255, 255, 255), clBlack},
        {BitmapFormat::Rgb15, {}, RGBColor(200, 208, 216), clBlack},
        {BitmapFormat::Rgb16, {}, RGBColor(200, 208, 216), clBlack},
        {BitmapFormat::Rgb24, {}, RGBColor(183, 183, 202), clBlack},
        {BitmapFormat::Rgb32, {}, RGBColor(183, 183, 202), clBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BitmapFormatName(c.Format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.Format);
        bitmap.SetSize(64, 64);
        if (!c.Palette.empty()) bitmap.SetPalette(c.Palette);
        bitmap.Fill(c.Fill);
        // The fill is read back from the bitmap, not taken from c.Fill, so formats with fewer bits
        // per channel are compared with the colour they actually store.
        const TColor fill = bitmap.Pixel(0, 0);
        DrawPlaceholderText(bitmap);
        int ink = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const TColor p = bitmap.Pixel(x, y);
                // Each pixel is either the ink colour where PlaceholderInk is set, or still
                // exactly the fill.
                EXPECT_EQ(p, PlaceholderInk(x, y) ? c.Ink : fill) << x << "," << y;
                ink += PlaceholderInk(x, y);
            }
        EXPECT_EQ(ink, 363);
    }
}

TEST(PlaceholderTest, SmallerTargetsAreDrawnOnlyWithinTheirBounds) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(BitmapFormat::Rgb24);
    bitmap.SetSize(20, 20);
    bitmap.Fill(clWhite);
    // The 20 by 20 target is smaller than the 64 by 64 text, so drawing must be clipped to the
    // bitmap's rows and columns.
    DrawPlaceholderText(bitmap);  // ASan checks that no row is passed
    // (7, 16) is the top-left corner of the first word's ink bounds, which still falls inside the
    // small bitmap.
    EXPECT_EQ(bitmap.Pixel(7, 16), clBlack);
}

}  // namespace
}  // namespace kestrova::app
