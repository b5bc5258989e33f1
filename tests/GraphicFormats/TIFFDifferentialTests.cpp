// TIFF and BigTIFF files written by libtiff's tools (tiffcp, fax2tiff), Pillow and
// ImageMagick, in strips and in tiles, compared pixel for pixel with each writing program's
// own decode (tests/fixtures/tiff/generate.sh).
#include <gtest/gtest.h>

#include <string>

#include "GraphicFormats/TIFFGraphic.h"
#include "Platform/Exceptions.h"
#include "TIFFReference.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

struct DifferentialCase {
    const char* Name;  // fixture name without extension: NAME.tif beside NAME.pam
    int Tolerance;
};

// Lossless files match exactly, except:
// - palettes: ColorMap values (v x 256 from these writers) are scaled to 8 bits truncated,
//   v x 255 div 65535, where the peers shift them (one level);
// - 16-bit samples: we keep the high byte, the peers round (one level);
// - CMYK: the peers' conversion rounds differently (one level);
// - JPEG: libjpeg's colour conversion against the peer's path (two levels; the files added
//   with tiles and BigTIFF match exactly, as libtiff decodes through the same libjpeg).
const DifferentialCase Cases[] = {
    {"lt_rgb_none_le", 0},
    {"lt_rgb_none_be", 0},
    {"lt_rgb_packbits_be", 0},
    {"lt_grey_packbits_le", 0},
    {"lt_rgb_zip_le", 0},
    {"lt_rgb_zip_pred_be", 0},
    {"lt_grey_zip_pred_le", 0},
    {"lt_pal4_none_be", 1},
    {"lt_pal8_packbits_le", 1},
    {"lt_bw_none_le", 0},
    {"lt_rgb_lzw_le", 0},
    {"lt_rgb_lzw_pred_be", 0},
    {"lt_rgb16_lzw_pred_le", 1},
    {"lt_rgb16_lzw_pred_be", 1},
    {"lt_rgb_lzw_planar_le", 0},
    {"lt_rgb_lzw_lsb", 0},
    {"lt_grey_lzw_be", 0},
    {"lt_pal8_lzw_le", 1},
    {"lt_bw_g3_le", 0},
    {"lt_bw_g3_1d_be", 0},
    {"lt_bw_g3_1d_fill", 0},
    {"fax2tiff_g3", 0},
    {"lt_bw_g4_le", 0},
    {"lt_bw_g4_be", 0},
    {"lt_bw_g4_lsb", 0},
    {"lt_bw_g3_2d_le", 0},
    {"lt_bw_g3_2d_fill_be", 0},
    {"lt_bw_g3_2d_lsb", 0},
    {"fax2tiff_g4", 0},
    {"lt_ycbcr_jpeg", 2},
    {"lt_ycbcr_jpeg_be", 2},
    {"lt_rgb_jpeg", 0},
    {"lt_grey_jpeg", 0},
    {"lt_cmyk_jpeg", 0},
    // Tiles: edge tiles clipped, other tile sizes, planar tiles, each compression.
    {"lt_rgb_tile16_none_le", 0},
    {"lt_rgb_tile16_packbits_be", 0},
    {"lt_rgb_tile16_zip_le", 0},
    {"lt_rgb_tile16_zip_pred_be", 0},
    {"lt_grey_tile32x48_zip_pred_le", 0},
    {"lt_rgb_tile16x32_planar", 0},
    {"lt_pal4_tile16_none_be", 1},
    {"lt_bw_tile64x16_g3", 0},
    {"lt_ycbcr_tile16_jpeg", 0},
    {"lt_rgb_tile32x16_jpeg_be", 0},
    // BigTIFF.
    {"lt_rgb_none_big_le", 0},
    {"lt_rgb_zip_pred_big_be", 0},
    {"lt_grey_tile16_packbits_big_be", 0},
    {"lt_ycbcr_jpeg_big_le", 0},
    {"lt_bw_g3_big_be", 0},
    {"pil_rgb_packbits", 0},
    {"pil_rgb_deflate", 0},
    {"pil_grey_raw", 0},
    {"pil_pal8_raw", 1},
    {"pil_bw_raw", 0},
    {"pil_rgba_raw", 0},
    {"im_rgb_zip", 0},
    {"im_rgb16_none", 1},
    {"im_rgb16_zip_msb", 1},
    {"im_cmyk_none", 1},
    {"im_grey16_none", 1},
    {"im_grey4_none", 0},
};

TEST(TIFFDifferential, MatchesTheWritingProgramsDecode) {
    for (const DifferentialCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::string base = std::string("tiff/") + c.Name;
        const test::Bytes file = test::ReadFile(test::FixturePath(base + ".tif"));
        try {
            const auto image = test::LoadFrom<TTIFFGraphic>(file);
            EXPECT_TRUE(test::SamePixels(*image, test::ReadPam(base + ".pam"), c.Tolerance));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
}  // namespace kestrova
