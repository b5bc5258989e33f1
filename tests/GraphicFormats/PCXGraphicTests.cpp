#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "GraphicFormats/PCXGraphic.h"
#include "Platform/Exceptions.h"
#include "ReferencePng.h"
#include "support/PcxBuilder.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::Concat;
using test::PcxHeader;
using test::PcxPaletteBlock;
using test::PcxRle;
using test::PcxRows;
using test::Rgb;

std::unique_ptr<TPCXGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPCXGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

TColor ColorOf(const Rgb& c) { return RGBColor(c[0], c[1], c[2]); }

std::array<Rgb, 16> HeaderColors() {
    std::array<Rgb, 16> colors;
    for (unsigned i = 0; i < 16; ++i)
        colors[i] = {static_cast<uint8_t>(i * 16 + 1), static_cast<uint8_t>(255 - i * 13),
                     static_cast<uint8_t>(i * 7 + 3)};
    return colors;
}

std::vector<Rgb> BlockColors() {
    std::vector<Rgb> colors(256);
    for (unsigned i = 0; i < 256; ++i)
        colors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 37)};
    return colors;
}

TPalette PaletteOf(const std::vector<Rgb>& colors) {
    TPalette palette;
    for (const Rgb& c : colors) palette.push_back({c[0], c[1], c[2], 0});
    return palette;
}

TPalette GreyRamp(unsigned n) {
    TPalette palette;
    for (unsigned i = 0; i < n; ++i) {
        auto v = static_cast<uint8_t>(i * 255 / (n - 1));
        palette.push_back({v, v, v, 0});
    }
    return palette;
}

// A palette index pattern: a constant first row (long runs), then a mix.
unsigned Index(int x, int y, unsigned levels) {
    return y == 0 ? levels - 1 : static_cast<unsigned>(x * 3 + y * 5 + x * y) % levels;
}

Rgb Colour(int x, int y) {
    return {static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 41 + 7),
            static_cast<uint8_t>(y == 0 ? 200 : x * y * 7)};
}

int ChannelDistance(TColor a, TColor b) {
    return std::max(
        {std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
}

// Compares every pixel (each channel within `tolerance`) and reports the first few that differ.
void ExpectPixels(const TBitmap& image, const std::function<TColor(int x, int y)>& expected, int tolerance = 0) {
    int wrong = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            TColor want = expected(x, y), got = image.Pixel(x, y);
            if (ChannelDistance(want, got) > tolerance && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << std::hex << want << ", got " << got;
        }
    EXPECT_EQ(wrong, 0) << "pixels differing";
}

// ---- Layouts -------------------------------------------------------------------------------

struct LayoutCase {
    uint8_t Planes;
    uint8_t Bits;
    BitmapFormat Format;

    bool TrueColour() const { return Bits == 8 && Planes >= 3; }
    bool Alpha() const { return Bits == 8 && Planes == 4; }
    bool PaletteBlock() const { return Bits == 8 && Planes == 1; }
    unsigned Levels() const { return 1u << (Planes * Bits); }
};

// Every layout the reader knows.
const LayoutCase Layouts[] = {
    {1, 1, BitmapFormat::Indexed1}, {1, 2, BitmapFormat::Indexed4}, {1, 4, BitmapFormat::Indexed4},
    {1, 8, BitmapFormat::Indexed8}, {2, 1, BitmapFormat::Indexed4}, {3, 1, BitmapFormat::Indexed4},
    {4, 1, BitmapFormat::Indexed4}, {3, 8, BitmapFormat::Rgb24},    {4, 8, BitmapFormat::Rgb32},
};

// Alpha of the four-plane true-colour pattern: opaque, clear and between.
uint8_t AlphaAt(int x, int y) { return static_cast<uint8_t>(y == 0 ? 255 : x * 20 + y * 3); }

// The stored sample of pixel (x, y) in a plane of the layout's test pattern, and the colour
// that pixel shows.
unsigned PatternSample(const LayoutCase& layout, int x, int y, int plane) {
    if (layout.TrueColour()) return plane == 3 ? unsigned{AlphaAt(x, y)} : unsigned{Colour(x, y)[plane]};
    const unsigned i = Index(x, y, layout.Levels());
    return layout.Planes > 1 ? (i >> plane) & 1 : i;
}

TColor PatternColour(const LayoutCase& layout, int x, int y) {
    if (layout.TrueColour()) return ColorOf(Colour(x, y));
    const unsigned i = Index(x, y, layout.Levels());
    if (layout.Levels() == 2) return i ? clWhite : clBlack;
    return ColorOf(layout.PaletteBlock() ? BlockColors()[i] : HeaderColors()[i]);
}

// A file of the layout: the header, the stored rows (cut to `keep` bytes) plain or
// run-length encoded, and the palette block 8-bit files carry.
Bytes PatternFile(const LayoutCase& layout, PcxHeader h, size_t keep = SIZE_MAX) {
    h.ColorMap = HeaderColors();
    Bytes rows = PcxRows(h, [&](int x, int y, int plane) { return PatternSample(layout, x, y, plane); }, 0xA5);
    rows.resize(std::min(keep, rows.size()));
    return Concat({h.Build(), h.Encoding == 1 ? PcxRle(rows) : rows,
                   layout.PaletteBlock() ? PcxPaletteBlock(BlockColors()) : Bytes{}});
}

// Every layout stored plain (0), run-length encoded (1) and with another encoding byte (2,
// read as plain), in a window that does not start at (0, 0), 13 pixels wide (partial bytes,
// an odd nibble) with two padding bytes of junk after each plane row.
TEST(PCXGraphic, DecodesEveryLayoutPlainAndRunLength) {
    const int width = 13, height = 5;
    for (const LayoutCase& layout : Layouts)
        for (uint8_t encoding : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << int{layout.Planes} << " x " << int{layout.Bits} << " bits, encoding " << int{encoding});
            PcxHeader h;
            h.XMin = 100;
            h.YMin = 7;
            h.Encoding = encoding;
            h.Layout(layout.Planes, layout.Bits, width, height);
            h.BytesPerLine += 2;

            auto image = Load(PatternFile(layout, h));
            EXPECT_EQ(image->PixelFormat(), layout.Format);
            ASSERT_EQ(image->Width(), width);
            ASSERT_EQ(image->Height(), height);
            ExpectPixels(*image, [&](int x, int y) { return PatternColour(layout, x, y); });
            if (layout.Alpha()) {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) EXPECT_EQ(image->ScanLine(y)[4 * x + 3], AlphaAt(x, y));
            }
        }
}

