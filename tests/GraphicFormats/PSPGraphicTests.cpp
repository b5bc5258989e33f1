/*
 * Unit tests for TPSPGraphic that build whole Paint Shop Pro files in memory with the test::psp
 * helpers (File, LayerBank, Block, PaletteBlock, Deflate) and load them through a read-only memory
 * stream. The tests cover probing, the attribute fields ReadProperties fills, pixel decoding
 * across versions, storages and depths, palettes, chunk lengths, which layers and channels are
 * taken, and the messages and exception types of refused files. They also cover the order of
 * progress events and loading by file name through the format registry. Only the registry test
 * touches state beyond its own locals, and it resets the registry before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/PSPBuilder.h"
#include "GraphicFormats/PSPGraphic.h"
#include "Platform/Colors.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::Concat;
using namespace test::psp;

// Reads the file from its first byte; any exception LoadFromStream throws reaches the caller, and
// the refusal and truncation tests depend on that.
void Load(TPSPGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

// Red goes in the low byte, green in the next and blue in the third, the order Pixel returns; e.g.
// Colour(1, 2, 3) is 0x030201.
TColor Colour(unsigned r, unsigned g, unsigned b) { return static_cast<TColor>(r | g << 8 | b << 16); }

// A version 4 file of one raster layer with the given channels.
Bytes OneLayer(const Attributes& a, std::vector<Channel> channels, uint16_t major = 4,
               std::initializer_list<Bytes> before = {}) {
    Layer layer;
    // Version 3 marks a raster layer as type 0 and later versions as type 1. The reader takes only
    // that type, as LayersThatAreNotRasterAreSkipped shows.
    layer.Type = major == 3 ? 0 : 1;
    layer.Channels = std::move(channels);
    // Any extra blocks in before, such as a palette, follow the attributes, and the layer bank is
    // appended last.
    Bytes file = File(major, a, before);
    const Bytes bank = LayerBank(major, a, {layer});
    file.insert(file.end(), bank.begin(), bank.end());
    return file;
}

// The header-only case has no attributes block and is refused. A signature differing only in case
// is accepted, but one differing in a letter is not.
TEST(PSPGraphic, ProbeAcceptsVersion3AndLaterWithSignatureInAnyCase) {
    const Attributes a;
    struct Case {
        const char* Name;
        Bytes File;
        bool Expected;
    } cases[] = {
        {"version 3", File(3, a, {}), true},
        {"version 5", File(5, a, {}), true},
        {"lower case", Concat({FileHeader(4, "paint shop pro image file\n\x1a"), AttributesBlock(4, a)}), true},
        {"version 2", File(2, a, {}), false},
        {"other signature", Concat({FileHeader(4, "Paint Shop Pro Image Fila"), AttributesBlock(4, a)}), false},
        {"header alone", FileHeader(4), false},
    };
    for (const Case& c : cases) {
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        stream.SetPosition(0);
        EXPECT_EQ(TPSPGraphic::ProbeStream(stream), c.Expected) << c.Name;
        // The probe must leave the stream where it found it, so the loader can then read from the
        // start.
        EXPECT_EQ(stream.Position(), 0) << c.Name;
    }
}

TEST(PSPGraphic, LowerCaseSignatureLoads) {
    const Attributes a{.Width = 2, .Height = 1, .Grey = true};
    Bytes file = OneLayer(a, {{.Type = 0, .Data = {10, 200}}});
    // Only the 25 letters of the signature are lowered; the bytes after them stay as File wrote
    // them.
    std::memcpy(file.data(), "paint shop pro image file", 25);
    TPSPGraphic image;
    Load(image, file);
    EXPECT_EQ(image.ScanLine(0)[1], 200);
}

// Resolution unit 1 keeps 100 as it stands, while unit 2 gives 254 (100 times 2.54). The remaining
// cases leave the resolution at the default and expect 72. Compression 9 is not refused here and
// is reported as Unspecified.
TEST(PSPGraphic, ReadPropertiesFillsTheAttributes) {
    struct Case {
        uint16_t Major;
        Attributes A;
        ColorScheme Scheme;
        uint8_t Bits, Samples;
        CompressionKind Compression;
        float Resolution;
    } cases[] = {
        {3, {.Width = 7, .Height = 5, .Resolution = 100, .ResolutionUnit = 1, .Compression = 0, .BitDepth = 24},
         ColorScheme::RGB, 8, 3, CompressionKind::Uncompressed, 100},
        {4, {.Width = 9, .Height = 2, .Resolution = 100, .ResolutionUnit = 2, .Compression = 1, .BitDepth = 8},
         ColorScheme::Indexed, 8, 1, CompressionKind::RunLength, 254},
        {5, {.Compression = 2, .BitDepth = 8, .Grey = true}, ColorScheme::Gray, 8, 1, CompressionKind::Deflate, 72},
        {4, {.Compression = 3, .BitDepth = 4}, ColorScheme::Indexed, 4, 1, CompressionKind::Jpeg, 72},
        {4, {.Compression = 9, .BitDepth = 1, .Grey = true}, ColorScheme::Gray, 1, 1, CompressionKind::Unspecified,
         72},
    };
    for (const Case& c : cases) {
        const Bytes file = File(c.Major, c.A, {});
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        TPSPGraphic image;
        ASSERT_TRUE(image.ReadProperties(stream, 0));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.FormatVersion, c.Major);
        EXPECT_EQ(p.Width, c.A.Width);
        EXPECT_EQ(p.Height, c.A.Height);
        EXPECT_EQ(p.Scheme, c.Scheme);
        EXPECT_EQ(p.BitsPerSample, c.Bits);
        EXPECT_EQ(p.SamplesPerPixel, c.Samples);
        // The bits per pixel are the product of the sample depth and the count, e.g. 8 times 3
        // gives 24 for RGB.
        EXPECT_EQ(p.BitsPerPixel, c.Bits * c.Samples);
        EXPECT_EQ(p.Compression, c.Compression);
        EXPECT_FLOAT_EQ(p.XResolution, c.Resolution);
        EXPECT_FLOAT_EQ(p.YResolution, c.Resolution);
        // With no blocks after the attributes, the end of that block is the end of the file.
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(file.size())) << "at the end of the attributes block";
    }
    const Bytes old = File(2, {}, {});
    TReadOnlyMemoryStream stream(old.data(), static_cast<int64_t>(old.size()));
    TPSPGraphic image;
    // ReadProperties reports version 2 by returning false rather than by throwing.
    EXPECT_FALSE(image.ReadProperties(stream, 0));
}

// Every version, storage and depth over the same 10 x 3 picture.
TEST(PSPGraphic, DecodesEveryDepthAndStorage) {
    const int w = 10, h = 3;
    // The pattern shifts by three each row: row 0 begins 0, 1, 2, 3, row 1 begins 3, 0, 1 and row
    // 2 begins 2, 3, 0.
    auto index = [](int x, int y) { return unsigned((x + 3 * y) % 4); };
    // Rows as the file stores them: 1 bit (w + 7) / 8, 4 bits w / 2 + 1, 8 bits w bytes.
    auto packedRows = [&](unsigned depth) {
        // For width 10 these are 2 bytes at 1 bit, 6 bytes at 4 bits (one byte more than the
        // pixels fill) and 10 bytes at 8 bits.
        const size_t row = depth == 1 ? (w + 7) / 8 : depth == 4 ? w / 2 + 1 : w;
        Bytes data(row * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // At 1 bit only the low bit of the index fits, so only palette entries 0 and 1
                // appear.
                const unsigned v = depth == 1 ? index(x, y) & 1 : index(x, y);
                const size_t bit = size_t(x) * depth;
                // Pixels are packed from the most significant bit. At 4 bits, x = 3 starts at bit
                // 12, which lands in byte 1 with shift 0, the low nibble. At 1 bit, x = 9 lands in
                // byte 1 with shift 6.
                data[y * row + bit / 8] |= uint8_t(v << (8 - depth - bit % 8));
            }
        return data;
    };
    const std::vector<test::psp::Rgb> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 250}};
    // Each version is crossed with each of the three storages (0, 1, 2), so every combination is
    // decoded from the same pixels.
    for (uint16_t major : {3, 4, 6}) {
        for (uint16_t compression : {0, 1, 2}) {
            for (unsigned depth : {1u, 4u, 8u}) {
                SCOPED_TRACE(testing::Message() << "v" << major << " c" << compression << " " << depth << " bit");
                const Attributes a{.Width = w, .Height = h, .Compression = compression, .BitDepth = uint16_t(depth)};
                // The palette block goes before the layer bank, and it serves every depth.
                const Bytes file = OneLayer(a, {{.Type = 0, .Data = packedRows(depth)}}, major,
                                            {PaletteBlock(major, palette)});
                TPSPGraphic image;
                Load(image, file);
                ASSERT_EQ(image.Width(), w);
                ASSERT_EQ(image.Height(), h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // The expected index is reduced in the same way the data were packed.
                        const auto e = palette[depth == 1 ? index(x, y) & 1 : index(x, y)];
                        ASSERT_EQ(image.Pixel(x, y), Colour(e.R, e.G, e.B)) << x << "," << y;
                    }
            }
            SCOPED_TRACE(testing::Message() << "v" << major << " c" << compression << " 24 bit");
            const Attributes a{.Width = w, .Height = h, .Compression = compression, .BitDepth = 24};
            Bytes red(w * h), green(w * h), blue(w * h);
            for (int i = 0; i < w * h; ++i) {
                // Each value fits in a byte for the 30 pixels: red runs up to 203 and green from
                // 100 to 129. Blue changes halfway through row 1, so a shifted row would show.
                red[i] = uint8_t(i * 7);
                green[i] = uint8_t(100 + i);
                blue[i] = uint8_t(i < 15 ? 5 : 250);
            }
            TPSPGraphic image;
            // Channel types 1, 2 and 3 are matched to red, green and blue by the Colour comparison
            // below.
            Load(image, OneLayer(a, {{.Type = 1, .Data = red}, {.Type = 2, .Data = green}, {.Type = 3, .Data = blue}},
                                 major));
            ASSERT_EQ(image.PixelFormat(), BitmapFormat::Rgb24);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(image.Pixel(i % w, i / w), Colour(red[i], green[i], blue[i])) << i;
        }
    }
}

// With 5-byte rows, row 1 would begin at the 0xFF pad and read FF A0 00 00 00. Both checks on row
// 1 would then fail.
TEST(PSPGraphic, FourBitRowsOfWidthTenAreSixBytes) {
    const Attributes a{.Width = 10, .Height = 2, .BitDepth = 4, .Grey = true};
    // Row 1 starts at byte 6: its first pixel is 0xA, its last 0x5.
    const Bytes data = {0, 0, 0, 0, 0, 0xFF, 0xA0, 0, 0, 0, 0x05, 0xFF};
    TPSPGraphic image;
    Load(image, OneLayer(a, {{.Type = 0, .Data = data}}));
    // The bitmap keeps packed 4-bit indices, so each ScanLine byte holds two pixels.
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Indexed4);
    EXPECT_EQ(image.ScanLine(1)[0], 0xA0);
    EXPECT_EQ(image.ScanLine(1)[4], 0x05);
    EXPECT_EQ(image.ScanLine(0)[4], 0x00);
}

// A transparency channel (type 0) beside red, green and blue becomes the fourth byte of a
// 32-bit pixel.
TEST(PSPGraphic, FourChannelsGiveA32BitBitmapWithChannelZeroAsAlpha) {
    // The alpha channel is stored last in the file, yet it must land in the fourth byte of each
    // pixel. BitmapType 1 marks it as transparency.
    for (uint16_t major : {3, 5}) {
        const Attributes a{.Width = 2, .Height = 1, .Compression = 2, .BitDepth = 24};
        TPSPGraphic image;
        Load(image, OneLayer(a,
                             {{.Type = 1, .Data = {10, 11}},
                              {.Type = 2, .Data = {20, 21}},
                              {.Type = 3, .Data = {30, 31}},
                              {.Type = 0, .Data = {0x40, 0xC0}, .BitmapType = 1}},
                             major));
        ASSERT_EQ(image.PixelFormat(), BitmapFormat::Rgb32);
        const uint8_t* row = image.ScanLine(0);
        // Each pixel is stored as blue, green, red, then alpha; pixel 0 is 30, 20, 10, 0x40.
        EXPECT_EQ(Bytes(row, row + 8), (Bytes{30, 20, 10, 0x40, 31, 21, 11, 0xC0})) << "v" << major;
    }
}

// Without a palette block, a grey value v shows as (v, v, v). With one, the data become indices
// into the stored entries.
TEST(PSPGraphic, GreyImageKeepsTheRampUnlessThePaletteBlockIsPresent) {
    const Attributes a{.Width = 2, .Height = 1, .BitDepth = 8, .Grey = true};
    TPSPGraphic ramp;
    Load(ramp, OneLayer(a, {{.Type = 0, .Data = {0, 200}}}));
    EXPECT_EQ(ramp.Pixel(1, 0), Colour(200, 200, 200));
    TPSPGraphic own;
    Load(own, OneLayer(a, {{.Type = 0, .Data = {0, 1}}}, 4, {PaletteBlock(4, {{1, 2, 3}, {40, 50, 60}})}));
    EXPECT_EQ(own.Pixel(0, 0), Colour(1, 2, 3));
    EXPECT_EQ(own.Pixel(1, 0), Colour(40, 50, 60));
}

// The entry count is a 4-byte number: with a 2-byte count the entries would start two bytes
// early. Past 256 entries the first 256 are shown and the rest passed over.
TEST(PSPGraphic, PaletteCountIsFourBytesAndOnlyTheFirst256Show) {
    for (uint16_t major : {3, 4}) {
        std::vector<test::psp::Rgb> entries;
        // Entry i is (i, 255 − i mod 256, i / 2). For example, index 7 gives (7, 248, 3) and index
        // 255 gives (255, 0, 127).
        for (unsigned i = 0; i < 300; ++i) entries.push_back({uint8_t(i), uint8_t(255 - i % 256), uint8_t(i / 2)});
        const Attributes a{.Width = 3, .Height = 1, .BitDepth = 8};
        TPSPGraphic image;
        Load(image, OneLayer(a, {{.Type = 0, .Data = {0, 7, 255}}}, major, {PaletteBlock(major, entries)}));
        SCOPED_TRACE(major);
        // The palette stops at 256 entries even though 300 are stored.
        EXPECT_EQ(image.Palette().size(), 256u);
        EXPECT_EQ(image.Pixel(0, 0), Colour(0, 255, 0));
        EXPECT_EQ(image.Pixel(1, 0), Colour(7, 248, 3));
        EXPECT_EQ(image.Pixel(2, 0), Colour(255, 0, 127));
    }
}

// Chunk lengths count their own four bytes; bytes a later version adds to a chunk are passed
// over by that length.
TEST(PSPGraphic, ChunkLengthsCountThemselvesAndLongerChunksAreSkipped) {
    const Attributes a{.Width = 2, .Height = 1, .BitDepth = 8, .Grey = true};
    // The extra bytes at the end of the channel chunk (6), the layer info (9) and the bitmap info
    // (4) must each be passed over by their stated lengths. Getting any of them wrong moves the
    // read of the pixel data.
    Layer layer{.Type = 1, .Channels = {{.Type = 0, .Data = {33, 66}, .ChunkExtra = 6}}, .InfoExtra = 9,
                .BitmapInfoExtra = 4};
    for (uint16_t compression : {0, 1, 2}) {
        Attributes c = a;
        c.Compression = compression;
        TPSPGraphic image;
        Load(image, File(4, c, {LayerBank(4, c, {layer})}));
        EXPECT_EQ(image.Pixel(0, 0), Colour(33, 33, 33)) << compression;
        EXPECT_EQ(image.Pixel(1, 0), Colour(66, 66, 66)) << compression;
    }
}

TEST(PSPGraphic, LayersThatAreNotRasterAreSkipped) {
    const Attributes a{.Width = 1, .Height = 1, .BitDepth = 8, .Grey = true};
    // Floating (type 2) and vector (type 3) layers come before the raster layer.
    const Layer floating{.Type = 2, .Channels = {{.Type = 0, .Data = {11}}}};
    const Layer vector{.Type = 3, .Channels = {{.Type = 0, .Data = {22}}}};
    const Layer raster{.Type = 1, .Channels = {{.Type = 0, .Data = {99}}}};
    const Layer hidden{.Type = 1, .Channels = {{.Type = 0, .Data = {77}}}, .Visible = false};
    // An unknown block of id 0x11 given to LayerBank, and a block of id 9 before the bank, must
    // both be passed over.
    const Bytes otherBlock = Block(4, 0x11, Bytes(20, 0x7E));
    TPSPGraphic image;
    Load(image,
         File(4, a, {Block(4, 9, Bytes(5, 1)), LayerBank(4, a, {floating, vector, raster, hidden}, otherBlock)}));
    // The value 99 shows that neither the non-raster layers before it nor the hidden layer after
    // it supplied the pixel.
    EXPECT_EQ(image.ScanLine(0)[0], 99);

    // Version 3 takes only layers of type 0.
    const Layer oldOther{.Type = 1, .Channels = {{.Type = 0, .Data = {11}}}};
    // Type 1 is not taken in version 3, so the value 11 must not appear.
    const Layer oldRaster{.Type = 0, .Channels = {{.Type = 0, .Data = {55}}}};
    TPSPGraphic old;
    Load(old, File(3, a, {LayerBank(3, a, {oldOther, oldRaster})}));
    EXPECT_EQ(old.ScanLine(0)[0], 55);
}

TEST(PSPGraphic, FileWithoutSuitableLayerLoadsBlankAtItsSize) {
    const Attributes a{.Width = 4, .Height = 3, .BitDepth = 24};
    const Layer vector{.Type = 3, .Channels = {{.Type = 1, .Data = Bytes(12, 0xFF)}}};
    // A file with no layer bank and a file holding only a vector layer both take their size from
    // the attributes. Every pixel stays 0.
    for (const Bytes& file : {File(4, a, {}), File(4, a, {LayerBank(4, a, {vector})})}) {
        TPSPGraphic image;
        Load(image, file);
        EXPECT_EQ(image.Width(), 4);
        EXPECT_EQ(image.Height(), 3);
        EXPECT_EQ(image.Pixel(3, 2), Colour(0, 0, 0));
    }
}

// A channel the layer lacks reads as 0 (an opaque alpha when the transparency is missing);
// a channel shorter than its rows leaves the rest 0; a second channel of a type already read
// (a grey layer's transparency mask) does not replace the first.
TEST(PSPGraphic, MissingShortAndRepeatedChannelsStayInsideTheirBuffers) {
    const Attributes grey{.Width = 4, .Height = 2, .BitDepth = 8, .Grey = true};
    for (uint16_t compression : {0, 1, 2}) {
        SCOPED_TRACE(compression);
        Attributes a = grey;
        a.Compression = compression;
        TPSPGraphic missing;
        // A grey layer reads channel type 0; with only a type 7 channel, its pixels stay 0.
        Load(missing, OneLayer(a, {{.Type = 7, .Data = Bytes(8, 9)}}));
        EXPECT_EQ(missing.ScanLine(1)[3], 0);

        TPSPGraphic shortOne;
        Load(shortOne, OneLayer(a, {{.Type = 0, .Data = {1, 2, 3, 4, 5}}}));
        // Five bytes fill row 0 with 1 to 4 and start row 1 with 5; the rest of row 1 stays 0.
        EXPECT_EQ(Bytes(shortOne.ScanLine(1), shortOne.ScanLine(1) + 4), (Bytes{5, 0, 0, 0}));

        // More data than the rows need, and an uncompressed length that claims more still.
        TPSPGraphic longOne;
        // Only the 8 bytes the rows need are used, whatever the stated uncompressed length is.
        Load(longOne, OneLayer(a, {{.Type = 0, .Data = Bytes(64, 7), .UnpackedSize = 1 << 30}}));
        EXPECT_EQ(longOne.ScanLine(1)[3], 7);

        // A stated uncompressed length below the rows: only that much is taken.
        TPSPGraphic understated;
        Load(understated, OneLayer(a, {{.Type = 0, .Data = Bytes(8, 6), .UnpackedSize = 2}}));
        // An uncompressed length of 2 limits the data to the first two pixels, even though 8 bytes
        // are present.
        EXPECT_EQ(Bytes(understated.ScanLine(0), understated.ScanLine(0) + 4), (Bytes{6, 6, 0, 0}));

        TPSPGraphic masked;
        Load(masked,
             OneLayer(a, {{.Type = 0, .Data = Bytes(8, 40)}, {.Type = 0, .Data = Bytes(8, 255), .BitmapType = 1}}));
        // The second type 0 channel with BitmapType 1 holds 255, but the first channel's 40 stays.
        EXPECT_EQ(masked.ScanLine(1)[3], 40);
    }
    const Attributes colour{.Width = 1, .Height = 1, .BitDepth = 24};
    TPSPGraphic noGreen;
    Load(noGreen, OneLayer(colour, {{.Type = 1, .Data = {200}}, {.Type = 3, .Data = {100}}}));
    // The missing green channel reads as 0, between red 200 and blue 100.
    EXPECT_EQ(noGreen.Pixel(0, 0), Colour(200, 0, 100));
    // Four channels make the pixels 32-bit, but none of them is type 0, so the alpha byte becomes
    // 255.
    Layer noAlpha{.Type = 1,
                  .Channels = {{.Type = 1, .Data = {1}}, {.Type = 2, .Data = {2}}, {.Type = 3, .Data = {3}},
                               {.Type = 9, .Data = {4}}}};
    TPSPGraphic opaque;
    Load(opaque, File(4, colour, {LayerBank(4, colour, {noAlpha})}));
    ASSERT_EQ(opaque.PixelFormat(), BitmapFormat::Rgb32);
    EXPECT_EQ(Bytes(opaque.ScanLine(0), opaque.ScanLine(0) + 4), (Bytes{3, 2, 1, 255}));
}

// A channel count beyond the channels stored stops at the layer's end.
TEST(PSPGraphic, ChannelCountBeyondTheLayerStopsAtItsEnd) {
    const Attributes a{.Width = 1, .Height = 1, .BitDepth = 8, .Grey = true};
    // The count claims 60000 channels, but only one is stored. The hidden layer that follows must
    // not be read as further channels.
    Layer layer{.Type = 1, .Channels = {{.Type = 0, .Data = {123}}}, .ChannelCount = 60000};
    const Layer next{.Type = 1, .Channels = {{.Type = 0, .Data = {1}}}, .Visible = false};
    TPSPGraphic image;
    Load(image, File(4, a, {LayerBank(4, a, {layer, next})}));
    EXPECT_EQ(image.ScanLine(0)[0], 123);
}

// Three distinct messages are expected: a bad format, an unusable colour depth, and an unsupported
// storage.
TEST(PSPGraphic, RefusesWhatItCannotRead) {
    const std::string invalid = "Cannot load image. Invalid or unexpected PSP image format.";
    const std::string colour = "Invalid color format in PSP file.";
    const std::string jpeg = "Cannot load image. The compression scheme is not supported for PSP files.";
    const Attributes a{.Width = 2, .Height = 2, .BitDepth = 8, .Grey = true};
    auto with = [&](auto change) {
        Attributes c = a;
        change(c);
        return OneLayer(c, {{.Type = 0, .Data = {1, 2, 3, 4}}});
    };
    struct Case {
        const char* Name;
        Bytes File;
        std::string Message;
    } cases[] = {
        {"version 2", File(2, a, {}), invalid},
        {"not a PSP file", Bytes(64, 'x'), invalid},
        {"bit depth 16", with([](Attributes& c) { c.BitDepth = 16; }), colour},
        {"bit depth 32", with([](Attributes& c) { c.BitDepth = 32; }), colour},
        {"bit depth 264 (8 in its low byte)", with([](Attributes& c) { c.BitDepth = 264; }), colour},
        {"bit depth 0", with([](Attributes& c) { c.BitDepth = 0; }), colour},
        {"JPEG", with([](Attributes& c) { c.Compression = 3; }), jpeg},
        {"unknown compression", with([](Attributes& c) { c.Compression = 7; }), jpeg},
        {"negative width", with([](Attributes& c) { c.Width = -2; }), invalid},
    };
    for (const Case& c : cases) {
        TPSPGraphic image;
        try {
            Load(image, c.File);
            // A file that loads counts as a failure. An exception of another type escapes the
            // catch and also fails the test.
            ADD_FAILURE() << c.Name << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, c.Message) << c.Name;
        }
    }
}

TEST(PSPGraphic, SizesTooLargeAndShortFilesAreClearErrors) {
    TPSPGraphic image;
    // A size of 0x7FFFFFFF squared must be refused as out of resources, before the bitmap is made.
    EXPECT_THROW(Load(image, File(4, {.Width = 0x7FFFFFFF, .Height = 0x7FFFFFFF, .BitDepth = 24}, {})),
                 EOutOfResources);

    // No width but a huge height: nothing to fill, and no channel of a byte per row is made.
    const Attributes empty{.Width = 0, .Height = 0x7FFFFFFF, .BitDepth = 4};
    // A width of 0 gives zero-byte rows, so the huge height loads as an empty picture.
    Load(image, OneLayer(empty, {{.Type = 0, .Data = {1, 2}}}));
    EXPECT_EQ(image.Width(), 0);

    const Attributes a{.Width = 4, .Height = 4, .BitDepth = 8, .Grey = true};
    for (uint16_t compression : {0, 1, 2}) {
        Attributes c = a;
        c.Compression = compression;
        Bytes file = OneLayer(c, {{.Type = 0, .Data = Bytes(16, 3)}});
        // Cutting the last two bytes leaves the channel data short in every storage.
        file.resize(file.size() - 2);
        EXPECT_THROW(Load(image, file), EReadError) << compression;
    }
    // A channel block header claiming a packed length past the end of the file.
    Bytes file =
        OneLayer({.Width = 4, .Height = 4, .Compression = 2, .BitDepth = 8}, {{.Type = 0, .Data = Bytes(16, 3)}});
    // This counts back from the end past the deflated data and twelve more bytes. Writing 0x7F at
    // info + 3 gives the packed length named in the comment above, which runs past the end of the
    // file.
    const size_t info = file.size() - Deflate(Bytes(16, 3)).size() - 12;
    file[info + 3] = 0x7F;
    EXPECT_THROW(Load(image, file), EReadError);
}

// "Loading data..." starts with every block header read inside the layer bank.
TEST(PSPGraphic, ProgressStagesInOrder) {
    const Attributes a{.Width = 2, .Height = 3, .BitDepth = 8, .Grey = true};
    const Layer vector{.Type = 3, .Channels = {}};
    const Layer raster{.Type = 1, .Channels = {{.Type = 0, .Data = Bytes(6, 1)}}};
    TPSPGraphic image;
    std::vector<std::string> stages;
    std::vector<int> percents, tops;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect& r,
                           const std::string& msg) {
        if (stage == TProgressStage::ProgressStarting) stages.push_back(msg);
        // A running event carries the percent of rows done and the top row of the rect. For 3 rows
        // that gives 0, 33 and 67, with tops 0, 1 and 2.
        if (stage == TProgressStage::ProgressRunning) percents.push_back(percent), tops.push_back(r.Top);
    };
    Load(image, File(4, a, {LayerBank(4, a, {vector, raster})}));
    // The two loading stages match the two layers in the bank, the vector layer and the raster
    // layer.
    EXPECT_EQ(stages, (std::vector<std::string>{"Preparing...", "Loading data...", "Loading data...", "Transfering..."}));
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 67}));
    EXPECT_EQ(tops, (std::vector<int>{0, 1, 2}));
}

// Reading from a file takes the packed data through the stream rather than in place.
TEST(PSPGraphic, LoadsByNameThroughTheRegistry) {
    // The registry is reset so the formats scope registers the formats anew for this test.
    PictureFormatRegistry::Instance().Reset();
    TImageFormatsScope formats;
    const Attributes a{.Width = 3, .Height = 2, .Compression = 1, .BitDepth = 24};
    const Bytes data = {10, 20, 30, 40, 50, 60};
    const Bytes file = OneLayer(a, {{.Type = 1, .Data = data}, {.Type = 2, .Data = data}, {.Type = 3, .Data = data}});
    // The upper-case .PSP extension still has to reach TPSPGraphic through the registry.
    const auto path = std::filesystem::temp_directory_path() / "kestrova-psp-test.PSP";
    test::WriteFile(path, file);
    TPicture picture;
    picture.LoadFromFile(path.string());
    // The temporary file is removed right after loading; the checks that follow read only the
    // decoded picture.
    std::filesystem::remove(path);
    auto* image = dynamic_cast<TPSPGraphic*>(picture.Graphic());
    ASSERT_NE(image, nullptr);
    // Pixel (2, 1) is the sixth value, 60, in all three channels, so it shows as grey.
    EXPECT_EQ(image->Pixel(2, 1), Colour(60, 60, 60));
    EXPECT_NE(FileFormatList->FindExtensionEntry("psp"), -1);
}


// A picture whose channel the end of the file cuts short is refused before the bitmap is
// sized, in every storage and layout.
TEST(PSPGraphic, RefusalsComeBeforeTheBitmapIsSized) {
    for (const uint16_t compression : {0, 1, 2})
        for (const bool grey : {false, true}) {
            // A 10000 × 10000 picture whose channel data is cut short must throw EReadError. The
            // width stays 0, which shows no bitmap of that size was set up.
            const Attributes a{.Width = 10000, .Height = 10000, .Compression = compression, .Grey = grey};
            Bytes file = OneLayer(a, {{.Type = 0, .Data = Bytes(64, 9)}});
            file.resize(file.size() - 8);
            TPSPGraphic image;
            EXPECT_THROW(Load(image, file), EReadError) << compression << " " << grey;
            EXPECT_EQ(image.Width(), 0) << compression << " " << grey;
        }
}

}  // namespace
}  // namespace kestrova
