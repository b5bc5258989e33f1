#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "GraphicFormats/PPMGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/ReferencePicture.h"
#include "ReferencePng.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::Concat;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::unique_ptr<TPPMGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPPMGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

Bytes Row(const TBitmap& image, int y, size_t bytes) { return Bytes(image.ScanLine(y), image.ScanLine(y) + bytes); }

// ---- Headers ---------------------------------------------------------------------------------

// Comments run to the end of their line, also when a number sign ends a number; the rest of
// the magic's line is ignored; anything that is not a digit separates numbers.
TEST(PPMGraphic, HeaderNumbersCommentsAndSeparators) {
    struct Case {
        const char* Header;
        int Width, Height;
    };
    const Case cases[] = {
        {"P5\n# made by 12 hand\n# 99\n3 2\n255\n", 3, 2},
        {"P5\n3 2 255#note 7 7\n", 3, 2},
        {"P5\n3#4\n2#\n255#x\n", 3, 2},
        {"P5\r\n3,2;255\r", 3, 2},
        {"P5 9 9 255\n3 2\n255\n", 3, 2},  // numbers on the magic's line are lost
        {"P5\n3\t2 255 ", 3, 2},
    };
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Header);
        auto image = Load(Concat({Text(c.Header), pixels}));
        ASSERT_EQ(image->Width(), c.Width);
        ASSERT_EQ(image->Height(), c.Height);
        EXPECT_EQ(Row(*image, 0, 3), (Bytes{1, 2, 3}));
        EXPECT_EQ(Row(*image, 1, 3), (Bytes{4, 5, 6}));
    }
}

// ---- Pixel data ------------------------------------------------------------------------------

TEST(PPMGraphic, EveryKindTextAndBinary) {
    // 3 x 2 pixels: red, green, blue / white, black, grey 15.
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 15, 15, 15};
    auto p6 = Load(Concat({Text("P6\n3 2\n255\n"), rgb}));
    auto p3 = Load(Text("P3\n3 2\n255\n255 0 0 0 255 0 0 0 255\n255 255 255 0 0 0 15 15 15\n"));
    for (TPPMGraphic* image : {p6.get(), p3.get()}) {
        EXPECT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
        EXPECT_EQ(Row(*image, 0, 9), (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0}));  // blue, green, red
        EXPECT_EQ(image->Pixel(2, 1), RGBColor(15, 15, 15));
    }

    // Maximum value 15 is not applied; text samples are taken modulo 256.
    auto p2 = Load(Text("P2\n3 1\n15\n15 256 4294967297\n"));
    auto p5 = Load(Concat({Text("P5\n3 1\n15\n"), {15, 0, 1}}));
    for (TPPMGraphic* image : {p2.get(), p5.get()}) {
        EXPECT_EQ(image->PixelFormat(), BitmapFormat::Indexed8);
        EXPECT_EQ(Row(*image, 0, 3), (Bytes{15, 0, 1}));
        EXPECT_EQ(image->Pixel(0, 0), RGBColor(15, 15, 15));
    }

    // Bitmaps: 1 is black (palette entry 1), rows padded to whole bytes.
    auto p1 = Load(Text("P1\n9 2\n0 1 1 0 1 0 0 1 1\n1 1 1 1 1 1 1 1 0\n"));
    auto p4 = Load(Concat({Text("P4\n9 2\n"), {0x69, 0x80, 0xFF, 0x00}}));
    for (TPPMGraphic* image : {p1.get(), p4.get()}) {
        EXPECT_EQ(image->PixelFormat(), BitmapFormat::Indexed1);
        EXPECT_EQ(Row(*image, 0, 2), (Bytes{0x69, 0x80}));
        EXPECT_EQ(Row(*image, 1, 2), (Bytes{0xFF, 0x00}));
        EXPECT_EQ(image->Pixel(0, 0), RGBColor(255, 255, 255));
        EXPECT_EQ(image->Pixel(1, 0), RGBColor(0, 0, 0));
    }
}

