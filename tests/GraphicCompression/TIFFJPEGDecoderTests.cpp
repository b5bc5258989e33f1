// TTIFFJPEGDecoder on the strips of JPEG-compressed TIFF files written by libtiff (tiffcp -c
// jpeg: abbreviated strips that share a JPEGTables stream), compared with libtiff's own decode.
#include "GraphicCompression/TIFFJPEGDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GraphicFormats/ImageGraphic.h"
#include "Platform/ByteOrder.h"
#include "Platform/MessageBox.h"
#include "Platform/ReferencePicture.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::MessageBoxRecorder;

// The first directory of a TIFF file: every tag's values (SHORT, LONG or bytes).
struct TinyTiff {
    Bytes File;
    std::map<uint16_t, std::vector<uint32_t>> Tags;

    explicit TinyTiff(const std::string& fixture) : File(test::ReadFile(test::FixturePath(fixture))) {
        const bool big = File[0] == 'M';
        auto u16 = [&](size_t at) { return big ? ReadU16BE(&File[at]) : ReadU16LE(&File[at]); };
        auto u32 = [&](size_t at) { return big ? ReadU32BE(&File[at]) : ReadU32LE(&File[at]); };
        const size_t ifd = u32(4);
        for (size_t i = 0, n = u16(ifd); i < n; ++i) {
            const size_t e = ifd + 2 + 12 * i;
            const unsigned type = u16(e + 2), count = u32(e + 4);
            const unsigned size = type == 3 ? 2 : type == 4 ? 4 : 1;
            const size_t at = size * count <= 4 ? e + 8 : u32(e + 8);
            std::vector<uint32_t>& values = Tags[u16(e)];
            for (size_t k = 0; k < count; ++k)
                values.push_back(size == 2 ? u16(at + 2 * k) : size == 4 ? u32(at + 4 * k) : File[at + k]);
        }
    }
    Bytes Strip(size_t i) const {
        const auto begin = File.begin() + Tags.at(273)[i];
        return Bytes(begin, begin + Tags.at(279)[i]);
    }
    Bytes Tables() const { return Bytes(Tags.at(347).begin(), Tags.at(347).end()); }
};

TImageProperties YCbCrProperties(const TinyTiff& tiff) {
    TImageProperties p;
    p.Width = int32_t(tiff.Tags.at(256)[0]);
    p.Height = int32_t(tiff.Tags.at(257)[0]);
    p.Scheme = ColorScheme::YCbCr;
    p.SamplesPerPixel = 3;
    p.BitsPerSample = 8;
    p.PlanarConfiguration = 1;
    p.StripRowCounts = {tiff.Tags.at(278)[0]};
    p.YCbCrSubSampling = {2, 2};
    p.RowBytes = uint32_t(p.Width) * 3;
    if (tiff.Tags.count(347)) p.JPEGTables = tiff.Tables();
    return p;
}

// Decodes every strip of the file as the TIFF reader would, into one buffer of BGR rows.
Bytes DecodeAll(const TinyTiff& tiff, TImageProperties& p) {
    const size_t rowsPerStrip = p.StripRowCounts[0];
    Bytes image(size_t(p.Height) * p.RowBytes);
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    for (size_t s = 0; s < tiff.Tags.at(273).size(); ++s) {
        Bytes strip = tiff.Strip(s);
        Bytes rows(rowsPerStrip * p.RowBytes);
        p.RowCursor = uint32_t(s * rowsPerStrip);
        const uint8_t* source = strip.data();
        uint8_t* target = rows.data();
        decoder.Unpack(source, strip.size(), target, rows.size(), int32_t(strip.size()), int32_t(rows.size()));
        const size_t keep = std::min(rows.size(), image.size() - p.RowCursor * p.RowBytes);
        std::copy_n(rows.begin(), keep, image.begin() + p.RowCursor * p.RowBytes);
    }
    decoder.EndUnpack();
    return image;
}

// BGR rows against the reference's RGB, within `tolerance` per sample.
::testing::AssertionResult SameAsReference(const Bytes& bgr, const test::ReferencePicture& r, int rows,
                                           int tolerance) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < r.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = bgr[(size_t(y) * r.Width + x) * 3 + 2 - c], want = r.At(x, y)[c];
                if (std::abs(got - want) > tolerance)
                    return ::testing::AssertionFailure() << "sample " << c << " at (" << x << "," << y << ") is "
                                                         << got << ", expected " << want;
            }
    return ::testing::AssertionSuccess();
}

// libjpeg's colour conversion rounds differently from the peer's path by a level at most.
constexpr int JpegTolerance = 2;

