// Photoshop files written by other programs against those programs' decodes: the
// ImageMagick-written fixtures of every mode it writes, and the corpus samples beside the
// repository with their reference decodes. Where our rules deliberately differ the
// comparison says so:
// - alpha: RGB files with a fourth channel keep it as the bitmap's alpha, unmatted; where the
//   reference dropped it (or removed Photoshop's white matte from partly transparent pixels)
//   only the opaque pixels' colour is compared;
// - grey with alpha and indexed files with a second channel show the first channel only;
// - L*a*b* goes through the colour manager's linear converter, which no reference follows;
// - 32-bit samples are linear light, which we show through the sRGB curve as Photoshop does;
//   the references scale them straight to 8 bits, so ours are compared with the reference's
//   levels put through that curve, within the reference's own truncation;
// - 16-bit samples are reduced by truncation, the references round: one level of tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GraphicFormats/PSDGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/ReferencePicture.h"
#include "ReferencePng.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;

std::unique_ptr<TPSDGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPSDGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

enum class Compare {
    Everything,  // colour and alpha
    Colour,      // colour of every pixel, no alpha
    Opaque,      // colour where the reference is opaque, and alpha
    Linear,      // colour, the reference's levels being linear light
    Loads,       // no reference to follow: it loads with the reference's size
    Refused,
};

struct CorpusCase {
    const char* Name;
    Compare How;
    int Tolerance = 0;
};

const std::vector<CorpusCase> CorpusCases = {
    {"pt_4x4_8bit_rgb.psd", Compare::Everything},
    {"pt_4x4_8bit_rgba.psd", Compare::Everything},
    {"pt_4x4_8bit_grayscale.psd", Compare::Everything},
    {"pt_4x4_8bit_index_color.psd", Compare::Everything},
    {"pt_4x4_1bit_bitmap.psd", Compare::Everything},
    {"pt_4x4_8bit_duotone.psd", Compare::Everything},
    {"pt_4x4_8bit_lab.psd", Compare::Loads},
    {"pt_4x4_16bit_lab.psd", Compare::Loads},
    {"pt_4x4_8bit_cmyk.psd", Compare::Everything, 1},
    {"pt_4x4_16bit_rgb.psd", Compare::Everything, 1},
    {"pt_4x4_16bit_grayscale.psd", Compare::Everything, 1},
    {"pt_4x4_16bit_multichannel.psd", Compare::Everything, 1},
    {"pt_4x4_32bit_rgb.psd", Compare::Linear},
    {"pt_4x4_32bit_grayscale.psd", Compare::Linear},
    {"pt_16bit5x5.psb", Compare::Everything, 1},
    {"pt_transparentbg-gimp.psd", Compare::Opaque},
    {"ag_bitmap.psd", Compare::Everything},
    {"ag_bitmap-rle.psd", Compare::Everything},
    {"ag_grayscale.psd", Compare::Everything},
    {"ag_grayscale-alpha.psd", Compare::Colour},
    {"ag_indexed.psd", Compare::Everything},
    {"kf_rgb16-raw-affinityphoto-1.8.5.psd", Compare::Everything, 1},
    {"kf_argb16-raw-affinityphoto-1.8.5.psd", Compare::Colour, 1},
    {"kf_16bit-rle.psd", Compare::Everything, 1},
    {"kf_rgb-gimp-2.8.10.psd", Compare::Everything},
    {"kf_mch1-8bits.psd", Compare::Everything},
    {"kf_birthday.pdd", Compare::Opaque},
    {"oi_psd_indexed_trans.psd", Compare::Everything},
    {"oi_psd_123.psd", Compare::Opaque},
    {"im_input.psd", Compare::Everything},
    {"pil_rgba.psd", Compare::Everything},
    {"dv_cmyk.psd", Compare::Everything, 1},
    // The reference does not follow the file's colour table (index 2 is red there).
    {"dv_rgb8alpha.psd", Compare::Loads},
};

// Every reference is read as 8-bit RGB and alpha.
using Reference = test::ReferencePicture;

// The same picture with an alpha sample on every pixel, as the PNG references have.
Reference FromPam(const test::ReferencePicture& pam) {
    Reference r{pam.Width, pam.Height, 4, {}};
    for (int y = 0; y < pam.Height; ++y)
        for (int x = 0; x < pam.Width; ++x) {
            const uint8_t* p = pam.At(x, y);
            r.Samples.insert(r.Samples.end(), {p[0], p[1], p[2], pam.Alpha(x, y)});
        }
    return r;
}

