#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/SGIGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/ReferencePicture.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::Concat;
using test::ByteWriter;

struct SgiHeader {
    uint16_t Magic = 474;
    uint8_t Storage = 0;
    uint8_t BytesPerChannel = 1;
    uint16_t Dimension = 3;
    uint16_t XSize = 0;
    uint16_t YSize = 0;
    uint16_t ZSize = 3;

    Bytes Build() const {
        ByteWriter w;
        w.U16BE(Magic).U8(Storage).U8(BytesPerChannel).U16BE(Dimension).U16BE(XSize).U16BE(YSize).U16BE(ZSize);
        w.U32BE(0).U32BE(255).Fill(4).Text("test").Fill(76).U32BE(0).Fill(404);
        return w.Data;
    }
};

// Sample of channel c at column x of stored row y (the first stored row is the bottom one).
using SampleFn = std::function<unsigned(int c, int x, int y)>;

Bytes ChannelRow(const SgiHeader& h, const SampleFn& sample, int c, int y) {
    ByteWriter w;
    for (int x = 0; x < h.XSize; ++x) {
        if (h.BytesPerChannel == 2) w.U16BE(sample(c, x, y));
        else w.U8(sample(c, x, y));
    }
    return w.Data;
}

Bytes Verbatim(const SgiHeader& h, const SampleFn& sample) {
    Bytes file = h.Build();
    for (int c = 0; c < h.ZSize; ++c)
        for (int y = 0; y < h.YSize; ++y) {
            const Bytes row = ChannelRow(h, sample, c, y);
            file.insert(file.end(), row.begin(), row.end());
        }
    return file;
}

// SGI run-length packets of one channel row: runs of equal items, the rest as literals,
// closed by a zero count. Items are bytes or 16-bit words.
Bytes SgiRle(const Bytes& row, size_t itemSize) {
    ByteWriter w;
    auto item = [&](size_t i) { return itemSize == 2 ? (row[2 * i] << 8 | row[2 * i + 1]) : row[i]; };
    auto count = [&](unsigned c) { itemSize == 2 ? w.U16BE(c) : w.U8(c); };
    const size_t n = row.size() / itemSize;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 127 && item(i + run) == item(i)) ++run;
        if (run > 2) {
            count(static_cast<unsigned>(run));
            itemSize == 2 ? w.U16BE(item(i)) : w.U8(item(i));
            i += run;
            continue;
        }
        size_t literal = std::min<size_t>(run, n - i);
        while (i + literal < n && literal < 127 && item(i + literal) != item(i + literal - 1)) ++literal;
        count(0x80 | static_cast<unsigned>(literal));
        for (size_t k = i; k < i + literal; ++k) itemSize == 2 ? w.U16BE(item(k)) : w.U8(item(k));
        i += literal;
    }
    count(0);
    return w.Data;
}

// Rows stored in reverse order of their table index, so the tables alone find them.
Bytes RunLength(SgiHeader h, const SampleFn& sample, const Bytes& prefix = {}) {
    h.Storage = 1;
    const size_t rows = size_t{h.YSize} * h.ZSize;
    std::vector<Bytes> packed(rows);
    for (int c = 0; c < h.ZSize; ++c)
        for (int y = 0; y < h.YSize; ++y)
            packed[y + c * h.YSize] = SgiRle(ChannelRow(h, sample, c, y), h.BytesPerChannel);
    std::vector<uint32_t> offsets(rows);
    uint32_t offset = 512 + 8 * static_cast<uint32_t>(rows);
    for (size_t k = rows; k-- > 0;) {
        offsets[k] = offset;
        offset += static_cast<uint32_t>(packed[k].size());
    }
    ByteWriter w;
    w.Raw(prefix).Raw(h.Build());
    for (uint32_t o : offsets) w.U32BE(o);
    for (const Bytes& p : packed) w.U32BE(static_cast<uint32_t>(p.size()));
    for (size_t k = rows; k-- > 0;) w.Raw(packed[k]);
    return w.Data;
}

