#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/PSDGraphic.h"
#include "PSDBuilder.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
namespace psd = test::psd;

std::unique_ptr<TPSDGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPSDGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

bool Probe(const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    const bool answer = TPSDGraphic::ProbeStream(stream);
    EXPECT_EQ(stream.Position(), 0);
    return answer;
}

// A 5 x 3 picture whose samples differ by channel and position.
psd::File Picture(uint16_t mode, uint16_t channels, uint16_t depth, uint16_t compression) {
    psd::File f;
    f.Mode = mode;
    f.Channels = channels;
    f.Depth = depth;
    f.Columns = 5;
    f.Rows = 3;
    f.Compression = compression;
    return f;
}

std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "";
}

const std::string InvalidFormat = "Cannot load image. Invalid or unexpected PSD or PDD image format.";

TEST(PSDGraphic, ProbesVersionOneFilesWhateverTheSignatureCase) {
    psd::File f = Picture(psd::RGB, 3, 8, 0);
    f.Fill([](unsigned, unsigned, unsigned) { return 0u; });
    EXPECT_TRUE(Probe(f.Build()));
    f.Signature = "8bps";
    EXPECT_TRUE(Probe(f.Build()));
    f.Version = 2;  // a large document
    EXPECT_TRUE(Probe(f.Build()));
    f.Version = 3;
    EXPECT_FALSE(Probe(f.Build()));
    f.Version = 1;
    f.Signature = "8BPX";
    EXPECT_FALSE(Probe(f.Build()));
    // Exactly the header: more than 26 bytes must remain.
    EXPECT_FALSE(Probe(Picture(psd::RGB, 3, 8, 0).Header()));
}

TEST(PSDGraphic, LowerCaseSignatureProbesButFailsToLoad) {
    psd::File f = Picture(psd::RGB, 3, 8, 0);
    f.Fill([](unsigned, unsigned, unsigned) { return 7u; });
    f.Signature = "8bps";
    EXPECT_EQ(Message([&] { Load(f.Build()); }), InvalidFormat);
}

TEST(PSDGraphic, ReadsPropertiesFromTheHeader) {
    struct Case {
        uint16_t Mode, Channels, Depth, Compression;
        ColorScheme Scheme;
        uint8_t Samples, Flags;
        CompressionKind Kind;
    };
    const uint8_t big = BigEndianData;
    const std::vector<Case> cases = {
        {psd::Bitmap, 1, 1, 0, ColorScheme::Gray, 1, big | ZeroIsWhite, CompressionKind::Uncompressed},
        {psd::Grayscale, 2, 16, 1, ColorScheme::Gray, 2, big, CompressionKind::PackBits},
        {psd::Duotone, 1, 8, 0, ColorScheme::Gray, 1, big, CompressionKind::Uncompressed},
        {psd::Indexed, 1, 8, 0, ColorScheme::Indexed, 1, big, CompressionKind::Uncompressed},
        {psd::RGB, 3, 8, 1, ColorScheme::RGB, 3, big, CompressionKind::PackBits},
        {psd::RGB, 4, 16, 0, ColorScheme::RGBA, 4, big, CompressionKind::Uncompressed},
        {psd::RGB, 7, 8, 0, ColorScheme::RGBA, 4, big, CompressionKind::Uncompressed},
        {psd::Multichannel, 3, 8, 0, ColorScheme::RGB, 3, big, CompressionKind::Uncompressed},
        {psd::Multichannel, 1, 8, 0, ColorScheme::Gray, 1, big, CompressionKind::Uncompressed},
        {psd::CMYK, 5, 8, 0, ColorScheme::CMYK, 4, big, CompressionKind::Uncompressed},
        {psd::Lab, 3, 16, 0, ColorScheme::CIELab, 3, big, CompressionKind::Uncompressed},
        {5, 3, 8, 0, ColorScheme::Unknown, 3, big, CompressionKind::Uncompressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << ", " << c.Channels << " channels");
        psd::File f = Picture(c.Mode, c.Channels, c.Depth, c.Compression);
        f.ColourModeData = Bytes(c.Mode == psd::Indexed ? 768 : 0);
        f.Resources = Bytes(10, 1);
        f.Layers = Bytes(6, 2);
        f.Fill([](unsigned, unsigned, unsigned) { return 0u; });
        const Bytes file = f.Build();
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        TPSDGraphic image;
        ASSERT_TRUE(image.ReadProperties(stream, 0));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.Scheme, c.Scheme);
        EXPECT_EQ(p.SamplesPerPixel, c.Samples);
        EXPECT_EQ(p.ChannelCount, c.Channels);
        EXPECT_EQ(p.BitsPerSample, c.Depth);
        EXPECT_EQ(p.BitsPerPixel, c.Samples * c.Depth);
        EXPECT_EQ(p.ImageFlags, c.Flags);
        EXPECT_EQ(p.Compression, c.Kind);
        EXPECT_EQ(p.Width, 5);
        EXPECT_EQ(p.Height, 3);
    }
}

