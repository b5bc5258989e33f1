#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/TargaGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/ReferencePicture.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::Concat;
using test::ByteWriter;

struct TgaHeader {
    uint8_t IdLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 2;
    uint16_t ColorMapStart = 0;
    uint16_t ColorMapLength = 0;
    uint8_t ColorMapEntryBits = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PixelDepth = 24;
    uint8_t Descriptor = 0;

    Bytes Build() const {
        ByteWriter w;
        w.U8(IdLength).U8(ColorMapType).U8(ImageType).U16LE(ColorMapStart).U16LE(ColorMapLength);
        w.U8(ColorMapEntryBits).U16LE(0).U16LE(0).U16LE(Width).U16LE(Height).U8(PixelDepth).U8(Descriptor);
        return w.Data;
    }
};

// Targa run-length packets of one row, never crossing its end: runs of equal pixels, the
// rest in raw packets.
Bytes TgaRle(const Bytes& row, size_t p) {
    Bytes out;
    const size_t n = row.size() / p;
    auto same = [&](size_t a, size_t b) { return std::equal(&row[a * p], &row[a * p] + p, &row[b * p]); };
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), &row[i * p], &row[i * p] + p);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        out.insert(out.end(), &row[i * p], &row[(i + raw) * p]);
        i += raw;
    }
    return out;
}

std::unique_ptr<TTargaGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TTargaGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// Stored pixel bytes of row y (as the file stores it, counted from its first row): the
// first row is one long run, the others a mix.
Bytes StoredRow(int width, int y, size_t p) {
    Bytes row;
    for (int x = 0; x < width; ++x)
        for (size_t b = 0; b < p; ++b)
            row.push_back(static_cast<uint8_t>(y == 0 ? 0x5A + b : (x * 7 + y * 31 + b * 85 + x * y) % 251));
    return row;
}

Bytes UsedBytes(const TBitmap& image, int y, size_t rowBytes) {
    const uint8_t* line = image.ScanLine(y);
    return Bytes(line, line + rowBytes);
}

// ---- Reading ---------------------------------------------------------------------------------

struct LayoutCase {
    uint8_t ImageType;
    uint8_t Depth;
    BitmapFormat Format;
};

// Every depth, plain and encoded, in both row orders: the stored bytes reach the scan lines
// unchanged, the first stored row at the bottom unless the descriptor says top row first.
TEST(TargaGraphic, CopiesEveryDepthInEitherRowOrder) {
    const LayoutCase layouts[] = {
        {1, 8, BitmapFormat::Indexed8},   {3, 8, BitmapFormat::Indexed8},  {2, 15, BitmapFormat::Rgb15},
        {2, 16, BitmapFormat::Rgb15},     {2, 24, BitmapFormat::Rgb24},    {2, 32, BitmapFormat::Rgb32},
        {9, 8, BitmapFormat::Indexed8},   {11, 8, BitmapFormat::Indexed8}, {10, 15, BitmapFormat::Rgb15},
        {10, 16, BitmapFormat::Rgb15},    {10, 24, BitmapFormat::Rgb24},   {10, 32, BitmapFormat::Rgb32},
    };
    const int width = 7, height = 4;
    for (const LayoutCase& layout : layouts)
        for (uint8_t descriptor : {0x00, 0x20, 0x28}) {
            SCOPED_TRACE(testing::Message() << "type " << int{layout.ImageType} << ", depth " << int{layout.Depth}
                                            << ", descriptor " << int{descriptor});
            const size_t p = (layout.Depth + 7) / 8;
            TgaHeader h;
            h.ImageType = layout.ImageType;
            h.PixelDepth = layout.Depth;
            h.Width = width;
            h.Height = height;
            h.Descriptor = descriptor;
            h.IdLength = 3;
            Bytes file = Concat({h.Build(), {'i', 'd', '!'}});
            for (int y = 0; y < height; ++y) {
                const Bytes row = StoredRow(width, y, p);
                file = Concat({file, layout.ImageType >= 9 ? TgaRle(row, p) : row});
            }
            auto image = Load(file);
            EXPECT_EQ(image->PixelFormat(), layout.Format);
            ASSERT_EQ(image->Width(), width);
            ASSERT_EQ(image->Height(), height);
            for (int y = 0; y < height; ++y) {
                const int bitmapRow = descriptor & 0x20 ? y : height - 1 - y;
                EXPECT_EQ(UsedBytes(*image, bitmapRow, width * p), StoredRow(width, y, p)) << "stored row " << y;
            }
        }
}

