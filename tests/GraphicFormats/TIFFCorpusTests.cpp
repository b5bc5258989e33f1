// The TIFF samples of the corpus beside the repository, against their reference decodes
// (first page only, 8 bits per channel). Every file of the folder has a row in the table
// below: it either matches its reference, or the row says why our reader deliberately shows
// something else or refuses the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "GraphicFormats/TIFFGraphic.h"
#include "Platform/Exceptions.h"
#include "TIFFReference.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

enum class Expect {
    Same,     // within Tolerance per channel, but for at most MaxBadPixels pixels
    Differs,  // loads at the reference's size; the pixels differ on purpose (see the row)
    Refused,  // fails with Message (a prefix)
};

struct CorpusCase {
    const char* File;
    Expect What;
    int Tolerance = 0;
    long MaxBadPixels = 0;
    const char* Message = "";
};

constexpr const char* OldStyleJpeg = "Cannot load image. Old-style JPEG compression is not supported for TIF/TIFF files.";

CorpusCase Same(const char* file, int tolerance = 0, long maxBad = 0) {
    return {file, Expect::Same, tolerance, maxBad};
}
CorpusCase Differs(const char* file) { return {file, Expect::Differs}; }
CorpusCase Refused(const char* file, const char* message) { return {file, Expect::Refused, 0, 0, message}; }

const CorpusCase Cases[] = {
    // Fax: modified Huffman and one-dimensional group 3.
    Same("G31D.TIF"),
    Same("G3_Premature_EOL.tif"),
    Same("ci_1pagefax.tif"),
    Same("ci_ccitt_t4_1d_fill.tiff"),
    Same("ci_ccitt_t4_1d_nofill.tiff"),
    Same("fax2d.tif"),
    Same("g3test.tif"),
    Same("lt_testfax3_bug54_1dnoEOL.tif"),
    Same("multipage.tif"),
    Same("pil_compression.tif"),
    Same("tl_ccitt.tif"),
    // Two-dimensional group 3 (T4Options bit 0) and group 4.
    Same("G32DS.TIF"),
    Same("ci_ccitt_t4_2d_fill.tiff"),
    Same("ci_ccitt_t4_2d_nofill.tiff"),
    Same("CCITT_1.TIF"),
    Same("G4.TIF"),
    Same("ci_ccitt_t6.tiff"),
    Same("pil_g4-fillorder-test.tif"),
    Same("pil_g4-multi.tiff"),
    Same("pil_hopper_g4.tif"),
    // LZW: RGB, planar RGB, CMYK, palette, 16-bit grey, YCbCr (RGBA below).
    Same("ci_Imaging258.tiff"),
    Same("cmyk8-lzw.tif", 1),
    Same("color64-lzw-mac.tif", 1),
    Same("gray16-lzw-pc.tif", 1),
    Differs("lab8-lzw.tif"),
    Same("oxford.tif"),
    Same("rgb8-lzw-pc.tif"),
    Same("ycbcr-cat.tif", 2),
    Refused("smallliz.tif", OldStyleJpeg),
    // BigTIFF (version 43, 64-bit offsets).
    Same("ci_BigTIFF.tif"),
    // Tiles: JPEG (YCbCr), one tile of the whole picture and 128 x 128 tiles.
    Same("ci_TestJpegTiles.tiff"),
    Same("lt_quad-tile.jpg.tiff"),
    Refused("zackthecat.tif", OldStyleJpeg),
    // Uncompressed, PackBits and deflate; grey, palette, RGB, CMYK.
    Same("bitmap-zip-pc.tif"),
    Same("cramps.tif"),
    Same("flower-minisblack-02.tif"),
    Same("flower-minisblack-04.tif"),
    Same("flower-minisblack-16.tif", 1),
    Same("flower-palette-02.tif", 1),
    Same("flower-palette-04.tif", 1),
    Same("flower-palette-08.tif", 1),
    Same("flower-rgb-contig-16-unassoc-alpha.tif", 1),
    Same("flower-rgb-contig-16.tif", 1),
    Same("flower-rgb-planar-16.tif", 1),
    Same("flower-separated-contig-08.tif", 1),
    Same("gray8-packbits-be.tif"),
    Same("gray8-packbits-le.tif"),
    Same("gray8-zip-pc.tif"),
    Same("jello.tif"),
    Same("jim___ah.tif"),
    Same("ladoga.tif", 1),
    Same("palette1bpp.tif"),
    Same("pil_16bit.MM.deflate.tif", 1),
    Same("pil_copyleft.tiff"),
    Same("pil_multipage.tiff"),
    Same("rgb8-msb2lsb.tif"),
    Same("rgb8-separate.tif"),
    Same("rgb8-zip-mac.tif"),
    Same("rgb8-zip-pc.tif"),
    Same("tiger-palette-strip-01.tif", 1),
    Same("tiger-separated-strip-contig-16.tif", 1),
    Same("tiger-separated-strip-planar-08.tif", 1),
    // Associated alpha: the reference (ImageMagick) un-premultiplies the colour of the partly
    // transparent pixels, we keep the stored values.
    Same("pil_pil136.tiff", 0, 46),
    // The same with LZW strips: every partly transparent pixel (all of them in the 16-bit file).
    Same("strike.tif", 0, 4216),
    Same("pil_tiff_16bit_RGBa.tiff", 1, 3999),
    // FillOrder 2: the bits of every byte are reversed before decoding.
    Same("pil_hopper4IR.tif"),
    Same("rgb8-lsb2msb.tif"),
    // CIE L*a*b*: our conversion is linear with no white point; the tools disagree as well.
    Differs("pil_hopper.Lab.tif"),
    Differs("pil_lab-green.tif"),
    // 12-bit samples have no converter.
    Refused("pil_12bit.cropped.tif", "Cannot load image. 12-bit samples are not supported for TIF/TIFF files."),
    // YCbCr.
    Same("flower-ycbcr-contig-08.tif", 1),
    Same("flower-ycbcr-separate-08.tif", 1),
    Refused("flower-ycbcr12-contig-08.tif", "Vertical subsampling value must be <= horizontal subsampling value."),
    // Subsampled uncompressed YCbCr, stored in blocks; the width (73) is no multiple of the
    // block width. In the last, partial band of 4 x 4 blocks the reference shows pure green
    // for 15 pixels of the partial block column (x 68-72, rows 40-42).
    Same("flower-ycbcr41-contig-08.tif", 2),
    Same("flower-ycbcr42-contig-08.tif", 2),
    Same("flower-ycbcr44-contig-08.tif", 2, 15),
    // JPEG strips of YCbCr, RGB and CMYK data (CMYK within a level, as uncompressed CMYK).
    Same("ci_TestJpegStrips264x264BigEndian.tiff", 2),
    Same("quad-jpeg.tif", 2),
    Same("rgb8-jpeg-YCrCb.tif", 2),
    Same("pil_hopper_jpg.tif"),
    Same("pil_tiff_strip_cmyk_jpeg.tif", 1),
    Same("rgb8-jpeg-RGB.tif"),
    // ThunderScan: where a run passes a row's end we write it up to the end; libtiff, which
    // made the reference, drops such a run and leaves those pixels at 0.
    Same("thunderscan.tif", 0, 3000),
};

