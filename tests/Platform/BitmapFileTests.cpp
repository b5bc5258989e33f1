/*
 * Tests the BMP reader and writer of TBitmap, mostly on bitmaps built byte by byte: InfoHeader
 * writes a 40-byte info header, Bmp appends a grey palette and the pixel bytes, and BmpFile puts
 * the 14-byte file header in front with the pixel offset. Load reads such bytes from a memory
 * stream, and LoadFixture reads sample files. Results are checked through Pixel, ScanLine or
 * Indices, or against PAM reference decodes through SamePixels. The cases cover run-length bounds,
 * cut-short data, alpha rules, bit-field masks, short palettes, header errors, size limits and
 * save-then-load round trips.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/Streams.h"
#include "ReferencePicture.h"
#include "support/TestSupport.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// A Windows 3 info header (40 bytes).
ByteWriter InfoHeader(int32_t width, int32_t height, unsigned bits, uint32_t compression = 0, uint32_t colours = 0) {
    ByteWriter w;
    // Fields in order: header size 40, width, height, planes 1, bit count. The casts keep the
    // two's-complement bits of negative values such as a top-down height.
    w.U32LE(40).U32LE(static_cast<uint32_t>(width)).U32LE(static_cast<uint32_t>(height)).U16LE(1).U16LE(bits);
    // Compression, image size 0, a resolution of 2835 pixels per metre (about 72 per inch) in both
    // axes, colours used, colours important 0.
    w.U32LE(compression).U32LE(0).U32LE(2835).U32LE(2835).U32LE(colours).U32LE(0);
    return w;
}

// A BMP file around a DIB whose pixels start `pixelOffset` bytes into the DIB.
Bytes BmpFile(const Bytes& dib, uint32_t pixelOffset) {
    ByteWriter w;
    // The 14-byte file header is "BM", the file size, two reserved 16-bit zeros written as one
    // U32, and the pixel offset counted from the file start. For example, pixelOffset 10 gives 24.
    w.Text("BM").U32LE(static_cast<uint32_t>(14 + dib.size())).U32LE(0).U32LE(14 + pixelOffset).Raw(dib);
    return w.Data;
}

// A BMP of the given header, palette entries i -> (i, i, i) and pixel bytes.
Bytes Bmp(ByteWriter header, unsigned paletteEntries, const Bytes& pixels) {
    // Palette entries are written blue, green, red, reserved, so entry i is the grey (i, i, i).
    for (unsigned i = 0; i < paletteEntries; ++i) header.U8(i).U8(i).U8(i).U8(0);
    // The offset lands right after the header and palette. For example, 40 + 16 * 4 = 104 for a
    // 16-colour palette, or 118 in the file.
    auto offset = static_cast<uint32_t>(header.Size());
    header.Raw(pixels);
    return BmpFile(header.Data, offset);
}

TBitmap Load(const Bytes& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TBitmap b;
    b.LoadFromStream(stream);
    return b;
}

TBitmap LoadFixture(const std::string& name) {
    TBitmap b;
    b.LoadFromFile(FixturePath("platform/" + name).string());
    return b;
}

// Palette indices of an Indexed4 or Indexed8 bitmap, one string of hex digits per row, top first.
std::vector<std::string> Indices(const TBitmap& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x) {
            // In 4-bit rows an even x takes the high nibble and an odd x the low one, so byte 0x12
            // gives "12". Other formats read one byte per x.
            unsigned v = b.PixelFormat() == BitmapFormat::Indexed4 ? (b.ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                                    : b.ScanLine(y)[x];
            // Only the low four bits are shown, so an index above 15 appears as its last hex
            // digit.
            row += "0123456789ABCDEF"[v & 15];
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(BitmapFile, DecodesLikeImageMagickPixelForPixel) {
    struct Case { const char* name; BitmapFormat format; };
    const Case cases[] = {
        {"bmp1", BitmapFormat::Indexed1},   {"bmp4", BitmapFormat::Indexed4},  {"bmp8", BitmapFormat::Indexed8},
        {"rle8", BitmapFormat::Indexed8},   {"rle4", BitmapFormat::Indexed4},  {"os2", BitmapFormat::Indexed4},
        {"bmp24", BitmapFormat::Rgb24},     {"topdown24", BitmapFormat::Rgb24}, {"rgb555", BitmapFormat::Rgb15},
        {"bf555", BitmapFormat::Rgb15},     {"bf565", BitmapFormat::Rgb16},    {"argb4444", BitmapFormat::Rgb32},
        {"bmp32a", BitmapFormat::Rgb32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b = LoadFixture(std::string(c.name) + ".bmp");
        EXPECT_EQ(b.PixelFormat(), c.format) << BitmapFormatName(b.PixelFormat());
        // The reference is a PAM file decoded by ImageMagick.
        ReferencePicture reference = ReadPam(std::string("platform/") + c.name + ".pam");
        // ImageMagick widens a 4-bit channel v to v * 16; it is v * 17 here, so that 15 is 255.
        if (std::string(c.name) == "argb4444")
            for (uint8_t& sample : reference.Samples) sample = static_cast<uint8_t>((sample >> 4) * 17);
        EXPECT_TRUE(SamePixels(b, reference));
    }
}

TEST(BitmapFile, ReadsHeaderlessDibsAndBitmapsInsideLargerStreams) {
    Bytes file = ReadFile(FixturePath("platform/bmp8.bmp"));
    // Dropping the first 14 bytes removes the file header and leaves a bare DIB starting with its
    // header size.
    TBitmap dib = Load(Bytes(file.begin() + 14, file.end()));
    EXPECT_TRUE(SamePixels(dib, ReadPam("platform/bmp8.pam")));

    // Offsets count from where the bitmap starts; the stream is left after its last pixel.
    for (const char* name : {"bmp24.bmp", "rle4.bmp"}) {
        SCOPED_TRACE(name);
        Bytes bmp = ReadFile(FixturePath(std::string("platform/") + name));
        ByteWriter w;
        w.Text("junk!").Raw(bmp).Text("trailing");
        TMemoryStream stream(w.Data);
        // Five junk bytes come first, so the bitmap starts at position 5, and its offsets must be
        // counted from there, not from 0.
        stream.SetPosition(5);
        TBitmap b;
        b.LoadFromStream(stream);
        // The reader stops right after the bitmap and leaves the "trailing" text unread.
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(5 + bmp.size()));
        EXPECT_EQ(Indices(b), Indices(LoadFixture(name)));
    }

    // OS/2 2.x headers may stop after the bit count; the missing fields read as zero.
    ByteWriter os2;
    // A 16-byte OS/2 2.x header: width 2, height 1, planes 1, 24 bits. Then two BGR pixels and two
    // padding bytes fill the 4-byte-aligned row of 8.
    os2.U32LE(16).U32LE(2).U32LE(1).U16LE(1).U16LE(24).Raw({1, 2, 3, 4, 5, 6, 0, 0});
    TBitmap b = Load(os2.Data);
    EXPECT_EQ(b.PixelFormat(), BitmapFormat::Rgb24);
    // The second pixel's bytes 4, 5, 6 are blue, green, red, which gives RGB(6, 5, 4).
    EXPECT_EQ(b.Pixel(1, 0), RGBColor(6, 5, 4));
}

TEST(BitmapFile, RunLengthDataNeverLeavesTheBitmap) {
    struct Case { const char* what; int32_t height; unsigned bits; Bytes data; std::vector<std::string> rows; };
    const Case cases[] = {
        {"a run past the row end is cut there", 3, 8, {6, 7, 0, 0, 0, 1}, {"0000", "0000", "7777"}},
        {"a delta beyond the bitmap drops what follows", 3, 8, {1, 5, 0, 2, 10, 0, 1, 6, 0, 2, 0, 5, 1, 9, 0, 1},
         {"0000", "0000", "5000"}},
        {"an absolute run cut by the end of the data", 3, 8, {0, 4, 1, 2}, {"0000", "0000", "1200"}},
        {"ends of line past the last row", 3, 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 3}, {"0000", "0000", "0000"}},
        {"an odd absolute run is padded, the end marker may be missing", 3, 8, {0, 3, 1, 2, 3, 0, 1, 4},
         {"0000", "0000", "1234"}},
        {"an early end leaves the rest cleared", 3, 8, {2, 9, 0, 1, 4, 8}, {"0000", "0000", "9900"}},
        {"top-down rows", -2, 8, {4, 1, 0, 0, 4, 2, 0, 1}, {"1111", "2222"}},
        {"RLE4 nibbles alternate and are cut at the row end", 2, 4, {3, 0x12, 0, 3, 0x45, 0x60, 0, 1},
         {"0000", "1214"}},
        {"an RLE4 absolute run cut mid-byte", 1, 4, {0, 7, 0xAB}, {"AB00"}},
        {"a delta whose bytes are missing", 1, 8, {1, 3, 0, 2, 1}, {"3000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compression 1 is RLE8 and 2 is RLE4. Sixteen palette entries give every index 0–15 a
        // colour.
        TBitmap b = Load(Bmp(InfoHeader(4, c.height, c.bits, c.bits == 8 ? 1 : 2, 16), 16, c.data));
        EXPECT_EQ(Indices(b), c.rows);
    }
}

TEST(BitmapFile, TruncatedPixelDataKeepsWhatArrivedAndClearsTheRest) {
    // 24 bits, 2 x 3, bottom-up rows of 8 bytes: the bottom row, then 4 bytes of the next.
    TBitmap b = Load(Bmp(InfoHeader(2, 3, 24), 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10}));
    EXPECT_EQ(b.Pixel(0, 2), RGBColor(3, 2, 1));
    EXPECT_EQ(b.Pixel(1, 2), RGBColor(6, 5, 4));
    EXPECT_EQ(b.Pixel(0, 1), RGBColor(9, 8, 7));
    // A pixel that arrived only in part is cleared entirely, not kept half-filled.
    EXPECT_EQ(b.ScanLine(1)[3], 0) << "the byte of a cut pixel stays cleared";
    EXPECT_EQ(b.Pixel(0, 0), clBlack);

    // 32 bits without alpha: what arrived is opaque, what did not stays clear (alpha 0).
    TBitmap c = Load(Bmp(InfoHeader(1, 2, 32), 0, {1, 2, 3, 0}));
    EXPECT_EQ(c.ScanLine(1)[3], 255);
    EXPECT_EQ(c.ScanLine(0)[3], 0);
    // No pixel data at all.
    TBitmap d = Load(Bmp(InfoHeader(3, 3, 8, 0, 2), 2, {}));
    // With no pixel bytes at all, every index is 0.
    EXPECT_EQ(Indices(d), (std::vector<std::string>{"000", "000", "000"}));
}

TEST(BitmapFile, AlphaOf32BitPixels) {
    struct Case { const char* what; ByteWriter header; Bytes pixels; uint8_t alpha0, alpha1; };
    // Compression 3 is bit fields with three masks after the header; 6 adds a fourth, alpha mask.
    ByteWriter fields = InfoHeader(2, 1, 32, 3);
    fields.U32LE(0xFF0000).U32LE(0xFF00).U32LE(0xFF);
    ByteWriter alphaFields = InfoHeader(2, 1, 32, 6);
    alphaFields.U32LE(0xFF0000).U32LE(0xFF00).U32LE(0xFF).U32LE(0xFF000000);
    const Case cases[] = {
        {"a fourth byte that is zero everywhere means opaque", InfoHeader(2, 1, 32), {1, 2, 3, 0, 4, 5, 6, 0}, 255,
         255},
        {"a fourth byte used anywhere is alpha", InfoHeader(2, 1, 32), {1, 2, 3, 0, 4, 5, 6, 128}, 0, 128},
        {"masks without alpha are opaque", fields, {1, 2, 3, 9, 4, 5, 6, 7}, 255, 255},
        {"an alpha mask", alphaFields, {1, 2, 3, 9, 4, 5, 6, 0}, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b = Load(Bmp(c.header, 0, c.pixels));
        ASSERT_EQ(b.PixelFormat(), BitmapFormat::Rgb32);
        // Every case shares the same colour bytes, so only the alpha handling differs between
        // them.
        EXPECT_EQ(b.Pixel(1, 0), RGBColor(6, 5, 4));
        EXPECT_EQ(b.ScanLine(0)[3], c.alpha0);
        EXPECT_EQ(b.ScanLine(0)[7], c.alpha1);
    }
}

TEST(BitmapFile, BitFieldMasksOfAnyLayout) {
    struct Case {
        const char* what;
        unsigned bits;
        uint32_t red, green, blue, alpha;
        Bytes pixel;
        BitmapFormat format;
        TColor colour;
        uint8_t alphaValue;
    };
    const Case cases[] = {
        {"4-bit channels in reverse order", 16, 0x000F, 0x00F0, 0x0F00, 0, {0x5F, 0x0A}, BitmapFormat::Rgb24,
         RGBColor(0xFF, 0x55, 0xAA), 255},
        {"1-5-5-5 with alpha", 16, 0x7C00, 0x03E0, 0x001F, 0x8000, {0x1F, 0x00, 0x00, 0xFC}, BitmapFormat::Rgb32,
         RGBColor(0, 0, 0xFF), 0},
        {"3-3-2", 16, 0x00E0, 0x001C, 0x0003, 0, {0x6E, 0x00}, BitmapFormat::Rgb24, RGBColor(0x6D, 0x6D, 0xAA), 255},
        {"masks all zero mean 5-5-5", 16, 0, 0, 0, 0, {0x00, 0x7C}, BitmapFormat::Rgb15, RGBColor(0xFF, 0, 0), 255},
        {"red in the top byte", 32, 0xFF000000, 0xFF0000, 0xFF00, 0, {0x00, 0x30, 0x20, 0x10}, BitmapFormat::Rgb32,
         RGBColor(0x10, 0x20, 0x30), 255},
        {"10-10-10", 32, 0x3FF00000, 0xFFC00, 0x3FF, 0, {0xFF, 0x03, 0x00, 0x20}, BitmapFormat::Rgb32,
         RGBColor(0x80, 0x00, 0xFF), 255},
        {"a mask with holes", 16, 0x0F0F, 0x00F0, 0xF000, 0, {0x00, 0x0F}, BitmapFormat::Rgb24, RGBColor(0xF0, 0, 0),
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The alpha mask, when present, needs compression 6; three masks go with 3.
        ByteWriter h = InfoHeader(2, 1, c.bits, c.alpha ? 6 : 3);
        h.U32LE(c.red).U32LE(c.green).U32LE(c.blue);
        if (c.alpha) h.U32LE(c.alpha);
        Bytes pixels = c.pixel;  // the second pixel is zero unless given
        // Eight bytes cover two pixels at either 16 or 32 bits per pixel.
        pixels.resize(8);
        TBitmap b = Load(Bmp(h, 0, pixels));
        EXPECT_EQ(b.PixelFormat(), c.format) << BitmapFormatName(b.PixelFormat());
        EXPECT_EQ(b.Pixel(0, 0), c.colour) << std::hex << b.Pixel(0, 0);
        if (c.format == BitmapFormat::Rgb32) {
            EXPECT_EQ(b.ScanLine(0)[3], c.alphaValue);
        }
    }
}

TEST(BitmapFile, PalettesShorterThanTheBitDepth) {
    // Two colours declared for 8 bits: indices past them show black.
    TBitmap b = Load(Bmp(InfoHeader(3, 1, 8, 0, 2), 2, {1, 2, 0, 0}));
    ASSERT_EQ(b.Palette().size(), 2u);
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(1, 1, 1));
    EXPECT_EQ(b.Pixel(1, 0), clBlack);

    // A pixel offset inside the palette keeps the entries before it.
    ByteWriter h = InfoHeader(2, 1, 4);
    h.Raw({10, 20, 30, 0, 40, 50, 60, 0});
    ByteWriter file;
    // The colours-used field is 0, but the pixel offset 14 + 40 + 8 leaves room for only two
    // palette entries before the pixels. The file-size field is 0.
    file.Text("BM").U32LE(0).U32LE(0).U32LE(14 + 40 + 8).Raw(h.Data).Raw({0x10, 0, 0, 0});
    TBitmap c = Load(file.Data);
    ASSERT_EQ(c.Palette().size(), 2u);
    // Byte 0x10 gives index 1 for x = 0 and 0 for x = 1. Entries are stored BGR, so {40, 50, 60}
    // is RGB(60, 50, 40).
    EXPECT_EQ(c.Pixel(0, 0), RGBColor(60, 50, 40));
    EXPECT_EQ(c.Pixel(1, 0), RGBColor(30, 20, 10));
}

TEST(BitmapFile, BadHeadersAreClearErrors) {
    // A headerless DIB claiming 2^30 palette entries, which cannot fit in what follows.
    ByteWriter hugeColours = InfoHeader(1, 1, 24, 0, 0x40000000);
    ByteWriter os2Huffman;
    // A 64-byte OS/2 2.x header, 20 bytes of fields plus 44 of filler, with 1 bit and compression
    // 3.
    os2Huffman.U32LE(64).U32LE(1).U32LE(1).U16LE(1).U16LE(1).U32LE(3).Fill(44);
    struct Case { const char* what; Bytes file; const char* message; };
    const Case cases[] = {
        {"not a bitmap", ByteWriter().Text("GIF89a, not a bitmap at all").Data, "Not a Windows bitmap file"},
        {"empty", {}, "Not a Windows bitmap file"},
        {"file header cut short", ByteWriter().Text("BM").Fill(6).Data, "The bitmap file is too short for its header"},
        {"info header cut short", BmpFile(ByteWriter().U32LE(40).Fill(20).Data, 40),
         "The bitmap header of 40 bytes runs past the end of the file"},
        {"tiny header size", BmpFile(ByteWriter().U32LE(8).Fill(40).Data, 40), "Invalid bitmap header size 8"},
        {"negative width", Bmp(InfoHeader(-5, 3, 24), 0, {}), "Invalid bitmap size -5 x 3"},
        {"height that cannot be negated", Bmp(InfoHeader(5, INT32_MIN, 24), 0, {}),
         "Invalid bitmap size 5 x -2147483648"},
        {"palette of 300 colours", Bmp(InfoHeader(1, 1, 8, 0, 300), 0, {}), "Invalid bitmap palette size 300"},
        {"pixels past the end", BmpFile(InfoHeader(1, 1, 24).Data, 4000),
         "The bitmap's pixel data offset 4014 lies outside the file"},
        {"pixels inside the header", BmpFile(InfoHeader(1, 1, 24).Data, 10),
         "The bitmap's pixel data offset 24 lies inside its header"},
        {"palette past the end of a DIB", hugeColours.Data, "The bitmap's palette runs past the end of the file"},
        {"7 bits", Bmp(InfoHeader(1, 1, 7), 0, {0}), "Unsupported bitmap bit count 7 with compression 0"},
        {"RLE8 of 4 bits", Bmp(InfoHeader(1, 1, 4, 1), 16, {0}), "Unsupported bitmap bit count 4 with compression 1"},
        {"bit fields of 24 bits", Bmp(InfoHeader(1, 1, 24, 3), 3, {0}),
         "Unsupported bitmap bit count 24 with compression 3"},
        {"JPEG inside", Bmp(InfoHeader(1, 1, 0, 4), 0, {0}), "Bitmaps holding JPEG or PNG data are not supported"},
        {"unknown compression", Bmp(InfoHeader(1, 1, 24, 9), 0, {0}), "Unsupported bitmap compression 9"},
        {"OS/2 Huffman", os2Huffman.Data, "OS/2 bitmaps with Huffman or RLE24 compression are not supported"},
        {"OS/2 bitmap array", ByteWriter().Text("BA").Fill(40).Data,
         "OS/2 bitmap arrays, icons and pointers are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Load(c.file);
            // Reaching this line means Load accepted a bad file.
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // Only EInvalidGraphic is caught; another exception type escapes and fails the test.
            EXPECT_EQ(e.Message, c.message);
        }
    }
}

TEST(BitmapFile, SizesBeyondTheBitmapLimitRaiseOutOfResourcesBeforeAllocating) {
    // 70000 x 70000 at 3 bytes per pixel is about 14.7 billion bytes. The header alone is enough
    // to refuse it.
    EXPECT_THROW(Load(Bmp(InfoHeader(70000, 70000, 24), 0, {})), EOutOfResources);
    EXPECT_THROW(Load(Bmp(InfoHeader(0x7FFFFFFF, -0x7FFFFFFF, 1), 0, {})), EOutOfResources);
    ByteWriter rle = InfoHeader(60000, 60000, 8, 1, 1);
    // The two RLE bytes given do not matter, because the size is refused before any decoding.
    EXPECT_THROW(Load(Bmp(rle, 1, {0, 1})), EOutOfResources);
}

TEST(BitmapFile, SavedBitmapsLoadBackUnchanged) {
    const BitmapFormat formats[] = {BitmapFormat::Indexed1, BitmapFormat::Indexed4, BitmapFormat::Indexed8,
                                    BitmapFormat::Rgb15,    BitmapFormat::Rgb16,    BitmapFormat::Rgb24,
                                    BitmapFormat::Rgb32};
    for (BitmapFormat format : formats) {
        SCOPED_TRACE(BitmapFormatName(format));
        TBitmap b;
        b.SetPixelFormat(format);
        // Width 13 makes the rows need padding at every depth below 32 bits, so padding handling
        // is covered.
        b.SetSize(13, 5);
        // Indexed1 keeps its two-entry palette; the other indexed formats get three entries.
        if (b.Palette().size() > 2) b.SetPalette({{1, 2, 3, 0}, {200, 100, 50, 0}, {7, 8, 9, 0}});
        uint32_t seed = 12345;
        for (int y = 0; y < b.Height(); ++y)
            for (size_t i = 0; i < b.RowStride(); ++i)
                b.ScanLine(y)[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        TMemoryStream stream;
        b.SaveToStream(stream);
        stream.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(stream);
        EXPECT_EQ(back.PixelFormat(), format);
        // Loading must consume exactly what saving wrote, no more and no less.
        EXPECT_EQ(stream.Position(), stream.Size());
        ASSERT_EQ(back.Height(), b.Height());
        for (int y = 0; y < b.Height(); ++y) {
            EXPECT_EQ(std::memcmp(back.ScanLine(y), b.ScanLine(y), b.RowStride()), 0) << "row " << y;
            for (int x = 0; x < b.Width(); ++x) EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y));
        }
    }
}

TEST(BitmapFile, SavingWithoutAlphaAndEmptyBitmaps) {
    // A 32-bit bitmap whose alpha is zero everywhere is written (and read back) as opaque.
    TBitmap b;
    // A DeviceDependent bitmap is saved as 32-bit, so it loads back as Rgb32.
    b.SetPixelFormat(BitmapFormat::DeviceDependent);
    b.SetSize(2, 1);
    b.ScanLine(0)[0] = 9;
    TMemoryStream stream;
    b.SaveToStream(stream);
    stream.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.PixelFormat(), BitmapFormat::Rgb32);
    // Byte 0 is blue, so 9 there reads back as RGB(0, 0, 9).
    EXPECT_EQ(back.Pixel(0, 0), RGBColor(0, 0, 9));
    // All alpha bytes were 0, so it is written and read back as opaque.
    EXPECT_EQ(back.ScanLine(0)[3], 255);

    TBitmap empty;
    empty.SetPixelFormat(BitmapFormat::Rgb24);
    TMemoryStream emptyStream;
    empty.SaveToStream(emptyStream);
    emptyStream.SetPosition(0);
    back.LoadFromStream(emptyStream);
    // A 0 x 0 bitmap round-trips as empty, keeping its pixel format.
    EXPECT_TRUE(back.Empty());
    EXPECT_EQ(back.PixelFormat(), BitmapFormat::Rgb24);

    // No rows of nothing to walk through, however many the header claims.
    TBitmap none = Load(Bmp(InfoHeader(0, 0x7FFFFFFF, 24), 0, {}));
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.Height(), 0);
}