TEST(TargaGraphic, ColourMapsOfEveryEntrySize) {
    // Three entries: a dark red, a green and a blue.
    struct MapCase {
        uint8_t EntryBits;
        Bytes Map;
    };
    const uint16_t red = 0x0400 * 20, green = 0x0020 * 9, blue = 3;  // x-5-5-5 words
    const MapCase cases[] = {
        {24, {0, 0, 160, 0, 72, 0, 24, 0, 0}},
        {32, {0, 0, 160, 255, 0, 72, 0, 255, 24, 0, 0, 255}},
        {16, {red & 0xFF, red >> 8, green & 0xFF, green >> 8, blue, 0}},
        // A 15-bit entry takes two bytes, as a 16-bit one does; the pixels follow the map.
        {15, {red & 0xFF, red >> 8, green & 0xFF, green >> 8, blue, 0}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.EntryBits} << "-bit entries");
        TgaHeader h;
        h.ColorMapType = 1;
        h.ImageType = 1;
        h.ColorMapStart = 5;  // not applied: the map fills the palette from entry 0
        h.ColorMapLength = 3;
        h.ColorMapEntryBits = c.EntryBits;
        h.PixelDepth = 8;
        h.Width = 3;
        h.Height = 1;
        auto image = Load(Concat({h.Build(), c.Map, {2, 0, 1}}));
        ASSERT_EQ(image->Palette().size(), 3u);
        EXPECT_EQ(image->Pixel(0, 0), RGBColor(0, 0, 24));
        EXPECT_EQ(image->Pixel(1, 0), RGBColor(160, 0, 0));
        EXPECT_EQ(image->Pixel(2, 0), RGBColor(0, 72, 0));
    }
}

// A grey file gets a 256-level ramp; a map it carries is not used, and its pixels follow
// the map. A map in a true-colour file is skipped the same way.
TEST(TargaGraphic, GreyRampAndSkippedMaps) {
    TgaHeader grey;
    grey.ColorMapType = 1;
    grey.ImageType = 3;
    grey.ColorMapLength = 2;
    grey.ColorMapEntryBits = 24;
    grey.PixelDepth = 8;
    grey.Width = 2;
    grey.Height = 1;
    auto image = Load(Concat({grey.Build(), {1, 2, 3, 4, 5, 6}, {0x10, 0xF0}}));
    ASSERT_EQ(image->Palette().size(), 256u);
    EXPECT_EQ(image->Palette()[200], (TPaletteEntry{200, 200, 200, 0}));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(0x10, 0x10, 0x10));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(0xF0, 0xF0, 0xF0));

    TgaHeader rgb = grey;
    rgb.ImageType = 2;
    rgb.PixelDepth = 24;
    image = Load(Concat({rgb.Build(), {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}}));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(30, 20, 10));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(60, 50, 40));
}

