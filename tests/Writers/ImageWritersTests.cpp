/*
 * Checks the still-image writers: the format chosen from a file name's extension, the exact bytes
 * of PPM and PAM output, PNG output read back through libpng, and TOutputFile's rule that a file
 * only appears once committed. Bitmaps come from test::MakeBitmap and every write lands in a
 * scratch TTempDir, so the failure tests can list the folder to prove nothing was left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/Exceptions.h"
#include "Writers/ImageWriters.h"
#include "Writers/OutputFile.h"
#include "support/BitmapBuilder.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

using namespace kestrova;
using kestrova::test::Bytes;

namespace {

// Two pixels: red-ish and blue-ish, with alpha 128 and 255 when Rgb32.
TBitmap TwoPixels(BitmapFormat format) {
    // Pixel bytes are given in the bitmap's own order, blue first: 30,20,200 comes out as
    // 200,20,30 from each writer below. The Rgb32 pixels add a fourth byte that the PAM and PNG
    // tests read back as alpha.
    if (format == BitmapFormat::Rgb32) return test::MakeBitmap(format, 2, {{30, 20, 200, 128, 250, 5, 1, 255}});
    return test::MakeBitmap(format, 2, {{30, 20, 200, 250, 5, 1}});
}

// The file is named "out" with no extension, so the format comes only from the argument. The bytes
// are read before the scratch folder is removed on return.
Bytes WriteToBytes(const TBitmap& bitmap, OutputFormat format) {
    test::TTempDir dir;
    std::string path = dir / "out";
    WriteImageFile(bitmap, path, format);
    return test::ReadFile(path);
}

// Header text first, then the raw pixel bytes, matching how the netpbm writers lay out a file.
Bytes Concat(const std::string& header, const Bytes& pixels) {
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

}  // namespace

TEST(OutputFormatForFileName, ChoosesByExtensionIgnoringCase) {
    EXPECT_EQ(OutputFormatForFileName("a/b.png"), OutputFormat::Png);
    EXPECT_EQ(OutputFormatForFileName("B.PAM"), OutputFormat::Pam);
    EXPECT_EQ(OutputFormatForFileName("c.Ppm"), OutputFormat::Ppm);
    EXPECT_EQ(OutputFormatForFileName("d.TGA"), OutputFormat::Tga);
    // GIF is not a format for these still writers, so it yields no format.
    EXPECT_EQ(OutputFormatForFileName("d.gif"), std::nullopt);
    // A bare "png" has no dot, so it counts as no extension.
    EXPECT_EQ(OutputFormatForFileName("png"), std::nullopt);
    // Only the last path component counts: a folder named "x.png" gives no format.
    EXPECT_EQ(OutputFormatForFileName("dir.png/file"), std::nullopt);
}

TEST(ImageWriters, PamAndPpmBytes) {
    Bytes rgb{200, 20, 30, 1, 5, 250};
    // P6 header: magic, then "width height", then maxval 255, each line ended by a newline, then
    // the RGB triples.
    EXPECT_EQ(WriteToBytes(TwoPixels(BitmapFormat::Rgb24), OutputFormat::Ppm), Concat("P6\n2 1\n255\n", rgb));
    EXPECT_EQ(WriteToBytes(TwoPixels(BitmapFormat::Rgb24), OutputFormat::Pam),
              Concat("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", rgb));
    EXPECT_EQ(WriteToBytes(TwoPixels(BitmapFormat::Rgb32), OutputFormat::Pam),
              Concat("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                     {200, 20, 30, 128, 1, 5, 250, 255}));
    // PPM has no alpha: it is dropped.
    EXPECT_EQ(WriteToBytes(TwoPixels(BitmapFormat::Rgb32), OutputFormat::Ppm), Concat("P6\n2 1\n255\n", rgb));
}

TEST(ImageWriters, PngReadsBackThroughLibpng) {
    test::TTempDir dir;
    // Rows of an odd width exercise the padding of the bitmap's rows.
    TBitmap indexed = test::MakeBitmap(BitmapFormat::Indexed8, 3, {{0, 1, 2, 0}, {2, 2, 9, 0}},
                                       {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
    WriteImageFile(indexed, dir / "i.png", OutputFormat::Png);
    test::TPngImage rgb = test::ReadPng(dir / "i.png");
    EXPECT_EQ(rgb.Width, 3);
    EXPECT_EQ(rgb.Height, 2);
    EXPECT_EQ(rgb.Channels, 3);
    EXPECT_EQ(rgb.Pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 8, 9, 0, 0, 0}));

    WriteImageFile(TwoPixels(BitmapFormat::Rgb32), dir / "a.png", OutputFormat::Png);
    test::TPngImage rgba = test::ReadPng(dir / "a.png");
    // Rgb32 input gives an RGBA PNG, so the alpha survives.
    EXPECT_EQ(rgba.Channels, 4);
    EXPECT_EQ(rgba.Pixels, (Bytes{200, 20, 30, 128, 1, 5, 250, 255}));
}

// Only writing is checked, with a width one past a million. The file is not read back, just found
// to be non-empty.
TEST(ImageWriters, PngHandlesWidthsBeyondLibpngsReadingLimit) {
    test::TTempDir dir;
    TBitmap wide;
    wide.SetPixelFormat(BitmapFormat::Indexed8);
    wide.SetSize(1'000'001, 1);
    EXPECT_NO_THROW(WriteImageFile(wide, dir / "w.png", OutputFormat::Png));
    EXPECT_GT(std::filesystem::file_size(dir / "w.png"), 0u);
}

TEST(OutputFile, LeavesNothingUnlessCommitted) {
    test::TTempDir dir;
    {
        // While the file is open, one file, its temporary, already exists in the folder.
        TOutputFile file(dir / "x.png");
        std::fputs("partial", file.Stream());
        EXPECT_EQ(dir.Files().size(), 1u);
    }
    // Leaving scope without Commit removes the temporary, so the folder is empty again.
    EXPECT_TRUE(dir.Files().empty());
    {
        TOutputFile file(dir / "x.png");
        std::fputs("whole", file.Stream());
        file.Commit();
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"x.png"});
    EXPECT_EQ(test::ReadFile(dir / "x.png"), (Bytes{'w', 'h', 'o', 'l', 'e'}));
}

TEST(OutputFile, FailuresRaiseAndLeaveNothing) {
    test::TTempDir dir;
    try {
        WriteImageFile(TwoPixels(BitmapFormat::Rgb24), dir / "missing/x.ppm", OutputFormat::Ppm);
        FAIL() << "wrote into a missing folder";
    } catch (const EWriteError& e) {
        // The error message names the path that could not be written.
        EXPECT_NE(e.Message.find("missing/x.ppm"), std::string::npos) << e.Message;
    }
    // The rename fails when the target is a folder; the temporary file goes away.
    std::filesystem::create_directory(dir / "taken.png");
    EXPECT_THROW(WriteImageFile(TwoPixels(BitmapFormat::Rgb24), dir / "taken.png", OutputFormat::Png),
                 EWriteError);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"taken.png"});
}