std::unique_ptr<TSGIGraphic> Load(const Bytes& file, int64_t start = 0) {
    auto image = std::make_unique<TSGIGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(start);
    image->LoadFromStream(stream);
    return image;
}

unsigned Sample8(int c, int x, int y) { return y == 0 ? 0x40 + c : (x * 37 + y * 11 + c * 71 + x * y) % 256; }

// ---- Reading ---------------------------------------------------------------------------------

TEST(SGIGraphic, VerbatimRgbPlanesGoBottomRowFirst) {
    SgiHeader h;
    h.XSize = 2;
    h.YSize = 2;
    const Bytes file = Concat({h.Build(), {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}});
    auto image = Load(file);
    EXPECT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(image->Pixel(0, 1), RGBColor(10, 20, 30));
    EXPECT_EQ(image->Pixel(1, 1), RGBColor(11, 21, 31));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(12, 22, 32));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(13, 23, 33));
}

struct LayoutCase {
    uint16_t Channels;
    uint8_t BytesPerChannel;
    BitmapFormat Format;
};

// Grey, RGB and RGBA of 8 and 16 bits, verbatim and run-length encoded (from a stream
// position other than 0: row offsets count from the start of the image). 16-bit samples
// are big-endian and reduce to 8 bits through the colour manager, grey ones included.
TEST(SGIGraphic, DecodesEveryLayoutVerbatimAndRunLength) {
    const LayoutCase layouts[] = {
        {1, 1, BitmapFormat::Indexed8}, {1, 2, BitmapFormat::Indexed8}, {3, 1, BitmapFormat::Rgb24},
        {3, 2, BitmapFormat::Rgb24},    {4, 1, BitmapFormat::Rgb32},    {4, 2, BitmapFormat::Rgb32},
    };
    const int width = 9, height = 4;
    for (const LayoutCase& layout : layouts)
        for (bool encoded : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout.Channels << " channels of " << int{layout.BytesPerChannel}
                                            << " bytes" << (encoded ? ", run-length" : ", verbatim"));
            SgiHeader h;
            h.XSize = width;
            h.YSize = height;
            h.ZSize = layout.Channels;
            h.BytesPerChannel = layout.BytesPerChannel;
            const SampleFn sample = [&](int c, int x, int y) {
                return layout.BytesPerChannel == 2 ? Sample8(c, x, y) * 257 : Sample8(c, x, y);
            };
            const Bytes prefix = {1, 2, 3};
            const Bytes file = encoded ? RunLength(h, sample, prefix) : Concat({prefix, Verbatim(h, sample)});
            auto image = Load(file, 3);
            EXPECT_EQ(image->PixelFormat(), layout.Format);
            ASSERT_EQ(image->Width(), width);
            ASSERT_EQ(image->Height(), height);
            if (layout.Channels == 1) {
                EXPECT_EQ(image->Palette().size(), 256u);
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int stored = height - 1 - y;
                    const unsigned grey = Sample8(0, x, stored);
                    const TColor want = layout.Channels == 1
                                            ? RGBColor(grey, grey, grey)
                                            : RGBColor(Sample8(0, x, stored), Sample8(1, x, stored),
                                                       Sample8(2, x, stored));
                    ASSERT_EQ(image->Pixel(x, y), want) << "(" << x << ", " << y << ")";
                    if (layout.Channels == 4) {
                        ASSERT_EQ(image->ScanLine(y)[4 * x + 3], Sample8(3, x, stored));
                    }
                }
        }
}

