#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/RLAGraphic.h"
#include "Platform/Exceptions.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ByteWriter;

// RLA run length: runs of 2 to 128 equal bytes as (count - 1, value), other bytes as
// literal packets (-count, bytes...) of at most 128.
Bytes RlaRle(const Bytes& raw) {
    Bytes out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t run = 1;
        while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run - 1));
            out.push_back(raw[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < raw.size() && literal < 128 &&
               !(i + literal + 1 < raw.size() && raw[i + literal] == raw[i + literal + 1]))
            ++literal;
        out.push_back(static_cast<uint8_t>(-static_cast<int>(literal)));
        out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(i), raw.begin() + static_cast<ptrdiff_t>(i + literal));
        i += literal;
    }
    return out;
}

// One stored scanline: its channels in file order (red, green, blue, then mattes), each the
// decoded bytes of the channel.
using Scanline = std::vector<Bytes>;

struct RlaFile {
    int16_t Left = 0, Right = 0, Bottom = 0, Top = 0;
    int16_t ColorChannels = 3;
    int16_t MatteChannels = 0;
    uint16_t Revision = 0xFFFE;
    std::string Gamma = "2.2";
    std::string Kind = "rgb";
    int16_t Bits = 8;
    // Stored scanlines, first stored first; when empty the header and the offsets only.
    std::vector<Scanline> Scanlines;
    // Bytes placed before the file in the stream: its offsets stay relative to its start.
    size_t Lead = 0;

    RlaFile& Window(int width, int bottom, int top) {
        Right = static_cast<int16_t>(width - 1);
        Bottom = static_cast<int16_t>(bottom);
        Top = static_cast<int16_t>(top);
        return *this;
    }

    Bytes Header() const {
        ByteWriter w;
        auto text = [&](const std::string& s, size_t size) {
            w.Text(s.substr(0, size));
            w.Fill(size - std::min(size, s.size()));
        };
        w.U16BE(static_cast<uint16_t>(Left)).U16BE(static_cast<uint16_t>(Right));
        w.U16BE(static_cast<uint16_t>(Bottom)).U16BE(static_cast<uint16_t>(Top));
        w.U16BE(static_cast<uint16_t>(Left)).U16BE(static_cast<uint16_t>(Right));
        w.U16BE(static_cast<uint16_t>(Bottom)).U16BE(static_cast<uint16_t>(Top));
        w.U16BE(1).U16BE(0);  // frame, storage type
        w.U16BE(static_cast<uint16_t>(ColorChannels)).U16BE(static_cast<uint16_t>(MatteChannels));
        w.U16BE(0).U16BE(Revision);
        text(Gamma, 16);
        w.Fill(96 + 4 + 436);
        text(Kind, 32);
        w.U16BE(0).Fill(44);
        w.U16BE(static_cast<uint16_t>(Bits)).Fill(8 + 68 + 4);
        return w.Data;
    }

    Bytes Build() const {
        ByteWriter body;
        std::vector<uint32_t> offsets;
        const size_t tableEnd = 740 + 4 * Scanlines.size();
        for (const Scanline& line : Scanlines) {
            offsets.push_back(static_cast<uint32_t>(tableEnd + body.Size()));
            for (const Bytes& channel : line) {
                const Bytes packed = RlaRle(channel);
                body.U16BE(static_cast<unsigned>(packed.size())).Raw(packed);
            }
        }
        ByteWriter w;
        w.Fill(Lead, 0xEE).Raw(Header());
        for (uint32_t offset : offsets) w.U32BE(offset);
        w.Raw(body.Data);
        return w.Data;
    }
};

// The sample of channel c at pixel x of stored scanline k.
uint8_t Sample(int k, int x, int c) { return static_cast<uint8_t>(k * 70 + x * 23 + c * 51 + (x == 0 ? 5 : 0)); }

// `height` stored scanlines of `width` pixels with `channels` channels of Sample values.
std::vector<Scanline> Scanlines(int width, int height, int channels) {
    std::vector<Scanline> lines(static_cast<size_t>(height));
    for (int k = 0; k < height; ++k)
        for (int c = 0; c < channels; ++c) {
            Bytes channel;
            for (int x = 0; x < width; ++x) channel.push_back(Sample(k, x, c));
            lines[static_cast<size_t>(k)].push_back(channel);
        }
    return lines;
}

std::unique_ptr<TRLAGraphic> Load(const Bytes& file, size_t lead = 0) {
    auto image = std::make_unique<TRLAGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(static_cast<int64_t>(lead));
    image->LoadFromStream(stream);
    return image;
}

bool ReadsProperties(TRLAGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    return image.ReadProperties(stream, 0);
}