// Every colour mode at 8 and 16 bits, raw and PackBits: the file's samples of channel c at
// (x, y) and the colour the bitmap must show there.
struct ModeCase {
    const char* Name;
    uint16_t Mode, Channels;
    std::function<unsigned(unsigned c, unsigned x, unsigned y)> Sample;  // 8-bit value
    std::function<TColor(unsigned x, unsigned y)> Shown;
    BitmapFormat Format;
};

unsigned Level(unsigned c, unsigned x, unsigned y) { return (40 * c + 50 * x + 70 * y + 3) % 256; }

const std::vector<ModeCase>& ModeCases() {
    static const std::vector<ModeCase> cases = {
        {"rgb", psd::RGB, 3, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)); },
         BitmapFormat::Rgb24},
        {"rgb with alpha", psd::RGB, 4, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)); },
         BitmapFormat::Rgb32},
        {"rgb with alpha and a spot channel", psd::RGB, 5, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)); },
         BitmapFormat::Rgb32},
        {"multichannel of three", psd::Multichannel, 3, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)); },
         BitmapFormat::Rgb24},
        {"grey", psd::Grayscale, 1, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(0, x, y), Level(0, x, y)); },
         BitmapFormat::Indexed8},
        {"grey with alpha", psd::Grayscale, 2, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(0, x, y), Level(0, x, y)); },
         BitmapFormat::Indexed8},
        {"duotone", psd::Duotone, 1, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(0, x, y), Level(0, x, y)); },
         BitmapFormat::Indexed8},
        {"multichannel of one", psd::Multichannel, 1, Level,
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(0, x, y), Level(0, x, y)); },
         BitmapFormat::Indexed8},
        // Stored inverted: 255 is no ink. Cyan, magenta, yellow as the picture's levels, no black.
        {"cmyk", psd::CMYK, 4, [](unsigned c, unsigned x, unsigned y) { return c == 3 ? 255 : Level(c, x, y); },
         [](unsigned x, unsigned y) { return RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)); },
         BitmapFormat::Rgb24},
        {"cmyk with full black", psd::CMYK, 5,
         [](unsigned c, unsigned x, unsigned y) { return c == 3 ? 0 : Level(c, x, y); },
         [](unsigned, unsigned) { return RGBColor(0, 0, 0); }, BitmapFormat::Rgb24},
        // Lightness 0..255 for 0..100, chroma offset by 128: neutral white and black columns.
        {"lab", psd::Lab, 3, [](unsigned c, unsigned x, unsigned) { return c == 0 ? (x % 2 ? 255 : 0) : 128; },
         [](unsigned x, unsigned) { return x % 2 ? RGBColor(255, 255, 255) : RGBColor(0, 0, 0); },
         BitmapFormat::Rgb24},
        {"lab with alpha", psd::Lab, 4,
         [](unsigned c, unsigned x, unsigned) { return c == 0 ? (x % 2 ? 255 : 0) : c == 3 ? 77 : 128; },
         [](unsigned x, unsigned) { return x % 2 ? RGBColor(255, 255, 255) : RGBColor(0, 0, 0); },
         BitmapFormat::Rgb24},
    };
    return cases;
}