// Two channels (grey and alpha) have no bitmap format: a clear error, an empty bitmap.
TEST(SGIGraphic, RefusesLayoutsWithoutABitmapFormat) {
    SgiHeader h;
    h.XSize = 2;
    h.YSize = 2;
    h.ZSize = 2;
    try {
        auto image = Load(Verbatim(h, Sample8));
        FAIL() << "loaded two channels";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.Message.find("custom pixel format"), std::string::npos) << e.Message;
    }
    for (auto [channels, bytes] : {std::pair{0, 1}, std::pair{5, 1}, std::pair{3, 0}, std::pair{3, 3}}) {
        SgiHeader bad = h;
        bad.ZSize = static_cast<uint16_t>(channels);
        bad.BytesPerChannel = static_cast<uint8_t>(bytes);
        EXPECT_THROW(Load(Concat({bad.Build(), Bytes(64, 1)})), EColorConversionError)
            << channels << " channels of " << bytes << " bytes";
    }
}

TEST(SGIGraphic, RefusesOtherFilesAndShortTables) {
    SgiHeader h;
    h.Magic = 475;
    try {
        Load(h.Build());
        FAIL() << "loaded a wrong magic";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.");
    }
    EXPECT_THROW(Load(Bytes(100, 0)), EReadError);

    SgiHeader encoded;
    encoded.Storage = 1;
    encoded.XSize = 4;
    encoded.YSize = 300;
    EXPECT_THROW(Load(Concat({encoded.Build(), Bytes(8 * 900 - 1, 0)})), EReadError);
}

// Rows whose offsets lie outside the file, rows without their closing zero and rows that
// announce more samples than a row holds stay inside the row.
TEST(SGIGraphic, DamagedRowsStayInsideTheirRows) {
    SgiHeader h;
    h.Storage = 1;
    h.XSize = 3;
    h.YSize = 3;
    h.ZSize = 1;
    ByteWriter w;
    w.Raw(h.Build());
    const uint32_t data = 512 + 24;
    w.U32BE(data).U32BE(data + 4).U32BE(0xFFFFFF00);  // offsets
    w.U32BE(4).U32BE(0xFFFFFFFF).U32BE(2);            // lengths
    w.Raw({0x7F, 0x11, 0x00, 0x00});                  // a run of 127 in a row of 3
    w.Raw({0x82, 0x21, 0x22});                        // literals, then the file ends
    test::TMessageRecorder boxes;
    auto image = Load(w.Data);
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("sgi, bw or rgb(a)")});
    EXPECT_EQ(Bytes(image->ScanLine(2), image->ScanLine(2) + 3), (Bytes{0x11, 0x11, 0x11}));
    EXPECT_EQ(Bytes(image->ScanLine(1), image->ScanLine(1) + 3), (Bytes{0x21, 0x22, 0x00}));
    EXPECT_EQ(Bytes(image->ScanLine(0), image->ScanLine(0) + 3), (Bytes{0, 0, 0}));

    // Verbatim data cut short: the missing rows stay blank.
    SgiHeader plain;
    plain.XSize = 2;
    plain.YSize = 2;
    plain.ZSize = 1;
    image = Load(Concat({plain.Build(), {5, 6, 7}}));
    EXPECT_EQ(Bytes(image->ScanLine(1), image->ScanLine(1) + 2), (Bytes{5, 6}));
    EXPECT_EQ(Bytes(image->ScanLine(0), image->ScanLine(0) + 2), (Bytes{7, 0}));
}