// Pixel x of bitmap row y in blue, green, red (and alpha) order.
Bytes PixelBytes(TRLAGraphic& image, int x, int y) {
    const size_t size = image.PixelFormat() == BitmapFormat::Rgb32 ? 4 : 3;
    const uint8_t* p = image.ScanLine(y) + size * static_cast<size_t>(x);
    return Bytes(p, p + size);
}

TEST(RLAGraphic, PropertiesFollowTheHeader) {
    struct Case {
        const char* Name;
        std::function<void(RlaFile&)> Change;
        bool Answer;
        ColorScheme Scheme;
        uint8_t Samples;
        uint8_t Bits;
        int32_t Width, Height;
        bool BottomUp;
        float Gamma;
    };
    const Case cases[] = {
        {"rgb", [](RlaFile&) {}, true, ColorScheme::RGB, 3, 8, 4, 3, true, 2.2f},
        {"one matte", [](RlaFile& f) { f.MatteChannels = 1; }, true, ColorScheme::RGBA, 4, 8, 4, 3, true, 2.2f},
        // Every matte channel after the first is skipped, so two count as one sample.
        {"two mattes", [](RlaFile& f) { f.MatteChannels = 2; }, true, ColorScheme::RGBA, 4, 8, 4, 3, true, 2.2f},
        {"capitals", [](RlaFile& f) { f.Kind = "RGB"; }, true, ColorScheme::RGB, 3, 8, 4, 3, true, 2.2f},
        {"other kind", [](RlaFile& f) { f.Kind = "cmy"; }, true, ColorScheme::Unknown, 3, 8, 4, 3, true, 2.2f},
        {"top down", [](RlaFile& f) { f.Window(4, 2, 0); }, true, ColorScheme::RGB, 3, 8, 4, 3, false, 2.2f},
        {"16 bits", [](RlaFile& f) { f.Bits = 16; }, true, ColorScheme::RGB, 3, 16, 4, 3, true, 2.2f},
        {"gamma with blanks", [](RlaFile& f) { f.Gamma = " 1.7 "; }, true, ColorScheme::RGB, 3, 8, 4, 3, true, 1.7f},
        {"no gamma", [](RlaFile& f) { f.Gamma = ""; }, true, ColorScheme::RGB, 3, 8, 4, 3, true, 1.0f},
        {"gamma not a number", [](RlaFile& f) { f.Gamma = "2.2x"; }, true, ColorScheme::RGB, 3, 8, 4, 3, true, 1.0f},
        {"gamma inf", [](RlaFile& f) { f.Gamma = "inf"; }, true, ColorScheme::RGB, 3, 8, 4, 3, true, 1.0f},
        // xyz files are refused with the sample layout already filled in.
        {"xyz", [](RlaFile& f) { f.Kind = "XYZ"; }, false, ColorScheme::Unknown, 3, 8, 0, 0, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RlaFile file;
        file.Window(4, 0, 2);
        c.Change(file);
        TRLAGraphic image;
        EXPECT_EQ(ReadsProperties(image, file.Build()), c.Answer);
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.ImageFlags, BigEndianData);
        EXPECT_EQ(p.Scheme, c.Scheme);
        EXPECT_EQ(p.SamplesPerPixel, c.Samples);
        EXPECT_EQ(p.BitsPerSample, c.Bits);
        EXPECT_EQ(p.BitsPerPixel, static_cast<uint8_t>(c.Samples * c.Bits));
        EXPECT_EQ(p.Width, c.Width);
        EXPECT_EQ(p.Height, c.Height);
        EXPECT_EQ(p.IsBottomUp, c.BottomUp);
        EXPECT_FLOAT_EQ(p.Gamma, c.Gamma);
        EXPECT_EQ(p.Compression, c.Answer ? CompressionKind::RunLength : CompressionKind::Unspecified);
    }
}