TEST(PSDGraphic, ShowsEveryColourModeAtEightAndSixteenBitsRawAndPacked) {
    for (const ModeCase& m : ModeCases())
        for (uint16_t depth : {8, 16})
            for (uint16_t compression : {0, 1}) {
                SCOPED_TRACE(testing::Message() << m.Name << ", depth " << depth << ", compression " << compression);
                psd::File f = Picture(m.Mode, m.Channels, depth, compression);
                f.ColourModeData = m.Mode == psd::Duotone ? Bytes(524, 9) : Bytes{};
                // 16-bit samples v x 257 reduce to exactly v; 16-bit Lab chroma is centred on 32768.
                const bool labChroma16 = m.Mode == psd::Lab && depth == 16;
                f.Fill([&](unsigned c, unsigned x, unsigned y) {
                    const unsigned v = m.Sample(c, x, y);
                    return depth == 8 ? v : labChroma16 && (c == 1 || c == 2) ? v * 256 : v * 257;
                });
                const auto image = Load(f.Build());
                ASSERT_EQ(image->Width(), 5);
                ASSERT_EQ(image->Height(), 3);
                EXPECT_EQ(image->PixelFormat(), m.Format);
                for (unsigned y = 0; y < 3; ++y) {
                    for (unsigned x = 0; x < 5; ++x) {
                        ASSERT_EQ(image->Pixel(int(x), int(y)), m.Shown(x, y)) << "at " << x << "," << y;
                    }
                }
                if (m.Format == BitmapFormat::Rgb32) {
                    EXPECT_EQ(image->ScanLine(2)[4 * 4 + 3], Level(3, 4, 2));
                }
            }
}

// 32-bit samples hold linear light; the bitmap shows them through the display curve, alpha
// scaled straight. Grey with an alpha channel shows its first channel.
TEST(PSDGraphic, ShowsThirtyTwoBitGreyAndRgbThroughTheDisplayCurve) {
    struct Level32 {
        float Value;
        uint8_t Shown;
    };
    const Level32 levels[] = {{0.0f, 0},   {0.18f, 118}, {0.5f, 188},     {1.0f, 255},
                              {1.5f, 255}, {-0.25f, 0},  {0.0031308f, 10}};
    auto level = [&](unsigned c, unsigned x, unsigned y) { return levels[(c + 2 * x + 3 * y) % std::size(levels)]; };
    struct Case {
        const char* Name;
        uint16_t Channels;
        BitmapFormat Format;
    } cases[] = {{"grey", 1, BitmapFormat::Indexed8},
                 {"grey with alpha", 2, BitmapFormat::Indexed8},
                 {"rgb", 3, BitmapFormat::Rgb24},
                 {"rgb with alpha", 4, BitmapFormat::Rgb32}};
    for (const Case& c : cases)
        for (uint16_t version : {1, 2})
            for (uint16_t compression : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << ", version " << version << ", compression " << compression);
                psd::File f = Picture(c.Channels < 3 ? psd::Grayscale : psd::RGB, c.Channels, 32, compression);
                f.Version = version;
                f.Layers = Bytes(12, 0x55);
                f.Fill([&](unsigned ch, unsigned x, unsigned y) {
                    // Alpha of a colour picture: 0.5, shown as 128.
                    return psd::FloatBits(ch == 3 ? 0.5f : level(ch, x, y).Value);
                });
                const auto image = Load(f.Build());
                ASSERT_EQ(image->PixelFormat(), c.Format);
                for (unsigned y = 0; y < 3; ++y)
                    for (unsigned x = 0; x < 5; ++x) {
                        const uint8_t grey = level(0, x, y).Shown;
                        const TColor expected = c.Channels < 3
                                                    ? RGBColor(grey, grey, grey)
                                                    : RGBColor(grey, level(1, x, y).Shown, level(2, x, y).Shown);
                        ASSERT_EQ(image->Pixel(int(x), int(y)), expected) << "at " << x << "," << y;
                        if (c.Channels == 4) {
                            ASSERT_EQ(image->ScanLine(int(y))[4 * x + 3], 128);
                        }
                    }
            }
}

