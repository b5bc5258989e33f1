#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GraphicFormats/AutodeskGraphic.h"
#include "GraphicFormats/CUTGraphic.h"
#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/RLAGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ByteWriter;

// One CUT line: the stored length, runs of 3 to 127 equal bytes as (128 + count, value),
// literal packets of at most 127 bytes, and the closing zero.
Bytes CutLine(const Bytes& row) {
    Bytes packets;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 127 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            packets.push_back(static_cast<uint8_t>(0x80 | run));
            packets.push_back(row[i]);
            i += run;
            continue;
        }
        const size_t literal = std::min<size_t>(run, 127);
        packets.push_back(static_cast<uint8_t>(literal));
        packets.insert(packets.end(), row.begin() + static_cast<ptrdiff_t>(i),
                       row.begin() + static_cast<ptrdiff_t>(i + literal));
        i += literal;
    }
    packets.push_back(0);
    ByteWriter w;
    w.U16LE(static_cast<unsigned>(packets.size())).Raw(packets);
    return w.Data;
}

uint8_t Index(int x, int y) { return static_cast<uint8_t>(y == 1 ? 200 : x * 37 + y * 11); }

Bytes CutFile(int width, int height) {
    ByteWriter w;
    w.U16LE(static_cast<unsigned>(width)).U16LE(static_cast<unsigned>(height)).U16LE(0);
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) row.push_back(Index(x, y));
        w.Raw(CutLine(row));
    }
    return w.Data;
}

TPaletteEntry Colour(unsigned i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7 + 1), 0};
}

// A palette file of `count` entries of Colour(i), its highest index `count - 1` unless
// given: 512-byte blocks, entries of three 16-bit words (value in the low byte, a stray
// high byte) from offset 40 of the first block and offset 0 of the others, none past 506.
Bytes PaletteFile(unsigned count, int highest = -1) {
    Bytes file(512, 0);
    file[0] = 'A';
    file[1] = 'H';
    const unsigned stored = highest < 0 ? count - 1 : static_cast<unsigned>(highest);
    file[12] = static_cast<uint8_t>(stored);
    file[13] = static_cast<uint8_t>(stored >> 8);
    size_t block = 0, offset = 40;
    for (unsigned i = 0; i < count; ++i) {
        if (offset > 506) {
            file.resize(file.size() + 512, 0);
            block += 512;
            offset = 0;
        }
        const TPaletteEntry c = Colour(i);
        const uint8_t values[3] = {c.Red, c.Green, c.Blue};
        for (size_t s = 0; s < 3; ++s) {
            file[block + offset + 2 * s] = values[s];
            file[block + offset + 2 * s + 1] = 0x01;
        }
        offset += 6;
    }
    return file;
}

TPalette ExpectedPalette(unsigned count) {
    TPalette palette;
    for (unsigned i = 0; i < count; ++i) palette.push_back(Colour(i));
    return palette;
}

TPalette GreyRamp() {
    TPalette palette;
    for (unsigned i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette.push_back({v, v, v, 0});
    }
    return palette;
}

void LoadStream(TCUTGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

// A folder of its own for each test that writes files.
class CUTGraphicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = std::filesystem::temp_directory_path() /
                 ("kestrova-cut-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    std::string PathOf(const std::string& name) const { return (Folder / name).string(); }

    std::filesystem::path Folder;
};

// The row 05 00 82 07 02 01 02 00: a run of two 7s and two literals; the next row starts
// after its closing zero.
TEST(CUTGraphic, DecodesRowsLineByLine) {
    ByteWriter w;
    w.U16LE(4).U16LE(2).U16LE(0xBEEF);
    w.Raw({0x05, 0x00, 0x82, 0x07, 0x02, 0x01, 0x02, 0x00});
    w.Raw({0x03, 0x00, 0x84, 0x09, 0x00});
    TCUTGraphic image;
    LoadStream(image, w.Data);
    ASSERT_EQ(image.PixelFormat(), BitmapFormat::Indexed8);
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 2);
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 4), (Bytes{7, 7, 1, 2}));
    EXPECT_EQ(Bytes(image.ScanLine(1), image.ScanLine(1) + 4), (Bytes{9, 9, 9, 9}));
    // Loaded from a stream, without a palette file: the grey ramp.
    EXPECT_EQ(image.Palette(), GreyRamp());
    const TImageProperties& p = image.Properties;
    EXPECT_EQ(p.Scheme, ColorScheme::Indexed);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.SamplesPerPixel, 1);
    EXPECT_EQ(p.BitsPerPixel, 8);
    EXPECT_EQ(p.Compression, CompressionKind::RunLength);
    TReadOnlyMemoryStream stream(w.Data.data(), static_cast<int64_t>(w.Data.size()));
    EXPECT_FALSE(TCUTGraphic::ProbeStream(stream));
}

