// TEPSGraphic: binary EPS files built around the TIFF files of the fixtures, and the EPS
// samples of the corpus beside the repository against their reference decodes.
#include "GraphicFormats/EPSGraphic.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Exceptions.h"
#include "TIFFBuilder.h"
#include "TIFFReference.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;

constexpr uint32_t HeaderSize = 30;

// A binary EPS file: the header, PostScript text up to `tiffOffset`, then the TIFF preview.
// `lengthField` is written as the preview's length (the real length when negative).
Bytes EpsAround(const Bytes& tiff, uint32_t tiffOffset, int64_t lengthField = -1) {
    const std::string postscript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 45 29\nshowpage\n";
    test::ByteWriter w;
    w.Raw({0xC5, 0xD0, 0xD3, 0xC6})
        .U32LE(HeaderSize)
        .U32LE(uint32_t(postscript.size()))
        .U32LE(0)
        .U32LE(0)
        .U32LE(tiffOffset)
        .U32LE(lengthField < 0 ? uint32_t(tiff.size()) : uint32_t(lengthField))
        .U16LE(0xFFFF);
    if (tiffOffset >= HeaderSize) {
        w.Text(postscript);
        if (w.Size() < tiffOffset) w.Fill(tiffOffset - w.Size(), '\n');
        w.Data.resize(tiffOffset);
    }
    return w.Raw(tiff).Data;
}

// The file with one 32-bit header field replaced.
Bytes WithField(Bytes file, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) file[at + i] = uint8_t(value >> (8 * i));
    return file;
}

Bytes Fixture(const char* name) { return test::ReadFile(test::FixturePath(name)); }

bool Probe(const Bytes& file, int64_t position = 0) {
    TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
    stream.SetPosition(position);
    const bool result = TEPSGraphic::ProbeStream(stream);
    EXPECT_EQ(stream.Position(), position);
    return result;
}

void ExpectSamePicture(const TBitmap& got, const TBitmap& want) {
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    EXPECT_EQ(got.PixelFormat(), want.PixelFormat());
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x) ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << x << "," << y;
}

TEST(EPSGraphic, ShowsThePreviewExactlyAsTheTiffData) {
    // Offsets inside the preview count from its first byte, so a big-endian file with strips,
    // a palette file, a tiled file and a BigTIFF file read the same as on their own.
    for (const char* name : {"tiff/lt_rgb_none_be.tif", "tiff/lt_pal8_packbits_le.tif", "tiff/lt_bw_g3_le.tif",
                             "tiff/lt_rgb_tile16_zip_pred_be.tif", "tiff/lt_ycbcr_jpeg_big_le.tif"}) {
        SCOPED_TRACE(name);
        const Bytes tiff = Fixture(name);
        const auto alone = test::LoadFrom<TTIFFGraphic>(tiff);
        for (uint32_t offset : {4000u, HeaderSize}) {
            const Bytes eps = EpsAround(tiff, offset);
            EXPECT_TRUE(Probe(eps));
            ExpectSamePicture(*test::LoadFrom<TEPSGraphic>(eps), *alone);
        }
    }
}

TEST(EPSGraphic, ReadsFromTheStreamsPosition) {
    const Bytes tiff = Fixture("tiff/lt_rgb_none_le.tif");
    const Bytes eps = test::Concat({Bytes(100, 'x'), EpsAround(tiff, 4000)});
    EXPECT_TRUE(Probe(eps, 100));
    TReadOnlyMemoryStream stream(eps.data(), int64_t(eps.size()));
    stream.SetPosition(100);
    TEPSGraphic image;
    image.LoadFromStream(stream);
    ExpectSamePicture(image, *test::LoadFrom<TTIFFGraphic>(tiff));
}

