/*
 * Tests JPEG decoding against reference PAM files, the keeping of pixels already decoded from a
 * cut or damaged file, the conversion of library errors to EInvalidGraphic, and the refusal of
 * oversized frames. Files are patched in memory at offsets found by Marker.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Exceptions.h"
#include "Platform/JPEGImage.h"
#include "Platform/Streams.h"
#include "ReferencePicture.h"
#include "support/TestSupport.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

TJPEGImage Load(const Bytes& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TJPEGImage image;
    image.LoadFromStream(stream);
    return image;
}

Bytes Fixture(const std::string& name) { return ReadFile(FixturePath("platform/" + name)); }

// The offset of the first marker of the given code; the files here hold no such bytes
// inside their segments before it.
size_t Marker(const Bytes& jpeg, uint8_t code) {
    // Starts at 2 to skip the start-of-image marker.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    throw std::runtime_error("no such marker");
}

}  // namespace

TEST(JPEGImage, DecodesLikeImageMagick) {
    struct Case { const char* name; BitmapFormat format; int tolerance; };
    // CMYK is converted to RGB here in integers, by ImageMagick in floating point.
    const Case cases[] = {
        {"colour", BitmapFormat::Rgb24, 0},
        {"grey", BitmapFormat::Indexed8, 0},
        {"progressive", BitmapFormat::Rgb24, 0},
        {"cmyk", BitmapFormat::Rgb24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage image;
        image.LoadFromFile(FixturePath(std::string("platform/") + c.name + ".jpg").string());
        EXPECT_EQ(image.PixelFormat(), c.format) << BitmapFormatName(image.PixelFormat());
        EXPECT_TRUE(SamePixels(image, ReadPam(std::string("platform/") + c.name + ".pam"), c.tolerance));
    }
    // Grey JPEGs load as Indexed8 with a 256-entry grey ramp, so entry 200 is (200, 200, 200).
    TJPEGImage grey = Load(Fixture("grey.jpg"));
    ASSERT_EQ(grey.Palette().size(), 256u);
    EXPECT_EQ(grey.Palette()[200], (TPaletteEntry{200, 200, 200, 0}));
}

TEST(JPEGImage, AFileThatEndsEarlyKeepsWhatWasDecoded) {
    // 24 x 40 in three rows of 16 x 16 blocks: half of the coded data holds the first row.
    Bytes whole = Fixture("colour.jpg");
    size_t scan = Marker(whole, 0xDA);
    // The start-of-scan segment's length counts its own two bytes, so dataStart is the first byte
    // of coded data.
    size_t dataStart = scan + 2 + (whole[scan + 2] << 8 | whole[scan + 3]);
    Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>((dataStart + whole.size()) / 2));
    TJPEGImage image = Load(cut);
    ReferencePicture reference = ReadPam("platform/colour.pam");
    ASSERT_EQ(image.Width(), reference.Width);
    ASSERT_EQ(image.Height(), reference.Height);
    // Only the top 8 rows are compared.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < reference.Width; ++x) EXPECT_EQ(image.Pixel(x, y), reference.Colour(x, y)) << x << "," << y;

    // Damaged coded data (zeros form no marker) decodes to something, quietly.
    Bytes damaged = whole;
    for (size_t i = dataStart + 20; i < dataStart + 60; ++i) damaged[i] = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Load(damaged));
    EXPECT_NO_THROW(Load(cut));
    // Neither load may print a warning to standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(JPEGImage, LibjpegErrorsBecomeInvalidGraphicWithItsMessage) {
    struct Case { const char* what; Bytes file; const char* message; };
    Bytes noFrame = Fixture("colour.jpg");
    // Cuts the file just before its start-of-frame marker, so only tables remain; for this case
    // only the message's prefix is checked.
    noFrame.resize(Marker(noFrame, 0xC0));
    // An empty file is reported as starting with FF D9, the end-of-image marker.
    const Case cases[] = {
        {"not a JPEG", ByteWriter().Text("BM not a JPEG file").Data,
         "JPEG error #53: Not a JPEG file: starts with 0x42 0x4d"},
        {"empty", {}, "JPEG error #53: Not a JPEG file: starts with 0xff 0xd9"},
        {"tables without an image", noFrame, "JPEG error #"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Load(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // rfind at position 0 tests that the message starts with the expected text.
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
    }
}

TEST(JPEGImage, AnImageBeyondTheBitmapLimitIsRefusedBeforeDecoding) {
    Bytes jpeg = Fixture("colour.jpg");
    size_t sof = Marker(jpeg, 0xC0);
    // Height and width, big-endian, after the marker, the length and the precision.
    jpeg[sof + 5] = 0xEA;
    jpeg[sof + 6] = 0x60;
    jpeg[sof + 7] = 0xEA;
    jpeg[sof + 8] = 0x60;
    EXPECT_THROW(Load(jpeg), EOutOfResources);

    TJPEGImage image;
    TMemoryStream out;
    EXPECT_THROW(image.SaveToStream(out), EInvalidGraphic);
}
