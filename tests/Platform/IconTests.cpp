/*
 * Tests icon loading from hand-built icon files: a 6-byte header, one 16-byte directory entry per
 * image, then the images, each a DIB whose header height counts colour and mask rows together.
 * Load reads the bytes through a read-only memory stream. The tests check which image is chosen,
 * how the mask and 32-bit alpha become the alpha byte of the Rgb32 result, that each depth matches
 * the plain bitmap reader, and the messages for damaged files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/Streams.h"
#include "ReferencePicture.h"
#include "support/TestSupport.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// An icon image stored as a DIB: the header's height counts the colour rows and the mask rows.
Bytes IconDib(int32_t width, int32_t height, unsigned bits, const std::vector<TPaletteEntry>& palette,
              const Bytes& pixels, const Bytes& mask) {
    ByteWriter w;
    // A 40-byte info header: width, twice the height, one plane and the bit count, no compression,
    // then the palette length as its colours-used count; palette entries follow as blue, green,
    // red and a zero byte.
    w.U32LE(40).U32LE(static_cast<uint32_t>(width)).U32LE(static_cast<uint32_t>(2 * height)).U16LE(1).U16LE(bits);
    w.U32LE(0).U32LE(0).U32LE(0).U32LE(0).U32LE(static_cast<uint32_t>(palette.size())).U32LE(0);
    for (const TPaletteEntry& e : palette) w.U8(e.Blue).U8(e.Green).U8(e.Red).U8(0);
    return w.Raw(pixels).Raw(mask).Data;
}

struct Entry {
    uint8_t Width, Height;  // as the directory claims them
    uint16_t Bits;
    Bytes Data;
};

Bytes IconFile(const std::vector<Entry>& entries, uint16_t type = 1) {
    ByteWriter w;
    w.U16LE(0).U16LE(type).U16LE(static_cast<unsigned>(entries.size()));
    // Image data starts after the header and the entries; each image's offset is the sum of the
    // sizes before it.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
    for (const Entry& e : entries) {
        // Width and height are single bytes taken as given, so they can disagree with the image's
        // own header.
        w.U8(e.Width).U8(e.Height).U8(0).U8(0).U16LE(1).U16LE(e.Bits);
        w.U32LE(static_cast<uint32_t>(e.Data.size())).U32LE(offset);
        offset += static_cast<uint32_t>(e.Data.size());
    }
    for (const Entry& e : entries) w.Raw(e.Data);
    return w.Data;
}

TIcon Load(const Bytes& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIcon icon;
    icon.LoadFromStream(stream);
    return icon;
}

uint8_t Alpha(const TIcon& icon, int x, int y) { return icon.ScanLine(y)[4 * x + 3]; }

// A square image of one colour (palette entry 1 everywhere) with an empty mask.
Bytes Plain(int32_t size, unsigned bits, TPaletteEntry colour) {
    // Rows are padded to 32 bits: a 4-pixel 1-bit row is 4 bytes, a 50-pixel 8-bit row 52.
    size_t stride = (static_cast<size_t>(size) * bits + 31) / 32 * 4;
    // The byte that sets every pixel to index 1: all bits for 1-bit, 0x11 for two 4-bit pixels,
    // 0x01 for 8-bit.
    uint8_t ones = bits == 1 ? 0xFF : bits == 4 ? 0x11 : 0x01;
    Bytes pixels(stride * static_cast<size_t>(size), ones);
    Bytes mask((static_cast<size_t>(size) + 31) / 32 * 4 * static_cast<size_t>(size), 0);
    return IconDib(size, size, bits, {{0, 0, 0, 0}, colour}, pixels, mask);
}

// A PNG signature and an IHDR chunk for a 48 x 48 image followed by filler, enough for the image
// to be recognised as PNG.
const Bytes PngImage = ByteWriter()
                           .Raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
                           .U32BE(13)
                           .Text("IHDR")
                           .U32BE(48)
                           .U32BE(48)
                           .Raw({8, 6, 0, 0, 0})
                           .Fill(16)
                           .Data;

}  // namespace

TEST(Icon, DecodesTheLargestImageLikeImageMagick) {
    for (const char* name : {"icon32", "icon4"}) {
        SCOPED_TRACE(name);
        TIcon icon;
        icon.LoadFromFile(FixturePath(std::string("platform/") + name + ".ico").string());
        EXPECT_EQ(icon.PixelFormat(), BitmapFormat::Rgb32);
        EXPECT_TRUE(SamePixels(icon, ReadPam(std::string("platform/") + name + ".pam")));
    }
}

TEST(Icon, ChoosesTheLargestThenTheDeepestImageByItsOwnHeader) {
    const TPaletteEntry red{255, 0, 0, 0}, green{0, 255, 0, 0}, blue{0, 0, 255, 0}, grey{9, 9, 9, 0};
    // By its own header the first image is 2 x 2 despite the directory's 64 x 64. Among the 4 x 4
    // images the 4-bit one is deeper than the 1-bit one, and the 8-bit image is only 3 x 3, so
    // blue wins although its directory bit count is 0.
    TIcon icon = Load(IconFile({
        {64, 64, 32, Plain(2, 8, red)},  // the directory overstates this one
        {4, 4, 1, Plain(4, 1, green)},
        {4, 4, 0, Plain(4, 4, blue)},
        {4, 4, 0, Plain(3, 8, grey)},
    }));
    EXPECT_EQ(icon.Width(), 4);
    EXPECT_EQ(icon.Height(), 4);
    EXPECT_EQ(icon.Pixel(3, 3), RGBColor(0, 0, 255));
    EXPECT_EQ(Alpha(icon, 3, 3), 255);

    // A PNG image smaller than a DIB image is no obstacle.
    TIcon small = Load(IconFile({{48, 48, 32, PngImage}, {0, 0, 8, Plain(50, 8, green)}}));
    EXPECT_EQ(small.Width(), 50);
}

TEST(Icon, TheMaskOrTheImagesOwnAlphaMakesTransparency) {
    // 4 x 2, 4 bits: the mask's bottom row (stored first) is 1010, its top row is missing.
    Bytes pixels = {0x12, 0x12, 0, 0, 0x21, 0x21, 0, 0};
    TIcon masked = Load(IconFile({{4, 2, 4, IconDib(4, 2, 4, {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}}, pixels,
                                                    {0xA0, 0, 0, 0})}}));
    // Set mask bits make pixels transparent; mask rows run bottom-up like the colour rows, so the
    // single row given is row 1.
    EXPECT_EQ(Alpha(masked, 0, 1), 0);
    EXPECT_EQ(Alpha(masked, 1, 1), 255);
    EXPECT_EQ(Alpha(masked, 2, 1), 0);
    EXPECT_EQ(Alpha(masked, 3, 1), 255);
    EXPECT_EQ(Alpha(masked, 0, 0), 255) << "a mask row missing from the file leaves its pixels opaque";
    // The top row holds indexes 2 and 1 alternately, so pixel (0, 0) takes the third palette
    // entry.
    EXPECT_EQ(masked.Pixel(0, 0), RGBColor(3, 3, 3));
    EXPECT_EQ(masked.Pixel(1, 1), RGBColor(3, 3, 3));

    // 32 bits, 2 x 1: alpha in the pixels wins over the mask; zero alpha everywhere defers to it.
    Bytes mask = {0x40, 0, 0, 0};
    TIcon own = Load(IconFile({{2, 1, 32, IconDib(2, 1, 32, {}, {1, 2, 3, 200, 4, 5, 6, 0}, mask)}}));
    EXPECT_EQ(Alpha(own, 0, 0), 200);
    EXPECT_EQ(Alpha(own, 1, 0), 0);
    // With every alpha byte zero the mask decides: its 0x40 marks pixel 1 transparent and leaves
    // pixel 0 opaque, while pixel 1 keeps its colour.
    TIcon none = Load(IconFile({{2, 1, 32, IconDib(2, 1, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0}, mask)}}));
    EXPECT_EQ(Alpha(none, 0, 0), 255);
    EXPECT_EQ(Alpha(none, 1, 0), 0);
    EXPECT_EQ(none.Pixel(1, 0), RGBColor(6, 5, 4));
}

TEST(Icon, EveryDepthTakesTheColoursTheBitmapReaderGives) {
    // 5 x 2 images of varied pixels. The palette has three entries, so most indices point past
    // it and read as black; 5 pixels leave a part byte at the end of the 1- and 4-bit rows.
    const std::vector<TPaletteEntry> palette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    for (unsigned bits : {1u, 4u, 8u, 16u, 24u}) {
        SCOPED_TRACE(bits);
        const size_t stride = (5 * bits + 31) / 32 * 4;
        Bytes pixels(2 * stride);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 0x5A);
        // Puts in-palette indexes into the 8-bit rows so that some pixels take real palette
        // colours.
        if (bits == 8) pixels[0] = 1, pixels[1] = 2, pixels[stride] = 0;
        const std::vector<TPaletteEntry> colours = bits <= 8 ? palette : std::vector<TPaletteEntry>{};
        // Eight zero bytes are two empty 4-byte mask rows, so every pixel is opaque.
        TIcon icon = Load(IconFile({{5, 2, static_cast<uint16_t>(bits), IconDib(5, 2, bits, colours, pixels, Bytes(8))}}));

        Bytes dib = IconDib(5, 2, bits, colours, pixels, {});
        dib[8] = 2;  // a plain DIB: the height of the colour rows alone
        TReadOnlyMemoryStream stream(dib.data(), static_cast<int64_t>(dib.size()));
        TBitmap colour;
        colour.LoadFromStream(stream);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(icon.Pixel(x, y), colour.Pixel(x, y)) << x << "," << y;
                EXPECT_EQ(Alpha(icon, x, y), 255);
            }
    }
}

TEST(Icon, BadFilesAreClearErrors) {
    Bytes outside = IconFile({{1, 1, 8, Plain(1, 8, {})}});
    // Byte 18 is the low byte of the first entry's image offset, normally 22; 0xFF lies past the
    // 78-byte file, and 4 lies inside the header.
    outside[18] = 0xFF;  // the image's offset
    Bytes inDirectory = IconFile({{1, 1, 8, Plain(1, 8, {})}});
    inDirectory[18] = 4;
    struct Case { const char* what; Bytes file; std::string message; };
    // Three directory entries need 54 bytes, but that file holds 26; the image that is no DIB gets
    // the bitmap reader's own message.
    const Case cases[] = {
        {"a bitmap", ReadFile(FixturePath("platform/bmp24.bmp")), "Not a Windows icon file"},
        {"too short", {0, 0, 1}, "Not a Windows icon file"},
        {"no images", ByteWriter().U16LE(0).U16LE(1).U16LE(0).Data, "The icon file holds no images"},
        {"directory past the end", ByteWriter().U16LE(0).U16LE(1).U16LE(3).Fill(20).Data,
         "The icon directory runs past the end of the file"},
        {"image past the end", outside, "Icon image 0 lies outside the file"},
        {"image inside the directory", inDirectory, "Icon image 0 lies outside the file"},
        {"a PNG image", IconFile({{16, 16, 8, Plain(16, 8, {})}, {48, 48, 32, PngImage}}),
         "The icon's image is stored as PNG, which this program cannot read from icons yet"},
        {"an absurd size", IconFile({{16, 16, 4, IconDib(0xFFF910, 16, 4, {}, {}, {})}}),
         "The icon's image is too large (16775440 x 16 pixels)"},
        {"an image that is no DIB", IconFile({{1, 1, 8, ByteWriter().Text("junk").Fill(44).Data}}),
         "Not a Windows bitmap file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Load(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    TIcon icon;
    TMemoryStream out;
    EXPECT_THROW(icon.SaveToStream(out), EInvalidGraphic);
}
