// TTIFFJPEGDecoder on the strips of JPEG-compressed TIFF files written by libtiff (tiffcp -c
// jpeg: abbreviated strips that share a JPEGTables stream), compared with libtiff's own decode,
// and on CMYK streams written here through libjpeg.
#include "GraphicCompression/TIFFJPEGDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "Platform/MessageBox.h"
#include "Platform/ReferencePicture.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::MessageBoxRecorder;
using TColors = TTIFFJPEGParameters::TColors;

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
    uint32_t Width() const { return Tags.at(256)[0]; }
    uint32_t Height() const { return Tags.at(257)[0]; }
    uint32_t RowsPerStrip() const { return Tags.at(278)[0]; }
    size_t Strips() const { return Tags.at(273).size(); }
    Bytes Strip(size_t i) const {
        const auto begin = File.begin() + Tags.at(273)[i];
        return Bytes(begin, begin + Tags.at(279)[i]);
    }
    Bytes Tables() const { return Bytes(Tags.at(347).begin(), Tags.at(347).end()); }
};

// What the TIFF reader tells the decoder of a file whose pixels have `samples` samples,
// set up for its first strip.
TTIFFJPEGParameters ParametersOf(const TinyTiff& tiff, TColors colors = TColors::YCbCr, uint32_t samples = 3) {
    TTIFFJPEGParameters p;
    p.Photometric = colors;
    p.SamplesPerPixel = samples;
    p.BitsPerSample = 8;
    p.SubsamplingH = 2;
    p.SubsamplingV = 2;
    if (tiff.Tags.count(347)) p.Tables = tiff.Tables();
    p.SegmentWidth = tiff.Width();
    p.SegmentRows = std::min(tiff.RowsPerStrip(), tiff.Height());
    p.LineBytes = tiff.Width() * samples;
    return p;
}

void Unpack(TTIFFJPEGDecoder& decoder, const Bytes& strip, Bytes& rows, size_t unpackedSize,
            size_t packedSize = SIZE_MAX) {
    const uint8_t* source = strip.data();
    uint8_t* target = rows.data();
    decoder.Unpack(source, strip.size(), target, rows.size(), int32_t(std::min(packedSize, strip.size())),
                   int32_t(unpackedSize));
}

// Decodes every strip of the file as the TIFF reader would, into one buffer of rows.
Bytes DecodeAll(const TinyTiff& tiff, TTIFFJPEGParameters& p) {
    const uint32_t height = tiff.Height(), perStrip = tiff.RowsPerStrip();
    Bytes image(size_t(height) * p.LineBytes);
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    for (size_t s = 0, top = 0; s < tiff.Strips(); ++s, top += perStrip) {
        p.SegmentRows = uint32_t(std::min<size_t>(perStrip, height - top));
        Bytes rows(size_t(p.SegmentRows) * p.LineBytes);
        Unpack(decoder, tiff.Strip(s), rows, rows.size());
        std::copy(rows.begin(), rows.end(), image.begin() + static_cast<ptrdiff_t>(top * p.LineBytes));
    }
    decoder.EndUnpack();
    return image;
}

// Rows of `samples` samples per pixel against the reference's RGB, within `tolerance`:
// blue, green, red (3), red, green, blue (-3) or grey (1) samples.
::testing::AssertionResult SameAsReference(const Bytes& rows, const test::ReferencePicture& r, int height,
                                           int tolerance, int samples = 3) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < r.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t pixel = (size_t(y) * r.Width + x) * std::abs(samples);
                const int got = rows[pixel + (samples == 3 ? 2 - c : samples == 1 ? 0 : c)];
                const int want = r.At(x, y)[c];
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
        TTIFFJPEGParameters p = ParametersOf(tiff);
        MessageBoxRecorder boxes;
        const Bytes image = DecodeAll(tiff, p);
        EXPECT_TRUE(SameAsReference(image, test::ReadPam(std::string(name) + ".pam"), int(tiff.Height()),
                                    JpegTolerance));
        EXPECT_TRUE(boxes.Shown.empty());
    }
}

TEST(TIFFJPEGDecoder, RgbAndGreyDataKeepTheirSamples) {
    // tiffcp -c jpeg:r stores RGB components; a grey picture is stored as one component.
    struct Case {
        const char* Name;
        TColors Colors;
        uint32_t Samples;
        int Layout;  // as SameAsReference takes it
    };
    const Case cases[] = {{"tiff/lt_rgb_jpeg", TColors::RGB, 3, -3}, {"tiff/lt_grey_jpeg", TColors::Gray, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TinyTiff tiff(std::string(c.Name) + ".tif");
        TTIFFJPEGParameters p = ParametersOf(tiff, c.Colors, c.Samples);
        const Bytes image = DecodeAll(tiff, p);
        EXPECT_TRUE(SameAsReference(image, test::ReadPam(std::string(c.Name) + ".pam"), int(tiff.Height()),
                                    JpegTolerance, c.Layout));
    }
}

// A complete JPEG stream of 16 x 8 CMYK pixels in four flat quadrants (libjpeg's own writer;
// `stored` is what the stream holds), with or without an Adobe marker, coded as CMYK or YCCK.
Bytes CmykJpeg(const Bytes& stored, bool adobeMarker, J_COLOR_SPACE coding) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coding);
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.write_Adobe_marker = adobeMarker;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (JDIMENSION y = 0; y < 8; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(stored.data()) + y * 64;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return file;
}