// Each digit of a plain bitmap is one pixel, with or without anything between the digits
// (netpbm writes them without, wrapping long rows), and rows need not end their lines.
TEST(PPMGraphic, PlainBitmapDigitsArePixels) {
    struct Case {
        const char* Name;
        const char* File;
        Bytes Rows;  // the two rows' bytes, one after the other
    };
    const Case cases[] = {
        {"joined, a row per line", "P1\n9 2\n011010011\n111111110\n", {0x69, 0x80, 0xFF, 0x00}},
        {"joined, rows across lines", "P1\n9 2\n0110100111111\n11110", {0x69, 0x80, 0xFF, 0x00}},
        {"separators mixed", "P1\r\n9 2\r\n0 11\t0100,1 1\r\n1111 1111 0\r\n", {0x69, 0x80, 0xFF, 0x00}},
        {"comments between digits", "P1\n9 2#c 1\n0110#1111\n1 0011\n# 0\n11111111#\n0", {0x69, 0x80, 0xFF, 0x00}},
        {"other digits give their lowest bit", "P1\n9 2\n012345678 987654321", {0x55, 0x00, 0xAA, 0x80}},
        {"width 16", "P1\n16 2\n1000000000000001 0111111111111110", {0x80, 0x01, 0x7F, 0xFE}},
        {"width 3", "P1\n3 2\n101011", {0xA0, 0x60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto image = Load(Text(c.File));
        ASSERT_EQ(image->Height(), 2);
        const size_t rowBytes = c.Rows.size() / 2;
        EXPECT_EQ(Concat({Row(*image, 0, rowBytes), Row(*image, 1, rowBytes)}), c.Rows);
    }

    // Too few digits: the read error, with the first row kept.
    TPPMGraphic image;
    const Bytes shortFile = Text("P1\n9 2\n011010011\n1111\n\n\n\n\n");
    TReadOnlyMemoryStream stream(shortFile.data(), static_cast<int64_t>(shortFile.size()));
    try {
        image.LoadFromStream(stream);
        FAIL() << "loaded a bitmap short of digits";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Stream read error in PPM file.");
    }
    ASSERT_EQ(image.Height(), 2);
    EXPECT_EQ(Row(image, 0, 2), (Bytes{0x69, 0x80}));

    // Grey and pixel maps keep their numbers: "12 3" are two samples.
    auto grey = Load(Text("P2\n2 1\n255\n12 3\n"));
    EXPECT_EQ(Row(*grey, 0, 2), (Bytes{12, 3}));
}

// A binary row longer than the text buffer, starting inside it, and a second one read
// from the stream past it.
TEST(PPMGraphic, BinaryRowsCrossTheTextBuffer) {
    const int width = 3000;
    Bytes pixels(static_cast<size_t>(width) * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
    auto image = Load(Concat({Text("P5\n3000 2\n255\n"), pixels}));
    EXPECT_EQ(Row(*image, 0, width), Bytes(pixels.begin(), pixels.begin() + width));
    EXPECT_EQ(Row(*image, 1, width), Bytes(pixels.begin() + width, pixels.end()));
}

// Data that ends before the picture does is the read error. Files that cannot hold the
// pixels their header declares (binary rows of their exact length, text samples of at least a
// digit and a separator) are refused before the bitmap is sized, however large the picture,
// from memory and through the way taken for files; a text file that might hold them keeps
// the rows read so far.
TEST(PPMGraphic, ShortDataIsAReadError) {
    struct Case {
        const char* Name;
        Bytes File;
        bool Sized;
    } cases[] = {
        {"binary pixel map, a row short", Concat({Text("P6\n2 2\n255\n"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}), false},
        {"binary grey map, a byte short", Concat({Text("P5\n3 2\n255\n"), {1, 2, 3, 4, 5}}), false},
        {"binary bitmap, a byte short", Concat({Text("P4\n9 2\n"), {1, 2, 3}}), false},
        {"plain pixel map, a sample short of its least length", Text("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11"), false},
        {"plain bitmap, a digit short", Text("P1\n9 2\n01101001111111111"), false},
        {"binary pixel map of 16000 x 16000 pixels", Concat({Text("P6\n16000 16000\n255\n"), Bytes(100, 7)}), false},
        {"plain grey map of 30000 x 30000 pixels", Text("P2\n30000 30000\n255\n1 2 3 4 5 6\n"), false},
        {"plain pixel map of its least length, a sample short", Text("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11111111 "),
         true},
    };
    for (const Case& c : cases)
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Name << (fromFile ? ", file" : ""));
            TPPMGraphic image;
            test::TCountingStream counted(c.File);
            TReadOnlyMemoryStream memory(c.File.data(), static_cast<int64_t>(c.File.size()));
            try {
                image.LoadFromStream(fromFile ? static_cast<TStream&>(counted) : memory);
                ADD_FAILURE() << "loaded short data";
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(e.Message, "Stream read error in PPM file.");
            }
            EXPECT_EQ(image.Empty(), !c.Sized);
            if (c.Sized) {
                EXPECT_EQ(Row(image, 0, 6), (Bytes{3, 2, 1, 6, 5, 4}));
            }
        }
}

// Binary rows go straight into a bitmap that is not cleared first: what a stream did not
// deliver after all, padding included, must be zero, never the previous picture of the
// object. The stream here says it holds more than it gives.
TEST(PPMGraphic, ShortBinaryFilesLeaveZerosNotThePreviousPicture) {
    class TShortStream : public test::TCountingStream {
    public:
        TShortStream(const Bytes& bytes, int64_t claimed) : TCountingStream(bytes), Claimed(claimed) {}
        int64_t Size() override { return Claimed; }

    private:
        int64_t Claimed;
    };
    struct Case {
        const char* Header;
        size_t RowBytes, Stride;
    };
    for (const Case& c : {Case{"P5\n5 3\n255\n", 5, 8}, Case{"P6\n3 3\n255\n", 9, 12}}) {
        SCOPED_TRACE(c.Header);
        TPPMGraphic image;
        const Bytes full = Concat({Text(c.Header), Bytes(c.RowBytes * 3, 0xEE)});
        TReadOnlyMemoryStream fullStream(full.data(), static_cast<int64_t>(full.size()));
        image.LoadFromStream(fullStream);

        const Bytes cut = Concat({Text(c.Header), Bytes(c.RowBytes + 2, 0x11)});
        TShortStream cutStream(cut, static_cast<int64_t>(full.size()));
        EXPECT_THROW(image.LoadFromStream(cutStream), EInvalidGraphic);
        ASSERT_EQ(image.RowStride(), c.Stride);
        auto row = [&](int y) { return Bytes(image.ScanLine(y), image.ScanLine(y) + c.Stride); };
        EXPECT_EQ(row(0), Concat({Bytes(c.RowBytes, 0x11), Bytes(c.Stride - c.RowBytes, 0)}));
        Bytes second(c.Stride, 0);
        second[0] = second[1] = 0x11;
        if (c.RowBytes == 9) std::swap(second[0], second[2]);  // red and blue change places
        EXPECT_EQ(row(1), second);
        EXPECT_EQ(row(2), Bytes(c.Stride, 0));
    }
}

TEST(PPMGraphic, RefusalsAndEmptyKinds) {
    auto message = [](const Bytes& file) -> std::string {
        try {
            Load(file);
        } catch (const Exception& e) {
            return e.Message;
        }
        return "";
    };
    EXPECT_EQ(message(Text("Q6\n1 1\n255\nabc")), "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.");
    EXPECT_EQ(message(Text("P6")), "Stream read error in PPM file.");
    EXPECT_THROW(Load(Text("Px\n1 1\n")), EConvertError);
    EXPECT_THROW(Load(Text("P6\n99999999999 1\n255\n")), EOutOfResources);
    EXPECT_THROW(Load(Text("P6\n30000 30000\n255\n")), EOutOfResources);
    for (const char* kind : {"P0", "P7", "P9"}) {
        auto image = Load(Text(std::string(kind) + "\n1 1\n255\nxyz"));
        EXPECT_TRUE(image->Empty()) << kind;
    }
}

TEST(PPMGraphic, ProbeAndProperties) {
    struct Case {
        const char* Bytes;
        bool Expected;
    };
    for (const Case& c : {Case{"P6\n1 1\n255\n.", true}, Case{"P1\n1 1\n1   ", true}, Case{"P7\n1 1\n255\n.", false},
                          Case{"p6\n1 1\n255\n.", false}, Case{"P6\n1 1\n255", false}}) {
        const Bytes file = Text(c.Bytes);
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        EXPECT_EQ(TPPMGraphic::ProbeStream(stream), c.Expected) << c.Bytes;
        EXPECT_EQ(stream.Position(), 0);
    }

    struct PropertyCase {
        const char* Header;
        ColorScheme Scheme;
        uint8_t Bits, Samples;
    };
    for (const PropertyCase& c : {PropertyCase{"P4\n640 480\n", ColorScheme::Indexed, 1, 1},
                                  PropertyCase{"P2\n640 480 255\n", ColorScheme::Indexed, 8, 1},
                                  PropertyCase{"P6\n640 480 255\n", ColorScheme::RGB, 8, 3}}) {
        const Bytes file = Text(c.Header);
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        TPPMGraphic image;
        ASSERT_TRUE(image.ReadProperties(stream, 0)) << c.Header;
        EXPECT_EQ(image.Properties.Width, 640);
        EXPECT_EQ(image.Properties.Height, 480);
        EXPECT_EQ(image.Properties.Scheme, c.Scheme);
        EXPECT_EQ(image.Properties.BitsPerSample, c.Bits);
        EXPECT_EQ(image.Properties.SamplesPerPixel, c.Samples);
        EXPECT_EQ(image.Properties.BitsPerPixel, c.Bits * c.Samples);
        EXPECT_EQ(image.Properties.Compression, CompressionKind::Uncompressed);
    }
}

// ---- Files written by other programs ---------------------------------------------------------

// ImageMagick (P1 to P6), Pillow (P4 to P6), netpbm's plain forms of Pillow's files and a
// line of text netpbm drew and wrote plain, each against the writing program's own decode
// (tests/fixtures/ppm/generate.sh). netpbm writes plain bitmaps without separators between
// the digits, 70 to a line.
TEST(PPMGraphic, MatchesImageMagickPillowAndNetpbmOnTheirOwnFiles) {
    for (const char* name :
         {"im_bitmap.pbm", "im_grey.pgm", "im_pixel.ppm", "im_bitmap_plain.pbm", "im_grey_plain.pgm",
          "im_pixel_plain.ppm", "pil_bitmap.pbm", "pil_grey.pgm", "pil_pixel.ppm", "netpbm_pil_bitmap_plain.pbm",
          "netpbm_pil_grey_plain.pgm", "netpbm_pil_pixel_plain.ppm", "netpbm_text_plain.pbm"}) {
        SCOPED_TRACE(name);
        TPPMGraphic image;
        image.LoadFromFile(test::FixturePath(std::string("ppm/") + name).string());
        const std::string base(name, std::string(name).size() - 4);
        EXPECT_TRUE(test::SamePixels(image, test::ReadPam("ppm/" + base + ".pam")));
    }
}

// The corpus's maps of 1- and 8-bit samples, plain and binary, against their references;
// pil_hopper_1bit_plain.pbm has its digits without separators. Maps of 16-bit samples are
// left out: this reader takes every sample as one byte.
TEST(PPMGraphic, MatchesTheCorpusReferences) {
    if (!std::filesystem::is_directory(test::CorpusPath("pnm"))) GTEST_SKIP() << "no PNM corpus beside the repository";
    for (const char* name :
         {"im_input_p1.pbm", "im_input_p2.pgm", "im_input_p3.ppm", "im_input_p4.pbm", "im_input_p5.pgm",
          "im_input_p6.ppm", "pil_hopper_1bit.pbm", "pil_hopper_1bit_plain.pbm", "pil_hopper_8bit.pgm",
          "pil_hopper_8bit_plain.pgm", "pil_hopper_8bit.ppm", "pil_hopper_8bit_plain.ppm", "lt_miniswhite-1c-1b.pbm",
          "lt_minisblack-1c-8b.pgm"}) {
        SCOPED_TRACE(name);
        const auto path = test::CorpusPath(std::string("pnm/") + name);
        if (!std::filesystem::exists(path)) continue;
        const auto reference = test::ReadPngReference(path.string() + ".ref.png");
        ASSERT_TRUE(reference.has_value());
        EXPECT_TRUE(test::SamePixels(*Load(test::ReadFile(path)), *reference));
    }
}

}  // namespace
}  // namespace kestrova