// Plane k gives bit k of a pixel's index into the header's colours.
TEST(PCXGraphic, BitPlanesGiveEachPixelItsIndexFromPlaneBits) {
    struct Case {
        Bytes FirstBytes;  // of plane 0, 1, ...
        uint8_t Line;      // the first two pixels' indexes
    } cases[] = {
        {{0x80, 0x00, 0x80, 0x00}, 0x50},  // pixel 0: planes 0 and 2; pixel 1: none
        {{0xC0, 0x40, 0x80}, 0x53},        // pixel 0: planes 0 and 2; pixel 1: planes 0 and 1
        {{0x40, 0xC0}, 0x23},              // pixel 0: plane 1; pixel 1: planes 0 and 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.FirstBytes.size() << " planes");
        PcxHeader h;
        h.Encoding = 0;
        h.ColorMap = HeaderColors();
        h.Layout(static_cast<uint8_t>(c.FirstBytes.size()), 1, 2, 1);
        Bytes rows;
        for (uint8_t b : c.FirstBytes) rows.insert(rows.end(), {b, 0});
        auto image = Load(Concat({h.Build(), rows}));
        EXPECT_EQ(image->ScanLine(0)[0], c.Line);
        EXPECT_EQ(image->Pixel(0, 0), ColorOf(HeaderColors()[c.Line >> 4]));
        EXPECT_EQ(image->Pixel(1, 0), ColorOf(HeaderColors()[c.Line & 15]));
    }
}

TEST(PCXGraphic, RunsCrossPlaneAndRowBoundaries) {
    {
        // 3 planes x 4 bytes per row, 2 rows. One run covers red[3] and green[0..2] of row 0,
        // another blue[3] of row 0 and red[0..1] of row 1.
        PcxHeader h;
        h.Layout(3, 8, 4, 2);
        const Bytes data = {1, 2, 3, 0xC4, 9, 5, 6, 7, 8, 0xC3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        auto image = Load(Concat({h.Build(), data}));
        EXPECT_EQ(image->Pixel(3, 0), RGBColor(9, 5, 10));
        EXPECT_EQ(image->Pixel(0, 0), RGBColor(1, 9, 6));
        EXPECT_EQ(image->Pixel(0, 1), RGBColor(10, 13, 17));
        EXPECT_EQ(image->Pixel(1, 1), RGBColor(10, 14, 18));
        EXPECT_EQ(image->Pixel(3, 1), RGBColor(12, 16, 20));
    }
    {
        // 4 planes x 3 bytes, 2 rows: one run is the alpha of row 0 and red[0..1] of row 1.
        PcxHeader h;
        h.Layout(4, 8, 3, 2, 3);
        const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC5, 200, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        auto image = Load(Concat({h.Build(), data}));
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Rgb32);
        EXPECT_EQ(image->Pixel(0, 0), RGBColor(1, 4, 7));
        EXPECT_EQ(image->Pixel(2, 0), RGBColor(3, 6, 9));
        EXPECT_EQ(image->Pixel(0, 1), RGBColor(200, 12, 15));
        EXPECT_EQ(image->Pixel(2, 1), RGBColor(11, 14, 17));
        EXPECT_EQ(Bytes(image->ScanLine(0), image->ScanLine(0) + 12), (Bytes{7, 4, 1, 200, 8, 5, 2, 200, 9, 6, 3, 200}));
        EXPECT_EQ(image->ScanLine(1)[3], 18);
        EXPECT_EQ(image->ScanLine(1)[11], 20);
    }
    {
        // 3 bit planes x 2 bytes, 9 pixels wide, 2 rows: one run is plane 2's last byte of
        // row 0 and plane 0 of row 1, another plane 1's last byte and plane 2 of row 1.
        PcxHeader h;
        h.Layout(3, 1, 9, 2);
        const Bytes data = {0xC1, 0xFF, 0x80, 0xC2, 0x00, 0x80, 0xC3, 0x00, 0x55, 0xC3, 0xAA};
        auto image = Load(Concat({h.Build(), data}));
        EXPECT_EQ(Bytes(image->ScanLine(0), image->ScanLine(0) + 5), (Bytes{0x51, 0x11, 0x11, 0x11, 0x10}));
        EXPECT_EQ(Bytes(image->ScanLine(1), image->ScanLine(1) + 5), (Bytes{0x42, 0x42, 0x42, 0x42, 0x60}));
    }
}

TEST(PCXGraphic, ScreenCaptureIsReadLikePcx) {
    PcxHeader h;
    h.Manufacturer = 205;
    h.Encoding = 0;
    h.Layout(3, 8, 1, 1);
    auto image = Load(Concat({h.Build(), {10, 0, 20, 0, 30, 0}}));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(10, 20, 30));
}