// Lines longer than the row are cut at its end and the next line is still found; rows the
// data does not reach stay 0; the stream's position is where the file starts.
TEST(CUTGraphic, RowsAreBoundedByTheRowAndTheData) {
    ByteWriter w;
    w.Fill(3, 0xAA);
    w.U16LE(3).U16LE(3).U16LE(0);
    w.Raw({0x06, 0x00, 0x85, 0x05, 0x02, 0x08, 0x09, 0x00});  // seven pixels for a row of three
    w.Raw({0x04, 0x00, 0x02, 0x04});                          // ends early
    TCUTGraphic image;
    TReadOnlyMemoryStream stream(w.Data.data(), static_cast<int64_t>(w.Data.size()));
    stream.SetPosition(3);
    test::TMessageRecorder boxes;
    image.LoadFromStream(stream);
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("CUT")});
    EXPECT_EQ(Bytes(image.ScanLine(0), image.ScanLine(0) + 3), (Bytes{5, 5, 5}));
    EXPECT_EQ(Bytes(image.ScanLine(1), image.ScanLine(1) + 3), (Bytes{4, 0, 0}));
    EXPECT_EQ(Bytes(image.ScanLine(2), image.ScanLine(2) + 3), (Bytes{0, 0, 0}));
}

TEST(CUTGraphic, SizesTheMachineCannotHoldOrTooFewBytesAreErrors) {
    TCUTGraphic image;
    EXPECT_THROW(LoadStream(image, Bytes{0x02, 0x00, 0x02}), EReadError);
    EXPECT_THROW(LoadStream(image, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), EOutOfResources);
    // A header alone is a picture of blank rows, which ends early: no row is decoded, and
    // the user is told. A zero width gives an empty picture.
    test::TMessageRecorder boxes;
    int rows = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        rows += stage == TProgressStage::ProgressRunning;
    };
    LoadStream(image, Bytes{0xA0, 0x0F, 0xB8, 0x0B});  // 4000 x 3000
    EXPECT_EQ(image.ScanLine(2999)[3999], 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{test::EndsEarlyWarning("CUT")});
    boxes.Shown.clear();
    LoadStream(image, Bytes{0x00, 0x00, 0x05, 0x00, 0, 0, 0x02, 0x00, 0x81});
    EXPECT_TRUE(image.Empty());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CUTGraphicFiles, ThePaletteFileGivesTheColours) {
    struct Case {
        const char* Name;
        Bytes Palette;
        unsigned Entries;
    };
    // 100 entries: 78 in the first block (offsets 40 to 502), the rest from offset 0 of the
    // second; a highest index above 255 is cut to 256 entries, four blocks.
    const Case cases[] = {
        {"16 colours", PaletteFile(16), 16},
        {"100 colours", PaletteFile(100), 100},
        {"256 colours", PaletteFile(256), 256},
        {"highest index 65535", PaletteFile(256, 65535), 256},
    };
    ASSERT_EQ(PaletteFile(100).size(), 1024u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteFile(PathOf("Tank.cut"), CutFile(5, 3));
        test::WriteFile(PathOf("Tank.pal"), c.Palette);
        TCUTGraphic image;
        image.LoadFromFile(PathOf("Tank.cut"));
        EXPECT_EQ(image.PaletteFileName, PathOf("Tank.pal"));
        EXPECT_EQ(image.Palette(), ExpectedPalette(c.Entries));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(image.ScanLine(y)[x], Index(x, y));
    }
}

// A later load from a stream uses the palette file of the last file loaded by name.
TEST_F(CUTGraphicFiles, AStreamLoadUsesThePaletteOfTheLastFile) {
    test::WriteFile(PathOf("a.cut"), CutFile(2, 2));
    test::WriteFile(PathOf("a.pal"), PaletteFile(16));
    TCUTGraphic image;
    image.LoadFromFile(PathOf("a.cut"));
    LoadStream(image, CutFile(3, 1));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Palette(), ExpectedPalette(16));

    test::WriteFile(PathOf("b.cut"), CutFile(2, 2));
    image.LoadFromFile(PathOf("b.cut"));
    EXPECT_EQ(image.Palette(), GreyRamp());
}