TEST(TIFFJPEGDecoder, CmykDataComesOutAsInkWithAdobeDataInverted) {
    const uint8_t quadrants[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {20, 200, 90, 40}, {128, 64, 32, 255}};
    Bytes ink(16 * 8 * 4), inverted(ink.size());
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 16; ++x)
            for (size_t k = 0; k < 4; ++k) {
                const size_t at = (y * 16 + x) * 4 + k;
                ink[at] = quadrants[(y / 4) * 2 + x / 8][k];
                inverted[at] = uint8_t(255 - ink[at]);
            }
    // Adobe's applications store inverted ink and mark it; libjpeg alone writes the marker too
    // and stores what it is given, so the inverted samples here play Adobe's part.
    const struct {
        const char* Name;
        Bytes Stream;
    } cases[] = {
        {"CMYK with an Adobe marker", CmykJpeg(inverted, true, JCS_CMYK)},
        {"YCCK (always with an Adobe marker)", CmykJpeg(inverted, true, JCS_YCCK)},
        {"CMYK without a marker", CmykJpeg(ink, false, JCS_CMYK)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTIFFJPEGParameters p;
        p.Photometric = TColors::Separated;
        p.SamplesPerPixel = 4;
        p.SegmentWidth = 16;
        p.SegmentRows = 8;
        p.LineBytes = 64;
        Bytes rows(8 * 64);
        TTIFFJPEGDecoder decoder(p);
        decoder.BeginUnpack();
        Unpack(decoder, c.Stream, rows, rows.size());
        decoder.EndUnpack();
        int worst = 0;
        for (size_t i = 0; i < rows.size(); ++i) worst = std::max(worst, std::abs(int(rows[i]) - int(ink[i])));
        EXPECT_LE(worst, 3);
    }
}

TEST(TIFFJPEGDecoder, CompleteStreamNeedsNoTables) {
    // The tables stream without its end marker, then the strip without its start marker.
    TinyTiff tiff("tiff/lt_ycbcr_jpeg_be.tif");
    const Bytes tables = tiff.Tables(), strip = tiff.Strip(0);
    const Bytes whole = test::Concat({Bytes(tables.begin(), tables.end() - 2), Bytes(strip.begin() + 2, strip.end())});
    TTIFFJPEGParameters p = ParametersOf(tiff);
    p.Tables.clear();
    p.SegmentRows = tiff.Height();
    Bytes rows(size_t(tiff.Height()) * p.LineBytes);
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    Unpack(decoder, whole, rows, rows.size());
    decoder.EndUnpack();
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), int(tiff.Height()), JpegTolerance));
}

TEST(TIFFJPEGDecoder, RowsBeyondTheTargetAreDecodedAndDropped) {
    // As for a tile reaching past the picture's last row: 16 rows in the stream, 5 wanted.
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TTIFFJPEGParameters p = ParametersOf(tiff);
    Bytes rows(6 * size_t(p.LineBytes), 0xEE);
    MessageBoxRecorder boxes;
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    EXPECT_NO_THROW(Unpack(decoder, tiff.Strip(0), rows, 5 * size_t(p.LineBytes)));
    decoder.EndUnpack();
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg.pam"), 5, JpegTolerance));
    EXPECT_EQ(rows[5 * p.LineBytes], 0xEE);
    EXPECT_TRUE(boxes.Shown.empty());
}

// Each case spoils one thing of the first strip of lt_ycbcr_jpeg.tif (or of the file).
struct RefusalCase {
    const char* Name;
    void (*Spoil)(TTIFFJPEGParameters&, Bytes& strip, size_t& unpackedSize);
    const char* Message;  // a prefix of the message
    bool LibjpegError;    // EInvalidGraphic rather than EGraphicCompression
};