// ---- Palettes ------------------------------------------------------------------------------

TPalette Spread2Bit() {
    const auto c = HeaderColors();
    TPalette palette;
    for (unsigned j = 0; j < 16; ++j) {
        const Rgb& e = c[j * 3 / 15];
        palette.push_back({e[0], e[1], e[2], 0});
    }
    return palette;
}

TEST(PCXGraphic, PaletteComesFromHeaderBlockRampOrStandardColours) {
    const auto headerColors = HeaderColors();
    const auto header16 = PaletteOf(std::vector<Rgb>(headerColors.begin(), headerColors.end()));
    const TPalette standard16(std::begin(StandardPalette16), std::end(StandardPalette16));
    const TPalette none;
    const Bytes block = PcxPaletteBlock(BlockColors());
    Bytes noMarker = block;
    noMarker[0] = 0x33;
    struct Case {
        const char* Name;
        uint8_t Planes, Bits, Version;
        uint16_t PaletteInfo;
        Bytes Tail;
        TPalette Expected;
    } cases[] = {
        {"1 bit, header colours", 1, 1, 5, 1, {}, GreyRamp(2)},
        {"1 bit, version 3", 1, 1, 3, 1, {}, GreyRamp(2)},
        {"2 bits spread over 16", 1, 2, 5, 1, {}, Spread2Bit()},
        {"4 bits, header colours", 1, 4, 5, 1, {}, header16},
        {"4 bits, grey", 1, 4, 5, 2, {}, GreyRamp(16)},
        {"4 bits, version 3", 1, 4, 3, 1, {}, standard16},
        {"four 1-bit planes, header colours", 4, 1, 5, 1, {}, header16},
        {"four 1-bit planes, version 3", 4, 1, 3, 1, {}, standard16},
        {"two 1-bit planes, header colours", 2, 1, 5, 1, {}, header16},
        {"two 1-bit planes, grey: 4 levels", 2, 1, 5, 2, {}, GreyRamp(4)},
        {"three 1-bit planes, version 3", 3, 1, 3, 1, {}, standard16},
        {"8 bits with palette block", 1, 8, 5, 1, block, PaletteOf(BlockColors())},
        {"8 bits, no marker, grey", 1, 8, 5, 2, noMarker, GreyRamp(256)},
        {"8 bits, no marker, colour: the new bitmap's ramp", 1, 8, 5, 1, noMarker, GreyRamp(256)},
        {"8 bits, version 3, block ignored", 1, 8, 3, 1, block, standard16},
        {"24 bits, version 3 and grey info ignored", 3, 8, 3, 2, {}, none},
        {"32 bits, version 3 and grey info ignored", 4, 8, 3, 2, {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PcxHeader h;
        h.Encoding = 0;
        h.Version = c.Version;
        h.PaletteInfo = c.PaletteInfo;
        h.ColorMap = HeaderColors();
        h.Layout(c.Planes, c.Bits, 10, 2);
        const Bytes rows = PcxRows(h, [](int x, int y, int) { return unsigned(x + y); });
        auto image = Load(Concat({h.Build(), rows, c.Tail}));
        EXPECT_EQ(image->Palette(), c.Expected);
        // The stored rows come through unchanged whatever the tail holds.
        if (c.Planes == 1 && c.Bits == 8) {
            EXPECT_EQ(image->ScanLine(1)[9], 10);
        }
    }
}

TEST(PCXGraphic, PaletteBlockIsNeverDecodedAsPixels) {
    // Only row 0 of a 4 x 3 image is stored; the 769 bytes after it are the palette block
    // (or, without its marker, bytes that still do not belong to the pixels).
    std::vector<Rgb> colors = BlockColors();
    colors[0] = {1, 2, 3};
    Bytes withoutMarker = PcxPaletteBlock(colors);
    withoutMarker[0] = 0x33;
    for (uint8_t encoding : {0, 1})
        for (const Bytes& tail : {PcxPaletteBlock(colors), withoutMarker}) {
            SCOPED_TRACE(testing::Message() << "encoding " << int{encoding} << ", marker " << int{tail[0]});
            PcxHeader h;
            h.Encoding = encoding;
            h.Layout(1, 8, 4, 3);
            test::TMessageRecorder boxes;
            auto image = Load(Concat({h.Build(), {5, 6, 7, 8}, tail}));
            EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("PCX")});
            ASSERT_EQ(image->Height(), 3);
            EXPECT_EQ(image->ScanLine(0)[3], 8);
            for (int y = 1; y < 3; ++y)
                for (int x = 0; x < 4; ++x) EXPECT_EQ(image->ScanLine(y)[x], 0) << x << ", " << y;
        }
}

// ---- Short data ----------------------------------------------------------------------------

// Rows the data does not reach show index 0 (black for true colour); nothing is read
// beyond the stored bytes.
TEST(PCXGraphic, MissingDataShowsAsZero) {
    PcxHeader h;
    h.Layout(3, 8, 4, 3);
    Bytes rows = PcxRows(h, [](int x, int y, int plane) { return unsigned(1 + x + 10 * y + 50 * plane); });
    const Bytes firstRowAndAHalf(rows.begin(), rows.begin() + 18);
    struct Case {
        const char* Name;
        uint8_t Encoding;
        Bytes Data;
        size_t Valid;  // stored bytes that reach the picture
    } cases[] = {
        {"plain, one and a half rows", 0, firstRowAndAHalf, 18},
        {"run-length, one and a half rows", 1, firstRowAndAHalf, 18},
        {"run-length, run without its value byte", 1, Concat({firstRowAndAHalf, {0xC5}}), 18},
        {"run-length, no data at all", 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        h.Encoding = c.Encoding;
        test::TMessageRecorder boxes;
        auto image = Load(Concat({h.Build(), c.Data}));
        EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("PCX")});
        ASSERT_EQ(image->Height(), 3);
        ExpectPixels(*image, [&](int x, int y) {
            auto at = [&](int plane) {
                size_t i = static_cast<size_t>(y) * 12 + plane * 4 + x;
                return i < c.Valid ? rows[i] : uint8_t{0};
            };
            return RGBColor(at(0), at(1), at(2));
        });
    }
}