TEST(TargaGraphic, EncodedRowsEndWhereTheirPacketsEnd) {
    TgaHeader h;
    h.ImageType = 10;
    h.Width = 3;
    h.Height = 2;
    h.Descriptor = 0x20;
    // Row 0: a run of two and a raw pixel; row 1: a raw packet of three.
    const Bytes packets = {0x81, 1, 2, 3, 0x00, 4, 5, 6, 0x02, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes file = Concat({h.Build(), packets, {0xEE, 0xEE}});
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TTargaGraphic image;
    image.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), 18 + static_cast<int64_t>(packets.size()));
    EXPECT_EQ(UsedBytes(image, 0, 9), (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(UsedBytes(image, 1, 9), (Bytes{7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// A packet may run past the end of its row: its other pixels go on in the next rows, a run's
// as repeats of its pixel, a raw packet's from the bytes that follow. Data cut short leaves
// the rest zero, and the user is told.
TEST(TargaGraphic, EncodedPacketsCrossRowEnds) {
    TgaHeader h;
    h.ImageType = 11;
    h.PixelDepth = 8;
    h.Width = 2;
    h.Height = 3;
    h.Descriptor = 0x20;
    {
        test::TMessageRecorder boxes;
        auto image = Load(Concat({h.Build(), {0x82, 7, 0x02, 8, 9, 10}}));
        EXPECT_TRUE(boxes.Shown.empty());
        EXPECT_EQ(UsedBytes(*image, 0, 2), (Bytes{7, 7}));
        EXPECT_EQ(UsedBytes(*image, 1, 2), (Bytes{7, 8}));
        EXPECT_EQ(UsedBytes(*image, 2, 2), (Bytes{9, 10}));
    }
    {
        // One run for the whole picture and beyond it.
        test::TMessageRecorder boxes;
        auto image = Load(Concat({h.Build(), {0xFF, 7}}));
        EXPECT_TRUE(boxes.Shown.empty());
        for (int y = 0; y < 3; ++y) EXPECT_EQ(UsedBytes(*image, y, 2), (Bytes{7, 7})) << "row " << y;
    }
    {
        test::TMessageRecorder boxes;
        auto image = Load(Concat({h.Build(), {0x82, 7, 0x01, 8}}));
        EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("Targa")});
        EXPECT_EQ(UsedBytes(*image, 0, 2), (Bytes{7, 7}));
        EXPECT_EQ(UsedBytes(*image, 1, 2), (Bytes{7, 8}));
        EXPECT_EQ(UsedBytes(*image, 2, 2), (Bytes{0, 0}));
    }
}

TEST(TargaGraphic, RefusesBrokenFilesWithClearErrors) {
    TgaHeader h;
    h.Width = 2;
    h.Height = 2;
    const Bytes header = h.Build();
    EXPECT_THROW(Load(Bytes(header.begin(), header.begin() + 17)), EReadError);

    TgaHeader depth = h;
    depth.PixelDepth = 12;
    EXPECT_THROW(Load(depth.Build()), EColorConversionError);

    // Plain rows cut short: the read error, before the bitmap is sized.
    TTargaGraphic image;
    Bytes shortFile = Concat({header, Bytes(9, 1)});
    TReadOnlyMemoryStream stream(shortFile.data(), static_cast<int64_t>(shortFile.size()));
    EXPECT_THROW(image.LoadFromStream(stream), EReadError);
    EXPECT_EQ(image.Width(), 0);

    TgaHeader mapped;
    mapped.ColorMapType = 1;
    mapped.ImageType = 1;
    mapped.ColorMapLength = 0xFFFF;
    mapped.ColorMapEntryBits = 32;
    mapped.PixelDepth = 8;
    mapped.Width = 1;
    mapped.Height = 1;
    EXPECT_THROW(Load(Concat({mapped.Build(), Bytes(100, 0)})), EReadError);

    // 65535 x 65535 pixels of 32 bits pass the bitmap's limit: refused before allocating.
    TgaHeader huge = h;
    huge.Width = huge.Height = 0xFFFF;
    huge.PixelDepth = 32;
    EXPECT_THROW(Load(huge.Build()), EOutOfResources);
}

// Plain rows go straight into a bitmap that is not cleared first. A file too short for them
// is refused before the bitmap is sized (18 bytes declaring 65535 x 16000 pixels allocate
// nothing): what stays is an empty picture, never the previous picture of the same object.
TEST(TargaGraphic, ShortPlainFilesAreRefusedBeforeTheBitmapIsSized) {
    TgaHeader h;
    h.Width = 3;
    h.Height = 3;
    TTargaGraphic image;
    const Bytes full = Concat({h.Build(), Bytes(27, 0xEE)});
    TReadOnlyMemoryStream fullStream(full.data(), static_cast<int64_t>(full.size()));
    image.LoadFromStream(fullStream);

    const Bytes cut = Concat({h.Build(), Bytes(13, 0x11)});  // bottom row and 4 bytes of the next
    TReadOnlyMemoryStream cutStream(cut.data(), static_cast<int64_t>(cut.size()));
    EXPECT_THROW(image.LoadFromStream(cutStream), EReadError);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);

    TgaHeader big;
    big.ImageType = 3;
    big.PixelDepth = 8;
    big.Width = 0xFFFF;
    big.Height = 16000;
    const Bytes tiny = big.Build();
    TReadOnlyMemoryStream tinyStream(tiny.data(), static_cast<int64_t>(tiny.size()));
    EXPECT_THROW(image.LoadFromStream(tinyStream), EReadError);
    EXPECT_EQ(image.Width(), 0);
}

// A run-length file that ends early keeps the rows it holds: the row loop ends with the data
// (no row after it is decoded), the rest of the picture is blank and the user is told once,
// from memory as through a file stream.
TEST(TargaGraphic, ARunLengthFileEndingEarlyKeepsItsRowsAndSaysSo) {
    TgaHeader h;
    h.ImageType = 10;
    h.Width = 1000;
    h.Height = 3000;
    h.Descriptor = 0x20;
    const Bytes file = Concat({h.Build(), {0xFF, 1, 2, 3, 0xFF, 4, 5, 6}});  // 256 pixels
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file stream" : "memory");
        test::TMessageRecorder boxes;
        TTargaGraphic image;
        int rows = 0;
        image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
            rows += stage == TProgressStage::ProgressRunning;
        };
        test::TCountingStream counted(file);
        TReadOnlyMemoryStream memory(file.data(), static_cast<int64_t>(file.size()));
        image.LoadFromStream(fromFile ? static_cast<TStream&>(counted) : memory);
        EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("Targa")});
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(image.Pixel(255, 0), RGBColor(6, 5, 4));
        EXPECT_EQ(image.Pixel(256, 0), RGBColor(0, 0, 0));
        EXPECT_EQ(image.Pixel(0, 2999), RGBColor(0, 0, 0));
    }
}