// Pixels whose colour is off by more than `tolerance` in a channel, or whose alpha differs;
// the colour of a fully transparent reference pixel is not compared.
long Mismatches(const TBitmap& b, const test::ReferencePicture& r, int tolerance) {
    long bad = 0;
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            const uint8_t alpha = test::AlphaOf(b, x, y);
            const TColor got = b.Pixel(x, y), want = r.Colour(x, y);
            auto off = [&](uint8_t a, uint8_t c) { return std::abs(int(a) - int(c)) > tolerance; };
            const bool colour = r.Alpha(x, y) != 0 && (off(RedOf(got), RedOf(want)) || off(GreenOf(got), GreenOf(want)) ||
                                                       off(BlueOf(got), BlueOf(want)));
            if (colour || alpha != r.Alpha(x, y)) ++bad;
        }
    return bad;
}

void Check(const CorpusCase& c) {
    const std::filesystem::path path = test::CorpusPath(std::string("tiff/") + c.File);
    const test::Bytes file = test::ReadFile(path);
    std::unique_ptr<TTIFFGraphic> image;
    try {
        image = test::LoadFrom<TTIFFGraphic>(file);
    } catch (const Exception& e) {
        EXPECT_EQ(c.What, Expect::Refused) << e.what();
        if (c.What == Expect::Refused) {
            EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
        }
        return;
    }
    ASSERT_NE(c.What, Expect::Refused) << "loaded";
    const auto reference = test::ReadPngReference(path.string() + ".ref.png");
    ASSERT_TRUE(reference);
    ASSERT_EQ(image->Width(), reference->Width);
    ASSERT_EQ(image->Height(), reference->Height);
    if (c.What == Expect::Same) {
        EXPECT_LE(Mismatches(*image, *reference, c.Tolerance), c.MaxBadPixels);
    }
}

TEST(TIFFCorpus, EverySampleMatchesItsReferenceOrItsRow) {
    if (!test::CorpusAvailable()) GTEST_SKIP() << "no corpus beside the repository";
    std::set<std::string> listed;
    for (const CorpusCase& c : Cases) {
        SCOPED_TRACE(c.File);
        listed.insert(c.File);
        Check(c);
    }
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusPath("tiff"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") {
            EXPECT_TRUE(listed.count(name)) << name << " has no row";
        }
    }
}

}  // namespace
}  // namespace kestrova
