// The Paint Shop Pro samples of the corpus beside the repository. No program here decodes
// them, so there are no reference pictures: the tests check the sizes, that the three
// DevIL files (one picture stored verbatim, run-length encoded and deflated) decode to the
// same pixels, that this picture looks like a picture (neighbouring pixels close on the
// whole, both along rows and down columns: a wrong row length shears and tears the rows),
// that the later files' composites hold several colours, and that a later file's layers
// laid over each other give its stored composite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "GraphicFormats/PSPGraphic.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

bool CorpusMissing() { return !std::filesystem::is_directory(test::CorpusPath("psp")); }

void LoadCorpus(TPSPGraphic& image, const std::string& name) {
    const test::Bytes file = test::ReadFile(test::CorpusPath("psp/" + name));
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

int Channel(TColor c, int shift) { return int(c >> shift & 0xFF); }

// Mean difference of a colour channel between neighbours, right (dx 1) or below (dy 1).
double MeanNeighbourDifference(const TPSPGraphic& image, int dx, int dy) {
    double total = 0;
    long count = 0;
    for (int y = 0; y + dy < image.Height(); ++y)
        for (int x = 0; x + dx < image.Width(); ++x) {
            const TColor a = image.Pixel(x, y), b = image.Pixel(x + dx, y + dy);
            for (int shift : {0, 8, 16}) total += std::abs(Channel(a, shift) - Channel(b, shift));
            count += 3;
        }
    return count ? total / count : 0;
}

bool HasSeveralColours(const TPSPGraphic& image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.Pixel(x, y) != image.Pixel(0, 0)) return true;
    return false;
}

TEST(PSPCorpus, DevILFilesDecodeTheSamePictureFromEachStorage) {
    if (CorpusMissing()) GTEST_SKIP() << "no Paint Shop Pro corpus beside the repository";
    TPSPGraphic verbatim, runLength, deflated;
    LoadCorpus(verbatim, "dv_PSP_Uncompressed.psp");
    LoadCorpus(runLength, "dv_PSP_RLE.psp");
    LoadCorpus(deflated, "dv_PSP_LZ77.psp");
    ASSERT_EQ(verbatim.Width(), 200);
    ASSERT_EQ(verbatim.Height(), 286);
    EXPECT_EQ(verbatim.Properties.FormatVersion, 3u);
    EXPECT_EQ(verbatim.PixelFormat(), BitmapFormat::Rgb24);
    for (const TPSPGraphic* other : {&runLength, &deflated}) {
        ASSERT_EQ(other->Width(), 200);
        ASSERT_EQ(other->Height(), 286);
        for (int y = 0; y < 286; ++y)
            ASSERT_EQ(0, std::memcmp(verbatim.ScanLine(y), other->ScanLine(y), verbatim.RowStride())) << "row " << y;
    }
    EXPECT_TRUE(HasSeveralColours(verbatim));
    EXPECT_LT(MeanNeighbourDifference(verbatim, 1, 0), 24);
    EXPECT_LT(MeanNeighbourDifference(verbatim, 0, 1), 24);
}

// Version 8 files carry a full-size composite (deflated, with a transparency channel) beside
// their raster, vector, group, mask and adjustment layers: the composite shows, a 32-bit
// picture of several colours. The first raster layer of each is a plain white background.
TEST(PSPCorpus, LaterVersionFilesShowTheirComposite) {
    if (CorpusMissing()) GTEST_SKIP() << "no Paint Shop Pro corpus beside the repository";
    struct Case {
        const char* Name;
        int Width, Height;
    } cases[] = {
        {"CurveMethods.pspimage", 20, 45},
        {"MaskStarShapes.pspimage", 100, 92},
        {"AllButtons.pspimage", 48, 48},
        {"CalibrationInterpolation.pspimage", 409, 194},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPSPGraphic image;
        LoadCorpus(image, c.Name);
        EXPECT_EQ(image.Properties.FormatVersion, 8u);
        ASSERT_EQ(image.Width(), c.Width);
        ASSERT_EQ(image.Height(), c.Height);
        ASSERT_EQ(image.PixelFormat(), BitmapFormat::Rgb32);
        EXPECT_TRUE(HasSeveralColours(image));
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) ASSERT_EQ(image.ScanLine(y)[4 * x + 3], 255) << x << "," << y;
    }
}

// The file with its composite bank renamed to a block the reader passes over.
test::Bytes WithoutComposite(test::Bytes file) {
    size_t at = 36;
    while (at + 10 <= file.size()) {
        const uint16_t id = uint16_t(file[at + 4] | file[at + 5] << 8);
        const uint32_t length = uint32_t(file[at + 6] | file[at + 7] << 8 | file[at + 8] << 16 | file[at + 9] << 24);
        if (id == 16) file[at + 4] = 0x7E;
        at += 10 + length;
    }
    return file;
}

// CurveMethods holds only raster layers in the normal mode (a white background, a grey one
// at opacity 77 and the text, 11 x 44 at (4, 0)): laid over each other they give Paint Shop
// Pro's own composite within rounding.
TEST(PSPCorpus, LayersLaidOverEachOtherGiveTheStoredComposite) {
    if (CorpusMissing()) GTEST_SKIP() << "no Paint Shop Pro corpus beside the repository";
    const test::Bytes file = test::ReadFile(test::CorpusPath("psp/CurveMethods.pspimage"));
    TPSPGraphic composite, layers;
    LoadCorpus(composite, "CurveMethods.pspimage");
    const test::Bytes bare = WithoutComposite(file);
    TReadOnlyMemoryStream stream(bare.data(), static_cast<int64_t>(bare.size()));
    layers.LoadFromStream(stream);
    ASSERT_EQ(layers.Width(), composite.Width());
    ASSERT_EQ(layers.Height(), composite.Height());
    int largest = 0;
    for (int y = 0; y < composite.Height(); ++y)
        for (int x = 0; x < composite.Width(); ++x)
            for (int shift : {0, 8, 16})
                largest = std::max(largest, std::abs(Channel(layers.Pixel(x, y), shift) -
                                                     Channel(composite.Pixel(x, y), shift)));
    EXPECT_LE(largest, 2);
    // The background alone would be white.
    EXPECT_NE(layers.Pixel(0, 0), TColor(0xFFFFFF));
}

}  // namespace
}  // namespace kestrova