TEST(TargaGraphic, UnknownImageTypesGiveABlankPictureOfTheirSize) {
    TgaHeader h;
    h.ImageType = 0;
    h.Width = 3;
    h.Height = 2;
    auto image = Load(Concat({h.Build(), Bytes(18, 0xAB)}));
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 2);
    EXPECT_EQ(image->Pixel(1, 1), RGBColor(0, 0, 0));
}

TEST(TargaGraphic, ProbeLooksAtTypesAndDepthsAndKeepsThePosition) {
    struct Case {
        uint8_t ColorMapType, ImageType, EntryBits, Depth;
        bool Expected;
    };
    const Case cases[] = {
        {0, 2, 24, 24, true},  {1, 1, 16, 8, true},  {0, 11, 32, 8, true},   {0, 3, 15, 8, true},
        {0, 2, 0, 24, false},  // what many writers store without a map; ReadImage reads it
        {2, 2, 24, 24, false}, {0, 4, 24, 24, false}, {0, 12, 24, 24, false}, {0, 2, 24, 12, false},
    };
    for (const Case& c : cases) {
        TgaHeader h;
        h.ColorMapType = c.ColorMapType;
        h.ImageType = c.ImageType;
        h.ColorMapEntryBits = c.EntryBits;
        h.PixelDepth = c.Depth;
        const Bytes file = Concat({{0xCC}, h.Build(), {0}});
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        stream.SetPosition(1);
        EXPECT_EQ(TTargaGraphic::ProbeStream(stream), c.Expected) << int{c.ImageType} << " " << int{c.EntryBits};
        EXPECT_EQ(stream.Position(), 1);
    }
    // Exactly 18 bytes are not enough.
    const Bytes bare = TgaHeader{}.Build();
    TReadOnlyMemoryStream stream(bare.data(), static_cast<int64_t>(bare.size()));
    EXPECT_FALSE(TTargaGraphic::ProbeStream(stream));
}