// Every layout at widths around whole bytes and nibbles, its rows exactly as long as the
// width needs, with data that stops in the middle of the second row (or holds nothing):
// the first row is whole, the rows the data does not reach show index 0 (black, and clear
// where there is alpha), and nothing is read or written outside the buffers.
TEST(PCXGraphic, EveryLayoutStopsInsideShortData) {
    for (const LayoutCase& layout : Layouts)
        for (int width : {1, 7, 9, 15})
            for (uint8_t encoding : {0, 1})
                for (bool empty : {false, true}) {
                    SCOPED_TRACE(testing::Message() << int{layout.Planes} << " x " << int{layout.Bits} << " bits, "
                                                    << width << " wide, encoding " << int{encoding}
                                                    << (empty ? ", no data" : ""));
                    PcxHeader h;
                    h.Encoding = encoding;
                    h.Layout(layout.Planes, layout.Bits, width, 3, (width * layout.Bits + 7) / 8);
                    const size_t rowSize = size_t{h.PlaneCount} * h.BytesPerLine;
                    test::TMessageRecorder boxes;
                    auto image = Load(PatternFile(layout, h, empty ? 0 : rowSize + rowSize / 2));
                    EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("PCX")});
                    ASSERT_EQ(image->Height(), 3);
                    const TColor zero = layout.TrueColour() || layout.Levels() == 2 ? clBlack
                                        : layout.PaletteBlock() ? ColorOf(BlockColors()[0])
                                                                : ColorOf(HeaderColors()[0]);
                    for (int x = 0; x < width; ++x) {
                        EXPECT_EQ(image->Pixel(x, 0), empty ? zero : PatternColour(layout, x, 0)) << x;
                        EXPECT_EQ(image->Pixel(x, 2), zero) << x;
                        if (layout.Alpha()) {
                            EXPECT_EQ(image->ScanLine(2)[4 * x + 3], 0) << x;
                        }
                    }
                }
}

// Files cut at 60 and 90 per cent of their length, run-length and plain, say once that they
// end early; a whole file, and one whose last row lacks only padding after its pixels, say
// nothing. Each is read from memory and through the way taken for files.
TEST(PCXGraphic, SaysOnceWhenTheDataEndsBeforeThePicture) {
    for (const LayoutCase& layout : {Layouts[0], Layouts[3], Layouts[6], Layouts[7]})
        for (uint8_t encoding : {0, 1}) {
            PcxHeader h;
            h.Encoding = encoding;
            h.Layout(layout.Planes, layout.Bits, 61, 40);
            h.BytesPerLine += 2;
            const Bytes whole = PatternFile(layout, h);
            auto cutAt = [&](size_t percent) {
                return Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * percent / 100));
            };
            const size_t rowSize = size_t{h.PlaneCount} * h.BytesPerLine;
            struct Case {
                const char* Name;
                Bytes File;
                bool Warned;
            } cases[] = {
                {"whole", whole, false},
                {"cut at 60 per cent", cutAt(60), true},
                {"cut at 90 per cent", cutAt(90), true},
                {"last row without its padding", PatternFile(layout, h, rowSize * 40 - 2), false},
            };
            for (const Case& c : cases)
                for (bool fromFile : {false, true}) {
                    SCOPED_TRACE(testing::Message() << int{layout.Planes} << " x " << int{layout.Bits}
                                                    << " bits, encoding " << int{encoding} << ", " << c.Name
                                                    << (fromFile ? ", file" : ""));
                    test::TMessageRecorder boxes;
                    TPCXGraphic image;
                    test::TCountingStream counted(c.File);
                    TReadOnlyMemoryStream memory(c.File.data(), static_cast<int64_t>(c.File.size()));
                    image.LoadFromStream(fromFile ? static_cast<TStream&>(counted) : memory);
                    EXPECT_EQ(boxes.Shown, c.Warned ? std::vector<std::string>{test::EndsEarlyWarning("PCX")}
                                                    : std::vector<std::string>{});
                    // A cut 8-bit file has lost its palette block with the end of its data.
                    if (!c.Warned || !layout.PaletteBlock()) {
                        EXPECT_EQ(image.Pixel(60, 0), PatternColour(layout, 60, 0));
                    }
                    if (!c.Warned) {
                        EXPECT_EQ(image.Pixel(60, 39), PatternColour(layout, 60, 39));
                    }
                }
        }
}