// The level the sRGB curve gives linear light v (0..1).
double DisplayLevel(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

// A reference level r stands for linear light from r / 255 up to (r + 1) / 255: ImageMagick
// truncates (0.0815 x 255 = 20.8 is its level 20).
bool WithinLinearLevel(int have, int r) {
    return have >= std::floor(DisplayLevel(r / 255.0) + 0.5) && have <= std::floor(DisplayLevel((r + 1) / 255.0) + 0.5);
}

::testing::AssertionResult SameAs(const TPSDGraphic& image, const Reference& r, Compare how, int tolerance) {
    if (image.Width() != r.Width || image.Height() != r.Height)
        return ::testing::AssertionFailure() << "size " << image.Width() << "x" << image.Height();
    if (how == Compare::Loads) return ::testing::AssertionSuccess();
    const bool alpha = how == Compare::Everything || how == Compare::Opaque;
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            const uint8_t* p = r.At(x, y);
            const uint8_t have = test::AlphaOf(image, x, y);
            if (alpha && std::abs(int(have) - int(p[3])) > tolerance)
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y << ": " << int(have) << " for "
                                                     << int(p[3]);
            if ((alpha && p[3] == 0) || (how == Compare::Opaque && p[3] != 255)) continue;
            const TColor got = image.Pixel(x, y);
            const uint8_t channels[3] = {RedOf(got), GreenOf(got), BlueOf(got)};
            for (int k = 0; k < 3; ++k)
                if (how == Compare::Linear ? !WithinLinearLevel(channels[k], p[k])
                                           : std::abs(int(channels[k]) - int(p[k])) > tolerance)
                    return ::testing::AssertionFailure() << "colour at " << x << "," << y << " channel " << k << ": "
                                                         << int(channels[k]) << " for " << int(p[k]);
        }
    return ::testing::AssertionSuccess();
}

// ImageMagick takes the colour of partly transparent pixels to be matted with white: only
// the opaque ones keep their colour to compare. Our CMYK conversion is in integers, its in
// floating point: one level of tolerance.
TEST(PSDGraphicFixtures, MatchImageMagicksDecodeInEveryModeItWrites) {
    for (const char* mode : {"gray8", "gray16", "rgb8", "rgb16", "rgba8", "cmyk8", "cmyk16", "bitmap", "palette"})
        for (const char* compression : {"None", "RLE"}) {
            const std::string name = std::string("psd/im_") + mode + "_" + compression;
            SCOPED_TRACE(name);
            const auto image = Load(test::ReadFile(test::FixturePath(name + ".psd")));
            const std::string m = mode;
            const int tolerance = m.ends_with("16") || m.starts_with("cmyk") ? 1 : 0;
            EXPECT_TRUE(SameAs(*image, FromPam(test::ReadPam(name + ".pam")),
                               m == "rgba8" ? Compare::Opaque : Compare::Everything, tolerance));
        }
}

TEST(PSDGraphicCorpus, MatchesTheReferenceDecodesExceptWhereItDeliberatelyDiffers) {
    if (!std::filesystem::is_directory(test::CorpusPath("psd")))
        GTEST_SKIP() << "no Photoshop corpus beside the repository";
    for (const CorpusCase& c : CorpusCases) {
        SCOPED_TRACE(c.Name);
        const auto path = test::CorpusPath(std::string("psd/") + c.Name);
        if (!std::filesystem::exists(path)) continue;
        const Bytes file = test::ReadFile(path);
        if (c.How == Compare::Refused) {
            EXPECT_THROW(Load(file), Exception);
            continue;
        }
        const auto reference = test::ReadPngReference(path.string() + ".ref.png");
        ASSERT_TRUE(reference);
        const auto image = Load(file);
        EXPECT_TRUE(SameAs(*image, *reference, c.How, c.Tolerance));
    }
}

TEST(PSDGraphicCorpus, LargeDocumentsProbeAsPhotoshop) {
    const auto path = test::CorpusPath("psd/pt_16bit5x5.psb");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no Photoshop corpus beside the repository";
    const Bytes file = test::ReadFile(path);
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    EXPECT_TRUE(TPSDGraphic::ProbeStream(stream));
}

}  // namespace
}  // namespace kestrova