// Every row of a 20000-row file claims 2^30 bytes from offset 0, the whole file: each row
// is read once and only as far as a row of its width can take, not to the end of the file
// (which would move gigabytes through a file stream).
TEST(SGIGraphic, RunLengthRowsAreReadOnceAndOnlyAsFarAsTheirDecodingGoes) {
    SgiHeader h;
    h.Storage = 1;
    h.XSize = 1;
    h.YSize = 20000;
    h.ZSize = 1;
    ByteWriter w;
    w.Raw(h.Build());
    for (int k = 0; k < h.YSize; ++k) w.U32BE(0);
    for (int k = 0; k < h.YSize; ++k) w.U32BE(1u << 30);
    test::TCountingStream stream(w.Data);
    TSGIGraphic image;
    image.LoadFromStream(stream);
    // The file starts 01 DA: a run of one sample 0xDA.
    EXPECT_EQ(image.ScanLine(0)[0], 0xDA);
    EXPECT_EQ(image.ScanLine(19999)[0], 0xDA);
    const int64_t perRow = static_cast<int64_t>(TSGIGraphic::MaxPackedRowBytes(1, 1));
    // The header is read twice: for the properties, then for the load.
    EXPECT_LE(stream.BytesRead, static_cast<int64_t>(w.Size()) + 512 + h.YSize * perRow);
}

// A tiny file that declares a big picture: the rows stop with the data, the rest stay blank
// and the user is told once; verbatim and run-length, from memory and from a file stream.
TEST(SGIGraphic, AFileEndingEarlyKeepsItsRowsLeavesTheRestBlankAndSaysSo) {
    SgiHeader h;
    h.XSize = 1000;
    h.YSize = 2000;
    const Bytes verbatim = Concat({h.Build(), Bytes(1000, 0x31), Bytes(500, 0x32)});
    SgiHeader encoded = h;
    encoded.Storage = 1;
    ByteWriter rle;
    rle.Raw(encoded.Build());
    const uint32_t data = 512 + 8 * 6000;
    for (int k = 0; k < 6000; ++k) rle.U32BE(k == 0 ? data : k == 1 ? data + 2 : 0xFFFFFF00);
    for (int k = 0; k < 6000; ++k) rle.U32BE(k == 0 ? 2 : 300);
    rle.Raw({0x01, 0x31, 0x82, 0x32, 0x32});  // red row 0: one sample; red row 1: two literals, cut
    for (const auto& [name, file] : {std::pair{"verbatim", verbatim}, std::pair{"run-length", rle.Data}})
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (fromFile ? " through a file stream" : " from memory"));
            test::TMessageRecorder boxes;
            TSGIGraphic image;
            int rows = 0;
            image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
                rows += stage == TProgressStage::ProgressRunning;
            };
            test::TCountingStream counted(file);
            TReadOnlyMemoryStream memory(file.data(), static_cast<int64_t>(file.size()));
            image.LoadFromStream(fromFile ? static_cast<TStream&>(counted) : memory);
            EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("sgi, bw or rgb(a)")});
            EXPECT_EQ(image.Pixel(0, 1999), RGBColor(0x31, 0, 0));
            EXPECT_EQ(image.Pixel(1, 1998), RGBColor(0x32, 0, 0));
            EXPECT_EQ(image.Pixel(999, 1998), RGBColor(0, 0, 0));
            EXPECT_EQ(image.Pixel(500, 1000), RGBColor(0, 0, 0));
            if (name == std::string("verbatim")) {
                EXPECT_EQ(rows, 2);
            }
        }
}

TEST(SGIGraphic, ZeroRowsStillEndBothPhases) {
    SgiHeader h;
    h.XSize = 4;
    h.YSize = 0;
    TSGIGraphic image;
    std::vector<std::pair<TProgressStage, int>> stages;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        stages.emplace_back(stage, percent);
    };
    const Bytes file = Concat({h.Build(), {0}});
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    const std::vector<std::pair<TProgressStage, int>> expected = {{TProgressStage::ProgressStarting, 0},
                                                                  {TProgressStage::ProgressEnding, 100},
                                                                  {TProgressStage::ProgressStarting, 0},
                                                                  {TProgressStage::ProgressEnding, 100}};
    EXPECT_EQ(stages, expected);
}