// A large document reads its layer section's 8-byte length and its 4-byte row counts and
// shows what the same picture shows as a version 1 document.
TEST(PSDGraphic, LargeDocumentsShowWhatTheirVersionOneTwinShows) {
    struct Case {
        uint16_t Mode, Channels, Depth;
    } cases[] = {{psd::RGB, 3, 8}, {psd::RGB, 4, 16}, {psd::Grayscale, 1, 16}, {psd::Bitmap, 1, 1}, {psd::CMYK, 4, 8}};
    for (const Case& c : cases)
        for (uint16_t compression : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << c.Mode << ", depth " << c.Depth << ", compression " << compression);
            psd::File f = Picture(c.Mode, c.Channels, c.Depth, compression);
            f.Columns = 300;  // packed rows longer than 255 bytes have counts above one byte
            f.Layers = Bytes(300, 0x77);
            f.Fill([&](unsigned ch, unsigned x, unsigned y) {
                const unsigned v = c.Depth == 1 ? (x + y) % 2 : Level(ch, x * x, y);
                return c.Depth == 16 ? v * 257 : v;
            });
            const auto twin = Load(f.Build());
            f.Version = 2;
            const Bytes large = f.Build();
            const auto image = Load(large);
            TReadOnlyMemoryStream stream(large.data(), static_cast<int64_t>(large.size()));
            TPSDGraphic properties;
            ASSERT_TRUE(properties.ReadProperties(stream, 0));
            EXPECT_EQ(properties.Properties.Compression,
                      compression ? CompressionKind::PackBits : CompressionKind::Uncompressed);
            ASSERT_EQ(image->PixelFormat(), twin->PixelFormat());
            ASSERT_EQ(image->Width(), 300);
            for (int y = 0; y < 3; ++y)
                ASSERT_EQ(0, std::memcmp(image->ScanLine(y), twin->ScanLine(y), twin->RowStride())) << "row " << y;
        }
}

// A layer section length past the end of the file, also one beyond what a signed 64-bit
// offset holds, is the stream read error.
TEST(PSDGraphic, LargeDocumentLayerLengthsPastTheEndAreStreamReadErrors) {
    for (uint32_t high : {0x00000001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        psd::File f = Picture(psd::RGB, 3, 8, 1);
        f.Version = 2;
        f.Fill(Level);
        Bytes file = f.Build();
        // The 8-byte length follows the header and two empty sections.
        const size_t at = 26 + 4 + 4;
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(high >> (24 - 8 * k));
        EXPECT_THROW(Load(file), EReadError) << std::hex << high;
    }
}

TEST(PSDGraphic, BitmapModeShowsOneBitsAsBlack) {
    for (uint16_t compression : {0, 1}) {
        psd::File f = Picture(psd::Bitmap, 1, 1, compression);
        f.Columns = 11;
        f.Fill([](unsigned, unsigned x, unsigned y) { return (x + y) % 3 == 0 ? 1u : 0u; });
        const auto image = Load(f.Build());
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Indexed1);
        EXPECT_EQ(image->Palette()[0].Red, 255);
        EXPECT_EQ(image->Palette()[1].Red, 0);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) {
                ASSERT_EQ(image->Pixel(x, y), (x + y) % 3 == 0 ? RGBColor(0, 0, 0) : RGBColor(255, 255, 255));
            }
        }
    }
}

// The colour table: red, green and blue thirds. A table longer than 768 bytes keeps its
// first 768 as the three 256-entry parts; a short one holds a third of its length per part.
TEST(PSDGraphic, IndexedImagesTakeTheirPaletteFromTheColourModeData) {
    struct Case {
        size_t TableSize;
        unsigned Entries;
    };
    for (Case c : {Case{768, 256}, Case{768 + 120, 256}, Case{30, 10}}) {
        for (uint16_t compression : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.TableSize << " bytes, compression " << compression);
            psd::File f = Picture(psd::Indexed, 2, 8, compression);
            const size_t part = std::min<size_t>(c.TableSize, 768) / 3;
            f.ColourModeData = Bytes(c.TableSize, 0xEE);
            for (size_t i = 0; i < part; ++i) {
                f.ColourModeData[i] = static_cast<uint8_t>(i);
                f.ColourModeData[part + i] = static_cast<uint8_t>(2 * i);
                f.ColourModeData[2 * part + i] = static_cast<uint8_t>(255 - i);
            }
            f.Fill([&](unsigned ch, unsigned x, unsigned y) { return ch == 1 ? 200 : (x + 5 * y) % c.Entries; });
            const auto image = Load(f.Build());
            ASSERT_EQ(image->PixelFormat(), BitmapFormat::Indexed8);
            for (unsigned y = 0; y < 3; ++y) {
                for (unsigned x = 0; x < 5; ++x) {
                    const unsigned i = (x + 5 * y) % c.Entries;
                    ASSERT_EQ(image->Pixel(int(x), int(y)), RGBColor(i, 2 * i, 255 - i));
                }
            }
        }
    }
}

