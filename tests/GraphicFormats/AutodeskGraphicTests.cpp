#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GraphicFormats/AutodeskGraphic.h"
#include "Platform/Exceptions.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ByteWriter;

struct AutodeskFile {
    uint16_t Identifier = 0x9119;
    uint16_t Width = 3;
    uint16_t Height = 2;
    uint8_t BitsPerPixel = 8;
    uint8_t Compression = 0;

    Bytes Header() const {
        ByteWriter w;
        w.U16LE(Identifier).U16LE(Width).U16LE(Height).U16LE(10).U16LE(20).U8(BitsPerPixel).U8(Compression);
        w.U32LE(uint32_t{Width} * Height).Fill(16);
        return w.Data;
    }
    // The header, a palette whose entry i is (i mod 64, 63, i div 4 + 1) but with entry 1
    // at (63, 64, 65), and the pixels i * 5 + 1.
    Bytes Build() const {
        ByteWriter w;
        w.Raw(Header());
        for (unsigned i = 0; i < 256; ++i) {
            if (i == 1) w.U8(63).U8(64).U8(65);
            else w.U8(i % 64).U8(63).U8(i / 4 + 1);
        }
        for (unsigned i = 0; i < unsigned{Width} * Height; ++i) w.U8(i * 5 + 1);
        return w.Data;
    }
};

void Load(TAutodeskGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

Bytes Row(TAutodeskGraphic& image, int y) { return Bytes(image.ScanLine(y), image.ScanLine(y) + image.Width()); }

// Colour values are multiplied by 4 in 8 bits: 63 gives 252, 64 wraps to 0 and 65 to 4. A
// 3 x 2 picture takes exactly 6 pixel bytes after the palette; a file that announces
// compression takes its bytes as plain pixels all the same.
TEST(AutodeskGraphic, ReadsThePaletteAndThePlainRows) {
    for (const uint8_t compression : {0, 1}) {
        SCOPED_TRACE(compression);
        AutodeskFile file;
        file.Compression = compression;
        Bytes bytes = file.Build();
        bytes.push_back(0xEE);  // after the pixels: not part of the picture
        TAutodeskGraphic image;
        Load(image, bytes);
        ASSERT_EQ(image.PixelFormat(), BitmapFormat::Indexed8);
        ASSERT_EQ(image.Width(), 3);
        ASSERT_EQ(image.Height(), 2);
        EXPECT_EQ(Row(image, 0), (Bytes{1, 6, 11}));
        EXPECT_EQ(Row(image, 1), (Bytes{16, 21, 26}));
        ASSERT_EQ(image.Palette().size(), 256u);
        EXPECT_EQ(image.Palette()[0], (TPaletteEntry{0, 252, 4, 0}));
        EXPECT_EQ(image.Palette()[1], (TPaletteEntry{252, 0, 4, 0}));
        EXPECT_EQ(image.Palette()[255], (TPaletteEntry{63 * 4, 252, 64 * 4 % 256, 0}));
        const TImageProperties& p = image.Properties;
        EXPECT_EQ(p.Scheme, ColorScheme::Indexed);
        EXPECT_EQ(p.BitsPerSample, 8);
        EXPECT_EQ(p.SamplesPerPixel, 1);
        EXPECT_EQ(p.BitsPerPixel, 8);
        EXPECT_EQ(p.Compression, CompressionKind::Uncompressed);
    }
}

TEST(AutodeskGraphic, ProbeChecksIdentifierDepthAndCompression) {
    struct Case {
        const char* Name;
        std::function<void(AutodeskFile&)> Change;
        bool Answer;
    };
    const Case cases[] = {
        {"plain 8-bit", [](AutodeskFile&) {}, true},
        {"other identifier", [](AutodeskFile& f) { f.Identifier = 0x9120; }, false},
        {"16 bits", [](AutodeskFile& f) { f.BitsPerPixel = 16; }, false},
        {"compressed", [](AutodeskFile& f) { f.Compression = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AutodeskFile file;
        c.Change(file);
        const Bytes bytes = file.Build();
        TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(TAutodeskGraphic::ProbeStream(stream), c.Answer);
        EXPECT_EQ(stream.Position(), 0);
    }
    // More than the header must remain.
    const Bytes header = AutodeskFile{}.Header();
    TReadOnlyMemoryStream exact(header.data(), static_cast<int64_t>(header.size()));
    EXPECT_FALSE(TAutodeskGraphic::ProbeStream(exact));
}

TEST(AutodeskGraphic, AnotherIdentifierIsRefused) {
    for (const Bytes& bytes : {AutodeskFile{.Identifier = 0x1991}.Build(), Bytes{0x19}}) {
        TAutodeskGraphic image;
        try {
            Load(image, bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, "Cannot load image. Invalid or unexpected Autodesk image format.");
        }
    }
}

// A short file is no error: the palette entries and rows it does not reach stay 0, and the
// user is told once. The rows stop with the data: a 2000 x 3000 picture of one row decodes
// one row, from memory as through a file stream.
TEST(AutodeskGraphic, AShortFileLeavesTheRestBlackAndSaysSo) {
    const std::vector<std::string> warned = {test::EndsEarlyWarning("Autodesk")};
    const Bytes full = AutodeskFile{}.Build();
    TAutodeskGraphic image;
    test::TMessageRecorder boxes;
    Load(image, Bytes(full.begin(), full.end() - 4));
    EXPECT_EQ(Row(image, 0), (Bytes{1, 6, 0}));
    EXPECT_EQ(Row(image, 1), (Bytes{0, 0, 0}));
    EXPECT_EQ(boxes.Shown, warned);

    boxes.Shown.clear();
    Load(image, Bytes(full.begin(), full.begin() + 32 + 3 * 100 + 1));
    EXPECT_EQ(image.Palette()[99], (TPaletteEntry{35 * 4, 252, 25 * 4, 0}));
    EXPECT_EQ(image.Palette()[100], (TPaletteEntry{36 * 4, 0, 0, 0}));
    EXPECT_EQ(image.Palette()[101], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(Row(image, 1), (Bytes{0, 0, 0}));
    EXPECT_EQ(boxes.Shown, warned);

    boxes.Shown.clear();
    Load(image, full);
    EXPECT_TRUE(boxes.Shown.empty());

    Bytes big = AutodeskFile{.Width = 2000, .Height = 3000}.Header();
    big.resize(32 + 768 + 2000, 9);
    int rows = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        rows += stage == TProgressStage::ProgressRunning;
    };
    test::TCountingStream counted(big);
    boxes.Shown.clear();
    image.LoadFromStream(counted);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(image.ScanLine(0)[1999], 9);
    EXPECT_EQ(image.ScanLine(2999)[0], 0);
    EXPECT_EQ(boxes.Shown, warned);
}

TEST(AutodeskGraphic, SizesTheMachineCannotHoldAreRefused) {
    TAutodeskGraphic image;
    EXPECT_THROW(Load(image, AutodeskFile{.Width = 65535, .Height = 65535}.Header()), EOutOfResources);
    Load(image, AutodeskFile{.Width = 0, .Height = 4}.Build());
    EXPECT_TRUE(image.Empty());
}

}  // namespace
}  // namespace kestrova