// A file of a few hundred bytes declaring 2000 x 1000 pixels, loaded into an object that
// held a whole picture of that size (whose memory the bitmap takes again): the rows stop with
// the data, the rest are blank and the user is told once; no byte is read twice, from memory
// or through the way taken for files.
TEST(PCXGraphic, ATinyFileDeclaringABigPictureStopsWithItsData) {
    PcxHeader h;
    h.Layout(1, 8, 2000, 1000);
    const Bytes full = Concat({h.Build(), PcxRle(Bytes(2000 * 1000, 0x33)), PcxPaletteBlock(BlockColors())});
    const Bytes tiny = Concat({h.Build(), PcxRle(Bytes(2500, 0x07)), PcxPaletteBlock(BlockColors())});
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "through the file way" : "from memory");
        TPCXGraphic image;
        TReadOnlyMemoryStream fullStream(full.data(), static_cast<int64_t>(full.size()));
        image.LoadFromStream(fullStream);
        ASSERT_EQ(image.ScanLine(999)[1999], 0x33);

        test::TMessageRecorder boxes;
        int rows = 0;
        image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
            rows += stage == TProgressStage::ProgressRunning;
        };
        test::TCountingStream counted(tiny);
        TReadOnlyMemoryStream memory(tiny.data(), static_cast<int64_t>(tiny.size()));
        image.LoadFromStream(fromFile ? static_cast<TStream&>(counted) : memory);
        EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("PCX")});
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(image.ScanLine(0)[1999], 7);
        EXPECT_EQ(image.ScanLine(1)[499], 7);
        EXPECT_EQ(Bytes(image.ScanLine(1) + 500, image.ScanLine(1) + 2000), Bytes(1500, 0));
        for (int y : {2, 500, 999}) EXPECT_EQ(Bytes(image.ScanLine(y), image.ScanLine(y) + 2000), Bytes(2000, 0)) << y;
        // The header twice, the palette block and the data once.
        if (fromFile) {
            EXPECT_LE(counted.BytesRead, static_cast<int64_t>(tiny.size()) + 128);
        }
    }
}

// Run-length data of some two hundred kilobytes, read in pieces: one literal byte, then runs of
// two bytes each, so that every run header on an odd offset has its value byte on the even
// offset after it, where blocks of packed bytes meet; rows of an odd length, so that every
// other run crosses into the next row. The picture is the same from memory and from a file.
TEST(PCXGraphic, RunsCrossRowsAndTheBlocksTheDataIsReadIn) {
    PcxHeader h;
    h.Layout(1, 8, 301, 700, 301);
    Bytes raw = {0x09};
    for (uint8_t v = 0; raw.size() < size_t{301} * 700; v = static_cast<uint8_t>((v + 77) % 251))
        raw.insert(raw.end(), {v, v});
    raw.resize(size_t{301} * 700);
    const Bytes file = Concat({h.Build(), PcxRle(raw), PcxPaletteBlock(BlockColors())});
    ASSERT_GT(file.size(), size_t{3} * 65536);
    const auto path = std::filesystem::temp_directory_path() / "kestrova-pcx-blocks-test.pcx";
    test::WriteFile(path, file);
    TReadOnlyMemoryStream memory(file.data(), static_cast<int64_t>(file.size()));
    TFileStream disk(path.string());
    for (TStream* stream : std::initializer_list<TStream*>{&memory, &disk}) {
        test::TMessageRecorder boxes;
        TPCXGraphic image;
        image.LoadFromStream(*stream);
        EXPECT_TRUE(boxes.Shown.empty());
        Bytes pixels;
        for (int y = 0; y < 700; ++y) pixels.insert(pixels.end(), image.ScanLine(y), image.ScanLine(y) + 301);
        EXPECT_TRUE(pixels == raw);
    }
    std::filesystem::remove(path);
}

// ---- Failures ------------------------------------------------------------------------------

enum class Outcome { EmptyWithoutError, ReadError, InvalidGraphic, ColorError, OutOfResources };