// Extra channels must not widen the pixels: a row of the picture stays within its row.
TEST(PSDGraphic, ExtraChannelsNeverWritePastARow) {
    for (uint16_t mode : {psd::Grayscale, psd::Lab, psd::Indexed}) {
        psd::File f = Picture(mode, mode == psd::Lab ? 5 : 3, 8, 1);
        f.Columns = 4;
        f.ColourModeData = mode == psd::Indexed ? Bytes(768) : Bytes{};
        f.Fill([](unsigned c, unsigned, unsigned) { return c == 0 ? 255u : 128u; });
        const auto image = Load(f.Build());
        EXPECT_EQ(image->RowStride(), mode == psd::Lab ? 12u : 4u);
    }
}

TEST(PSDGraphic, RefusesWhatItCannotShow) {
    struct Case {
        const char* Name;
        psd::File File;
        std::string Expected;
    };
    auto with = [](psd::File f, auto change) {
        change(f);
        f.Fill([](unsigned, unsigned, unsigned) { return 1u; });
        return f;
    };
    const std::string tooLarge = "Cannot load image. The PSD or PDD image is too large (300001 x 3 pixels).";
    const std::vector<Case> cases = {
        {"cmyk with three channels", with(Picture(psd::CMYK, 3, 8, 0), [](auto&) {}), InvalidFormat},
        {"rgb with two channels", with(Picture(psd::RGB, 2, 8, 0), [](auto&) {}), InvalidFormat},
        {"lab with two channels", with(Picture(psd::Lab, 2, 8, 1), [](auto&) {}), InvalidFormat},
        {"grey without channels", with(Picture(psd::Grayscale, 0, 8, 0), [](auto&) {}), InvalidFormat},
        {"rgb of 4 bits", with(Picture(psd::RGB, 3, 4, 0), [](auto&) {}), InvalidFormat},
        {"grey of 12 bits", with(Picture(psd::Grayscale, 1, 12, 0), [](auto&) {}), InvalidFormat},
        {"grey of 2 bits", with(Picture(psd::Grayscale, 1, 2, 0), [](auto&) {}), InvalidFormat},
        {"cmyk of 32 bits", with(Picture(psd::CMYK, 4, 32, 0), [](auto&) {}), InvalidFormat},
        {"lab of 32 bits", with(Picture(psd::Lab, 3, 32, 0), [](auto&) {}), InvalidFormat},
        {"indexed of 32 bits", with(Picture(psd::Indexed, 1, 32, 0), [](auto&) {}), InvalidFormat},
        {"64-bit samples", with(Picture(psd::RGB, 3, 64, 0), [](auto&) {}),
         "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
        {"version 3", with(Picture(psd::RGB, 3, 8, 0), [](auto& f) { f.Version = 3; }), InvalidFormat},
        {"wider than any document", with(Picture(psd::RGB, 3, 8, 0), [](auto& f) { f.Columns = 300001; }), tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Message([&] { Load(c.File.Build()); }), c.Expected);
    }
}

// A file shorter than its sections or its data raises the stream read error, before the
// data is allocated: a header announcing a large picture over a few bytes costs nothing.
TEST(PSDGraphic, ShortFilesRaiseTheStreamReadError) {
    for (uint16_t compression : {0, 1}) {
        psd::File f = Picture(psd::RGB, 3, 8, compression);
        f.Fill([](unsigned c, unsigned x, unsigned) { return c * 11 + x; });
        const Bytes whole = f.Build();
        for (size_t cut : {size_t{27}, size_t{36}, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << "compression " << compression << ", " << cut << " bytes");
            EXPECT_THROW(Load(Bytes(whole.begin(), whole.begin() + ptrdiff_t(cut))), EReadError);
        }
        psd::File big = Picture(psd::CMYK, 4, 16, compression);
        big.Columns = big.Rows = 16000;  // within the picture limit, which is checked first
        EXPECT_THROW(Load(big.Build()), EReadError);
    }
}

TEST(PSDGraphic, PackedRowsThatEndEarlyLeaveTheRestOfTheRowBlank) {
    psd::File f = Picture(psd::Grayscale, 1, 8, 1);
    f.Fill([](unsigned, unsigned, unsigned) { return 0u; });
    Bytes file = f.Build();
    // Each all-zero row packs to a run of five (two bytes) after the table of three counts;
    // row 0 becomes a run of two.
    const size_t table = file.size() - 3 * 2 - 3 * 2;
    ASSERT_EQ(file[table + 1], 2);
    file[table + 6] = 0xFF;  // run of two, value follows
    file[table + 7] = 0x90;
    const auto image = Load(file);
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(0x90, 0x90, 0x90));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(0x90, 0x90, 0x90));
    EXPECT_EQ(image->Pixel(2, 0), RGBColor(0, 0, 0));
}