const RefusalCase RefusalCases[] = {
    // The strip holds 16 rows.
    {"strip height", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.SegmentRows = 9; },
     "Improper JPEG strip/tile size.", false},
    {"strip width", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.SegmentWidth = 44; },
     "Improper JPEG strip/tile size.", false},
    {"component count", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.SamplesPerPixel = 4; },
     "Improper JPEG component count.", false},
    {"planar strips hold one component", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.Planar = true; },
     "Improper JPEG component count.", false},
    {"precision", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.BitsPerSample = 12; },
     "Improper JPEG data precision.", false},
    {"sampling", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.SubsamplingH = p.SubsamplingV = 1; },
     "Improper JPEG sampling factors.", false},
    // Only YCbCr data is subsampled.
    {"subsampled RGB", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.Photometric = TColors::RGB; },
     "Improper JPEG sampling factors.", false},
    {"fractional line", [](TTIFFJPEGParameters&, Bytes&, size_t& size) { --size; },
     "Fractional JPEG scanline unsupported.", false},
    {"rows wider than the target's",
     [](TTIFFJPEGParameters& p, Bytes&, size_t& size) {
         p.LineBytes -= 3;
         size = 16 * size_t(p.LineBytes);
     },
     "Improper JPEG strip/tile size.", false},
    {"tables holding an image",
     [](TTIFFJPEGParameters& p, Bytes& strip, size_t&) {
         // A complete stream where only tables belong.
         p.Tables = test::Concat({Bytes(p.Tables.begin(), p.Tables.end() - 2), Bytes(strip.begin() + 2, strip.end())});
     },
     "Bogus JPEG tables field.", false},
    // libjpeg's errors carry its message code and its own text.
    {"tables not JPEG", [](TTIFFJPEGParameters& p, Bytes&, size_t&) { p.Tables = {1, 2, 3, 4}; },
     "JPEG error #53: Not a JPEG file: starts with 0x01 0x02", true},
    {"strip not JPEG", [](TTIFFJPEGParameters&, Bytes& strip, size_t&) { strip.assign(64, 0x55); },
     "JPEG error #53: Not a JPEG file: starts with 0x55 0x55", true},
};

TEST(TIFFJPEGDecoder, RefusesStripsThatDoNotFitTheImage) {
    for (const RefusalCase& c : RefusalCases) {
        SCOPED_TRACE(c.Name);
        TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
        TTIFFJPEGParameters p = ParametersOf(tiff);
        Bytes strip = tiff.Strip(0);
        size_t unpacked = 16 * size_t(p.LineBytes);
        c.Spoil(p, strip, unpacked);
        Bytes rows(16 * size_t(tiff.Width()) * 3);
        TTIFFJPEGDecoder decoder(p);
        try {
            decoder.BeginUnpack();
            Unpack(decoder, strip, rows, unpacked);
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
    TTIFFJPEGParameters p = ParametersOf(tiff);
    const Bytes strip = tiff.Strip(0);
    Bytes rows(32 * size_t(p.LineBytes), 0xEE);
    MessageBoxRecorder boxes;
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    // The packed size says less than the buffer holds: the decoder keeps to the packed size.
    Unpack(decoder, strip, rows, size_t(tiff.Height()) * p.LineBytes, strip.size() * 2 / 3);
    decoder.EndUnpack();
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown[0], "Warning|JPEG decompression error. Unexpected end of input.|warning");
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), 14, JpegTolerance));
    EXPECT_FALSE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg_be.pam"), 29, JpegTolerance));
}

TEST(TIFFJPEGDecoder, HookExceptionLeavesLibjpegAndReachesTheCaller) {
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TTIFFJPEGParameters p = ParametersOf(tiff);
    const Bytes strip = tiff.Strip(0);
    Bytes rows(16 * size_t(p.LineBytes));
    MessageBoxHook previous = SetMessageBoxHook(
        [](const std::string&, const std::string&, MessageBoxKind) { throw EInvalidGraphic("stopped by the hook"); });
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    EXPECT_THROW(
        try { Unpack(decoder, strip, rows, rows.size(), 20); } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "stopped by the hook");
            throw;
        },
        EInvalidGraphic);
    SetMessageBoxHook(previous);
    // The decoder goes on with the next strip.
    EXPECT_NO_THROW(Unpack(decoder, strip, rows, rows.size()));
    decoder.EndUnpack();
}

TEST(TIFFJPEGDecoder, TargetSmallerThanTheStripIsNeverOverrun) {
    TinyTiff tiff("tiff/lt_ycbcr_jpeg.tif");
    TTIFFJPEGParameters p = ParametersOf(tiff);
    // Room for 5 rows while the unpacked size claims 16: the sanitizers watch the writes.
    Bytes rows(5 * size_t(p.LineBytes));
    TTIFFJPEGDecoder decoder(p);
    decoder.BeginUnpack();
    try {
        Unpack(decoder, tiff.Strip(0), rows, 16 * size_t(p.LineBytes));
    } catch (const Exception&) {
    }
    decoder.EndUnpack();
    EXPECT_TRUE(SameAsReference(rows, test::ReadPam("tiff/lt_ycbcr_jpeg.pam"), 5, JpegTolerance));
}

}  // namespace
}  // namespace kestrova