TEST(RLAGraphic, ProbeNeedsTheRevisionAndAKnownChannelKind) {
    struct Case {
        const char* Name;
        std::function<void(RlaFile&)> Change;
        bool Answer;
    };
    const Case cases[] = {
        {"rgb", [](RlaFile&) {}, true},
        {"xyz", [](RlaFile& f) { f.Kind = "xyz"; }, true},
        {"capitals", [](RlaFile& f) { f.Kind = "Rgb"; }, true},
        {"older revision", [](RlaFile& f) { f.Revision = 0x0001; }, false},
        {"other kind", [](RlaFile& f) { f.Kind = "rgba"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RlaFile file;
        file.Window(2, 0, 0);
        c.Change(file);
        Bytes bytes = file.Build();
        bytes.push_back(0);  // more than the header must remain
        TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.SetPosition(0);
        EXPECT_EQ(TRLAGraphic::ProbeStream(stream), c.Answer);
        EXPECT_EQ(stream.Position(), 0);
    }
    const Bytes header = RlaFile{}.Header();
    TReadOnlyMemoryStream exact(header.data(), static_cast<int64_t>(header.size()));
    EXPECT_FALSE(TRLAGraphic::ProbeStream(exact));
}

// Bottom 0 and top 2: the first stored scanline is the bottom row of the picture.
TEST(RLAGraphic, StoredScanlinesLandBottomUpOrTopDown) {
    for (const bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
        RlaFile file;
        file.Gamma = "1.0";
        if (bottomUp) file.Window(5, 0, 2);
        else file.Window(5, 2, 0);
        file.Scanlines = Scanlines(5, 3, 3);
        file.Lead = 7;
        auto image = Load(file.Build(), file.Lead);
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
        ASSERT_EQ(image->Width(), 5);
        ASSERT_EQ(image->Height(), 3);
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < 5; ++x) {
                const int y = bottomUp ? 2 - k : k;
                EXPECT_EQ(PixelBytes(*image, x, y), (Bytes{Sample(k, x, 2), Sample(k, x, 1), Sample(k, x, 0)}))
                    << "scanline " << k << " pixel " << x;
            }
        EXPECT_EQ(image->Properties.ImageFlags, BigEndianData);
    }
}

// One matte channel gives a 32-bit picture with alpha; with two, the first gives the alpha
// and the second is skipped, and no row is written past its end.
TEST(RLAGraphic, MatteChannelsGiveAlpha) {
    for (const int16_t mattes : {1, 2}) {
        SCOPED_TRACE(mattes);
        RlaFile file;
        file.Gamma = "";
        file.Window(3, 1, 0);
        file.MatteChannels = mattes;
        file.Scanlines = Scanlines(3, 2, 3 + mattes);
        auto image = Load(file.Build());
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Rgb32);
        for (int k = 0; k < 2; ++k)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(PixelBytes(*image, x, k),
                          (Bytes{Sample(k, x, 2), Sample(k, x, 1), Sample(k, x, 0), Sample(k, x, 3)}));
    }
}

// 16-bit channels are stored high byte first and shown with 8 bits.
TEST(RLAGraphic, WideChannelsAreBigEndianAndReducedToEightBits) {
    RlaFile file;
    file.Gamma = "1";
    file.Bits = 16;
    file.Window(2, 0, 0);
    file.Scanlines = {{{0x12, 0x34, 0xFF, 0xFF}, {0x00, 0x00, 0x80, 0x00}, {0xAB, 0xCD, 0x01, 0x02}}};
    auto image = Load(file.Build());
    ASSERT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(PixelBytes(*image, 0, 0), (Bytes{0xABCD / 257, 0, 0x1234 / 257}));
    EXPECT_EQ(PixelBytes(*image, 1, 0), (Bytes{0x0102 / 257, 0x8000 / 257, 0xFF}));
}

// A gamma of 1.0 or none leaves the samples as stored; another gamma goes through a table
// for that file gamma on a 2.2 display, also when the same object loaded a gamma-corrected
// file before.
TEST(RLAGraphic, FileGammaAppliesAGammaTable) {
    auto build = [](const std::string& gamma) {
        RlaFile file;
        file.Gamma = gamma;
        file.Window(256, 0, 0);
        Bytes ramp;
        for (int v = 0; v < 256; ++v) ramp.push_back(static_cast<uint8_t>(v));
        file.Scanlines = {{ramp, ramp, ramp}};
        return file.Build();
    };
    auto load = [](TRLAGraphic& image, const Bytes& bytes) {
        TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        image.LoadFromStream(stream);
    };
    TRLAGraphic image;
    load(image, build("2.2"));
    EXPECT_EQ(image.Properties.ImageFlags, BigEndianData | GammaCorrected);
    for (int v = 0; v < 256; ++v) {
        const double expected = std::round(std::pow(v / 255.0, 1.0 / (2.2 * 2.2)) * 255.0);
        EXPECT_NEAR(PixelBytes(image, v, 0)[1], expected, 1.0) << v;
    }
    for (const char* unchanged : {"1.0", "", "gamma"}) {
        SCOPED_TRACE(unchanged);
        load(image, build(unchanged));
        EXPECT_EQ(image.Properties.ImageFlags, BigEndianData);
        for (int v = 0; v < 256; ++v) ASSERT_EQ(PixelBytes(image, v, 0), (Bytes(3, static_cast<uint8_t>(v))));
    }
}

TEST(RLAGraphic, XyzFilesLeaveTheBitmapEmpty) {
    RlaFile file;
    file.Kind = "xyz";
    file.Window(2, 0, 0);
    file.Scanlines = Scanlines(2, 1, 3);
    auto image = Load(file.Build());
    EXPECT_TRUE(image->Empty());
}