TEST(EPSGraphic, ProbeRefusesFilesWithoutAPreview) {
    const Bytes tiff = Fixture("tiff/lt_rgb_none_le.tif");
    const Bytes good = EpsAround(tiff, 4000);
    Bytes wrongIdentifier = good;
    wrongIdentifier[3] = 0xC7;
    const struct {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"no preview", EpsAround({}, 0, 0)},
        {"preview length 0", EpsAround(tiff, 4000, 0)},
        {"preview inside the header", EpsAround(tiff, 0, int64_t(tiff.size()))},
        {"preview offset negative", WithField(EpsAround(tiff, 4000), 20, 0x80000000u)},
        {"wrong identifier", wrongIdentifier},
        {"exactly a header", Bytes(good.begin(), good.begin() + HeaderSize)},
        {"a TIFF file", tiff},
    };
    for (const auto& c : cases) EXPECT_FALSE(Probe(c.File)) << c.Name;
    EXPECT_TRUE(Probe(good));
}

TEST(EPSGraphic, RefusalsNameTheFormatThatFailed) {
    const Bytes tiff = Fixture("tiff/lt_rgb_none_le.tif");
    Bytes wrongIdentifier = EpsAround(tiff, 4000);
    wrongIdentifier[0] = 'I';
    const std::string eps = "Cannot load image. Invalid or unexpected EPS image format.";
    const std::string tif = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
    const struct {
        const char* Name;
        Bytes File;
        std::string Message;
    } cases[] = {
        {"wrong identifier", wrongIdentifier, eps},
        // Offset 0 moves back to the header, which the TIFF reader does not know.
        {"no preview", EpsAround(tiff, 0, 0), tif},
        // The offset points at the PostScript text.
        {"offset into the text", WithField(EpsAround(tiff, 4000), 20, 40), tif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            test::LoadFrom<TEPSGraphic>(c.File);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
    EXPECT_THROW(test::LoadFrom<TEPSGraphic>(Bytes{0xC5, 0xD0, 0xD3, 0xC6, 0, 0}), EReadError);
}

TEST(EPSGraphic, CorpusSamplesMatchTheirReferences) {
    if (!test::CorpusAvailable()) GTEST_SKIP() << "no corpus beside the repository";
    for (const char* name : {"eps/pil_1.eps", "eps/pil_illu10_preview.eps"}) {
        SCOPED_TRACE(name);
        const Bytes file = test::ReadFile(test::CorpusPath(name));
        EXPECT_TRUE(Probe(file));
        const auto reference = test::ReadPngReference(test::CorpusPath(std::string(name) + ".ref.png"));
        ASSERT_TRUE(reference);
        EXPECT_TRUE(test::SamePixels(*test::LoadFrom<TEPSGraphic>(file), *reference));
    }
    // Plain text EPS: no binary header, no preview.
    const Bytes text = test::ReadFile(test::CorpusPath("eps/pil_zero_bb.eps"));
    EXPECT_FALSE(Probe(text));
    EXPECT_THROW(test::LoadFrom<TEPSGraphic>(text), EInvalidGraphic);
}


// A preview whose strip the end of the file cuts short is kept, and the warning names EPS;
// a 4000 x 4000 preview of a few bytes is read no further than the file.
TEST(EPSGraphic, APreviewCutShortSaysSoOnce) {
    namespace tiff = test::tiff;
    const Bytes whole = tiff::Build({.Width = 8, .Height = 8, .Strips = {Bytes(64, 3)}});
    const Bytes cut = tiff::StripAtTheEnd({.Width = 4000, .Height = 4000, .SamplesPerPixel = 3, .Photometric = 2},
                                          Bytes(40, 3), 0x7FFFFFFF);
    for (const auto& [preview, shown] :
         {std::pair{whole, std::vector<std::string>{}},
          std::pair{cut, std::vector<std::string>{test::EndsEarlyWarning("EPS")}}}) {
        const Bytes eps = EpsAround(preview, 4000);
        test::TMessageRecorder boxes;
        test::TCountingStream stream(eps);
        TEPSGraphic image;
        image.LoadFromStream(stream);
        EXPECT_EQ(boxes.Shown, shown);
        EXPECT_LE(stream.BytesRead, int64_t(eps.size()));
    }
}

}  // namespace
}  // namespace kestrova