TEST(TargaGraphic, ReadPropertiesFillsTheRecord) {
    struct Case {
        uint8_t ImageType, Depth;
        ColorScheme Scheme;
        uint8_t Bits, Samples;
        CompressionKind Compression;
    };
    const Case cases[] = {
        {1, 8, ColorScheme::Indexed, 8, 1, CompressionKind::Uncompressed},
        {11, 8, ColorScheme::Gray, 8, 1, CompressionKind::RunLength},
        {2, 15, ColorScheme::RGB, 5, 3, CompressionKind::Uncompressed},
        {10, 24, ColorScheme::RGB, 8, 3, CompressionKind::RunLength},
        {2, 32, ColorScheme::RGBA, 8, 4, CompressionKind::Uncompressed},
        {2, 7, ColorScheme::Unknown, 8, 0, CompressionKind::Uncompressed},
    };
    for (const Case& c : cases) {
        TgaHeader h;
        h.ImageType = c.ImageType;
        h.PixelDepth = c.Depth;
        h.Width = 300;
        h.Height = 200;
        const Bytes file = h.Build();
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        TTargaGraphic image;
        ASSERT_TRUE(image.ReadProperties(stream, 0));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.Width, 300);
        EXPECT_EQ(p.Height, 200);
        EXPECT_EQ(p.Scheme, c.Scheme);
        EXPECT_EQ(p.BitsPerSample, c.Bits);
        EXPECT_EQ(p.SamplesPerPixel, c.Samples);
        EXPECT_EQ(p.BitsPerPixel, c.Bits * c.Samples);
        EXPECT_EQ(p.Compression, c.Compression);
    }
}

// ---- Writing ---------------------------------------------------------------------------------

Bytes Save(TTargaGraphic& image, bool compressed = true) {
    TMemoryStream stream;
    image.WriteTarga(stream, compressed);
    return stream.Data();
}

TEST(TargaGraphic, SavesRunLengthPacketsTopRowFirst) {
    TTargaGraphic image;
    image.SetPixelFormat(BitmapFormat::Rgb24);
    image.SetSize(2, 1);
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    std::copy(pixels.begin(), pixels.end(), image.ScanLine(0));
    TMemoryStream stream;
    image.SaveToStream(stream);
    const Bytes expected = {0, 0, 10, 0, 0, 0, 1, 24, 0, 0, 0, 0, 2, 0, 1, 0, 24, 32,  // header
                            0,  1, 2, 3,                                                 // raw packet of one
                            0,  4, 5, 6};
    EXPECT_EQ(stream.Data(), expected);

    TTargaGraphic empty;
    empty.SetPixelFormat(BitmapFormat::Rgb24);
    EXPECT_TRUE(Save(empty).empty());
}

TEST(TargaGraphic, ColourMappedSaveWritesTheWholeMap) {
    TTargaGraphic image;
    image.SetPixelFormat(BitmapFormat::Indexed8);
    image.SetSize(3, 1);
    image.SetPalette({{10, 20, 30, 0}, {40, 50, 60, 0}});
    image.ScanLine(0)[0] = 1;
    const Bytes file = Save(image, false);
    ASSERT_EQ(file.size(), 18u + 768 + 3);
    EXPECT_EQ(file[1], 1);   // a colour map follows
    EXPECT_EQ(file[2], 1);   // plain, colour-mapped
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 24), (Bytes{30, 20, 10, 60, 50, 40}));
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 18 + 768), Bytes(762, 0));
    EXPECT_EQ(Bytes(file.end() - 3, file.end()), (Bytes{1, 0, 0}));
}