TEST(TIFFJPEGDecoder, AbbreviatedStripsWithSharedTablesMatchLibtiff) {
    // Two strips of 16 rows, the last holding the 13 remaining rows; and one strip of 32 rows
    // per strip in a big-endian file, holding all 29 rows.
    for (const char* name : {"tiff/lt_ycbcr_jpeg", "tiff/lt_ycbcr_jpeg_be"}) {
        SCOPED_TRACE(name);
        TinyTiff tiff(std::string(name) + ".tif");
        TImageProperties p = YCbCrProperties(tiff);
        MessageBoxRecorder boxes;
        const Bytes image = DecodeAll(tiff, p);
        EXPECT_TRUE(SameAsReference(image, test::ReadPam(std::string(name) + ".pam"), p.Height, JpegTolerance));
        EXPECT_TRUE(boxes.Shown.empty());
    }
}

TEST(TIFFJPEGDecoder, WithoutSubsamplingValuesExpectsTwoByTwo) {
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TImageProperties p = YCbCrProperties(tiff);
    p.YCbCrSubSampling.clear();
    EXPECT_TRUE(SameAsReference(DecodeAll(tiff, p), test::ReadPam("tiff/lt_ycbcr_jpeg.pam"), p.Height, JpegTolerance));
}

TEST(TIFFJPEGDecoder, CompleteStreamNeedsNoTables) {
    // The tables stream without its end marker, then the strip without its start marker.
    TinyTiff tiff("tiff/lt_ycbcr_jpeg_be.tif");
    const Bytes tables = tiff.Tables(), strip = tiff.Strip(0);
    Bytes whole(tables.begin(), tables.end() - 2);
    whole.insert(whole.end(), strip.begin() + 2, strip.end());
    TImageProperties p = YCbCrProperties(tiff);
    p.JPEGTables.clear();
    Bytes rows(size_t(p.Height) * p.RowBytes);
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    const uint8_t* source = whole.data();
    uint8_t* target = rows.data();
    decoder.Unpack(source, whole.size(), target, rows.size(), int32_t(whole.size()), int32_t(rows.size()));
    decoder.EndUnpack();
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), p.Height, JpegTolerance));
}

// Each case spoils one thing of the first strip of lt_ycbcr_jpeg.tif (or of the file).
struct RefusalCase {
    const char* Name;
    const char* File;
    void (*Spoil)(TImageProperties&, Bytes& strip, size_t& unpackedSize);
    const char* Message;  // a prefix of the message
    bool LibjpegError;    // EInvalidGraphic rather than EGraphicCompression
};

const RefusalCase RefusalCases[] = {
    // The strip holds 16 rows; at row 20 only 9 rows remain.
    {"strip height", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.RowCursor = 20; },
     "Improper JPEG strip/tile size.", false},
    {"strip width", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.Width = 44; },
     "Improper JPEG strip/tile size.", false},
    {"component count", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.SamplesPerPixel = 4; },
     "Improper JPEG component count.", false},
    {"planar strips hold one component", "lt_ycbcr_jpeg",
     [](TImageProperties& p, Bytes&, size_t&) { p.PlanarConfiguration = 2; }, "Improper JPEG component count.", false},
    {"precision", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.BitsPerSample = 12; },
     "Improper JPEG data precision.", false},
    {"sampling", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.YCbCrSubSampling = {1, 1}; },
     "Improper JPEG sampling factors.", false},
    {"fractional line", "lt_ycbcr_jpeg", [](TImageProperties&, Bytes&, size_t& size) { --size; },
     "Fractional JPEG scanline unsupported.", false},
    {"tables holding an image", "lt_ycbcr_jpeg",
     [](TImageProperties& p, Bytes& strip, size_t&) {
         // A complete stream where only tables belong.
         Bytes whole(p.JPEGTables.begin(), p.JPEGTables.end() - 2);
         whole.insert(whole.end(), strip.begin() + 2, strip.end());
         p.JPEGTables = whole;
     },
     "Bogus JPEG tables field.", false},
    {"tables not JPEG", "lt_ycbcr_jpeg", [](TImageProperties& p, Bytes&, size_t&) { p.JPEGTables = {1, 2, 3, 4}; },
     "JPEG error #", true},
    {"strip not JPEG", "lt_ycbcr_jpeg", [](TImageProperties&, Bytes& strip, size_t&) { strip.assign(64, 0x55); },
     "JPEG error #", true},
    // libjpeg converts only YCbCr data to blue, green and red.
    {"RGB data", "lt_rgb_jpeg",
     [](TImageProperties& p, Bytes&, size_t&) { p.Scheme = ColorScheme::RGB; }, "JPEG error #", true},
    {"grey data", "lt_grey_jpeg",
     [](TImageProperties& p, Bytes&, size_t& size) {
         p.Scheme = ColorScheme::Gray;
         p.SamplesPerPixel = 1;
         p.RowBytes = uint32_t(p.Width);
         size = 16 * p.RowBytes;
     },
     "JPEG error #", true},
};