TEST(PSDGraphic, ReportsTheStagesOfALoad) {
    psd::File f = Picture(psd::RGB, 3, 8, 1);
    f.Rows = 2;
    f.Fill(Level);
    const Bytes file = f.Build();
    TPSDGraphic image;
    std::vector<std::string> seen;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect& r,
                           const std::string& msg) {
        seen.push_back(std::to_string(int(stage)) + ":" + std::to_string(percent) + ":" + std::to_string(r.Top) + ":" +
                       msg);
    };
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    // stage:percent:top row:text
    const std::vector<std::string> expected = {"0:0:0:Preparing...",     "2:0:0:",  "0:0:0:Loading data...", "2:0:0:",
                                               "0:0:0:Transfering...", "1:0:0:", "1:50:1:",                "2:0:2:"};
    EXPECT_EQ(seen, expected);
}

// Raw colour rows of a picture whose scan lines need no padding are converted many rows at
// a time (64 of 1024 pixels here, so 64 + 64 + 2); PackBits rows one by one. Both show the
// same pixels and report every row.
TEST(PSDGraphic, RawRowsConvertedManyAtATimeShowWhatPackedRowsShow) {
    for (uint16_t depth : {8, 16})
        for (uint16_t channels : {3, 4}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", channels " << channels);
            std::vector<std::unique_ptr<TPSDGraphic>> loads;
            std::vector<int> rowsReported;
            for (uint16_t compression : {0, 1}) {
                psd::File f = Picture(psd::RGB, channels, depth, compression);
                f.Columns = 1024;
                f.Rows = 130;
                f.Fill([&](unsigned c, unsigned x, unsigned y) { return Level(c, x, y) * (depth == 8 ? 1 : 257); });
                const Bytes file = f.Build();
                auto image = std::make_unique<TPSDGraphic>();
                int rows = 0;
                image->OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&,
                                        const std::string&) { rows += stage == TProgressStage::ProgressRunning; };
                TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
                image->LoadFromStream(stream);
                loads.push_back(std::move(image));
                rowsReported.push_back(rows);
            }
            const TPSDGraphic& raw = *loads[0];
            ASSERT_EQ(raw.Height(), 130);
            EXPECT_EQ(rowsReported[0], rowsReported[1]);
            for (int y = 0; y < 130; ++y) {
                ASSERT_EQ(std::memcmp(raw.ScanLine(y), loads[1]->ScanLine(y), raw.RowStride()), 0) << "row " << y;
                for (int x : {0, 511, 1023}) {
                    ASSERT_EQ(raw.Pixel(x, y), RGBColor(Level(0, x, y), Level(1, x, y), Level(2, x, y)))
                        << "at " << x << "," << y;
                }
            }
        }
}