// On a file system that tells letter case apart, IMAGE.PAL serves when image.pal is not there;
// the lower-case spelling wins when both are.
TEST_F(CUTGraphicFiles, ThePaletteIsAlsoFoundWithTheExtensionInCapitals) {
    test::WriteFile(PathOf("UNIT.CUT"), CutFile(2, 1));
    test::WriteFile(PathOf("UNIT.PAL"), PaletteFile(16));
    TCUTGraphic image;
    image.LoadFromFile(PathOf("UNIT.CUT"));
    EXPECT_EQ(image.Palette(), ExpectedPalette(16));

    test::WriteFile(PathOf("UNIT.pal"), PaletteFile(32));
    image.LoadFromFile(PathOf("UNIT.CUT"));
    EXPECT_EQ(image.Palette(), ExpectedPalette(32));
}

TEST_F(CUTGraphicFiles, APaletteFileShorterThanItsBlocksIsAReadError) {
    test::WriteFile(PathOf("s.cut"), CutFile(2, 1));
    const Bytes twoBlocks = PaletteFile(100);
    for (const Bytes& palette : {Bytes(100, 0), Bytes(twoBlocks.begin(), twoBlocks.begin() + 600)}) {
        test::WriteFile(PathOf("s.pal"), palette);
        TCUTGraphic image;
        EXPECT_THROW(image.LoadFromFile(PathOf("s.cut")), EReadError);
        EXPECT_EQ(image.Width(), 0);  // refused before the bitmap is sized
    }
}

// ImageMagick reads the same picture and palette file to the same colours
// (tests/fixtures/cut/make_fixtures.sh).
TEST(CUTGraphic, MatchesImageMagickOnTheSameFiles) {
    TCUTGraphic image;
    image.LoadFromFile(test::FixturePath("cut/halo.cut").string());
    const Bytes ppm = test::ReadFile(test::FixturePath("cut/halo.ppm"));
    const std::string header = "P6\n9 6\n255\n";
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<ptrdiff_t>(header.size())), header);
    ASSERT_EQ(ppm.size(), header.size() + 9 * 6 * 3);
    ASSERT_EQ(image.Width(), 9);
    ASSERT_EQ(image.Height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = &ppm[header.size() + 3 * static_cast<size_t>(y * 9 + x)];
            EXPECT_EQ(image.Pixel(x, y), RGBColor(p[0], p[1], p[2])) << x << ", " << y;
        }
}

// The registry offers CUT, RLA and Autodesk files under their extensions and descriptions;
// a CUT file loaded by name finds its palette file.
TEST_F(CUTGraphicFiles, LoadingByNameGoesThroughTheRegistry) {
    PictureFormatRegistry::Instance().Reset();
    {
        TImageFormatsScope formats;
        const PictureFormatRegistry& registry = PictureFormatRegistry::Instance();
        struct Row {
            const char* Extension;
            const TGraphicClass* Class;
            const char* Description;
        };
        const Row rows[] = {
            {"rpf", &TRLAGraphic::Class(), "Alias/Wavefront images"},
            {"rla", &TRLAGraphic::Class(), "Alias/Wavefront images"},
            {"cel", &TAutodeskGraphic::Class(), "Autodesk images"},
            {"pic", &TAutodeskGraphic::Class(), "Autodesk images"},
            {"cut", &TCUTGraphic::Class(), "Dr. Halo images"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Extension);
            EXPECT_EQ(&registry.ClassForFileName(std::string("Unit 0001.") + row.Extension), row.Class);
            const auto& entries = registry.Entries();
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const TPictureFormatEntry& e) { return e.Extension == row.Extension; });
            ASSERT_NE(entry, entries.end());
            EXPECT_EQ(entry->Description, row.Description);
        }

        test::WriteFile(PathOf("Jeep 0001.CUT"), CutFile(4, 2));
        test::WriteFile(PathOf("Jeep 0001.pal"), PaletteFile(16));
        TPicture picture;
        picture.LoadFromFile(PathOf("Jeep 0001.CUT"));
        auto* image = dynamic_cast<TCUTGraphic*>(picture.Graphic());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Palette(), ExpectedPalette(16));
    }
    EXPECT_TRUE(PictureFormatRegistry::Instance().Entries().empty());
    PictureFormatRegistry::Instance().Reset();
}

}  // namespace
}  // namespace kestrova