TEST(SGIGraphic, ProbeAndProperties) {
    struct Case {
        uint16_t Magic;
        uint8_t BytesPerChannel;
        uint16_t Dimension;
        bool Expected;
    };
    for (const Case& c : {Case{474, 1, 3, true}, Case{474, 2, 1, true}, Case{474, 3, 3, false},
                          Case{474, 1, 0, false}, Case{474, 1, 4, false}, Case{0xDA01, 1, 3, false}}) {
        SgiHeader h;
        h.Magic = c.Magic;
        h.BytesPerChannel = c.BytesPerChannel;
        h.Dimension = c.Dimension;
        const Bytes file = Concat({h.Build(), {0}});
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        EXPECT_EQ(TSGIGraphic::ProbeStream(stream), c.Expected) << c.Magic << " " << int{c.BytesPerChannel};
        EXPECT_EQ(stream.Position(), 0);
    }
    const Bytes bare = SgiHeader{}.Build();
    TReadOnlyMemoryStream bareStream(bare.data(), static_cast<int64_t>(bare.size()));
    EXPECT_FALSE(TSGIGraphic::ProbeStream(bareStream));

    SgiHeader h;
    h.Storage = 1;
    h.BytesPerChannel = 2;
    h.XSize = 640;
    h.YSize = 480;
    h.ZSize = 4;
    const Bytes file = h.Build();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TSGIGraphic image;
    ASSERT_TRUE(image.ReadProperties(stream, 0));
    const TImageProperties& p = image.Properties;
    EXPECT_EQ(p.ImageFlags, BigEndianData);
    EXPECT_EQ(p.Width, 640);
    EXPECT_EQ(p.Height, 480);
    EXPECT_EQ(p.Scheme, ColorScheme::RGBA);
    EXPECT_EQ(p.BitsPerSample, 16);
    EXPECT_EQ(p.SamplesPerPixel, 4);
    EXPECT_EQ(p.BitsPerPixel, 64);
    EXPECT_EQ(p.Compression, CompressionKind::RunLength);
}

// ---- Files written by other programs ---------------------------------------------------------

// ImageMagick (grey, RGB and RGBA, run-length and verbatim; 16-bit RGB and grey) and Pillow
// (L, RGB, RGBA; 16-bit RGB), each against the writing program's own decode
// (tests/fixtures/sgi/generate.sh). Two files are held within 1 per channel:
// - ImageMagick's decode of its own 16-bit grey file is unreliable (it warns of colour map
//   indexes), so that file is held against its 8-bit twin, whose greys ImageMagick rounded
//   from the same colours separately;
// - Pillow stores 8-bit samples v as 16-bit v x 256 and reads them back by their high byte,
//   while 16-bit samples reduce here as s x 255 div 65535, truncated, one less for those.
TEST(SGIGraphic, MatchesImageMagickAndPillowOnTheirOwnFiles) {
    struct Case {
        const char* Name;
        const char* Reference;
        int Tolerance;
    };
    const Case files[] = {
        {"im_grey_rle", "im_grey_rle", 0}, {"im_grey_raw", "im_grey_raw", 0}, {"im_rgb_rle", "im_rgb_rle", 0},
        {"im_rgb_raw", "im_rgb_raw", 0},   {"im_rgba_rle", "im_rgba_rle", 0}, {"im_rgba_raw", "im_rgba_raw", 0},
        {"im_rgb16", "im_rgb16", 0},       {"im_grey16", "im_grey_raw", 1},   {"pil_L", "pil_L", 0},
        {"pil_RGB", "pil_RGB", 0},         {"pil_RGBA", "pil_RGBA", 0},       {"pil_RGB16", "pil_RGB16", 1},
    };
    for (const Case& c : files) {
        SCOPED_TRACE(c.Name);
        TSGIGraphic image;
        image.LoadFromFile(test::FixturePath(std::string("sgi/") + c.Name + ".sgi").string());
        EXPECT_TRUE(test::SamePixels(image, test::ReadPam(std::string("sgi/") + c.Reference + ".pam"), c.Tolerance));
    }
}

}  // namespace
}  // namespace kestrova
