// The PngSuite images of the corpus beside the repository, against their reference decodes.
// Where our rules deliberately differ from the references the comparison says so:
// - gamma: the references ignore gAMA, we apply it with the monitor gamma 2.2. Each file is
//   compared with its gAMA chunks taken out, and the gamma files once more as they are,
//   against the reference passed through the colour manager's gamma table;
// - grey with alpha: our bitmap keeps the grey and drops the alpha, so only the grey is
//   compared; tRNS alphas are not applied either (a key colour at most);
// - 16-bit samples are reduced by truncation, the references round: one level of tolerance.
// 2-bit samples are widened to 4-bit indexes with a spread palette, which shows the same
// colours, so they need no exception.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/PNGGraphic.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "ReferencePng.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;

// Every reference is read as 8-bit RGB and alpha.
using Reference = test::ReferencePicture;

// The file without its gAMA chunks (whole chunks go, so no CRC changes).
Bytes WithoutGamma(const Bytes& file) {
    Bytes out(file.begin(), file.begin() + 8);
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t size = 12 + ReadU32BE(&file[at]);
        const bool gamma = std::equal(file.begin() + ptrdiff_t(at + 4), file.begin() + ptrdiff_t(at + 8), "gAMA");
        if (!gamma) out.insert(out.end(), file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(std::min(file.size(), at + size)));
        at += size;
    }
    return out;
}

std::unique_ptr<TPNGGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TPNGGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// Colour within `tolerance` after `level` maps the reference's samples; alpha too for RGBA
// files. Pixels the reference shows fully transparent have no colour to compare.
::testing::AssertionResult SameAs(const TPNGGraphic& image, const Reference& r, int tolerance, bool alpha,
                                   const std::array<uint8_t, 256>* level = nullptr) {
    if (image.Width() != r.Width || image.Height() != r.Height)
        return ::testing::AssertionFailure() << "size " << image.Width() << "x" << image.Height();
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            const uint8_t* p = r.At(x, y);
            if (alpha && std::abs(int(image.ScanLine(y)[4 * x + 3]) - int(p[3])) > tolerance)
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y;
            if (p[3] == 0) continue;
            const TColor got = image.Pixel(x, y);
            const uint8_t want[3] = {level ? (*level)[p[0]] : p[0], level ? (*level)[p[1]] : p[1],
                                     level ? (*level)[p[2]] : p[2]};
            const uint8_t have[3] = {RedOf(got), GreenOf(got), BlueOf(got)};
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(have[k]) - int(want[k])) > tolerance)
                    return ::testing::AssertionFailure() << "colour at " << x << "," << y << " channel " << k << ": "
                                                         << int(have[k]) << " for " << int(want[k]);
        }
    return ::testing::AssertionSuccess();
}

std::vector<std::filesystem::path> SuiteFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusPath("png"))) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 12 && name.ends_with(".png")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PNGGraphicCorpus, MatchesTheReferenceDecodesWithoutGamma) {
    if (!std::filesystem::is_directory(test::CorpusPath("png"))) GTEST_SKIP() << "no PNG corpus beside the repository";
    int compared = 0;
    for (const auto& path : SuiteFiles()) {
        const std::string name = path.filename().string();
        if (name[0] == 'x') continue;
        SCOPED_TRACE(name);
        const auto reference = test::ReadPngReference(path.string() + ".ref.png");
        if (!reference) continue;
        const Bytes file = test::ReadFile(path);
        const uint8_t depth = file[24], colorType = file[25];
        const bool rgba = colorType == 6;
        const auto image = Load(WithoutGamma(file));
        EXPECT_TRUE(SameAs(*image, *reference, depth == 16 ? 1 : 0, rgba));
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST(PNGGraphicCorpus, AppliesTheFileGammaToTheReferenceColours) {
    if (!std::filesystem::is_directory(test::CorpusPath("png"))) GTEST_SKIP() << "no PNG corpus beside the repository";
    for (const char* name : {"g03n2c08.png", "g04n2c08.png", "g07n2c08.png", "g10n2c08.png", "g25n2c08.png",
                             "g03n3p04.png", "g25n3p04.png", "basn2c08.png", "basn0g08.png", "basn3p08.png"}) {
        SCOPED_TRACE(name);
        const auto path = test::CorpusPath(std::string("png/") + name);
        const auto reference = test::ReadPngReference(path.string() + ".ref.png");
        if (!reference) continue;
        const Bytes file = test::ReadFile(path);
        const auto image = Load(file);
        TColorManager gamma;
        gamma.ConfigureGamma(image->Properties.Gamma, 2.2f);
        EXPECT_TRUE(image->Properties.ImageFlags & GammaCorrected);
        EXPECT_TRUE(SameAs(*image, *reference, 0, false, &gamma.GammaLut));
    }
}

// The deliberately broken files: bad signatures, unknown colour types and depths, CRC
// errors, and a file without image data.
TEST(PNGGraphicCorpus, RefusesTheBrokenFiles) {
    if (!std::filesystem::is_directory(test::CorpusPath("png"))) GTEST_SKIP() << "no PNG corpus beside the repository";
    for (const auto& path : SuiteFiles()) {
        const std::string name = path.filename().string();
        if (name[0] != 'x') continue;
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(test::ReadFile(path)), Exception);
    }
}

}  // namespace
}  // namespace kestrova