TEST(RLAGraphic, DamagedOrUnsupportedFilesRaiseClearErrors) {
    auto withScanlines = [](RlaFile f) {
        f.Scanlines = Scanlines(f.Right - f.Left + 1, std::abs(f.Bottom - f.Top) + 1, 3);
        return f.Build();
    };
    RlaFile base;
    base.Window(4, 0, 1);
    const Bytes good = withScanlines(base);
    auto changed = [&](std::function<void(RlaFile&)> change) {
        RlaFile f = base;
        change(f);
        return withScanlines(f);
    };
    auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)); };
    struct Case {
        const char* Name;
        Bytes File;
        const char* Expected;  // the exception class, by name
        std::string Message;
    };
    const std::string invalidColor = "Invalid color format in RLA file.";
    const Case cases[] = {
        {"short header", cut(700), "EReadError", "Stream read error"},
        {"short offset table", cut(744), "EReadError", "Stream read error"},
        {"short channel data", cut(good.size() - 1), "EReadError", "Stream read error"},
        {"one colour channel", changed([](RlaFile& f) { f.ColorChannels = 1; }), "EInvalidGraphic", invalidColor},
        {"no colour channel with a matte",
         changed([](RlaFile& f) { f.ColorChannels = 0; f.MatteChannels = 1; }), "EInvalidGraphic", invalidColor},
        {"four colour channels", changed([](RlaFile& f) { f.ColorChannels = 4; }), "EInvalidGraphic", invalidColor},
        {"empty window", changed([](RlaFile& f) { f.Left = 5; f.Right = 4; }), "EInvalidGraphic",
         "Cannot load image. Invalid or unexpected RLA image format."},
        {"unknown kind", changed([](RlaFile& f) { f.Kind = "cmy"; }), "EColorConversionError",
         "Color conversion failed. Could not find a proper method."},
        {"zero bits", changed([](RlaFile& f) { f.Bits = 0; }), "EColorConversionError",
         "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
        {"32 bits", changed([](RlaFile& f) { f.Bits = 32; }), "EColorConversionError",
         "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string raised = "nothing", message;
        TRLAGraphic image;
        try {
            TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
            image.LoadFromStream(stream);
        } catch (const EReadError& e) {
            raised = "EReadError", message = e.Message;
        } catch (const EInvalidGraphic& e) {
            raised = "EInvalidGraphic", message = e.Message;
        } catch (const EColorConversionError& e) {
            raised = "EColorConversionError", message = e.Message;
        }
        EXPECT_EQ(raised, c.Expected);
        EXPECT_EQ(message, c.Message);
        // Every refusal comes before the bitmap is sized.
        EXPECT_TRUE(image.Empty());
    }
}

// 2000 scanlines one pixel wide share one block whose channels claim 60000 bytes each: each
// channel is read once and only as far as a one-pixel plane can take, not whole per scanline
// (which would move hundreds of megabytes through a file stream).
TEST(RLAGraphic, ChannelsAreReadOnlyAsFarAsTheirDecodingGoes) {
    RlaFile file;
    file.Gamma = "";
    file.Window(1, 0, 1999);
    ByteWriter w;
    w.Raw(file.Header());
    const uint32_t block = 740 + 4 * 2000;
    for (int k = 0; k < 2000; ++k) w.U32BE(block);
    for (int c = 0; c < 3; ++c) w.U16BE(60000).Raw({0x00, 0x77}).Fill(59998);
    test::TCountingStream stream(w.Data);
    TRLAGraphic image;
    image.LoadFromStream(stream);
    EXPECT_EQ(image.Pixel(0, 0), RGBColor(0x77, 0x77, 0x77));
    EXPECT_EQ(image.Pixel(0, 1999), RGBColor(0x77, 0x77, 0x77));
    EXPECT_LE(stream.BytesRead, static_cast<int64_t>(740 + 4 * 2000 + 2000 * 3 * (2 + 2 + 129)));
}

// A window of 32767 x 65536 pixels is refused before its offset table is read.
TEST(RLAGraphic, AWindowTooLargeForMemoryIsRefused) {
    RlaFile file;
    file.Left = -32768;
    file.Right = 32767;
    file.Bottom = -32768;
    file.Top = 32767;
    EXPECT_THROW(Load(file.Build()), EOutOfResources);
}

// Channel data longer than the row is cut at the row's end; shorter data leaves zeros.
TEST(RLAGraphic, ChannelDataIsBoundedByTheRow) {
    RlaFile file;
    file.Gamma = "";
    file.Window(3, 0, 0);
    file.Scanlines = {{Bytes(200, 9), Bytes{7}, Bytes{}}};
    auto image = Load(file.Build());
    EXPECT_EQ(PixelBytes(*image, 0, 0), (Bytes{0, 7, 9}));
    EXPECT_EQ(PixelBytes(*image, 2, 0), (Bytes{0, 0, 9}));
}

}  // namespace
}  // namespace kestrova