TEST(PSDGraphic, LoadsThroughThePictureFromAFileByBothExtensions) {
    psd::File f = Picture(psd::RGB, 3, 16, 1);
    f.Fill([](unsigned c, unsigned x, unsigned y) { return Level(c, x, y) * 257; });
    const Bytes file = f.Build();
    PictureFormatRegistry::Instance().Reset();
    RegisterImageFormats();
    for (const char* name : {"kestrova-psd-test.psd", "kestrova-psd-test.PDD"}) {
        SCOPED_TRACE(name);
        const auto path = std::filesystem::temp_directory_path() / name;
        test::WriteFile(path, file);
        TPicture picture;
        picture.LoadFromFile(path.string());
        std::filesystem::remove(path);
        ASSERT_NE(dynamic_cast<const TPSDGraphic*>(picture.Graphic()), nullptr);
        EXPECT_EQ(dynamic_cast<const TBitmap*>(picture.Graphic())->Pixel(4, 2),
                  RGBColor(Level(0, 4, 2), Level(1, 4, 2), Level(2, 4, 2)));
    }
    UnregisterImageFormats();
    PictureFormatRegistry::Instance().Reset();
}


// A document whose channel data the file does not hold is refused before the bitmap is sized.
TEST(PSDGraphic, RefusalsComeBeforeTheBitmapIsSized) {
    for (const uint16_t mode : {psd::Grayscale, psd::RGB})
        for (const uint16_t compression : {0, 1}) {
            psd::File f;
            f.Mode = mode;
            f.Channels = mode == psd::RGB ? 3 : 1;
            f.Rows = f.Columns = 10000;
            f.Compression = compression;
            TPSDGraphic image;
            const Bytes file = f.Build();
            TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
            EXPECT_THROW(image.LoadFromStream(stream), EReadError) << mode << " " << compression;
            EXPECT_EQ(image.Width(), 0) << mode << " " << compression;
        }
}


// A document 0 pixels wide with rows loads as an empty picture of that height in every mode,
// depth and compression, from memory and through a stream not held in memory; its packed rows
// may still hold bytes. Nothing is copied into the bitmap's absent rows.
TEST(PSDGraphic, PicturesNoPixelWideLoadInEveryMode) {
    struct Layout {
        uint16_t Mode, Channels;
        std::vector<uint16_t> Depths;
    };
    const std::vector<Layout> layouts = {
        {psd::Bitmap, 1, {1}},        {psd::Grayscale, 1, {8, 16, 32}}, {psd::Grayscale, 2, {8}},
        {psd::Indexed, 1, {8}},       {psd::Duotone, 1, {8, 16}},       {psd::Multichannel, 1, {8}},
        {psd::RGB, 3, {8, 16, 32}},   {psd::RGB, 4, {8, 16, 32}},       {psd::Multichannel, 3, {8}},
        {psd::CMYK, 4, {8, 16}},      {psd::Lab, 3, {8, 16}},           {psd::Lab, 4, {8}},
    };
    for (const Layout& l : layouts)
        for (const uint16_t depth : l.Depths)
            for (const uint16_t compression : {0, 1})
                for (const bool inMemory : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "mode " << l.Mode << ", " << l.Channels << " channels, depth "
                                                    << depth << ", compression " << compression
                                                    << (inMemory ? ", memory" : ", stream"));
                    psd::File f = Picture(l.Mode, l.Channels, depth, compression);
                    f.Columns = 0;
                    f.ColourModeData = l.Mode == psd::Indexed ? Bytes(768, 7) : Bytes{};
                    f.Fill([](unsigned, unsigned, unsigned) { return 0u; });
                    Bytes file = f.Build();
                    // Each packed row claims one byte of its own: a repeat run of nothing.
                    if (compression == 1) {
                        const size_t rows = size_t{f.Rows} * f.Channels;
                        for (size_t k = 0; k < rows; ++k) file[file.size() - 2 * rows + 2 * k + 1] = 1;
                        file.insert(file.end(), rows, 0xFF);
                    }
                    TPSDGraphic image;
                    if (inMemory) {
                        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
                        image.LoadFromStream(stream);
                    } else {
                        test::TCountingStream stream(file);
                        image.LoadFromStream(stream);
                    }
                    EXPECT_EQ(image.Width(), 0);
                    EXPECT_EQ(image.Height(), 3);
                }
}

}  // namespace
}  // namespace kestrova