// Saving and loading again gives the same picture for every pixel format, plain and
// encoded, with rows that hold runs and literals.
TEST(TargaGraphic, SaveAndLoadGiveTheSamePictureForEveryFormat) {
    const BitmapFormat formats[] = {BitmapFormat::Indexed1, BitmapFormat::Indexed4, BitmapFormat::Indexed8,
                                    BitmapFormat::Rgb15,    BitmapFormat::Rgb16,    BitmapFormat::Rgb24,
                                    BitmapFormat::Rgb32,    BitmapFormat::DeviceDependent};
    const int width = 11, height = 5;
    for (BitmapFormat format : formats)
        for (bool compressed : {true, false}) {
            SCOPED_TRACE(testing::Message() << BitmapFormatName(format) << (compressed ? " encoded" : " plain"));
            TTargaGraphic original;
            original.SetPixelFormat(format);
            original.SetSize(width, height);
            if (BitsPerPixelOf(format) <= 8) {
                TPalette palette;
                for (unsigned i = 0; i < (1u << BitsPerPixelOf(format)); ++i)
                    palette.push_back({uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 1), 0});
                original.SetPalette(palette);
            }
            const size_t rowBytes = (width * BitsPerPixelOf(format) + 7) / 8;
            for (int y = 0; y < height; ++y)
                for (size_t i = 0; i < rowBytes; ++i)
                    original.ScanLine(y)[i] = static_cast<uint8_t>(y == 1 ? 0x99 : i * 29 + y * 83 + i * i);
            TTargaGraphic copy;
            copy.Assign(original);
            const Bytes file = Save(copy, compressed);
            const auto loaded = Load(file);
            ASSERT_EQ(loaded->Width(), width);
            ASSERT_EQ(loaded->Height(), height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(loaded->Pixel(x, y), original.Pixel(x, y)) << "(" << x << ", " << y << ")";
            if (format == BitmapFormat::Rgb32) {
                for (int y = 0; y < height; ++y)
                    EXPECT_EQ(UsedBytes(*loaded, y, rowBytes), UsedBytes(original, y, rowBytes));
            }
            // 1- and 4-bit bitmaps were turned into 8-bit ones by saving.
            if (BitsPerPixelOf(format) < 8) {
                EXPECT_EQ(copy.PixelFormat(), BitmapFormat::Indexed8);
            }
        }
}

TEST(TargaGraphic, RefusesToSavePicturesWiderThanTheHeaderHolds) {
    TTargaGraphic image;
    image.SetPixelFormat(BitmapFormat::Indexed8);
    image.SetSize(65536, 1);
    TMemoryStream stream;
    try {
        image.WriteTarga(stream, true);
        FAIL() << "saved a picture 65536 pixels wide";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Cannot save image. A Targa file holds at most 65535 x 65535 pixels, not 65536 x 1.");
    }
    EXPECT_EQ(stream.Size(), 0);
}

// ---- Files written by other programs ---------------------------------------------------------

// ImageMagick (8-bit colour-mapped and grey, 24 and 32 bits; plain and run-length) and
// Pillow (L, P, RGB, RGBA; plain and run-length; bottom row first and top row first), each
// against the writing program's own decode (tests/fixtures/targa/generate.sh). ImageMagick
// marks its files bottom row first while storing its picture's top row first: like Pillow
// (and ImageMagick's decode with -auto-orient) we follow the mark, so its pictures stand on
// their heads.
TEST(TargaGraphic, MatchesImageMagickAndPillowOnTheirOwnFiles) {
    for (const char* name :
         {"im_palette_rle", "im_palette_raw", "im_grey_rle", "im_grey_raw", "im_rgb_rle", "im_rgb_raw",
          "im_rgba_rle", "im_rgba_raw", "pil_L_raw", "pil_L_rle", "pil_P_raw", "pil_P_rle", "pil_RGB_raw",
          "pil_RGB_rle", "pil_RGB_top", "pil_RGBA_raw", "pil_RGBA_rle"}) {
        SCOPED_TRACE(name);
        TTargaGraphic image;
        image.LoadFromFile(test::FixturePath(std::string("targa/") + name + ".tga").string());
        EXPECT_TRUE(test::SamePixels(image, test::ReadPam(std::string("targa/") + name + ".pam")));
    }
}

}  // namespace
}  // namespace kestrova