TEST(PCXGraphic, RefusesBrokenFilesWithClearErrors) {
    const std::string colorFormat = "Invalid color format in PCX file.";
    const std::string invalid = "Cannot load image. Invalid or unexpected PCX image format.";
    auto file = [](std::function<void(PcxHeader&)> edit, size_t dataBytes = 64) {
        PcxHeader h;
        h.Encoding = 0;
        h.Layout(1, 8, 8, 8);
        edit(h);
        return Concat({h.Build(), Bytes(dataBytes, 0)});
    };
    auto layout = [&](uint8_t planes, uint8_t bits) {
        return file([=](PcxHeader& h) { h.Layout(planes, bits, 8, 8, 16); }, 1024);
    };
    struct Case {
        const char* Name;
        Bytes File;
        Outcome Expected;
        std::string Message;
    } cases[] = {
        {"header of 100 bytes", Bytes(100, 10), Outcome::ReadError, "Stream read error"},
        {"first byte 11", file([](PcxHeader& h) { h.Manufacturer = 11; }), Outcome::EmptyWithoutError, ""},
        {"four 2-bit planes", layout(4, 2), Outcome::InvalidGraphic, colorFormat},
        {"two 8-bit planes", layout(2, 8), Outcome::InvalidGraphic, colorFormat},
        {"two 4-bit planes", layout(2, 4), Outcome::InvalidGraphic, colorFormat},
        {"one 5-bit plane", layout(1, 5), Outcome::InvalidGraphic, colorFormat},
        // Layouts no writer produces, whose rows the transfer cannot place in the bitmap
        // format they would get: refused like the layouts without a format.
        {"one 3-bit plane", layout(1, 3), Outcome::InvalidGraphic, colorFormat},
        {"three 2-bit planes", layout(3, 2), Outcome::InvalidGraphic, colorFormat},
        {"one 16-bit plane", layout(1, 16), Outcome::InvalidGraphic, colorFormat},
        {"three 16-bit planes", layout(3, 16), Outcome::InvalidGraphic, colorFormat},
        {"four 16-bit planes", layout(4, 16), Outcome::InvalidGraphic, colorFormat},
        {"no planes", layout(0, 8), Outcome::ColorError,
         "Sample count per pixel does not correspond to the given color scheme."},
        {"five planes", layout(5, 1), Outcome::ColorError,
         "Sample count per pixel does not correspond to the given color scheme."},
        {"0 bits", layout(1, 0), Outcome::ColorError,
         "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
        {"17 bits", layout(1, 17), Outcome::ColorError,
         "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
        {"XMax below XMin", file([](PcxHeader& h) { h.XMin = 5, h.XMax = 3; }), Outcome::InvalidGraphic, invalid},
        {"YMax below YMin", file([](PcxHeader& h) { h.YMin = 1, h.YMax = 0; }), Outcome::InvalidGraphic, invalid},
        {"XMax 0, XMin 65535", file([](PcxHeader& h) { h.XMin = 65535, h.XMax = 0; }), Outcome::InvalidGraphic,
         invalid},
        {"BytesPerLine short of the width", file([](PcxHeader& h) { h.BytesPerLine = 7; }), Outcome::InvalidGraphic,
         invalid},
        {"BytesPerLine 0", file([](PcxHeader& h) { h.BytesPerLine = 0; }), Outcome::InvalidGraphic, invalid},
        {"1-bit rows one bit short", file([](PcxHeader& h) { h.Layout(1, 1, 17, 8, 2); }), Outcome::InvalidGraphic,
         invalid},
        {"bit plane rows one bit short", file([](PcxHeader& h) { h.Layout(3, 1, 17, 8, 2); }),
         Outcome::InvalidGraphic, invalid},
        {"four 8-bit planes, rows one byte short", file([](PcxHeader& h) { h.Layout(4, 8, 9, 8, 8); }),
         Outcome::InvalidGraphic, invalid},
        {"decode buffer past 1 GiB for a 1-pixel-wide image",
         file([](PcxHeader& h) { h.Layout(3, 8, 1, 65535, 65535); }), Outcome::OutOfResources,
         "Cannot load image. The PCX image is too large (1 x 65535 pixels)."},
        {"65535 x 65535 pixels", file([](PcxHeader& h) { h.Layout(1, 8, 65535, 65535, 65535); }),
         Outcome::OutOfResources, "Cannot load image. The PCX image is too large (65535 x 65535 pixels)."},
        {"8-bit file shorter than its palette block", file([](PcxHeader&) {}, 700), Outcome::ReadError,
         "Stream read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPCXGraphic image;
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        std::string message;
        Outcome outcome = Outcome::EmptyWithoutError;
        try {
            image.LoadFromStream(stream);
        } catch (const EReadError& e) {
            outcome = Outcome::ReadError, message = e.Message;
        } catch (const EInvalidGraphic& e) {
            outcome = Outcome::InvalidGraphic, message = e.Message;
        } catch (const EColorConversionError& e) {
            outcome = Outcome::ColorError, message = e.Message;
        } catch (const EOutOfResources& e) {
            outcome = Outcome::OutOfResources, message = e.Message;
        }
        EXPECT_EQ(outcome, c.Expected);
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
    }
}

// ---- Probe and properties ------------------------------------------------------------------

TEST(PCXGraphic, ProbeChecksFirstBytesAndLeavesThePosition) {
    auto file = [](uint8_t manufacturer, uint8_t version, uint8_t encoding, size_t size = 200) {
        Bytes bytes(size, 0);
        bytes[0] = manufacturer, bytes[1] = version, bytes[2] = encoding;
        return bytes;
    };
    struct Case {
        const char* Name;
        Bytes File;
        bool Expected;
    } cases[] = {
        {"PCX version 5, run-length", file(10, 5, 1), true},
        {"versions 0, 2 and 3, plain", file(10, 0, 0), true},
        {"version 2", file(10, 2, 0), true},
        {"version 3", file(10, 3, 1), true},
        {"version 4", file(10, 4, 1), false},
        {"version 1", file(10, 1, 1), false},
        {"encoding 2", file(10, 5, 2), false},
        {"first byte 12", file(12, 5, 1), true},
        {"screen capture, first byte 205", file(205, 5, 1), false},
        {"first byte 11", file(11, 5, 1), false},
        {"exactly 128 bytes", file(10, 5, 1, 128), false},
        {"129 bytes", file(10, 5, 1, 129), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bytes = Concat({Bytes(7, 0xEE), c.File});
        TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.SetPosition(7);
        EXPECT_EQ(TPCXGraphic::ProbeStream(stream), c.Expected);
        EXPECT_EQ(stream.Position(), 7);
    }
}

TEST(PCXGraphic, ReadPropertiesFillsTheRecordFromTheHeader) {
    PcxHeader h;
    h.XMin = 100, h.YMin = 20;
    h.HorizontalDpi = 300, h.VerticalDpi = 150;
    h.Layout(3, 8, 100, 40);
    Bytes bytes = h.Build();
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TPCXGraphic image;
    ASSERT_TRUE(image.ReadProperties(stream, 3));
    const TImageProperties& p = image.Properties;
    EXPECT_EQ(p.Width, 100);
    EXPECT_EQ(p.Height, 40);
    EXPECT_EQ(p.SamplesPerPixel, 3);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.BitsPerPixel, 24);
    EXPECT_EQ(p.Scheme, ColorScheme::RGB);
    EXPECT_EQ(p.Compression, CompressionKind::RunLength);
    EXPECT_EQ(p.XResolution, 300.0f);
    EXPECT_EQ(p.YResolution, 150.0f);
    EXPECT_EQ(p.FormatVersion, 0u);
    EXPECT_EQ(p.Gamma, 1.0f);

    h.Layout(4, 1, 10, 10);
    h.Encoding = 2;
    h.XMin = 5, h.XMax = 3;
    bytes = h.Build();
    TReadOnlyMemoryStream second(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(image.ReadProperties(second, 0));
    EXPECT_EQ(p.Scheme, ColorScheme::Indexed);
    EXPECT_EQ(p.BitsPerPixel, 4);
    EXPECT_EQ(p.Compression, CompressionKind::Uncompressed);
    EXPECT_EQ(p.Width, -1);

    h.Layout(4, 8, 10, 10);
    const Bytes rgba = h.Build();
    TReadOnlyMemoryStream fourth(rgba.data(), static_cast<int64_t>(rgba.size()));
    ASSERT_TRUE(image.ReadProperties(fourth, 0));
    EXPECT_EQ(p.Scheme, ColorScheme::RGBA);
    EXPECT_EQ(p.BitsPerPixel, 32);

    bytes[0] = 11;
    TReadOnlyMemoryStream third(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(image.ReadProperties(third, 0));
    EXPECT_EQ(p.Width, 0);
    EXPECT_EQ(p.Scheme, ColorScheme::Unknown);

    TReadOnlyMemoryStream shortStream(bytes.data(), 127);
    EXPECT_THROW(image.ReadProperties(shortStream, 0), EReadError);
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(PCXGraphic, ReportsProgressPerPhaseAndRow) {
    PcxHeader h;
    h.Layout(1, 8, 6, 3);
    const Bytes file = Concat({h.Build(), PcxRle(Bytes(18, 4)), PcxPaletteBlock(BlockColors())});
    TPCXGraphic image;
    std::vector<std::string> events;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool redraw, const TRect& r,
                           const std::string& msg) {
        std::ostringstream s;
        s << int(stage) << " " << int{percent} << " " << redraw << " (" << r.Left << "," << r.Top << "," << r.Right
          << "," << r.Bottom << ") " << msg;
        events.push_back(s.str());
    };
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    EXPECT_THAT(events, testing::ElementsAre("0 0 0 (0,0,6,1) Preparing...", "2 0 0 (0,0,6,1) ",
                                             "0 0 0 (0,0,6,1) Transfering...", "1 0 1 (0,0,6,1) ", "1 33 1 (0,1,6,2) ",
                                             "1 67 1 (0,2,6,3) ", "2 0 0 (0,3,6,4) "));
}

// The same file behind junk bytes, in each kind of stream: memory streams lend their bytes
// to the reader, a file stream is read into a buffer.
TEST(PCXGraphic, ReadsFromTheStreamPositionWithThePaletteAtTheStreamEnd) {
    PcxHeader h;
    h.Layout(1, 8, 2, 1);
    const Bytes file = Concat({Bytes(9, 0xEE), h.Build(), PcxRle({7, 200}), PcxPaletteBlock(BlockColors())});
    const auto path = std::filesystem::temp_directory_path() / "kestrova-pcx-position-test.pcx";
    test::WriteFile(path, file);
    TReadOnlyMemoryStream view(file.data(), static_cast<int64_t>(file.size()));
    TMemoryStream memory(file);
    TFileStream disk(path.string());
    for (TStream* stream : std::initializer_list<TStream*>{&view, &memory, &disk}) {
        stream->SetPosition(9);
        TPCXGraphic image;
        image.LoadFromStream(*stream);
        EXPECT_EQ(image.StartPosition, 9u);
        EXPECT_EQ(image.Pixel(0, 0), ColorOf(BlockColors()[7]));
        EXPECT_EQ(image.Pixel(1, 0), ColorOf(BlockColors()[200]));
        EXPECT_EQ(stream->Position(), static_cast<int64_t>(file.size()) - 769);
    }
    std::filesystem::remove(path);
}

// One object loaded again and again reconfigures its colour manager, format and palette.
TEST(PCXGraphic, SameObjectLoadsOneLayoutAfterAnother) {
    PcxHeader rgb, mono, eight;
    rgb.Layout(3, 8, 3, 2);
    mono.Layout(1, 1, 3, 2);
    eight.Layout(1, 8, 3, 2);
    const Bytes files[] = {
        Concat({rgb.Build(), PcxRle(PcxRows(rgb, [](int x, int, int p) { return unsigned(x * 10 + p); }))}),
        Concat({mono.Build(), PcxRle(PcxRows(mono, [](int x, int, int) { return unsigned(x == 1); }))}),
        Concat({eight.Build(), PcxRle(PcxRows(eight, [](int x, int, int) { return unsigned(x + 40); })),
                PcxPaletteBlock(BlockColors())}),
    };
    TPCXGraphic image;
    for (int round = 0; round < 2; ++round) {
        TReadOnlyMemoryStream s0(files[0].data(), static_cast<int64_t>(files[0].size()));
        image.LoadFromStream(s0);
        EXPECT_EQ(image.Pixel(2, 1), RGBColor(20, 21, 22));
        TReadOnlyMemoryStream s1(files[1].data(), static_cast<int64_t>(files[1].size()));
        image.LoadFromStream(s1);
        EXPECT_EQ(image.Pixel(0, 1), clBlack);
        EXPECT_EQ(image.Pixel(1, 1), clWhite);
        TReadOnlyMemoryStream s2(files[2].data(), static_cast<int64_t>(files[2].size()));
        image.LoadFromStream(s2);
        EXPECT_EQ(image.Pixel(2, 0), ColorOf(BlockColors()[42]));
    }
}

// ---- Files written by other programs -------------------------------------------------------

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;  // 4 bytes per pixel
    TColor At(int x, int y) const {
        const uint8_t* p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
        return RGBColor(p[0], p[1], p[2]);
    }
};

// A binary PPM with maxval 255, as ImageMagick and Pillow write it.
Picture ReadPpm(const std::filesystem::path& path) {
    const Bytes bytes = test::ReadFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxval = 0;
    Picture picture;
    in >> magic >> picture.Width >> picture.Height >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    const size_t start = static_cast<size_t>(in.tellg());
    for (size_t i = 0; i < static_cast<size_t>(picture.Width) * picture.Height; ++i) {
        const uint8_t* p = &bytes.at(start + 3 * i);
        picture.Rgba.insert(picture.Rgba.end(), {p[0], p[1], p[2], 255});
    }
    return picture;
}

void ExpectSamePicture(const TBitmap& image, const Picture& reference, int tolerance = 0) {
    ASSERT_EQ(image.Width(), reference.Width);
    ASSERT_EQ(image.Height(), reference.Height);
    ExpectPixels(
        image, [&](int x, int y) { return reference.At(x, y); }, tolerance);
}

// ImageMagick (8 bits with the palette block, three 8-bit planes; run-length and plain),
// Pillow (1 bit; 8-bit grey and palette pictures; three 8-bit planes) and netpbm (two and
// three 1-bit planes, odd bytes per line), each against the writing program's own decode
// (tests/fixtures/pcx/make_fixtures.sh); and ImageMagick's four 8-bit planes with alpha
// against its own decode with alpha.
TEST(PCXGraphic, MatchesImageMagickPillowAndNetpbmOnTheirOwnFiles) {
    for (const char* name : {"im_palette8", "im_palette8_raw", "im_truecolor", "im_truecolor_raw", "pil_1", "pil_L",
                             "pil_P", "pil_RGB", "netpbm_planes2", "netpbm_planes3"}) {
        SCOPED_TRACE(name);
        TPCXGraphic image;
        image.LoadFromFile(test::FixturePath(std::string("pcx/") + name + ".pcx").string());
        ExpectSamePicture(image, ReadPpm(test::FixturePath(std::string("pcx/") + name + ".ppm")));
    }
    TPCXGraphic image;
    image.LoadFromFile(test::FixturePath("pcx/im_rgba.pcx").string());
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Rgb32);
    EXPECT_TRUE(test::SamePixels(image, test::ReadPam("pcx/im_rgba.pam")));
}

// The demo unit's sample frame (demo/draw_soldier_sample.py): 8 bits, rows encoded one by one.
TEST(PCXGraphic, ReadsTheDemoSoldierFrame) {
    TPCXGraphic image;
    image.LoadFromFile(test::FixturePath("../../demo/samples/Soldier 0000.pcx").string());
    EXPECT_EQ(image.PixelFormat(), BitmapFormat::Indexed8);
    EXPECT_EQ(image.Width(), 120);
    EXPECT_EQ(image.Height(), 90);
    EXPECT_EQ(image.Pixel(0, 0), RGBColor(196, 180, 136));   // background
    EXPECT_EQ(image.Pixel(60, 56), RGBColor(212, 190, 90));  // belt buckle
    EXPECT_EQ(image.Pixel(65, 27), RGBColor(30, 24, 20));    // eye
}

TEST(PCXGraphic, MatchesTheCorpusReferences) {
    if (!std::filesystem::is_directory(test::CorpusPath("pcx"))) GTEST_SKIP() << "no PCX corpus beside the repository";
    struct Case {
        const char* File;
        std::string Refusal;  // empty: decoded and equal to the reference
        int Tolerance = 0;
    } cases[] = {
        {"ci_1plane1bppCompressed.pcx", ""},
        {"ci_1plane1bppUncompressed.pcx", ""},
        {"ci_1plane2bppCompressed.pcx", ""},
        {"ci_1plane4bppCompressed.pcx", ""},
        {"ci_1plane8bppCompressed.pcx", ""},
        {"ci_1plane8bppUncompressed.pcx", ""},
        {"ci_4plane1bppCompressed.pcx", ""},
        {"ci_3plane8bppCompressed.pcx", ""},
        {"ci_3plane8bppUncompressed.pcx", ""},
        {"pil_odd_stride.pcx", ""},
        {"pil_p_4_planes.pcx", ""},
        {"pil_pil184.pcx", ""},
        {"kf_16color.pcx", ""},
        {"kf_CGA_FSD.pcx", ""},
        {"kf_mono.pcx", ""},
        {"kf_indexed4.pcx", ""},
        // The reference lies up to 7 levels off the file's own 256 colours, which we show
        // exactly (the source repository's expected picture differs from it alike).
        {"kf_ccbug_463951.pcx", "", 7},
        {"im_input.pcx", ""},
        {"dv_rgb4v2.pcx", ""},
        {"ci_2plane1bppCompressed.pcx", ""},
        {"ci_3plane1bppCompressed.pcx", ""},
        {"kf_ICONDOC.pcx", ""},  // version byte 4
        {"kf_dice_rgba.pcx", ""},  // the reference's alpha is compared too
        // Deliberate differences from the references: a 24-bit plane passes the colour
        // manager's limit of 16 bits per sample, and rows shorter than the width are refused.
        {"ci_1plane24bppCompressed.pcx", "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
        {"pil_01r_00.pcx", "Cannot load image. Invalid or unexpected PCX image format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const auto path = test::CorpusPath(std::string("pcx/") + c.File);
        if (!std::filesystem::exists(path)) continue;
        const Bytes file = test::ReadFile(path);
        if (!c.Refusal.empty()) {
            try {
                Load(file);
                ADD_FAILURE() << "decoded, expected a refusal";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, c.Refusal);
            }
            continue;
        }
        const auto reference = test::ReadPngReference(path.string() + ".ref.png");
        ASSERT_TRUE(reference.has_value());
        EXPECT_TRUE(test::SamePixels(*Load(file), *reference, c.Tolerance));
    }
}

}  // namespace
}  // namespace kestrova
