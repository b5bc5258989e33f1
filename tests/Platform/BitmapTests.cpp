/*
 * Tests the bitmap's storage rules: rows padded to four-byte multiples and zeroed, the grey
 * palette a new indexed bitmap gets, the process-wide limit on pixel bytes and its message, colour
 * reads, fills, sizing for overwrite and Assign. The tests set the pixel format before the size,
 * since the stride and the limit check depend on the bits per pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"

using namespace kestrova;

TEST(Bitmap, RowsArePaddedToFourBytesAndCleared) {
    struct Case { BitmapFormat format; int width; size_t stride; };
    // Worked strides: 33 one-bit pixels take 5 bytes, 9 four-bit pixels 5, and 5 Rgb24 pixels 15;
    // each rounds up to the next multiple of four, giving 8, 8 and 16.
    const Case cases[] = {
        {BitmapFormat::Indexed1, 33, 8}, {BitmapFormat::Indexed4, 9, 8}, {BitmapFormat::Indexed8, 5, 8},
        {BitmapFormat::Rgb15, 3, 8},     {BitmapFormat::Rgb24, 5, 16},   {BitmapFormat::Rgb32, 3, 12},
    };
    for (const Case& c : cases) {
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetSize(c.width, 2);
        EXPECT_EQ(b.RowStride(), c.stride) << BitmapFormatName(c.format);
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), static_cast<ptrdiff_t>(c.stride));
        for (size_t i = 0; i < c.stride; ++i) EXPECT_EQ(b.ScanLine(1)[i], 0);
    }
}

TEST(Bitmap, NewIndexedBitmapGetsAGreyRampOfItsSize) {
    TBitmap b;
    b.SetPixelFormat(BitmapFormat::Indexed4);
    // Sixteen entries spread over 0..255 in steps of 17, so entry 1 is 17 and entry 15 is 255; the
    // fourth byte stays 0.
    ASSERT_EQ(b.Palette().size(), 16u);
    EXPECT_EQ(b.Palette()[15], (TPaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(b.Palette()[1], (TPaletteEntry{17, 17, 17, 0}));
    b.SetPixelFormat(BitmapFormat::Rgb24);
    EXPECT_TRUE(b.Palette().empty());
}

TEST(Bitmap, SizesBeyondTheLimitAreAClearErrorAndChangeNothing) {
    TBitmap b;
    b.SetPixelFormat(BitmapFormat::Rgb32);
    b.SetSize(4, 4);
    // 70000 x 70000 x 4 bytes is far over the default limit; the near-maximum size checks that the
    // byte count of two huge values is still refused.
    EXPECT_THROW(b.SetSize(70000, 70000), EOutOfResources);
    EXPECT_THROW(b.SetSize(0x7FFFFFFF, 0x7FFFFFFF), EOutOfResources);
    EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_THROW(b.SetPixelFormat(BitmapFormat::CustomFormat), EInvalidGraphic);
    // A wider format at a size that fits a narrower one.
    TBitmap wide;
    wide.SetPixelFormat(BitmapFormat::Indexed1);
    wide.SetSize(20000, 20000);
    // 20000 one-bit pixels need 2500 bytes a row, 50 MB in all; as Rgb32 the same size needs 1.6
    // GB, over the 1 GiB default, so the format change is refused and the old format kept.
    EXPECT_THROW(wide.SetPixelFormat(BitmapFormat::Rgb32), EOutOfResources);
    EXPECT_EQ(wide.PixelFormat(), BitmapFormat::Indexed1);
    EXPECT_THROW(b.ScanLine(4), EInvalidGraphic);
}

// The message names the limit in the largest unit that holds it exactly, MiB at most, so the
// default's text stays "1024 MiB".
TEST(Bitmap, TheLimitIsASettingThatScopesRestoreAndTheMessageNames) {
    EXPECT_EQ(TBitmap::MaxPixelBytes(), TBitmap::DefaultMaxPixelBytes);
    EXPECT_EQ(TBitmap::DefaultMaxPixelBytes, uint64_t{1} << 30);
    struct Case {
        uint64_t Limit;
        const char* Message;
    };
    const Case cases[] = {
        {TBitmap::DefaultMaxPixelBytes, "Picture too large: 16385 x 16384 pixels would need more than 1024 MiB"},
        {uint64_t{3} << 30, "Picture too large: 16385 x 49150 pixels would need more than 3072 MiB"},
        {uint64_t{256} << 20, "Picture too large: 16385 x 4096 pixels would need more than 256 MiB"},
        {1000 * 1024, "Picture too large: 16385 x 16 pixels would need more than 1000 KiB"},
        {1500, "Picture too large: 16385 x 1 pixels would need more than 1500 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Limit);
        TPictureLimitScope scope(c.Limit);
        TBitmap b;
        b.SetPixelFormat(BitmapFormat::Rgb32);  // 65540 bytes a row at 16385 pixels
        // Rows that fit under the limit: at the default, 1073741824 / 65540 is 16383, so the next
        // row count, 16384, is refused, as the first message says.
        const auto fitting = static_cast<int32_t>(c.Limit / 65540);
        // Only limits up to 1 MiB first allocate the largest size that fits, which keeps the
        // test's memory small; the 1500-byte limit fits no row at all, so fitting is 0 and a
        // single row is refused.
        if (fitting > 0 && c.Limit <= (uint64_t{1} << 20)) b.SetSize(16385, fitting);
        try {
            b.SetSize(16385, fitting + 1);
            ADD_FAILURE() << "not refused";
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    EXPECT_EQ(TBitmap::MaxPixelBytes(), TBitmap::DefaultMaxPixelBytes);

    // No memory at all is no limit: refused, and the limit stays as it was.
    TPictureLimitScope scope(4096);
    EXPECT_THROW(TBitmap::SetMaxPixelBytes(0), EConvertError);
    EXPECT_THROW(TPictureLimitScope{0}, EConvertError);
    EXPECT_EQ(TBitmap::MaxPixelBytes(), 4096u);
}

TEST(Bitmap, PixelColoursOfEachFormat) {
    TBitmap b;
    b.SetPixelFormat(BitmapFormat::Rgb24);
    b.SetSize(2, 1);
    b.ScanLine(0)[3] = 0x30;  // blue
    b.ScanLine(0)[4] = 0x20;  // green
    b.ScanLine(0)[5] = 0x10;  // red
    EXPECT_EQ(b.Pixel(1, 0), RGBColor(0x10, 0x20, 0x30));
    EXPECT_EQ(b.Pixel(5, 0), clBlack);

    TBitmap p;
    p.SetPixelFormat(BitmapFormat::Indexed4);
    p.SetSize(3, 1);
    p.SetPalette({{1, 2, 3, 0}, {4, 5, 6, 0}});
    // High nibble first: 0x10 puts index 1 at pixel 0 and index 0 at pixel 1, and 0x50 puts index
    // 5 at pixel 2.
    p.ScanLine(0)[0] = 0x10;
    p.ScanLine(0)[1] = 0x50;
    EXPECT_EQ(p.Pixel(1, 0), RGBColor(1, 2, 3));
    EXPECT_EQ(p.Pixel(0, 0), RGBColor(4, 5, 6));
    EXPECT_EQ(p.Pixel(2, 0), clBlack);  // index 5 is beyond the palette

}

TEST(Bitmap, FillGivesEveryPixelTheColourOrItsNearestPaletteEntry) {
    struct Case { BitmapFormat format; TColor color; TColor shown; };
    // The Rgb15 and Rgb16 colours use channel values that survive 5- and 6-bit storage, such as 8,
    // which is 1 in five bits and reads back as 8. The indexed cases use the default grey palette:
    // 200 is nearest white among Indexed1's two entries, and (20, 15, 18) is nearest 17 among
    // Indexed4's sixteen.
    const Case cases[] = {
        {BitmapFormat::Rgb15, RGBColor(255, 0, 8), RGBColor(255, 0, 8)},
        {BitmapFormat::Rgb16, RGBColor(8, 4, 255), RGBColor(8, 4, 255)},
        {BitmapFormat::Rgb24, RGBColor(1, 2, 3), RGBColor(1, 2, 3)},
        {BitmapFormat::Rgb32, RGBColor(1, 2, 3), RGBColor(1, 2, 3)},
        {BitmapFormat::Indexed1, RGBColor(200, 200, 200), clWhite},
        {BitmapFormat::Indexed4, RGBColor(20, 15, 18), RGBColor(17, 17, 17)},
        {BitmapFormat::Indexed8, RGBColor(7, 7, 7), RGBColor(7, 7, 7)},
    };
    for (const Case& c : cases) {
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetSize(5, 3);
        b.Fill(c.color);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, y), c.shown) << BitmapFormatName(c.format);
    }
}

// A bitmap sized for overwrite keeps the bytes of its previous picture until written: a fill
// writes every one of them, the rows' padding included.
TEST(Bitmap, AFillAfterSizingForOverwriteLeavesNoOldByte) {
    TBitmap b;
    b.SetPixelFormat(BitmapFormat::Rgb24);
    b.SetSize(3, 2);
    for (int y = 0; y < 2; ++y) std::fill_n(b.ScanLine(y), b.RowStride(), uint8_t{0xEE});
    // Three Rgb24 pixels fill 9 bytes of the 12-byte row, so the last three bytes of each row are
    // padding that the fill must set to zero.
    b.SetSizeForOverwrite(3, 2);
    b.Fill(RGBColor(1, 2, 3));
    const std::vector<uint8_t> row = {3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0};
    ASSERT_EQ(b.RowStride(), row.size());
    for (int y = 0; y < 2; ++y) EXPECT_EQ(std::vector<uint8_t>(b.ScanLine(y), b.ScanLine(y) + 12), row) << y;
}

TEST(Bitmap, AssignmentCopiesPixelsAndPalette) {
    TBitmap a;
    a.SetPixelFormat(BitmapFormat::Indexed8);
    a.SetSize(3, 2);
    a.SetPalette({{9, 9, 9, 0}});
    a.ScanLine(1)[2] = 7;
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), BitmapFormat::Indexed8);
    EXPECT_EQ(b.ScanLine(1)[2], 7);
    EXPECT_EQ(b.Palette().size(), 1u);
}
