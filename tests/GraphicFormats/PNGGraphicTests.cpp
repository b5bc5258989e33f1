/*
 * Checks TPNGGraphic against PNG files assembled byte by byte with the png builder: signature
 * probing, header properties, the message of each refusal, every colour type and bit depth, filter
 * reversal, Adam7 placement, image data split over chunks, background fill, tRNS key colours,
 * gamma, reloads and progress events. Most tests build the filtered rows with png::Filter or
 * png::Adam7, wrap them with png::Simple or png::File, load them through a read-only memory stream
 * and read the bitmap back with Pixel or ScanLine. A TMessageRecorder catches the boxes a load
 * would show, so warnings can be compared instead of shown. One test loads every file both from
 * memory and from disk and needs identical outcomes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicCompression/Decoder.h"
#include "GraphicFormats/PNGBuilder.h"
#include "GraphicFormats/PNGGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/ReferencePicture.h"
#include "support/StreamSupport.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ByteWriter;
namespace png = test::png;

// Takes the image from the caller so a test can still inspect its bitmap after the load throws;
// the stream exists only for this call, so the load must finish reading before it returns.
void LoadInto(TPNGGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

// Exceptions pass straight through to the caller; on success the heap object lets the test keep
// the decoded picture.
std::unique_ptr<TPNGGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPNGGraphic>();
    LoadInto(*image, file);
    return image;
}

// The message of the exception a load raises, or "" when it succeeds.
std::string LoadFailure(const Bytes& file) {
    // Only Exception is caught, so any other exception type escapes and fails the test; a case
    // expecting "" therefore asserts that the load succeeds.
    try {
        Load(file);
    } catch (const Exception& e) {
        return e.Message;
    }
    return "";
}

TColor Grey(uint8_t v) { return RGBColor(v, v, v); }

// A big-endian 16-bit sample.
unsigned Word(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

// Four big-endian bytes; for gAMA these hold the gamma times 100000, so 45455 is 0.45455 and
// 100000 is 1.0.
Bytes U32(uint32_t v) { return ByteWriter().U32BE(v).Data; }

// A 2 x 2 RGB picture without filters, and its colours.
const Bytes SmallRgbRows = png::Filter({{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}}, {0}, 3);
// Filter type 0 gives two stored rows of 1 + 6 bytes, 14 in all, so the first 7 bytes are exactly
// the first row; several cases below cut the data there.
const png::Header SmallRgb{.Width = 2, .Height = 2, .BitDepth = 8, .ColorType = 2};

// The 24-bit layout plus the four colours prove that both rows and both pixels of each row landed
// in place.
void ExpectSmallRgb(const TBitmap& image) {
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 2);
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(image.Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(image.Pixel(1, 0), RGBColor(40, 50, 60));
    EXPECT_EQ(image.Pixel(0, 1), RGBColor(70, 80, 90));
    EXPECT_EQ(image.Pixel(1, 1), RGBColor(100, 110, 120));
}

// ProbeStream must see at least one byte beyond the 8-byte signature, and a single changed byte
// (the last, 0x0A to 0x0B) or no data at all gives false.
TEST(PNGGraphic, ProbesTheSignatureWithMoreBytesBehindIt) {
    struct Case {
        const char* Name;
        Bytes Data;
        bool Expected;
    } cases[] = {
        {"signature alone", png::Signature, false},
        {"signature and one byte", test::Concat({png::Signature, {0}}), true},
        {"one wrong byte", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0B, 0}, false},
        {"empty", {}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes data = {1, 2, 3};  // the probe starts at the stream's position
        data.insert(data.end(), c.Data.begin(), c.Data.end());
        TReadOnlyMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
        // Starting at 3 rather than 0 shows that the probe reads relative to the current position,
        // not the start of the stream.
        stream.SetPosition(3);
        EXPECT_EQ(TPNGGraphic::ProbeStream(stream), c.Expected);
        // The probe has to put the position back where it found it, whatever the result, so a
        // loader chosen afterwards reads from the same place.
        EXPECT_EQ(stream.Position(), 3);
    }
}

TEST(PNGGraphic, ReadsThePropertiesOfEveryColourType) {
    struct Case {
        uint8_t ColorType, BitDepth, Interlace;
        ColorScheme Scheme;
        uint8_t Samples, BitsPerPixel;
        bool Alpha;
    } cases[] = {
        {0, 16, 0, ColorScheme::Gray, 1, 16, false},     {2, 8, 1, ColorScheme::RGB, 3, 24, false},
        {3, 4, 0, ColorScheme::Indexed, 1, 4, false},    {4, 8, 0, ColorScheme::GrayAlpha, 1, 8, true},
        {6, 16, 2, ColorScheme::RGBA, 4, 64, true},      {5, 8, 0, ColorScheme::Unknown, 1, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ColorType));
        // No IDAT is present: ReadProperties needs only the header and the chunks before the image
        // data, and it must skip the tEXt chunk to reach the gAMA ones.
        const Bytes file = png::File({png::Ihdr({.Width = 300, .Height = 7, .BitDepth = c.BitDepth,
                                                 .ColorType = c.ColorType, .Filter = 9, .Interlace = c.Interlace}),
                                      png::Chunk("tEXt", Bytes(5, 'a')), png::Chunk("gAMA", U32(45455)),
                                      png::Chunk("gAMA", U32(100000)), png::Iend()});
        TPNGGraphic image;
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        // Colour type 5 is not a PNG type, yet the header is still accepted here, with Scheme
        // Unknown; only loading refuses such colour types.
        ASSERT_TRUE(image.ReadProperties(stream, 3));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.Width, 300);
        EXPECT_EQ(p.Height, 7);
        EXPECT_EQ(p.Scheme, c.Scheme);
        // Grey with alpha reports one sample and 8 bits per pixel, matching the bitmap that keeps
        // the grey and drops the alpha, while RGBA counts all four samples (64 bits at 16-bit
        // depth).
        EXPECT_EQ(p.SamplesPerPixel, c.Samples);
        EXPECT_EQ(p.BitsPerSample, c.BitDepth);
        EXPECT_EQ(p.BitsPerPixel, c.BitsPerPixel);
        EXPECT_EQ(p.HasAlphaChannel, c.Alpha);
        EXPECT_EQ(p.IsInterlaced, c.Interlace != 0);
        EXPECT_EQ(p.Compression, CompressionKind::Deflate);
        // The filter method byte 9 is copied through without being checked when only properties
        // are read.
        EXPECT_EQ(p.PngFilterMethod, 9);
        // Exactly BigEndianData: reading properties does not set GammaCorrected even though a gAMA
        // chunk is present; the gamma tests show that flag appearing after a full load.
        EXPECT_EQ(p.ImageFlags, BigEndianData);
        EXPECT_FLOAT_EQ(p.Gamma, 0.45455f);  // the first gAMA
    }
    // Without gAMA the gamma stays 1; an unknown compression method is still a header.
    const Bytes file = png::File({png::Ihdr({.Compression = 1}), png::Iend()});
    TPNGGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    ASSERT_TRUE(image.ReadProperties(stream, 0));
    EXPECT_EQ(image.Properties.Compression, CompressionKind::Unspecified);
    EXPECT_EQ(image.Properties.Gamma, 1.0f);
}

TEST(PNGGraphic, RefusesBrokenFilesWithTheirMessages) {
    const std::string invalid = "Cannot load image. Invalid or unexpected PNG image format.";
    const std::string colour = "Invalid color format in PNG file.";
    const std::string crc = "Cannot load image. CRC error found in PNG file.";
    const std::string extra = "Cannot load image. Extra compressed data found in PNG file.";
    const std::string endsEarly = "Cannot load image. Compressed data in PNG file ends early.";
    const std::string readError = "Stream read error";
    const Bytes ihdr = png::Ihdr(SmallRgb);
    const Bytes idat = png::Idats(png::Zlib(SmallRgbRows));
    Bytes cutStream = png::Zlib(SmallRgbRows);
    // Six bytes off the end removes the 4-byte Adler-32 and two bytes of the deflate data itself,
    // so the inflater runs out before the stream's end marker.
    cutStream.resize(cutStream.size() - 6);  // the deflate data stops a little before its end
    Bytes trailing = png::Zlib(SmallRgbRows);
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes damaged = png::Zlib(SmallRgbRows);
    // Changing the first byte breaks the zlib header check, so inflation fails at once instead of
    // running short.
    damaged[0] = 0x79;  // not a zlib header
    // A sound file whose tail the "file cut inside IDAT" case cuts: IEND is 12 bytes, so removing
    // 20 also takes the IDAT's CRC and 4 bytes of its data.
    const Bytes whole = png::Simple(SmallRgb, SmallRgbRows);
    struct Case {
        const char* Name;
        Bytes File;
        std::string Message;
    } cases[] = {
        {"no signature", Bytes(40, 'x'), invalid},
        {"first chunk not IHDR", png::File({png::Chunk("gAMA", U32(100000)), ihdr, idat, png::Iend()}), invalid},
        {"zero width", png::File({png::Ihdr({.Width = 0, .Height = 2}), idat, png::Iend()}), invalid},
        {"zero height", png::File({png::Ihdr({.Width = 2, .Height = 0}), idat, png::Iend()}), invalid},
        {"width past 31 bits", png::File({png::Ihdr({.Width = 0x80000000u}), idat, png::Iend()}), invalid},
        {"IHDR too short", png::File({png::Chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2}), idat, png::Iend()}), invalid},
        {"no image data", png::File({ihdr, png::Iend()}), invalid},
        {"compression method 1", png::File({png::Ihdr({.Compression = 1}), idat, png::Iend()}),
         "Cannot load image. The compression scheme is not supported for PNG files."},
        {"IHDR CRC", png::File({png::Chunk("IHDR", Bytes(ihdr.begin() + 8, ihdr.end() - 4), true), idat}), crc},
        {"IDAT CRC", png::File({ihdr, png::Chunk("IDAT", png::Zlib(SmallRgbRows), true), png::Iend()}), crc},
        {"PLTE CRC in an RGB file", png::File({ihdr, png::Chunk("PLTE", {1, 2, 3}, true), idat, png::Iend()}), crc},
        {"palette length 4", png::File({ihdr, png::Chunk("PLTE", {1, 2, 3, 4}), idat, png::Iend()}),
         "Cannot load image. Palette in PNG file is invalid."},
        {"unknown critical chunk", png::File({ihdr, png::Chunk("CRIT", {1}), idat, png::Iend()}),
         "Cannot load PNG image. Unexpected but critical chunk detected."},
        {"second IHDR", png::File({ihdr, ihdr, idat, png::Iend()}),
         "Cannot load PNG image. Unexpected but critical chunk detected."},
        {"colour type 1", png::Simple({.ColorType = 1}, {0, 0}), colour},
        {"RGB of 4 bits", png::Simple({.BitDepth = 4, .ColorType = 2}, {0, 0, 0}), colour},
        {"indexed of 16 bits", png::Simple({.BitDepth = 16, .ColorType = 3}, {0, 0, 0}), colour},
        {"grey of 3 bits", png::Simple({.BitDepth = 3}, {0, 0}), colour},
        {"grey with alpha of 4 bits", png::Simple({.BitDepth = 4, .ColorType = 4}, {0, 0}), colour},
        {"damaged zlib header", png::File({ihdr, png::Idats(damaged), png::Iend()}),
         "Cannot load image. Compression error found in PNG file."},
        {"stream ends inside the last row", png::Simple(SmallRgb, Bytes(SmallRgbRows.begin(), SmallRgbRows.end() - 2)),
         endsEarly},
        {"stream ends after the first of two rows",
         png::Simple(SmallRgb, Bytes(SmallRgbRows.begin(), SmallRgbRows.begin() + 7)), endsEarly},
        {"bytes after the stream's end", png::File({ihdr, png::Idats(trailing), png::Iend()}), extra},
        {"a second run of IDAT chunks after the picture",
         png::File({ihdr, idat, png::Chunk("tEXt", {'a', 0, 'b'}), idat, png::Iend()}), endsEarly},
        {"chunk longer than the file", png::File({ihdr, png::Chunk("tEXt", {}), Bytes{0x7F, 0xFF, 0xFF, 0xF0}}),
         readError},
        {"file cut inside IDAT", Bytes(whole.begin(), whole.end() - 20), readError},
        {"deflate data cut, IEND follows", png::File({ihdr, png::Idats(cutStream), png::Iend()}), ""},
    };
    // The recorder spans the whole loop; the last case, whose deflate data is cut but followed by
    // IEND, loads without an exception and only warns, while a zlib stream that ends cleanly but
    // short of the rows ("stream ends inside the last row") is refused with the ends-early
    // message.
    test::TMessageRecorder boxes;  // the deflate data that is cut warns
    // The cases include a chunk length of 0x7FFFFFF0 with nothing after it, which must end in a
    // stream read error rather than an allocation of that size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LoadFailure(c.File), c.Message);
    }
}

// The refused load must throw EOutOfResources before any image data is inflated: the single stored
// byte {0} would otherwise fail with a format or ends-early message instead.
TEST(PNGGraphic, RefusesPicturesTooLargeBeforeAllocatingThem) {
    // The bitmap would pass its limit; and a single row of 16-bit RGBA whose two row buffers
    // would pass it even though the 8-bit bitmap would not.
    for (const png::Header& h : {png::Header{.Width = 100000, .Height = 100000, .ColorType = 2},
                                 png::Header{.Width = 1u << 27, .Height = 1, .BitDepth = 16, .ColorType = 6}}) {
        // The second case works out as 2^27 pixels × 8 bytes = 1 GiB for each 16-bit RGBA row
        // buffer, while the 8-bit bitmap row would need 2^27 × 4 = 512 MiB.
        SCOPED_TRACE(h.Width);
        EXPECT_THROW(Load(png::Simple(h, {0})), EOutOfResources);
    }
}

TEST(PNGGraphic, DecodesEveryColourTypeAndBitDepth) {
    // Palette entries: 0 red, 1 green, 2 blue, 3 (9, 9, 9), 4 (200, 100, 50); grey cases carry no
    // PLTE.
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 200, 100, 50};
    const TColor red = RGBColor(255, 0, 0), green = RGBColor(0, 255, 0), blue = RGBColor(0, 0, 255);
    struct Case {
        const char* Name;
        png::Header Header;
        Bytes Row;  // one row, unfiltered
        BitmapFormat Format;
        std::vector<TColor> Colours;
        std::vector<uint8_t> Alphas = {};
    } cases[] = {
        {"grey 1", {.Width = 3, .BitDepth = 1}, {0b10100000}, BitmapFormat::Indexed1, {Grey(255), Grey(0), Grey(255)}},
        {"grey 2 widened to 4", {.Width = 4, .BitDepth = 2}, {0b00011011}, BitmapFormat::Indexed4,
         {Grey(0), Grey(85), Grey(170), Grey(255)}},
        {"grey 4", {.Width = 3, .BitDepth = 4}, {0x0F, 0x80}, BitmapFormat::Indexed4, {Grey(0), Grey(255), Grey(136)}},
        {"grey 8", {.Width = 2}, {7, 250}, BitmapFormat::Indexed8, {Grey(7), Grey(250)}},
        {"grey 16", {.Width = 2, .BitDepth = 16}, {0x12, 0x34, 0xFF, 0xFF}, BitmapFormat::Indexed8,
         {Grey(0x1234 / 257), Grey(255)}},
        {"RGB 8", {.Width = 1, .ColorType = 2}, {10, 20, 30}, BitmapFormat::Rgb24, {RGBColor(10, 20, 30)}},
        {"RGB 16", {.Width = 1, .BitDepth = 16, .ColorType = 2}, {0xFF, 0x00, 0x00, 0x00, 0x01, 0x01},
         BitmapFormat::Rgb24, {RGBColor(254, 0, 1)}},
        {"indexed 1", {.Width = 2, .BitDepth = 1, .ColorType = 3}, {0b01000000}, BitmapFormat::Indexed1, {red, green}},
        {"indexed 2 widened to 4", {.Width = 4, .BitDepth = 2, .ColorType = 3}, {0b11100100}, BitmapFormat::Indexed4,
         {Grey(9), blue, green, red}},
        {"indexed 4", {.Width = 3, .BitDepth = 4, .ColorType = 3}, {0x42, 0x10}, BitmapFormat::Indexed4,
         {RGBColor(200, 100, 50), blue, green}},
        {"indexed 8", {.Width = 2, .ColorType = 3}, {4, 0}, BitmapFormat::Indexed8, {RGBColor(200, 100, 50), red}},
        {"grey with alpha 8, alpha dropped", {.Width = 2, .ColorType = 4}, {10, 255, 20, 0}, BitmapFormat::Indexed8,
         {Grey(10), Grey(20)}},
        {"grey with alpha 16", {.Width = 1, .BitDepth = 16, .ColorType = 4}, {0xFF, 0x00, 0x12, 0x34},
         BitmapFormat::Indexed8, {Grey(254)}},
        {"RGBA 8", {.Width = 2, .ColorType = 6}, {10, 20, 30, 40, 50, 60, 70, 0}, BitmapFormat::Rgb32,
         {RGBColor(10, 20, 30), RGBColor(50, 60, 70)}, {40, 0}},
        {"RGBA 16", {.Width = 1, .BitDepth = 16, .ColorType = 6}, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF, 0x01, 0x02},
         BitmapFormat::Rgb32, {RGBColor(255, 127, 0)}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // With filter type 0 the builder only puts a 0 byte in front of the row, so the
        // left-neighbour distance of 1 has no effect.
        const Bytes rows = png::Filter({c.Row}, {0}, 1);
        // Only indexed files get a PLTE chunk, placed between IHDR and the image data as
        // png::Simple orders extra chunks.
        const Bytes file = c.Header.ColorType == 3 ? png::Simple(c.Header, rows, {png::Chunk("PLTE", palette)})
                                                   : png::Simple(c.Header, rows);
        auto image = Load(file);
        EXPECT_EQ(image->PixelFormat(), c.Format);
        ASSERT_EQ(image->Width(), static_cast<int32_t>(c.Colours.size()));
        for (size_t x = 0; x < c.Colours.size(); ++x) EXPECT_EQ(image->Pixel(int32_t(x), 0), c.Colours[x]) << x;
        // Alphas sit in the fourth byte of each 4-byte pixel in the Rgb32 scan line; only the RGBA
        // cases list any.
        for (size_t x = 0; x < c.Alphas.size(); ++x) EXPECT_EQ(image->ScanLine(0)[4 * x + 3], c.Alphas[x]) << x;
    }
}

// Seven rows of five pixels, one filter type per row (0 to 4, then 5 and 255, which leave
// the row as stored), for every left-neighbour distance the colour types give.
TEST(PNGGraphic, ReversesEveryRowFilter) {
    struct Case {
        uint8_t ColorType, BitDepth;
        size_t PixelBytes;
        std::function<TColor(const uint8_t*)> Colour;
    } cases[] = {
        {0, 8, 1, [](const uint8_t* p) { return Grey(p[0]); }},
        {4, 8, 2, [](const uint8_t* p) { return Grey(p[0]); }},
        {2, 8, 3, [](const uint8_t* p) { return RGBColor(p[0], p[1], p[2]); }},
        {6, 8, 4, [](const uint8_t* p) { return RGBColor(p[0], p[1], p[2]); }},
        {2, 16, 6, [](const uint8_t* p) { return RGBColor(Word(p) / 257, Word(p + 2) / 257, Word(p + 4) / 257); }},
        {6, 16, 8, [](const uint8_t* p) { return RGBColor(Word(p) / 257, Word(p + 2) / 257, Word(p + 4) / 257); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PixelBytes);
        std::vector<Bytes> rows(7, Bytes(5 * c.PixelBytes));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = static_cast<uint8_t>((y * 53 + i * 29) ^ (i * y * 7));
        const Bytes file =
            png::Simple({.Width = 5, .Height = 7, .BitDepth = c.BitDepth, .ColorType = c.ColorType},
                        png::Filter(rows, {0, 1, 2, 3, 4, 5, 255}, c.PixelBytes));
        auto image = Load(file);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(image->Pixel(x, y), c.Colour(&rows[y][x * c.PixelBytes])) << x << "," << y;
    }
}

// Interlaced pictures of sizes that leave passes empty or skipped; every pass row filtered
// with Up or Paeth, which only come out right when each pass starts against a zero row.
TEST(PNGGraphic, PlacesTheAdam7PassesOnTheirPixels) {
    // Width 1 leaves passes 2, 4 and 6 with no columns, height 2 leaves passes 3 and 5 with no
    // rows, and 1 × 1 fills only pass 1; the builder writes nothing, not even filter bytes, for
    // such empty passes, so the decoder has to skip them too.
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {4, 9}, {9, 9}, {13, 10}, {3, 17}, {8, 2}}) {
        for (uint8_t filter : {2, 4}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " filter " + std::to_string(filter));
            std::vector<Bytes> rows(h, Bytes(3 * w));
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < 3 * w; ++i) rows[y][i] = static_cast<uint8_t>(y * 40 + i * 9 + 1);
            const png::Header header{.Width = uint32_t(w), .Height = uint32_t(h), .ColorType = 2, .Interlace = 1};
            // Up and Paeth read the row above; each pass's first row must be filtered against
            // zeros, not against the previous pass's last row.
            auto image = Load(png::Simple(header, png::Adam7(rows, 3, filter)));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(image->Pixel(x, y), RGBColor(rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2]))
                        << x << "," << y;
        }
    }
}

TEST(PNGGraphic, FeedsTheInflaterAcrossChunkSplits) {
    const Bytes stream = png::Zlib(SmallRgbRows);
    // One byte per chunk puts the zlib header, each deflate block boundary and the checksum across
    // chunk borders.
    Bytes oneByteChunks = png::Idats(stream, 1);
    // Empty IDAT chunks between the pieces are passed over.
    Bytes withEmpty;
    for (size_t at = 0; at < stream.size(); at += 3) {
        Bytes part(stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(std::min(stream.size(), at + 3)));
        for (const Bytes& c : {png::Chunk("IDAT", {}), png::Chunk("IDAT", part)})
            withEmpty.insert(withEmpty.end(), c.begin(), c.end());
    }
    struct Case {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"one byte per chunk", png::File({png::Ihdr(SmallRgb), oneByteChunks, png::Iend()})},
        {"empty chunks between", png::File({png::Ihdr(SmallRgb), withEmpty, png::Iend()})},
        {"lower-case idat", png::File({png::Ihdr(SmallRgb), png::Idats(stream, 5, "idat"), png::Iend()})},
        {"ancillary chunks around, iHDR among them",
         png::File({png::Ihdr(SmallRgb), png::Chunk("iHDR", {1, 2}), png::Chunk("tEXt", {'a', 0, 'b'}),
                    png::Idats(stream), png::Chunk("zzZz", {}), png::Iend()})},
        {"the stream's checksum in a later chunk, nothing after IEND read",
         png::File({png::Ihdr(SmallRgb), png::Idats(Bytes(stream.begin(), stream.end() - 4)),
                    png::Idats(Bytes(stream.end() - 4, stream.end())), png::Iend(), Bytes(7, 0xAB)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSmallRgb(*Load(c.File));
    }
}

// What a load leaves: the exception's message, the boxes shown and every byte of the rows.
struct LoadOutcome {
    // Failure stays empty on success, so a successful load and a failing one differ in this field.
    std::string Failure;
    std::vector<std::string> Boxes;
    int32_t Width = 0, Height = 0;
    Bytes Pixels;
    // The defaulted comparison covers every field, the boxes and the pixel bytes included.
    bool operator==(const LoadOutcome&) const = default;
};

LoadOutcome LoadOutcomeOf(TStream& stream) {
    LoadOutcome outcome;
    // A recorder per call, so each outcome holds only the boxes of its own load.
    test::TMessageRecorder boxes;
    TPNGGraphic image;
    try {
        image.LoadFromStream(stream);
    } catch (const Exception& e) {
        outcome.Failure = e.Message;
    }
    outcome.Boxes = boxes.Shown;
    // Size and rows are read even after an exception, so a failed load must leave the same partial
    // bitmap on both streams.
    outcome.Width = image.Width();
    outcome.Height = image.Height();
    for (int32_t y = 0; y < image.Height(); ++y)
        outcome.Pixels.insert(outcome.Pixels.end(), image.ScanLine(y), image.ScanLine(y) + image.RowStride());
    return outcome;
}

// Files held in memory have their image data inflated in one call when it is sound, and
// otherwise go the streamed way files read from disk always take: both ways give the same
// picture, the same message and the same warnings, for sound and damaged data alike.
TEST(PNGGraphic, MemoryAndFileStreamsGiveTheSameOutcome) {
    const Bytes stream = png::Zlib(SmallRgbRows);
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3});
    const Bytes cut(stream.begin(), stream.end() - 6);
    // The first IDAT holds 5 bytes of the stream and is sound; the CRC error sits in the second,
    // after inflation has already begun.
    Bytes badCrcInSecond = png::File({png::Ihdr(SmallRgb), png::Idats(Bytes(stream.begin(), stream.begin() + 5)),
                                      png::Chunk("IDAT", Bytes(stream.begin() + 5, stream.end()), true), png::Iend()});
    // Rows of every filter at 16-bit RGBA, plain and interlaced, and a palette picture.
    Bytes wide;
    // Nine rows of 11 pixels × 8 bytes (16-bit RGBA), with filter type y % 5 in front of each, so
    // every filter 0 to 4 appears.
    for (int y = 0; y < 9; ++y) {
        wide.push_back(uint8_t(y % 5));
        for (int x = 0; x < 11 * 8; ++x) wide.push_back(uint8_t(x * 7 + y * 13));
    }
    Bytes interlacedRows;
    // Every fifth byte is a small value from 0 to 4; the rest vary by steps of 31.
    for (int i = 0; i < 2000; ++i) interlacedRows.push_back(uint8_t(i % 5 == 0 ? i / 5 % 5 : i * 31));
    const png::Header wideHeader{.Width = 11, .Height = 9, .BitDepth = 16, .ColorType = 6};
    const png::Header interlacedHeader{.Width = 13, .Height = 11, .BitDepth = 8, .ColorType = 2, .Interlace = 1};
    struct Case {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"one chunk", png::Simple(SmallRgb, SmallRgbRows)},
        {"one byte per chunk", png::File({png::Ihdr(SmallRgb), png::Idats(stream, 1), png::Iend()})},
        {"16-bit RGBA, every filter", png::Simple(wideHeader, wide)},
        {"stream ends inside the last row", png::Simple(SmallRgb, Bytes(SmallRgbRows.begin(), SmallRgbRows.end() - 2))},
        {"stream ends after the first of two rows",
         png::Simple(SmallRgb, Bytes(SmallRgbRows.begin(), SmallRgbRows.begin() + 7))},
        {"bytes after the stream's end", png::File({png::Ihdr(SmallRgb), png::Idats(trailing), png::Iend()})},
        {"IDAT chunks after the stream's end",
         png::File({png::Ihdr(SmallRgb), png::Idats(stream), png::Idats(Bytes{1, 2}), png::Iend()})},
        {"deflate data cut, IEND follows", png::File({png::Ihdr(SmallRgb), png::Idats(cut), png::Iend()})},
        {"deflate data cut, nothing follows", png::File({png::Ihdr(SmallRgb), png::Idats(cut)})},
        {"CRC error in the second IDAT", badCrcInSecond},
        {"a second run of IDAT chunks after the picture",
         png::File({png::Ihdr(SmallRgb), png::Idats(stream), png::Chunk("tEXt", {'a', 0, 'b'}), png::Idats(stream),
                    png::Iend()})},
    };
    std::vector<std::pair<std::string, Bytes>> files;
    for (Case& c : cases) files.emplace_back(c.Name, std::move(c.File));
    // The seven passes of 13 x 11 RGB hold 451 bytes.
    files.emplace_back("Adam7", png::Simple(interlacedHeader, Bytes(interlacedRows.begin(), interlacedRows.begin() + 451)));
    // The first six passes take 251 bytes, so 300 stops in pass 7: its first 40-byte row is whole
    // and 9 bytes of its second are there.
    files.emplace_back("Adam7 cut", png::Simple(interlacedHeader, Bytes(interlacedRows.begin(), interlacedRows.begin() + 300)));
    if (std::filesystem::is_directory(test::CorpusPath("png")))
        for (const auto& entry : std::filesystem::directory_iterator(test::CorpusPath("png")))
            if (entry.path().extension() == ".png" && !entry.path().stem().string().ends_with(".ref"))
                files.emplace_back(entry.path().filename().string(), test::ReadFile(entry.path()));

    test::TTempDir folder;
    int decoded = 0;
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        TReadOnlyMemoryStream memory(file.data(), static_cast<int64_t>(file.size()));
        const LoadOutcome fromMemory = LoadOutcomeOf(memory);
        // The same path is overwritten for each file, so only the current bytes are on disk when
        // TFileStream opens it.
        test::WriteFile(folder / "file.png", file);
        TFileStream disk((folder / "file.png").string());
        const LoadOutcome fromFile = LoadOutcomeOf(disk);
        EXPECT_EQ(fromMemory.Failure, fromFile.Failure);
        EXPECT_EQ(fromMemory.Boxes, fromFile.Boxes);
        EXPECT_EQ(fromMemory.Width, fromFile.Width);
        EXPECT_EQ(fromMemory.Height, fromFile.Height);
        EXPECT_TRUE(fromMemory.Pixels == fromFile.Pixels);
        // A clean load is one with no failure and no box; at least five are required so that the
        // comparison covers sound decodes and not only failures.
        decoded += fromMemory.Failure.empty() && fromMemory.Boxes.empty();
    }
    EXPECT_GE(decoded, 5);
}

// A second palette after the image data (a broken file) would re-declare the layout and clear
// the picture already decoded; it is read and not used.
TEST(PNGGraphic, KeepsThePictureWhenAPaletteFollowsTheImageData) {
    // Indexed 8-bit, two pixels with indexes 1 and 0, so the first palette gives (4, 5, 6) then
    // (1, 2, 3); the second palette's (9, 9, 9) must not show.
    const png::Header h{.Width = 2, .ColorType = 3};
    const Bytes file = png::File({png::Ihdr(h), png::Chunk("PLTE", {1, 2, 3, 4, 5, 6}),
                                  png::Idats(png::Zlib(png::Filter({{1, 0}}, {0}, 1))), png::Chunk("tEXt", {'a', 0}),
                                  png::Chunk("PLTE", {9, 9, 9, 8, 8, 8}), png::Iend()});
    auto image = Load(file);
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(4, 5, 6));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(1, 2, 3));
}

// Image data that simply stops (no further IDAT, the zlib stream not ended) is no error: the
// rows it holds are shown, the rest of its last row is cleared, the rows after it keep the
// fill, and the user is told once. The rows stop with the data.
TEST(PNGGraphic, ImageDataThatStopsKeepsItsRowsAndSaysSo) {
    std::vector<Bytes> rows = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Four rows of 1 + 3 bytes give 16 filtered bytes: the first two rows end at byte 8, the third
    // at 12.
    Bytes stream = png::Zlib(png::Filter(rows, {0}, 3));
    uint32_t firstRowsBytes = 0;
    // Find a cut after which the first two rows come out whole.
    for (uint32_t cut = 1; cut < stream.size(); ++cut) {
        z_stream z{};
        inflateInit(&z);
        Bytes out(16);
        z.next_in = stream.data();
        z.avail_in = cut;
        z.next_out = out.data();
        z.avail_out = 16;
        // Z_SYNC_FLUSH gives out all the data the first `cut` bytes can decode, so 8 to 11 output
        // bytes mean rows 0 and 1 are whole and row 2 is partly there.
        inflate(&z, Z_SYNC_FLUSH);
        const size_t produced = 16 - z.avail_out;
        inflateEnd(&z);
        if (produced >= 8 && produced < 12) {
            firstRowsBytes = cut;
            break;
        }
    }
    ASSERT_NE(firstRowsBytes, 0u) << "no cut gives a partial picture";
    stream.resize(firstRowsBytes);
    test::TMessageRecorder boxes;
    TPNGGraphic image;
    int running = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        // Only Running events are counted; with 4000 rows declared, at most 3 shows that reporting
        // stopped with the data instead of running to the last row.
        running += stage == TProgressStage::ProgressRunning;
    };
    // bKGD for RGB holds three 16-bit samples, 50, 60 and 70, which give the fill seen in the rows
    // that no data reached.
    LoadInto(image, png::File({png::Ihdr({.Width = 1, .Height = 4000, .ColorType = 2}),
                               png::Chunk("bKGD", {0, 50, 0, 60, 0, 70}), png::Idats(stream), png::Iend()}));
    EXPECT_EQ(image.Pixel(0, 0), RGBColor(1, 2, 3));
    EXPECT_EQ(image.Pixel(0, 1), RGBColor(4, 5, 6));
    // Row 3 and the last row (3999) had no data at all and keep the bKGD fill; row 2, the partial
    // one, is not compared.
    EXPECT_EQ(image.Pixel(0, 3), RGBColor(50, 60, 70));
    EXPECT_EQ(image.Pixel(0, 3999), RGBColor(50, 60, 70));
    EXPECT_LE(running, 3);
    // Exactly one box, however many rows are left missing.
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("PNG")});
}

// The fill shows where a failed load left rows unwritten: the first IDAT chunk holds the
// first row, the second has a wrong CRC.
Bytes FailingAfterFirstRow(const png::Header& h, const Bytes& filtered, std::initializer_list<Bytes> extra) {
    Bytes stream = png::Zlib(filtered);
    Bytes file = png::File({png::Ihdr(h)});
    for (const Bytes& c : extra) file.insert(file.end(), c.begin(), c.end());
    // The stream is split at half its compressed length, whatever the row boundaries; the second
    // half's CRC is wrong, so the load throws while rows are still missing.
    const size_t half = stream.size() / 2;
    for (const Bytes& c : {png::Chunk("IDAT", Bytes(stream.begin(), stream.begin() + ptrdiff_t(half))),
                           png::Chunk("IDAT", Bytes(stream.begin() + ptrdiff_t(half), stream.end()), true), png::Iend()})
        file.insert(file.end(), c.begin(), c.end());
    return file;
}

TEST(PNGGraphic, PaintsTheBackgroundColourBeforeTheRows) {
    const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    struct Case {
        const char* Name;
        png::Header Header;
        // For indexed files the PLTE chunk must come before bKGD, whose single byte is a palette
        // index.
        Bytes Chunks;  // PLTE when needed, then bKGD
        TColor Expected;
    } cases[] = {
        {"grey 8", {.BitDepth = 8, .ColorType = 0}, png::Chunk("bKGD", {0, 200}), Grey(200)},
        {"grey 16", {.BitDepth = 16, .ColorType = 0}, png::Chunk("bKGD", {0x80, 0x80}), Grey(128)},
        {"grey 2, spread over the 8-bit range", {.BitDepth = 2, .ColorType = 0}, png::Chunk("bKGD", {0, 2}), Grey(170)},
        {"grey with alpha", {.BitDepth = 8, .ColorType = 4}, png::Chunk("bKGD", {0, 99}), Grey(99)},
        {"RGB 8", {.BitDepth = 8, .ColorType = 2}, png::Chunk("bKGD", {0, 1, 0, 2, 0, 3}), RGBColor(1, 2, 3)},
        {"RGBA 16", {.BitDepth = 16, .ColorType = 6}, png::Chunk("bKGD", {0xFF, 0xFF, 0, 0, 0x80, 0x80}),
         RGBColor(255, 0, 128)},
        {"indexed: the palette entry's colour",
         {.BitDepth = 8, .ColorType = 3},
         test::Concat({png::Chunk("PLTE", plte), png::Chunk("bKGD", {2})}), RGBColor(70, 80, 90)},
        {"short bKGD ignored", {.BitDepth = 8, .ColorType = 2}, png::Chunk("bKGD", {0, 1}), clWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        png::Header h = c.Header;
        h.Width = 4;
        h.Height = 40;
        // Bytes per row for 4 pixels rounded up: 2-bit grey gives (8 + 7) / 8 = 1, 16-bit RGBA
        // gives (256 + 7) / 8 = 32.
        const size_t rowBytes = (4 * h.BitDepth * (h.ColorType == 2 ? 3 : h.ColorType == 6 ? 4 : h.ColorType == 4 ? 2 : 1) + 7) / 8;
        std::vector<Bytes> rows(40, Bytes(rowBytes, 0));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<uint8_t>(y * 131 + i * 71);
        TPNGGraphic image;
        EXPECT_THROW(LoadInto(image, FailingAfterFirstRow(h, png::Filter(rows, {0}, 1), {c.Chunks})), EInvalidGraphic);
        // The bitmap is sized from the header before any row is decoded, so it has all 40 rows
        // after the failure.
        ASSERT_EQ(image.Height(), 40);
        // Pixel (3, 39) lies in the last row, which the failed load never wrote, so it shows the
        // fill.
        EXPECT_EQ(image.Pixel(3, 39), c.Expected);
    }
}

TEST(PNGGraphic, TakesTheTransparentColourFromTRNS) {
    struct Case {
        const char* Name;
        png::Header Header;
        Bytes Extra;
        TColor Expected;
    } cases[] = {
        {"grey 8", {.ColorType = 0}, png::Chunk("tRNS", {0, 77}), Grey(77)},
        {"grey 4", {.BitDepth = 4, .ColorType = 0}, png::Chunk("tRNS", {0, 15}), Grey(255)},
        {"RGB 16", {.BitDepth = 16, .ColorType = 2}, png::Chunk("tRNS", {0xFF, 0xFF, 0, 0, 0x7F, 0xFF}),
         RGBColor(255, 0, 127)},
        {"indexed: alphas not applied", {.ColorType = 3}, png::Chunk("tRNS", {0, 255}), clNone},
        {"RGBA: nothing to key", {.ColorType = 6}, png::Chunk("tRNS", {0, 1, 0, 2, 0, 3}), clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Nine zero bytes: a filter byte followed by zeros, at least as many as the 1 × 1 picture
        // needs in each case.
        const Bytes row(9, 0);
        auto image = Load(png::Simple(c.Header, row, {c.Extra}));
        // Key colours are spread to 8 bits like the samples: 4-bit 15 × 17 = 255 and 16-bit 0x7FFF
        // = 32767 / 257 gives 127; indexed and RGBA files set no key colour and leave Transparent
        // false.
        EXPECT_EQ(image->TransparentColor, c.Expected);
        EXPECT_EQ(image->Transparent, c.Expected != clNone);
    }
}

TEST(PNGGraphic, AppliesTheFileGammaThroughTheColourManager) {
    const Bytes rgbRow = png::Filter({{128, 0, 255}}, {0}, 3);
    const png::Header rgb{.Width = 1, .ColorType = 2};
    // Gamma 1.0 with the monitor's 2.2: the table made at creation, 128 -> 186.
    auto linear = Load(png::Simple(rgb, rgbRow, {png::Chunk("gAMA", U32(100000))}));
    // 255 × (128 / 255)^(1 / 2.2) ≈ 186.4, so 128 shows as 186, while 0 and 255 map to themselves.
    EXPECT_EQ(linear->Pixel(0, 0), RGBColor(186, 0, 255));
    EXPECT_TRUE(linear->Properties.ImageFlags & GammaCorrected);

    // 0.45455 x 2.2 is close to 1: every level stays as it is, on grey and palette images too.
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
    Bytes palette;
    // Entry i is (i, 255 − i, i), so a palette picture with gamma left at 1 shows each index as
    // that triple; the grey file carries the same PLTE and must ignore it.
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i)});
    const Bytes gamma = png::Chunk("gAMA", U32(45455));
    for (uint8_t colorType : {0, 3}) {
        auto image = Load(png::Simple({.Width = 256, .ColorType = colorType}, png::Filter({ramp}, {0}, 1),
                                      {gamma, png::Chunk("PLTE", palette)}));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(image->Pixel(i, 0), colorType == 0 ? Grey(uint8_t(i)) : RGBColor(i, 255 - i, i)) << i;
    }
}

// One object loads several files: each load declares its own layout and gamma, whatever the
// file before it left in the colour manager and the bitmap.
TEST(PNGGraphic, ReloadsStartFromTheirOwnFile) {
    TPNGGraphic image;
    const png::Header grey2{.Width = 4, .BitDepth = 2};
    // 0b00011011 holds levels 0 to 3, and level 3 is spread to 255.
    LoadInto(image, png::Simple(grey2, png::Filter({{0b00011011}}, {0}, 1), {png::Chunk("gAMA", U32(45455))}));
    EXPECT_EQ(image.Pixel(3, 0), Grey(255));
    // After a 2-bit grey picture the gamma table must still cover every 8-bit level.
    LoadInto(image, png::Simple({.Width = 1, .ColorType = 2}, png::Filter({{128, 0, 255}}, {0}, 3),
                                {png::Chunk("gAMA", U32(100000))}));
    // 186 here holds only if this load built a full 8-bit gamma table of its own instead of
    // keeping anything from the 2-bit load before.
    EXPECT_EQ(image.Pixel(0, 0), RGBColor(186, 0, 255));
    // No gAMA this time: no gamma; and the RGB layout of the last load is not kept.
    LoadInto(image, png::Simple(SmallRgb, SmallRgbRows));
    ExpectSmallRgb(image);
    LoadInto(image, png::Simple({.Width = 2}, png::Filter({{7, 250}}, {0}, 1)));
    // The grey 8-bit load must switch the bitmap back to Indexed8 after the Rgb24 loads before it.
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Indexed8);
    EXPECT_EQ(image.Pixel(0, 0), Grey(7));
    EXPECT_EQ(image.Pixel(1, 0), Grey(250));
}

TEST(PNGGraphic, ReportsProgressPerRowAndPerStage) {
    struct Event {
        TProgressStage Stage;
        int Percent;
        std::string Text;
        int Top;
        bool operator==(const Event&) const = default;
    };
    const auto S = TProgressStage::ProgressStarting, R = TProgressStage::ProgressRunning,
               E = TProgressStage::ProgressEnding;
    // Three rows give 0, 33 and 67 percent (100 / 3 and 200 / 3 rounded), each with the
    // rectangle's Top at that row, and the end event reports Top 3.
    const std::vector<Event> plain = {{S, 0, "Preparing...", 0}, {E, 0, "", 0}, {S, 0, "Transfering...", 0},
                                      {R, 0, "", 0},             {R, 33, "", 1}, {R, 67, "", 2},
                                      {E, 0, "", 3}};
    // Interlaced: only the rows of the last pass report, with the row already advanced.
    const std::vector<Event> interlaced = {{S, 0, "Preparing...", 0}, {E, 0, "", 0}, {S, 0, "Transfering...", 0},
                                           {R, 100, "", 0},           {E, 0, "", 1}};
    for (uint8_t interlace : {0, 1}) {
        SCOPED_TRACE(int(interlace));
        std::vector<Bytes> rows(3, Bytes{1, 2, 3});
        const png::Header h{.Width = 1, .Height = 3, .ColorType = 2, .Interlace = interlace};
        // Filter type 0 throughout; a 1 × 3 picture puts rows 0 and 2 in passes 1 and 5 and only
        // row 1 in pass 7, which is why the interlaced list has a single Running event.
        const Bytes file = png::Simple(h, interlace ? png::Adam7(rows, 3, 0) : png::Filter(rows, {0}, 3));
        TPNGGraphic image;
        std::vector<Event> events;
        image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect& r,
                               const std::string& text) { events.push_back({stage, percent, text, r.Top}); };
        LoadInto(image, file);
        EXPECT_TRUE(events == (interlace ? interlaced : plain));
    }
}

// Files written by Pillow and ImageMagick, against the writing program's own decode
// (tests/fixtures/png/generate.sh). Grey with alpha is shown without its alpha, so its
// reference is the grey alone; 16-bit samples are reduced by truncation where ImageMagick
// rounds, hence one level of tolerance for them.
TEST(PNGGraphic, MatchesPillowAndImageMagickOnTheirOwnFiles) {
    struct Case {
        const char* Name;
        int Tolerance;
    } cases[] = {{"pil_rgb", 0},      {"pil_rgba", 0},     {"pil_l", 0},         {"pil_1", 0},
                 {"pil_p", 0},        {"pil_p4", 0},       {"pil_la", 0},        {"im_rgb16", 1},
                 {"im_grey16", 1},    {"im_grey2", 0},     {"im_rgb_adam7", 0},  {"im_rgba_adam7", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPNGGraphic image;
        image.LoadFromFile(test::FixturePath(std::string("png/") + c.Name + ".png").string());
        // The fixtures are loaded through LoadFromFile and compared with the PAM decodes written
        // next to them, allowing one level of difference only for the 16-bit ImageMagick files.
        EXPECT_TRUE(test::SamePixels(image, test::ReadPam(std::string("png/") + c.Name + ".pam"), c.Tolerance));
    }
}

}  // namespace
}  // namespace kestrova