TEST(TIFFJPEGDecoder, RefusesStripsThatDoNotFitTheImage) {
    for (const RefusalCase& c : RefusalCases) {
        SCOPED_TRACE(c.Name);
        TinyTiff tiff(std::string("tiff/") + c.File + ".tif");
        TImageProperties p = YCbCrProperties(tiff);
        Bytes strip = tiff.Strip(0);
        size_t unpacked = 16 * p.RowBytes;
        c.Spoil(p, strip, unpacked);
        Bytes rows(16 * size_t(p.Width) * 3);
        TTIFFJPEGDecoder decoder(p);
        const uint8_t* source = strip.data();
        uint8_t* target = rows.data();
        try {
            decoder.BeginUnpack();
            decoder.Unpack(source, strip.size(), target, rows.size(), int32_t(strip.size()), int32_t(unpacked));
            ADD_FAILURE() << "no error";
        } catch (const EGraphicCompression& e) {
            EXPECT_FALSE(c.LibjpegError);
            EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(c.LibjpegError);
            EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
        }
        decoder.EndUnpack();
    }
}

TEST(TIFFJPEGDecoder, StripEndingEarlyWarnsAndKeepsTheRowsBeforeTheEnd) {
    // One strip of two 16-row bands; its first two thirds hold the whole first band (whose
    // last rows are smoothed with the next band, so 14 rows are compared).
    TinyTiff tiff("tiff/lt_ycbcr_jpeg_be.tif");
    TImageProperties p = YCbCrProperties(tiff);
    const Bytes strip = tiff.Strip(0);
    Bytes rows(32 * size_t(p.RowBytes), 0xEE);
    MessageBoxRecorder boxes;
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    const uint8_t* source = strip.data();
    uint8_t* target = rows.data();
    // The packed size says less than the buffer holds: the decoder keeps to the packed size.
    const int32_t packed = int32_t(strip.size() * 2 / 3);
    decoder.Unpack(source, strip.size(), target, rows.size(), packed, int32_t(rows.size()));
    decoder.EndUnpack();
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown[0], "Warning|JPEG decompression error. Unexpected end of input.|warning");
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), 14, JpegTolerance));
    EXPECT_FALSE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), 29, JpegTolerance));
}

TEST(TIFFJPEGDecoder, HookExceptionLeavesLibjpegAndReachesTheCaller) {
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TImageProperties p = YCbCrProperties(tiff);
    const Bytes strip = tiff.Strip(0);
    Bytes rows(16 * size_t(p.RowBytes));
    MessageBoxHook previous = SetMessageBoxHook(
        [](const std::string&, const std::string&, MessageBoxKind) { throw EInvalidGraphic("stopped by the hook"); });
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    const uint8_t* source = strip.data();
    uint8_t* target = rows.data();
    EXPECT_THROW(
        try { decoder.Unpack(source, strip.size(), target, rows.size(), 20, int32_t(rows.size())); } catch (
            const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "stopped by the hook");
            throw;
        },
        EInvalidGraphic);
    SetMessageBoxHook(previous);
    // The decoder goes on with the next strip.
    EXPECT_NO_THROW(decoder.Unpack(source, strip.size(), target, rows.size(), int32_t(strip.size()),
                                   int32_t(rows.size())));
    decoder.EndUnpack();
}

TEST(TIFFJPEGDecoder, TargetSmallerThanTheStripIsNeverOverrun) {
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TImageProperties p = YCbCrProperties(tiff);
    const Bytes strip = tiff.Strip(0);
    // Room for 5 rows while the unpacked size claims 16: the sanitizers watch the writes.
    std::vector<uint8_t> rows(5 * size_t(p.RowBytes));
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    const uint8_t* source = strip.data();
    uint8_t* target = rows.data();
    try {
        decoder.Unpack(source, strip.size(), target, rows.size(), int32_t(strip.size()), int32_t(16 * p.RowBytes));
    } catch (const Exception&) {
    }
    decoder.EndUnpack();
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg.pam"), 5, JpegTolerance));
}

}  // namespace
}  // namespace kestrova
