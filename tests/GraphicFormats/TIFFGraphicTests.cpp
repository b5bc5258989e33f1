/*
 * Unit tests of TTIFFGraphic that assemble TIFF and BigTIFF files in memory with test::tiff's
 * builders and then check the header probe, the properties read from each directory, the pixels
 * decoded from strips and tiles under each compression, and the exact messages, warnings, byte
 * counts and progress events that damaged or hostile files produce. The helpers Load, LoadFailure,
 * Probe, ReadProps and PropsOf wrap the bytes in a read-only memory stream, while LoadCounted and
 * the threading test use a counting stream that readers treat as a file. Every test builds its own
 * bytes and image, so no state passes from one test to the next; the one temporary file is removed
 * by the test that writes it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/TIFFBuilder.h"
#include "GraphicFormats/TIFFGraphic.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/Exceptions.h"
#include "support/MessageBoxRecorder.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
namespace tiff = test::tiff;

// Each call decodes into a new image; exceptions from LoadFromStream reach the caller unchanged,
// and the stream reads straight from file's buffer, so file must outlive the call.
std::unique_ptr<TTIFFGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TTIFFGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// The message of the exception a load raises, or "" when it succeeds.
std::string LoadFailure(const Bytes& file) {
    // Only the library's Exception type is turned into a message here; any other exception type
    // still ends the test.
    try {
        // The decoded image is dropped at once: callers only care whether loading throws, and
        // which message it carries.
        Load(file);
    } catch (const Exception& e) {
        return e.Message;
    }
    return "";
}

// The stream starts at position 0, so the header is taken from the first bytes of the file.
bool Probe(const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    return TTIFFGraphic::ProbeStream(stream);
}

// Properties of directory `index`, and ReadProperties' answer.
bool ReadProps(const Bytes& file, uint32_t index, TImageProperties& props) {
    // A fresh image per call, so properties from an earlier read cannot carry over into this one.
    TTIFFGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    const bool found = image.ReadProperties(stream, index);
    // Properties are copied even when the directory was not found, which lets a test read back
    // what was parsed from a header that was refused, such as its version.
    props = image.Properties;
    return found;
}

// Builds the described image with the builder's defaults for every field left out; if directory 0
// is not found, the failure is recorded but the partly filled properties are still returned.
TImageProperties PropsOf(const tiff::Image& image, bool bigEndian = false) {
    TImageProperties props;
    EXPECT_TRUE(ReadProps(tiff::Build(image, bigEndian), 0, props));
    return props;
}

// Indexed bitmaps answer Pixel with the palette colour, so grey expectations are written as equal
// R, G and B.
TColor Grey(uint8_t v) { return RGBColor(v, v, v); }

// compressBound gives the worst case for this input length; compress then sets size to the real
// length of the zlib stream, and the resize trims the buffer to it. A failed compress is recorded,
// but the buffer is still returned.
Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// A PackBits stream of literal runs only.
Bytes Literal(const Bytes& raw) {
    // A literal run's header is n - 1 for n bytes in 1..128, so 300 bytes become runs of 128, 128
    // and 44 with headers 127, 127 and 43; empty input gives an empty stream.
    Bytes out;
    for (size_t at = 0; at < raw.size(); at += 128) {
        const size_t n = std::min<size_t>(128, raw.size() - at);
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    }
    return out;
}

// ------------------------------------------------------------------ probing

TEST(TIFFProbe, AcceptsHeadersOfBothOrdersAndRefusesTheRest) {
    // A name per case, so a failing header can be told apart in the output.
    struct Case {
        const char* Name;
        Bytes File;
        bool Expected;
    };
    // A classic header is a byte-order mark, version 42 and a four-byte first-directory offset
    // that must lie below the file size: offset 8 passes in a 9-byte file and fails in an 8-byte
    // one. BigTIFF adds an offset-size word of 8, a zero word and an eight-byte offset, with 16 as
    // the size to pass.
    const Case cases[] = {
        {"little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0, 0}, true},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8, 0}, true},
        {"exactly 8 bytes", {'I', 'I', 42, 0, 8, 0, 0, 0}, false},
        {"offset not below the size", {'I', 'I', 42, 0, 9, 0, 0, 0, 0}, false},
        {"negative offset", {'I', 'I', 42, 0, 0, 0, 0, 0x80, 0}, false},
        {"version 44", {'I', 'I', 44, 0, 8, 0, 0, 0, 0}, false},
        {"BigTIFF", {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"big-endian BigTIFF", {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0}, true},
        {"BigTIFF of exactly 16 bytes", {'I', 'I', 43, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}, false},
        {"BigTIFF offset past 4 GiB", {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0}, false},
        {"BigTIFF with 4-byte offsets", {'I', 'I', 43, 0, 4, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"BigTIFF without its zero word", {'I', 'I', 43, 0, 8, 0, 1, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"big-endian version read little-endian", {'M', 'M', 42, 0, 0, 0, 0, 8, 0}, false},
        {"mixed mark", {'I', 'M', 42, 0, 8, 0, 0, 0, 0}, false},
    };
    // Each case goes through the same Probe helper, so every header is read from position 0.
    for (const Case& c : cases) EXPECT_EQ(Probe(c.File), c.Expected) << c.Name;
}

TEST(TIFFProbe, RestoresThePosition) {
    // Two junk bytes come before the header; ProbeStream has to read it from the current position,
    // not from the start.
    const Bytes file = {0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0};
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(2);
    EXPECT_TRUE(TTIFFGraphic::ProbeStream(stream));
    // The probe must leave the stream where it found it, so a loader can go on reading from that
    // same spot.
    EXPECT_EQ(stream.Position(), 2);
}

// ------------------------------------------------------------------ directories

TEST(TIFFDirectories, ReadPropertiesReachesEachDirectoryOfABigEndianChain) {
    // The argument true makes the builder write a big-endian ("MM") file.
    tiff::Builder b(true);
    b.Directory({tiff::Long(256, {5}), tiff::Long(257, {6})});
    // These entries are SHORTs and written out of tag order; the reader sorts them before looking
    // tags up, as the check on directory 1 confirms.
    b.Directory({tiff::Short(257, {9}), tiff::Short(256, {7}), tiff::Short(259, {32773})});
    const Bytes file = b.Build();
    TImageProperties props;
    ASSERT_TRUE(ReadProps(file, 0, props));
    EXPECT_EQ(props.Width, 5);
    EXPECT_EQ(props.Height, 6);
    // A big-endian file is reported through the BigEndianData flag.
    EXPECT_NE(props.ImageFlags & BigEndianData, 0);
    ASSERT_TRUE(ReadProps(file, 1, props));  // entries out of order are sorted first
    EXPECT_EQ(props.Width, 7);
    EXPECT_EQ(props.Height, 9);
    EXPECT_EQ(props.Compression, CompressionKind::PackBits);
    // The chain holds two directories only, so index 2 answers false instead of throwing.
    EXPECT_FALSE(ReadProps(file, 2, props));
}

TEST(TIFFDirectories, FalseForBadVersionZeroSizesAndALoopingChain) {
    TImageProperties props;
    // An empty image description still gives a file with a valid header, which is then changed by
    // hand.
    Bytes badVersion = tiff::Build({});
    // In a little-endian file the version is the word at bytes 2 and 3, so writing 44 into byte 2
    // turns version 42 into 44.
    badVersion[2] = 44;
    EXPECT_FALSE(ReadProps(badVersion, 0, props));
    EXPECT_EQ(props.FormatVersion, 44u);
    // A width of zero makes ReadProperties answer false.
    EXPECT_FALSE(ReadProps(tiff::Build({.Width = 0}), 0, props));

    // The directory's next-directory link points back at itself.
    tiff::Builder b;
    // Directory returns the directory's offset in the file; it is used to find the link to patch
    // below.
    const uint32_t at = b.Directory({tiff::Long(256, {1}), tiff::Long(257, {1})});
    Bytes looping = b.Build();
    // A classic directory is a 2-byte entry count and 12 bytes per entry, so with two entries the
    // next-directory link starts at at + 2 + 24; writing the low byte of at there points the link
    // back at the directory itself, which holds only while at is below 256.
    looping[at + 2 + 2 * 12] = static_cast<uint8_t>(at);
    // Asking for the millionth directory of a looping chain must end with false instead of
    // following the loop.
    EXPECT_FALSE(ReadProps(looping, 1000000, props));
}

TEST(TIFFDirectories, ADirectoryBeyondTheEndRaisesTheStreamReadError) {
    // The header points to a directory at offset 8 that announces five entries, and only the two
    // count bytes follow.
    const Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0};  // five entries announced, none there
    // Running out of bytes inside a directory throws the stream's read error; it does not come
    // back as a quiet false.
    EXPECT_EQ(LoadFailure(file), "Stream read error");
}

TEST(TIFFDirectories, PropertiesFromTagsAndTheirDefaults) {
    // Leaving RowsPerStrip out gives one strip of the whole height (7 rows here), planar
    // configuration 1, JpegTablesMode 3 and 2 by 2 subsampling.
    const TImageProperties plain = PropsOf({.Width = 3, .Height = 7});
    EXPECT_EQ(plain.StripRowCounts, (std::vector<uint32_t>{7}));
    EXPECT_EQ(plain.FormatVersion, 42u);
    EXPECT_EQ(plain.FirstIFDOffset, 8u);
    EXPECT_EQ(plain.PlanarConfiguration, 1u);
    EXPECT_EQ(plain.JpegTablesMode, 3u);
    EXPECT_EQ(plain.YCbCrSubSampling, (TByteArray{2, 2}));

    // A rows-per-strip value above the height is capped, so 0xFFFFFFFF still gives one strip of 7
    // rows.
    EXPECT_EQ(PropsOf({.Height = 7, .RowsPerStrip = {0xFFFFFFFF}}).StripRowCounts, (std::vector<uint32_t>{7}));
    // With two values, the list is taken as the strips' row counts, just as it stands.
    EXPECT_EQ(PropsOf({.Height = 7, .RowsPerStrip = {2, 5}}).StripRowCounts, (std::vector<uint32_t>{2, 5}));

    // Photometric 0 sets ZeroIsWhite and a fill order of 2 sets LsbFirstBits; the exact match also
    // shows that a little-endian file sets no other flag.
    const TImageProperties flags = PropsOf({.Photometric = 0, .Extra = {tiff::Short(266, {2})}});
    EXPECT_EQ(flags.ImageFlags, ZeroIsWhite | LsbFirstBits);
    // A tile width and length entry sets TiledData and fills in TileWidth.
    const TImageProperties tiled = PropsOf({.Extra = {tiff::Short(322, {16}), tiff::Short(323, {16})}});
    EXPECT_EQ(tiled.ImageFlags & TiledData, TiledData);
    EXPECT_EQ(tiled.TileWidth, 16u);
}

TEST(TIFFDirectories, ExtraSamplesSetAlphaOnlyForValuesUpToTwo) {
    // ExtraSamples values 0, 1 and 2 all give an alpha channel; 3 does not, and neither does a
    // list whose second value is 3.
    const std::pair<std::vector<uint32_t>, bool> cases[] = {{{1}, true}, {{2}, true}, {{0}, true}, {{3}, false},
                                                            {{1, 3}, false}};
    for (const auto& [values, alpha] : cases)
        EXPECT_EQ(PropsOf({.SamplesPerPixel = 2, .Extra = {tiff::Short(338, values)}}).HasAlphaChannel, alpha)
            << values.size() << " " << values[0];
}

TEST(TIFFDirectories, PhotometricAndCompressionCodes) {
    // Photometric codes 0 and 1 both map to Gray, and codes with no scheme here (4, 7, 9) map to
    // Unknown.
    const std::pair<uint32_t, ColorScheme> schemes[] = {{0, ColorScheme::Gray}, {1, ColorScheme::Gray},
                                                        {3, ColorScheme::Indexed}, {4, ColorScheme::Unknown},
                                                        {5, ColorScheme::CMYK}, {6, ColorScheme::YCbCr},
                                                        {7, ColorScheme::Unknown}, {8, ColorScheme::CIELab},
                                                        {9, ColorScheme::Unknown}};
    for (const auto& [code, scheme] : schemes) EXPECT_EQ(PropsOf({.Photometric = code}).Scheme, scheme) << code;
    // Photometric 2 splits by sample count: three samples give RGB, four give RGBA.
    EXPECT_EQ(PropsOf({.SamplesPerPixel = 3, .Photometric = 2}).Scheme, ColorScheme::RGB);
    EXPECT_EQ(PropsOf({.SamplesPerPixel = 4, .Photometric = 2}).Scheme, ColorScheme::RGBA);

    // Two codes, 8 and 32946, both mean Deflate, and any code not listed, such as 9, becomes
    // Unspecified.
    const std::pair<uint32_t, CompressionKind> kinds[] = {
        {0, CompressionKind::Unspecified},  {1, CompressionKind::Uncompressed},
        {2, CompressionKind::FaxHuffmanRle}, {3, CompressionKind::FaxGroup3},
        {5, CompressionKind::Lzw},          {7, CompressionKind::Jpeg},
        {8, CompressionKind::Deflate},      {32946, CompressionKind::Deflate},
        {32771, CompressionKind::FaxHuffmanRleWord}, {32773, CompressionKind::PackBits},
        {32809, CompressionKind::ThunderScan}, {34661, CompressionKind::Jbig},
        {9, CompressionKind::Unspecified}};
    for (const auto& [code, kind] : kinds) EXPECT_EQ(PropsOf({.Compression = code}).Compression, kind) << code;
}

TEST(TIFFDirectories, SubsamplingHeldInTheValueFieldOfABigEndianFile) {
    // Two SHORTs fit in the four-byte value field, so in a big-endian file they must be read from
    // that field in file order: 2 and then 1.
    const TImageProperties held = PropsOf({.Photometric = 6, .Extra = {tiff::Short(530, {2, 1})}}, true);
    EXPECT_EQ(held.YCbCrSubSampling, (TByteArray{2, 1}));
    // Absent, the TIFF default of 2 by 2 applies.
    EXPECT_EQ(PropsOf({.Photometric = 6}, true).YCbCrSubSampling, (TByteArray{2, 2}));
}

TEST(TIFFDirectories, ResolutionOfEveryNumericFieldType) {
    struct Case {
        const char* Name;
        tiff::Entry Entry;
        float Expected;
    };
    // High and low words of the double.
    const uint32_t doubleBits[2] = {0x40591000, 0x00000000};  // 100.25
    // A RATIONAL is numerator then denominator, so {300, 2} reads as 150; a zero denominator, a
    // type the reader does not know and a count of two all leave the resolution at 0.
    const Case cases[] = {
        {"RATIONAL", tiff::Typed(282, tiff::RATIONAL, {300, 2}), 150.0f},
        {"SRATIONAL", tiff::Typed(282, tiff::SRATIONAL, {uint32_t(-300), 2}), -150.0f},
        {"RATIONAL over 0", tiff::Typed(282, tiff::RATIONAL, {300, 0}), 0.0f},
        {"SHORT", tiff::Short(282, {72}), 72.0f},
        {"LONG", tiff::Long(282, {96}), 96.0f},
        {"BYTE", tiff::Typed(282, tiff::BYTE, {50}), 50.0f},
        {"FLOAT", tiff::Typed(282, tiff::FLOAT, {0x42C80000}), 100.0f},
        {"DOUBLE", tiff::Typed(282, tiff::DOUBLE, {doubleBits[0], doubleBits[1]}), 100.25f},
        {"unknown type", tiff::Typed(282, 99, {7}), 0.0f},
        {"two values", tiff::Short(282, {7, 8}), 0.0f},
    };
    // The same table in both byte orders, so every field type is tried with its words swapped as
    // well.
    for (bool bigEndian : {false, true})
        for (const Case& c : cases)
            EXPECT_FLOAT_EQ(PropsOf({.Extra = {c.Entry}}, bigEndian).XResolution, c.Expected)
                << c.Name << (bigEndian ? " MM" : " II");
    // A resolution unit of 3 scales values per centimetre to values per inch by 2.54: 100 becomes
    // 254 and 50 becomes 127.
    const TImageProperties cm = PropsOf({.Extra = {tiff::Typed(282, tiff::RATIONAL, {100, 1}),
                                                   tiff::Typed(283, tiff::RATIONAL, {50, 1}), tiff::Short(296, {3})}});
    EXPECT_FLOAT_EQ(cm.XResolution, 254.0f);
    EXPECT_FLOAT_EQ(cm.YResolution, 127.0f);
}

TEST(TIFFDirectories, RealListValuesAreTruncatedAndNaNIsZero) {
    // FLOAT bit patterns for 2.5, a quiet NaN and -2.0.
    const uint32_t twoAndAHalf = 0x40200000, notANumber = 0x7FC00000, negative = 0xC0000000;
    // A real value becomes an integer by truncation: 2.5 gives 2, while NaN and the negative value
    // both give 0.
    EXPECT_EQ(PropsOf({.Extra = {tiff::Typed(278, tiff::FLOAT, {twoAndAHalf, notANumber, negative})}}).StripRowCounts,
              (std::vector<uint32_t>{2, 0, 0}));
    // Rationals divide the same way in a big-endian file: 7/2 truncates to 3, and 9/0 gives 0.
    EXPECT_EQ(PropsOf({.Extra = {tiff::Typed(278, tiff::RATIONAL, {7, 2, 9, 0})}}, true).StripRowCounts,
              (std::vector<uint32_t>{3, 0}));
}

TEST(TIFFDirectories, ValuesAtOffsetsOutsideTheFileAreNotRead) {
    // RowsPerStrip claims a billion values at an offset past the end; the width is a LONG
    // list of two values, which the reader answers with its raw value field.
    const TImageProperties props =
        PropsOf({.Height = 4, .Extra = {tiff::Raw(278, tiff::LONG, 1000000000, 0x7FFFFFF0),
                                        tiff::Raw(530, tiff::SHORT, 0xFFFFFFFF, 0xFFFFFF00)}});
    // With the RowsPerStrip values out of reach, the default of one strip covering all 4 rows
    // stands.
    EXPECT_EQ(props.StripRowCounts, (std::vector<uint32_t>{4}));
}

// ------------------------------------------------------------------ images

TEST(TIFFImage, UncompressedGreyStripsInBothByteOrders) {
    // Each layout is checked in both byte orders; 8-bit samples are the same in either order.
    for (bool bigEndian : {false, true}) {
        // With two rows per strip, the first strip holds rows 0 and 1 and the second holds row 2.
        const auto image = Load(tiff::Build({.Width = 3, .Height = 3, .Strips = {{1, 2, 3, 4, 5, 6}, {7, 8, 9}},
                                             .RowsPerStrip = {2}}, bigEndian));
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Indexed8);
        EXPECT_EQ(image->Pixel(0, 0), Grey(1));
        // Row 1 is 4, 5, 6, so x = 2 reads 6; row 2 comes from the second strip.
        EXPECT_EQ(image->Pixel(2, 1), Grey(6));
        EXPECT_EQ(image->Pixel(1, 2), Grey(8));
        // When loading ends, RowCursor has moved past every row, and StripTotal counts the two
        // strips.
        EXPECT_EQ(image->Properties.RowCursor, 3u);
        EXPECT_EQ(image->Properties.StripTotal, 2u);
    }
}

TEST(TIFFImage, RgbAndRgbaOfBothSampleSizes) {
    // Width 2 with three samples makes one row of two RGB pixels.
    const auto rgb = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 3, .Photometric = 2,
                                       .Strips = {{10, 20, 30, 40, 50, 60}}}));
    EXPECT_EQ(rgb->PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(rgb->Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(rgb->Pixel(1, 0), RGBColor(40, 50, 60));

    // 16-bit samples of a big-endian file: the high byte is kept.
    const auto wide = Load(tiff::Build({.BitsPerSample = 16, .SamplesPerPixel = 3, .Photometric = 2,
                                        .Strips = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}}, true));
    // Big-endian 16-bit samples 0x1234, 0x5678 and 0x9ABC keep their first bytes, 0x12, 0x56 and
    // 0x9A.
    EXPECT_EQ(wide->Pixel(0, 0), RGBColor(0x12, 0x56, 0x9A));

    // A fourth sample marked as extra gives a 32-bit bitmap; Pixel reports only the colour part.
    const auto rgba = Load(tiff::Build({.SamplesPerPixel = 4, .Photometric = 2, .Strips = {{1, 2, 3, 4}},
                                        .Extra = {tiff::Short(338, {2})}}));
    EXPECT_EQ(rgba->PixelFormat(), BitmapFormat::Rgb32);
    EXPECT_EQ(rgba->Pixel(0, 0), RGBColor(1, 2, 3));
}

TEST(TIFFImage, TheDataMayStartAnywhereInTheStream) {
    // As in an EPS file: offsets count from the TIFF header, not from the stream's start.
    const Bytes tiffData = tiff::Build({.Width = 2, .Strips = {{77, 88}}});
    // Thirteen junk bytes come first, as in a file that wraps its TIFF data.
    Bytes file(13, 0xEE);
    file.insert(file.end(), tiffData.begin(), tiffData.end());
    TTIFFGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    // ReadImage is called right at the header; every strip offset counts from there, so the second
    // pixel must read 88.
    stream.SetPosition(13);
    image.ReadImage(stream);
    EXPECT_EQ(image.Pixel(1, 0), Grey(88));
}

TEST(TIFFImage, PackBitsAndDeflateStrips) {
    // Width 4, height 2: row 0 is the run 1, 1, 1, 1 and row 1 starts 2, 3, 4, so pixel (2, 1) is
    // the 4.
    const Bytes packbits = {0xFD, 1, 0x02, 2, 3, 4};  // a run of four 1s, then 2, 3, 4
    const auto packed = Load(tiff::Build({.Width = 4, .Height = 2, .Compression = 32773, .Strips = {packbits}}));
    EXPECT_EQ(packed->Pixel(3, 0), Grey(1));
    EXPECT_EQ(packed->Pixel(2, 1), Grey(4));

    // One zlib stream per strip.
    const auto inflated = Load(tiff::Build({.Width = 4, .Height = 2, .Compression = 8,
                                            .Strips = {Deflate({1, 2, 3, 4}), Deflate({5, 6, 7, 8})},
                                            .RowsPerStrip = {1}}));
    EXPECT_EQ(inflated->Pixel(0, 0), Grey(1));
    EXPECT_EQ(inflated->Pixel(3, 1), Grey(8));
}

TEST(TIFFImage, PredictorTwoWorksPerSampleAtTheSampleSize) {
    struct Case {
        const char* Name;
        tiff::Image Image;
        bool BigEndian;
        std::vector<TColor> Expected;
    };
    const tiff::Entry predictor = tiff::Short(317, {2});
    // With predictor 2 each sample is stored as its difference from the same sample of the pixel
    // to its left, modulo the sample size.
    const Case cases[] = {
        {"8-bit grey", {.Width = 3, .Compression = 8, .Strips = {Deflate({10, 5, 250})}, .Extra = {predictor}},
         false, {Grey(10), Grey(15), Grey(9)}},
        {"8-bit RGB", {.Width = 2, .SamplesPerPixel = 3, .Photometric = 2, .Compression = 8,
                       .Strips = {Deflate({10, 20, 30, 1, 2, 3})}, .Extra = {predictor}},
         false, {RGBColor(10, 20, 30), RGBColor(11, 22, 33)}},
        // 0x00FF + 0x0103 = 0x0202 (level 2): the carry of the low byte reaches the high one.
        {"16-bit grey, little-endian", {.Width = 2, .BitsPerSample = 16, .Compression = 8,
                                        .Strips = {Deflate({0xFF, 0x00, 0x03, 0x01})}, .Extra = {predictor}},
         false, {Grey(0), Grey(2)}},
        {"16-bit grey, big-endian", {.Width = 2, .BitsPerSample = 16, .Compression = 8,
                                     .Strips = {Deflate({0x00, 0xFF, 0x01, 0x03})}, .Extra = {predictor}},
         true, {Grey(0), Grey(2)}},
        // 0x10FF + 0x0113 = 0x1212 in each of the three samples.
        {"16-bit RGB", {.Width = 2, .BitsPerSample = 16, .SamplesPerPixel = 3, .Photometric = 2, .Compression = 8,
                        .Strips = {Deflate({0xFF, 0x10, 0xFF, 0x10, 0xFF, 0x10, 0x13, 0x01, 0x13, 0x01, 0x13, 0x01})},
                        .Extra = {predictor}},
         false, {RGBColor(0x10, 0x10, 0x10), RGBColor(0x12, 0x12, 0x12)}},
        // Grey with alpha: the grey sample's neighbour is two bytes back.
        {"grey and alpha", {.Width = 2, .SamplesPerPixel = 2, .Compression = 8, .Strips = {Deflate({40, 255, 2, 0})},
                            .Extra = {predictor, tiff::Short(338, {2})}},
         false, {Grey(40), Grey(42)}},
        {"PackBits", {.Width = 3, .Compression = 32773, .Strips = {Literal({10, 5, 250})}, .Extra = {predictor}},
         false, {Grey(10), Grey(15), Grey(9)}},
    };
    for (const Case& c : cases) {
        const auto image = Load(tiff::Build(c.Image, c.BigEndian));
        for (size_t x = 0; x < c.Expected.size(); ++x)
            EXPECT_EQ(image->Pixel(static_cast<int32_t>(x), 0), c.Expected[x]) << c.Name << " pixel " << x;
    }
    // Uncompressed data is taken as it stands.
    const auto plain = Load(tiff::Build({.Width = 2, .Strips = {{10, 5}}, .Extra = {predictor}}));
    EXPECT_EQ(plain->Pixel(1, 0), Grey(5));
}

TEST(TIFFImage, GreyWithAlphaShowsTheGreyAndDropsTheAlpha) {
    for (uint32_t bits : {8u, 16u}) {
        // Grey then alpha per pixel; the 16-bit strip repeats each byte, so in this big-endian
        // file the high byte equals the 8-bit value.
        const Bytes strip = bits == 8 ? Bytes{200, 0, 50, 255} : Bytes{200, 200, 0, 0, 50, 50, 255, 255};
        const auto image = Load(tiff::Build({.Width = 2, .BitsPerSample = bits, .SamplesPerPixel = 2,
                                             .Strips = {strip}, .Extra = {tiff::Short(338, {1})}}, true));
        EXPECT_EQ(image->PixelFormat(), BitmapFormat::Indexed8) << bits;
        EXPECT_EQ(image->Pixel(0, 0), Grey(200)) << bits;
        EXPECT_EQ(image->Pixel(1, 0), Grey(50)) << bits;
    }
}

TEST(TIFFImage, OneAndTwoBitGreyWithBothPhotometrics) {
    // 0xF0 gives four 1 bits then four 0 bits; with the default photometric, 1 shows white.
    const auto black = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Strips = {{0xF0}}}));
    EXPECT_EQ(black->PixelFormat(), BitmapFormat::Indexed1);
    EXPECT_EQ(black->Pixel(0, 0), Grey(255));
    EXPECT_EQ(black->Pixel(7, 0), Grey(0));
    // Photometric 0 turns the same bits around: 1 shows black.
    const auto white = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Photometric = 0, .Strips = {{0xF0}}}));
    EXPECT_EQ(white->Pixel(0, 0), Grey(0));
    EXPECT_EQ(white->Pixel(7, 0), Grey(255));

    // 2-bit samples 0, 1, 2, 3 widen to a 4-bit bitmap with the grey levels spread.
    const auto twoBit = Load(tiff::Build({.Width = 4, .BitsPerSample = 2, .Strips = {{0x1B}}}));
    EXPECT_EQ(twoBit->PixelFormat(), BitmapFormat::Indexed4);
    // Each 2-bit level times 85 spreads 0..3 over 0..255.
    const uint8_t levels[] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(twoBit->Pixel(x, 0), Grey(levels[x])) << x;
}

// A ColorMap of `colors` entries per table, colour i = (i, 2i, 3i) scaled to 16 bits.
tiff::Entry ColorMapOf(uint32_t colors) {
    // Red, green and blue tables follow each other, colors words each.
    std::vector<uint32_t> words(3 * colors);
    for (uint32_t i = 0; i < colors; ++i) {
        // An 8-bit level times 257 fills both bytes of a 16-bit word, so reducing it to 8 bits
        // gives back the level; masking with 0xFF wraps 2i and 3i past 255.
        words[i] = (i & 0xFF) * 257;
        words[colors + i] = ((2 * i) & 0xFF) * 257;
        words[2 * colors + i] = ((3 * i) & 0xFF) * 257;
    }
    return tiff::Short(320, words);
}

TEST(TIFFImage, FillOrderTwoReversesTheBitsOfStoredBytes) {
    // A fill order of 2 means the strip's bytes are stored least significant bit first.
    const tiff::Entry lsbFirst = tiff::Short(266, {2});
    // 0x80 stored is 0x01 in the usual order, for plain and packed strips alike.
    const auto plain = Load(tiff::Build({.Width = 2, .Strips = {{0x80, 0x40}}, .Extra = {lsbFirst}}));
    EXPECT_EQ(plain->Pixel(0, 0), Grey(1));
    EXPECT_EQ(plain->Pixel(1, 0), Grey(2));
    // PackBits header 0xFF (a run of two) is stored as 0xFF; the value 0xC0 reads as 0x03.
    const auto packed = Load(tiff::Build({.Width = 2, .Compression = 32773, .Strips = {{0xFF, 0xC0}},
                                          .Extra = {lsbFirst}}));
    EXPECT_EQ(packed->Pixel(1, 0), Grey(3));
}

TEST(TIFFImage, FaxStripsTakeTheirBitOrderFromTheDecoderOnly) {
    // Modified Huffman: white 4 (1011), black 4 (011), padded: 1011 0110.
    for (bool lsbFirst : {false, true}) {
        // The lsb-first strip is the same code with its bits reversed (0xB6 becomes 0x6D); the fax
        // decoder alone takes the fill order into account, so both give the same pixels.
        const auto image = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Photometric = 0, .Compression = 2,
                                             .Strips = {{static_cast<uint8_t>(lsbFirst ? 0x6D : 0xB6)}},
                                             .Extra = {tiff::Short(266, {lsbFirst ? 2u : 1u})}}));
        EXPECT_EQ(image->Pixel(3, 0), Grey(255)) << lsbFirst;
        EXPECT_EQ(image->Pixel(4, 0), Grey(0)) << lsbFirst;
    }
}

TEST(TIFFImage, PaletteImagesOfEachIndexSize) {
    for (bool bigEndian : {false, true}) {
        // 0x2F holds the indices 2 and 15; with ColorMapOf those colours are (2, 4, 6) and (15,
        // 30, 45).
        const auto four = Load(tiff::Build({.Width = 2, .BitsPerSample = 4, .Photometric = 3, .Strips = {{0x2F}},
                                            .Extra = {ColorMapOf(16)}}, bigEndian));
        EXPECT_EQ(four->PixelFormat(), BitmapFormat::Indexed4);
        EXPECT_EQ(four->Palette().size(), 16u);
        EXPECT_EQ(four->Pixel(0, 0), RGBColor(2, 4, 6));
        EXPECT_EQ(four->Pixel(1, 0), RGBColor(15, 30, 45));

        // Index 200 of a 256-colour map is (200, 400 & 0xFF, 600 & 0xFF), which is (200, 144, 88).
        const auto eight = Load(tiff::Build({.Width = 1, .Photometric = 3, .Strips = {{200}},
                                             .Extra = {ColorMapOf(256)}}, bigEndian));
        EXPECT_EQ(eight->Palette().size(), 256u);
        EXPECT_EQ(eight->Pixel(0, 0), RGBColor(200, 144, 88));
    }
    // 2-bit indices widen to 4 bits; the four colours spread to match.
    const auto two = Load(tiff::Build({.Width = 4, .BitsPerSample = 2, .Photometric = 3, .Strips = {{0x1B}},
                                       .Extra = {ColorMapOf(4)}}));
    EXPECT_EQ(two->PixelFormat(), BitmapFormat::Indexed4);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(two->Pixel(x, 0), RGBColor(x, 2 * x, 3 * x)) << x;
}

TEST(TIFFImage, SixteenBitPaletteKeepsTheColoursTheReducedIndicesPoint) {
    // 65536 colours per table, far more than the fixed 788 words; index 257 x k reduces to k.
    const auto image = Load(tiff::Build({.Width = 2, .BitsPerSample = 16, .Photometric = 3,
                                         .Strips = {{0x00, 0x00, 0x02, 0x02}}, .Extra = {ColorMapOf(65536)}}));
    EXPECT_EQ(image->PixelFormat(), BitmapFormat::Indexed8);
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(0, 0, 0));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(514 & 0xFF, 1028 & 0xFF, 1542 & 0xFF));
}

TEST(TIFFImage, CmykConvertsToThreeSampleBgr) {
    // C 0, M 255, Y 255, K 0 gives pure red once turned into RGB.
    const auto image = Load(tiff::Build({.SamplesPerPixel = 4, .Photometric = 5, .Strips = {{0, 255, 255, 0}}}));
    EXPECT_EQ(image->PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(255, 0, 0));
}

TEST(TIFFImage, SubsampledYCbCrBlocksSpreadOverTheirPixels) {
    // Neutral chroma: every pixel shows its luma as grey. Width 3 leaves half of each row's
    // last block outside the picture.
    const Bytes twoByTwo = {10, 20, 30, 40, 128, 128, 50, 60, 70, 80, 128, 128};
    const auto image = Load(tiff::Build({.Width = 3, .Height = 2, .SamplesPerPixel = 3, .Photometric = 6,
                                         .Strips = {twoByTwo}}));
    // The first block fills columns 0 and 1; from the second block only its left column, 50 over
    // 70, lies inside the picture.
    const uint8_t expected[2][3] = {{10, 20, 50}, {30, 40, 70}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image->Pixel(x, y), Grey(expected[y][x])) << x << "," << y;

    // 2 x 1 in a big-endian file: one row per block, the chroma of a block shared by two pixels.
    const auto wide = Load(tiff::Build({.Width = 2, .Height = 1, .SamplesPerPixel = 3, .Photometric = 6,
                                        .Strips = {{90, 91, 128, 128}}, .Extra = {tiff::Short(530, {2, 1})}}, true));
    EXPECT_EQ(wide->Pixel(0, 0), Grey(90));
    EXPECT_EQ(wide->Pixel(1, 0), Grey(91));
}

TEST(TIFFImage, PlanarRgbTakesOneStripPerPlane) {
    // Planar configuration 2 stores one strip per plane: all the red samples, then the green ones,
    // then the blue ones.
    const auto image = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 3, .Photometric = 2,
                                         .Strips = {{10, 40}, {20, 50}, {30, 60}},
                                         .Extra = {tiff::Short(284, {2})}}));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(40, 50, 60));
    // Planar grey with alpha shows its first plane.
    const auto grey = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 2, .Strips = {{7, 9}, {255, 255}},
                                        .Extra = {tiff::Short(284, {2}), tiff::Short(338, {2})}}));
    EXPECT_EQ(grey->Pixel(1, 0), Grey(9));
    // Its rows are those of the first plane: one sample per pixel.
    const auto rows = Load(tiff::Build({.Width = 2, .Height = 2, .SamplesPerPixel = 2,
                                        .Strips = {{7, 9, 11, 13}, {255, 255, 255, 255}},
                                        .Extra = {tiff::Short(284, {2}), tiff::Short(338, {2})}}));
    EXPECT_EQ(rows->Pixel(0, 1), Grey(11));
    EXPECT_EQ(rows->Pixel(1, 1), Grey(13));
}

TEST(TIFFImage, RefusedCompressionsAndLayouts) {
    const std::string unsupported = "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";
    // Code 0 is read as Unspecified, 32766 has no kind, and 34661 is JBIG; all three are refused
    // with the same message when loading.
    for (uint32_t code : {0u, 32766u, 34661u})
        EXPECT_EQ(LoadFailure(tiff::Build({.Compression = code, .Strips = {{1}}})), unsupported) << code;
    // LZW codes in the bit order of writers older than TIFF 6.0 (a clear code least
    // significant bit first).
    EXPECT_EQ(LoadFailure(tiff::Build({.Compression = 5, .Strips = {{0x00, 0x01, 0x0A}}})),
              GraphicStrings::gesLZWOldStyle);

    // A height of zero is refused with the general format message.
    const std::string invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
    EXPECT_EQ(LoadFailure(tiff::Build({.Height = 0, .Strips = {{1}}})), invalid);
    // An RGB image of one sample per pixel would make the converter read past the row.
    EXPECT_EQ(LoadFailure(tiff::Build({.Width = 4, .Photometric = 2, .Strips = {{1, 2, 3, 4}}})),
              "Invalid color format in TIF/TIFF file.");
    // Photometric 4 gives the Unknown scheme; the load must fail with some message, whatever its
    // text.
    EXPECT_NE(LoadFailure(tiff::Build({.Photometric = 4, .Strips = {{1}}})), "");
}

TEST(TIFFImage, WhatStaysRefusedSaysWhatItIs) {
    const struct {
        const char* Name;
        tiff::Image Image;
        const char* Message;
    } cases[] = {
        {"old-style JPEG", {.SamplesPerPixel = 3, .Photometric = 6, .Compression = 6, .Strips = {{1, 2, 3}}},
         "Cannot load image. Old-style JPEG compression is not supported for TIF/TIFF files."},
        {"12-bit grey", {.Width = 2, .BitsPerSample = 12, .Strips = {{1, 2, 3}}},
         "Cannot load image. 12-bit samples are not supported for TIF/TIFF files."},
        {"32-bit grey", {.BitsPerSample = 32, .Strips = {{1, 2, 3, 4}}},
         "Cannot load image. 32-bit samples are not supported for TIF/TIFF files."},
        {"32-bit floating-point RGB",
         {.BitsPerSample = 32, .SamplesPerPixel = 3, .Photometric = 2, .Strips = {Bytes(12)},
          .Extra = {tiff::Short(339, {3, 3, 3})}},
         "Cannot load image. Floating-point samples are not supported for TIF/TIFF files."},
        // Half floats have the size of integer samples: only SampleFormat tells them apart.
        {"16-bit floating-point grey", {.BitsPerSample = 16, .Strips = {{0, 0x3C}}, .Extra = {tiff::Short(339, {3})}},
         "Cannot load image. Floating-point samples are not supported for TIF/TIFF files."},
    };
    // Each case builds its own file and must be refused with exactly its message.
    for (const auto& c : cases) EXPECT_EQ(LoadFailure(tiff::Build(c.Image)), c.Message) << c.Name;
    // Signed integers (SampleFormat 2) are still read as they were.
    EXPECT_EQ(LoadFailure(tiff::Build({.Strips = {{1}}, .Extra = {tiff::Short(339, {2})}})), "");
}

TEST(TIFFImage, AnAbsentCompressionTagMeansUncompressed) {
    // Raw entries only, with no compression tag, so the reader's default has to apply.
    tiff::Builder b;
    // Data places bytes in the file and returns their offset, which the strip offset entry then
    // points at.
    const uint32_t strip = b.Data({7, 9});
    b.Directory({tiff::Long(256, {2}), tiff::Long(257, {1}), tiff::Short(258, {8}), tiff::Short(262, {1}),
                 tiff::Long(273, {strip}), tiff::Long(279, {2})});
    const auto image = Load(b.Build());
    EXPECT_EQ(image->Properties.Compression, CompressionKind::Uncompressed);
    EXPECT_EQ(image->Pixel(1, 0), Grey(9));
}

TEST(TIFFImage, SizesBeyondTheBitmapLimitAreRefusedBeforeAllocating) {
    try {
        // A width and height of 0x7FFFFFFF each must throw EOutOfResources before any pixel memory
        // is taken.
        Load(tiff::Build({.Width = 0x7FFFFFFF, .Height = 0x7FFFFFFF, .Strips = {{1}}}));
        FAIL() << "no error";
    } catch (const EOutOfResources&) {
    }
}

TEST(TIFFImage, ShortAndMissingStripDataLeavesRowsZero) {
    struct Case {
        const char* Name;
        tiff::Image Image;
    };
    // Every case leaves row 2 without data; pixel (1, 2) must read as 0, with no exception.
    const Case cases[] = {
        {"strip ends early", {.Width = 2, .Height = 3, .Strips = {{9, 9, 9}}}},
        {"offset past the end", {.Width = 2, .Height = 3, .Strips = {{9, 9, 9}},
                                 .Extra = {tiff::Long(273, {0x7FFFFFF0})}}},
        {"packed strip ends early", {.Width = 2, .Height = 3, .Compression = 32773, .Strips = {{0x02, 9, 9, 9}},
                                     .Extra = {tiff::Long(279, {1000})}}},
        {"fewer strips than rows", {.Width = 2, .Height = 3, .Strips = {{9, 9}, {9}}, .RowsPerStrip = {1}}},
        // The strip buffer is reused: the short second strip must not show the first one's bytes.
        {"second packed strip ends early", {.Width = 2, .Height = 3, .Compression = 32773,
                                            .Strips = {{0xFD, 9}, {0x00, 9}}, .RowsPerStrip = {2}}},
        // Width 4: rows fill their scan lines exactly and are decoded straight into the bitmap.
        {"second packed strip of whole scan lines ends early",
         {.Width = 4, .Height = 3, .Compression = 32773, .Strips = {{0xF9, 9}, {0x00, 9}}, .RowsPerStrip = {2}}},
        {"second deflated strip ends early", {.Width = 2, .Height = 3, .Compression = 8,
                                              .Strips = {Deflate({9, 9, 9, 9}), Deflate({9})}, .RowsPerStrip = {2}}},
        {"second deflated strip is corrupt", {.Width = 2, .Height = 3, .Compression = 8,
                                              .Strips = {Deflate({9, 9, 9, 9}), {1, 2, 3}}, .RowsPerStrip = {2}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TTIFFGraphic> image;
        // A strip that is short or damaged is kept with zeroed rows instead of failing the load.
        ASSERT_NO_THROW(image = Load(tiff::Build(c.Image))) << c.Name;
        ASSERT_EQ(image->Height(), 3) << c.Name;
        EXPECT_EQ(image->Pixel(1, 2), Grey(0)) << c.Name;
    }
}

// A damaged LZW strip keeps the rows decoded before the damage and clears the rest; the
// image goes on with its next strip, and the user is warned once.
TEST(TIFFImage, DamagedLzwStripsKeepWhatWasDecodedAndWarnOnce) {
    test::MessageBoxRecorder boxes;
    // One row per strip and width 2: the first strip decodes whole, the second stops after one
    // pixel, the third holds a code past the table, and the fourth is whole again.
    const auto image = Load(tiff::Build({.Width = 2, .Height = 4, .Compression = 5,
                                         .Strips = {{0x80, 0x01, 0x40, 0xD0, 0x10},  // clear 5 6 end
                                                    {0x80, 0x01, 0xC0},              // clear 7, then nothing
                                                    {0x80, 0x02, 0x25, 0x80},        // clear 8, a code past the table
                                                    {0x80, 0x01, 0x40, 0xD0, 0x10}},
                                         .RowsPerStrip = {1}}));
    // The pixels left undecoded in the damaged strips show 0, while the strips after the damage
    // decode as usual.
    const TColor expected[4][2] = {{Grey(5), Grey(6)}, {Grey(7), Grey(0)}, {Grey(8), Grey(0)}, {Grey(5), Grey(6)}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(image->Pixel(x, y), expected[y][x]) << x << "," << y;
    // Just one box is shown for the whole load, even though two strips were damaged.
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{std::string("Warning|") + GraphicStrings::gesLZWEndOfInput +
                                                    "|warning"});
}

TEST(TIFFImage, StripsWithoutByteCountsReachTheNextStripOrTheEnd) {
    // The same two rows are stored once as one strip per row and once as a single strip.
    for (std::vector<uint32_t> rowsPerStrip : {std::vector<uint32_t>{1}, std::vector<uint32_t>{2}}) {
        const std::vector<Bytes> strips =
            rowsPerStrip[0] == 1 ? std::vector<Bytes>{{0xFF, 5}, {0xFF, 6}} : std::vector<Bytes>{{0xFF, 5, 0xFF, 6}};
        const auto image = Load(tiff::Build({.Width = 2, .Height = 2, .Compression = 32773, .Strips = strips,
                                             .RowsPerStrip = rowsPerStrip, .WithByteCounts = false}));
        EXPECT_EQ(image->Pixel(1, 0), Grey(5));
        EXPECT_EQ(image->Pixel(1, 1), Grey(6));
    }
}

TEST(TIFFImage, FileStreamsDecodeAsMemoryStreamsDo) {
    // PackBits strips of one row each: a run of two 5s, then the literals 6 and 7.
    const Bytes file = tiff::Build({.Width = 2, .Height = 2, .Compression = 32773, .Strips = {{0xFF, 5}, {0x01, 6, 7}},
                                    .RowsPerStrip = {1}});
    // Three bytes for four pixels, so the last pixel is missing in both readings.
    const Bytes plain = tiff::Build({.Width = 2, .Height = 2, .Strips = {{1, 2, 3}}});
    // A fixed name in the temporary directory; each loop pass writes over it.
    const auto path = std::filesystem::temp_directory_path() / "kestrova-tiff-file-stream.tif";
    for (const Bytes* bytes : {&file, &plain}) {
        test::WriteFile(path, *bytes);
        TTIFFGraphic fromFile;
        TFileStream stream(path.string());
        fromFile.LoadFromStream(stream);
        // The same bytes read from memory are the reference for the file reading.
        const auto fromMemory = Load(*bytes);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(fromFile.Pixel(x, y), fromMemory->Pixel(x, y)) << x << "," << y;
    }
    // Only EXPECT checks come before this line, so the file is removed even when pixels differ.
    std::filesystem::remove(path);
}

TEST(TIFFImage, ProgressRunsFromPreparingThroughEveryRow) {
    std::vector<std::pair<TProgressStage, uint8_t>> seen;
    TTIFFGraphic image;
    // Records only each event's stage and percent.
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        seen.emplace_back(stage, percent);
    };
    const Bytes file = tiff::Build({.Width = 1, .Height = 2, .Strips = {{1, 2}}});
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    // A starting and ending pair comes before the rows; then one running event per row, at 50 and
    // 100 for the two rows, and a final ending.
    const std::vector<std::pair<TProgressStage, uint8_t>> expected = {
        {TProgressStage::ProgressStarting, 0}, {TProgressStage::ProgressEnding, 0},
        {TProgressStage::ProgressStarting, 0}, {TProgressStage::ProgressRunning, 50},
        {TProgressStage::ProgressRunning, 100}, {TProgressStage::ProgressEnding, 0}};
    EXPECT_EQ(seen, expected);
}

// ------------------------------------------------------------------ tiles

// A picture cut into tiles: samples of `Bits` bits from `Sample`, packed as TIFF stores them.
// Pixels of a tile that lie past the picture hold all ones, which must never show.
struct TiledPicture {
    // The defaults, 20 by 18 in 16 by 16 tiles, make two tiles across and two down, with the right
    // and bottom tiles mostly outside the picture.
    uint32_t Width = 20;
    uint32_t Height = 18;
    uint32_t TileWidth = 16;
    uint32_t TileLength = 16;
    uint32_t Bits = 8;
    uint32_t Samples = 1;
    bool Planar = false;
    bool BigEndian = false;
    // Must be set before Tile is called, since Tile calls it for every pixel inside the picture.
    uint32_t (*Sample)(uint32_t x, uint32_t y, uint32_t k) = nullptr;

    // Rounds up: (20 + 16 - 1) / 16 = 2 tiles across.
    uint32_t Across() const { return (Width + TileWidth - 1) / TileWidth; }
    uint32_t Down() const { return (Height + TileLength - 1) / TileLength; }
    // A planar tile holds one sample per pixel, since each plane has its own tiles.
    uint32_t PlaneSamples() const { return Planar ? 1 : Samples; }
    // Each tile row is rounded up to whole bytes: 16 one-bit pixels take 2 bytes, 16 RGB pixels of
    // 8 bits take 48.
    size_t TileRowBytes() const { return (size_t{TileWidth} * PlaneSamples() * Bits + 7) / 8; }

    // The unpacked bytes of one tile of one plane.
    Bytes Tile(uint32_t column, uint32_t row, uint32_t plane) const {
        // Starts at zero, because the packing below only ORs bits in.
        Bytes out(TileRowBytes() * TileLength, 0);
        // The all-ones value of a sample, given to pixels outside the picture.
        const uint32_t most = (1u << Bits) - 1;
        for (uint32_t ty = 0; ty < TileLength; ++ty) {
            // Every tile row starts on a byte boundary, whatever the bit count.
            size_t bit = ty * TileRowBytes() * 8;
            for (uint32_t tx = 0; tx < TileWidth; ++tx)
                for (uint32_t k = 0; k < PlaneSamples(); ++k, bit += Bits) {
                    const uint32_t x = column * TileWidth + tx, y = row * TileLength + ty;
                    // In a planar picture the plane decides which sample is taken; otherwise k
                    // does.
                    const uint32_t v = x < Width && y < Height ? Sample(x, y, Planar ? plane : k) : most;
                    // 16-bit samples are written whole in the file's byte order; smaller ones are
                    // packed most significant bit first.
                    if (Bits == 16) {
                        out[bit / 8 + (BigEndian ? 0 : 1)] = uint8_t(v >> 8);
                        out[bit / 8 + (BigEndian ? 1 : 0)] = uint8_t(v);
                    } else {
                        for (uint32_t b = 0; b < Bits; ++b)
                            if ((v >> (Bits - 1 - b)) & 1) out[(bit + b) / 8] |= uint8_t(0x80 >> ((bit + b) % 8));
                    }
                }
        }
        return out;
    }
    // Every tile, row by row of tiles, plane after plane, each through `encode`.
    std::vector<Bytes> Tiles(const std::function<Bytes(const Bytes&)>& encode) const {
        std::vector<Bytes> tiles;
        // Plane-major order: all tiles of plane 0, then plane 1, each taken row of tiles by row,
        // left to right.
        for (uint32_t plane = 0; plane < (Planar ? Samples : 1); ++plane)
            for (uint32_t row = 0; row < Down(); ++row)
                for (uint32_t column = 0; column < Across(); ++column) tiles.push_back(encode(Tile(column, row, plane)));
        return tiles;
    }
};

// The sample k adds 50, so the R, G and B of a pixel differ; values wrap at 256.
uint32_t Ramp(uint32_t x, uint32_t y, uint32_t k) { return (x * 7 + y * 13 + k * 50) % 256; }
uint32_t Bits1(uint32_t x, uint32_t y, uint32_t) { return (x * 3 + y) % 5 == 0 ? 1 : 0; }
// Never reaches 15, the value given to pixels outside the picture.
uint32_t Nibbles(uint32_t x, uint32_t y, uint32_t) { return (x / 5 + 2 * y) % 15; }
// 16-bit samples that scale down to Ramp's 8-bit ones (v x 255 div 65535).
uint32_t Wide(uint32_t x, uint32_t y, uint32_t) { return Ramp(x, y, 0) * 257; }

// Horizontal differencing of 8-bit samples over rows of `rowBytes`, `samples` per pixel.
std::function<Bytes(const Bytes&)> Differenced(size_t rowBytes, size_t samples) {
    // The arguments are captured by value, so the encoder can be used after this call returns.
    return [=](const Bytes& raw) {
        Bytes out = raw;
        for (size_t row = 0; row < out.size(); row += rowBytes)
            for (size_t i = rowBytes - 1; i >= samples; --i) out[row + i] = uint8_t(out[row + i] - out[row + i - samples]);
        return Deflate(out);
    };
}

// ThunderScan rows of 16 pixels: a raw code where the pixel changes, a run code where it
// repeats the one before. A decoder that took rows of another width would cut the runs.
Bytes ThunderRows(const Bytes& raw) {
    Bytes out;
    // Eight bytes are a row of 16 four-bit pixels.
    for (size_t row = 0; row < raw.size(); row += 8) {
        // 0xFF never matches a four-bit value, so every row opens with a raw code.
        uint8_t last = 0xFF, run = 0;
        for (size_t x = 0; x < 16; ++x) {
            // The even pixel is the high nibble.
            const uint8_t v = (raw[row + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
            if (v == last) {
                ++run;
                continue;
            }
            // A waiting run count is written before the next raw code; a run here is at most 15.
            if (run > 0) out.push_back(run);
            out.push_back(uint8_t(0xC0 | v));
            last = v;
            run = 0;
        }
        // A run that reaches the end of the row is written before the next row starts.
        if (run > 0) out.push_back(run);
    }
    return out;
}

TEST(TIFFTiles, EveryCompressionAndLayoutDecodesToThePictureClippedAtItsEdges) {
    struct Case {
        const char* Name;
        TiledPicture Picture;
        uint32_t Compression;
        uint32_t Photometric;
        std::function<Bytes(const Bytes&)> Encode;
        std::vector<tiff::Entry> Extra;
        TColor (*Expected)(uint32_t x, uint32_t y);
    };
    // The identity encoder leaves tile data uncompressed.
    const auto none = [](const Bytes& raw) { return raw; };
    const auto grey = [](uint32_t x, uint32_t y) { return Grey(uint8_t(Ramp(x, y, 0))); };
    const auto rgb = [](uint32_t x, uint32_t y) {
        return RGBColor(uint8_t(Ramp(x, y, 0)), uint8_t(Ramp(x, y, 1)), uint8_t(Ramp(x, y, 2)));
    };
    const tiff::Entry planar = tiff::Short(284, {2}), predictor = tiff::Short(317, {2});
    // Each case checks every pixel, so the fill of the outside pixels, which is all ones, would
    // show if edge tiles were not clipped.
    const Case cases[] = {
        {"8-bit grey, none", {.Sample = Ramp}, 1, 1, none, {}, grey},
        {"8-bit grey, PackBits", {.Sample = Ramp}, 32773, 1, Literal, {}, grey},
        {"8-bit grey, deflate", {.Sample = Ramp}, 8, 1, Deflate, {}, grey},
        {"8-bit grey, deflate and predictor 2", {.Sample = Ramp}, 8, 1, Differenced(16, 1), {predictor}, grey},
        {"RGB, deflate and predictor 2, big-endian", {.Samples = 3, .BigEndian = true, .Sample = Ramp}, 8, 2,
         Differenced(48, 3), {predictor}, rgb},
        {"planar RGB, PackBits", {.Samples = 3, .Planar = true, .Sample = Ramp}, 32773, 2, Literal, {planar}, rgb},
        {"tiles wider and longer than the picture", {.Width = 5, .Height = 3, .Samples = 3, .Sample = Ramp}, 1, 2,
         none, {}, rgb},
        {"tiles of other sizes", {.Width = 23, .Height = 11, .TileWidth = 8, .TileLength = 3, .Sample = Ramp}, 8, 1,
         Deflate, {}, grey},
        {"16-bit grey, big-endian", {.Bits = 16, .BigEndian = true, .Sample = Wide}, 1, 1, none, {}, grey},
        {"1-bit, a tile of two bytes per row in rows of three", {.Bits = 1, .Sample = Bits1}, 1, 1, none, {},
         [](uint32_t x, uint32_t y) { return Grey(Bits1(x, y, 0) ? 255 : 0); }},
        // The decoder's rows are the tile's: 16 pixels, not the picture's 20.
        {"4-bit ThunderScan", {.Bits = 4, .Sample = Nibbles}, 32809, 1, ThunderRows, {},
         [](uint32_t x, uint32_t y) { return Grey(uint8_t(Nibbles(x, y, 0) * 17)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TiledPicture& p = c.Picture;
        // With TileWidth set, the builder stores the Strips list as tiles.
        const Bytes file = tiff::Build({.Width = p.Width, .Height = p.Height, .BitsPerSample = p.Bits,
                                        .SamplesPerPixel = p.Samples, .Photometric = c.Photometric,
                                        .Compression = c.Compression, .Strips = p.Tiles(c.Encode),
                                        .TileWidth = p.TileWidth, .TileLength = p.TileLength, .Extra = c.Extra},
                                       p.BigEndian);
        std::unique_ptr<TTIFFGraphic> image;
        ASSERT_NO_THROW(image = Load(file));
        ASSERT_EQ(image->Width(), int32_t(p.Width));
        ASSERT_EQ(image->Height(), int32_t(p.Height));
        // Tiled loading also moves RowCursor to the full height.
        EXPECT_EQ(image->Properties.RowCursor, p.Height);
        for (uint32_t y = 0; y < p.Height; ++y)
            for (uint32_t x = 0; x < p.Width; ++x)
                ASSERT_EQ(image->Pixel(int32_t(x), int32_t(y)), c.Expected(x, y)) << x << "," << y;
    }
}

TEST(TIFFTiles, SubsampledYCbCrTilesHoldWholeBlocks) {
    // 2 x 2 blocks of four luma samples, Cb and Cr; neutral chroma shows the luma as grey.
    const uint32_t width = 20, height = 18, tile = 16;
    std::vector<Bytes> tiles;
    // Tiles are built from a row of tiles down to the next; the tiles at the right and bottom
    // edges run past the 20 by 18 picture.
    for (uint32_t ty = 0; ty < height; ty += tile)
        for (uint32_t tx = 0; tx < width; tx += tile) {
            Bytes data;
            for (uint32_t by = 0; by < tile; by += 2)
                for (uint32_t bx = 0; bx < tile; bx += 2) {
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) data.push_back(uint8_t(Ramp(tx + bx + dx, ty + by + dy, 0)));
                    // Neutral chroma, so each pixel shows its luma as grey.
                    data.insert(data.end(), {128, 128});
                }
            tiles.push_back(Deflate(data));
        }
    const auto image = Load(tiff::Build({.Width = width, .Height = height, .SamplesPerPixel = 3, .Photometric = 6,
                                         .Compression = 8, .Strips = tiles, .TileWidth = tile, .TileLength = tile}));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(image->Pixel(int32_t(x), int32_t(y)), Grey(uint8_t(Ramp(x, y, 0)))) << x << "," << y;
}

// A 20 x 18 grey picture in four tiles of 16 x 16.
Bytes FourTiles(uint32_t compression, const std::vector<Bytes>& tiles, std::vector<uint32_t> offsets = {}) {
    // Four tiles of 8-bit grey, 16 by 16 each, with the offset and byte count entries written by
    // hand.
    tiff::Builder b;
    std::vector<uint32_t> counts;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const uint32_t at = b.Data(tiles[i]);
        // Offsets passed in are kept and only the missing ones are filled from where Data placed
        // each tile; byte counts are always the real sizes.
        if (offsets.size() <= i) offsets.push_back(at);
        counts.push_back(uint32_t(tiles[i].size()));
    }
    b.Directory({tiff::Long(256, {20}), tiff::Long(257, {18}), tiff::Short(258, {8}), tiff::Short(259, {compression}),
                 tiff::Short(262, {1}), tiff::Long(322, {16}), tiff::Long(323, {16}), tiff::Long(324, offsets),
                 tiff::Long(325, counts)});
    return b.Build();
}

TEST(TIFFTiles, MissingShortAndBrokenTilesLeaveTheirPixelsZero) {
    // The default 20 by 18 picture, so tile 3 is the bottom-right one.
    const TiledPicture p{.Sample = Ramp};
    const std::vector<Bytes> plain = p.Tiles([](const Bytes& raw) { return raw; });
    std::vector<Bytes> shortTile = p.Tiles(Literal), brokenTile = p.Tiles(Deflate);
    // A literal header plus nine bytes: the first nine pixels of the tile's first row.
    shortTile[3].resize(10);  // the first 9 pixels of the tile's first row
    // Three bytes that are no zlib stream.
    brokenTile[3] = {1, 2, 3};
    const struct {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"fewer tiles than the picture needs", FourTiles(1, {plain.begin(), plain.begin() + 3})},
        {"tile data ending early", FourTiles(32773, shortTile)},
        {"tile data that does not inflate", FourTiles(8, brokenTile)},
        {"tile offset past the end", FourTiles(1, plain, {8, 8 + 256, 8 + 512, 0x7FFFFFF0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TTIFFGraphic> image;
        ASSERT_NO_THROW(image = Load(c.File));
        // The last tile covers x 16-19, y 16-17; the others decode.
        EXPECT_EQ(image->Pixel(19, 17), Grey(0));
        EXPECT_EQ(image->Pixel(15, 17), Grey(uint8_t(Ramp(15, 17, 0))));
        EXPECT_EQ(image->Pixel(19, 15), Grey(uint8_t(Ramp(19, 15, 0))));
    }
}

TEST(TIFFTiles, TilesThatDoNotStartOnWholeBytesOrBlocksAndHugeTilesAreRefused) {
    const std::string invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
    // 12 one-bit pixels end inside a byte, so the next tile would start inside one.
    EXPECT_EQ(LoadFailure(tiff::Build({.Width = 20, .Height = 4, .BitsPerSample = 1, .Strips = {Bytes(8), Bytes(8)},
                                       .TileWidth = 12, .TileLength = 4})),
              invalid);
    // Tiles of 2 x 2 YCbCr blocks must hold whole blocks.
    EXPECT_EQ(LoadFailure(tiff::Build({.Width = 8, .Height = 8, .SamplesPerPixel = 3, .Photometric = 6,
                                       .Strips = {Bytes(200)}, .TileWidth = 8, .TileLength = 5})),
              invalid);
    // A tile of 2^31 x 2^31 pixels for a picture of 16 x 16 is refused before its buffer is.
    try {
        // The tile size alone makes the buffer too large, so EOutOfResources must come before any
        // allocation.
        Load(tiff::Build({.Width = 16, .Height = 16, .Strips = {Bytes(256)}, .TileWidth = 0x80000000u,
                          .TileLength = 0x80000000u}));
        FAIL() << "no error";
    } catch (const EOutOfResources&) {
    }
}

// ------------------------------------------------------------------ BigTIFF

TEST(TIFFBigTiff, ProbesAndReadsDirectoriesOfBothOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        // The second argument picks BigTIFF.
        tiff::Builder b(bigEndian, true);
        b.Directory({tiff::Long(256, {5}), tiff::Long(257, {6}), tiff::Typed(282, tiff::RATIONAL, {300, 2}),
                     tiff::Short(530, {2, 1}), tiff::Short(262, {6})});
        // Eight-byte LONG8 and SLONG8 values for width, height and rows per strip.
        b.Directory({tiff::Long8(256, {7}), tiff::Typed(257, tiff::SLONG8, {0, 9}), tiff::Long8(278, {1, 2, 3})});
        const Bytes file = b.Build();
        EXPECT_TRUE(Probe(file));
        TImageProperties props;
        ASSERT_TRUE(ReadProps(file, 0, props));
        EXPECT_EQ(props.FormatVersion, 43u);
        EXPECT_EQ(props.Width, 5);
        EXPECT_FLOAT_EQ(props.XResolution, 150.0f);  // one RATIONAL fits the 8-byte value field
        EXPECT_EQ(props.YCbCrSubSampling, (TByteArray{2, 1}));
        ASSERT_TRUE(ReadProps(file, 1, props));
        EXPECT_EQ(props.Width, 7);
        EXPECT_EQ(props.Height, 9);
        // Three LONG8 values do not fit the value field and are read from their offset.
        EXPECT_EQ(props.StripRowCounts, (std::vector<uint32_t>{1, 2, 3}));
        // Only two directories exist, so index 2 answers false, as in classic files.
        EXPECT_FALSE(ReadProps(file, 2, props));
    }
}

TEST(TIFFBigTiff, ImagesDecodeAsInClassicFiles) {
    // The default 20 by 18 picture in RGB, cut into 16 by 16 tiles.
    const TiledPicture p{.Samples = 3, .Sample = Ramp};
    const std::vector<tiff::Image> images = {
        {.Width = 3, .Height = 3, .Compression = 32773, .Strips = {Literal({1, 2, 3, 4, 5, 6}), Literal({7, 8, 9})},
         .RowsPerStrip = {2}},
        {.Width = p.Width, .Height = p.Height, .SamplesPerPixel = 3, .Photometric = 2, .Compression = 8,
         .Strips = p.Tiles(Deflate), .TileWidth = 16, .TileLength = 16},
    };
    for (const tiff::Image& image : images)
        for (bool bigEndian : {false, true}) {
            // The classic file is the reference; the BigTIFF of the same image must match it pixel
            // for pixel.
            const auto classic = Load(tiff::Build(image, bigEndian));
            const auto big = Load(tiff::Build(image, bigEndian, true));
            ASSERT_EQ(big->Width(), classic->Width());
            ASSERT_EQ(big->Height(), classic->Height());
            for (int y = 0; y < big->Height(); ++y)
                for (int x = 0; x < big->Width(); ++x) ASSERT_EQ(big->Pixel(x, y), classic->Pixel(x, y)) << x << "," << y;
        }
}

TEST(TIFFBigTiff, BadHeadersCountsAndOffsetsAreRefusedOrSkipped) {
    // Offsets of 8 bytes must be announced, with a zero word after them.
    Bytes wrongSize = tiff::Build({.Strips = {{1}}}, false, true);
    // The offset-size word at bytes 4 and 5 is set to 4, which BigTIFF does not accept.
    wrongSize[4] = 4;
    EXPECT_FALSE(Probe(wrongSize));
    EXPECT_EQ(LoadFailure(wrongSize), "Cannot load image. Invalid or unexpected TIF/TIFF image format.");
    // A directory of 2^60 entries is refused before anything is allocated for it.
    tiff::Builder b(false, true);
    const uint32_t at = b.Directory({tiff::Long(256, {1}), tiff::Long(257, {1})});
    Bytes huge = b.Build();
    // A BigTIFF directory starts with an eight-byte count; in a little-endian file byte 7 is its
    // top byte, so 0x10 there makes the count 2^60 or more.
    huge[at + 7] = 0x10;
    // The huge count ends in a stream read error, not in an allocation for the entries.
    EXPECT_EQ(LoadFailure(huge), "Stream read error");
    // A strip offset past 4 GiB reads nothing.
    tiff::Builder farStrip(true, true);
    farStrip.Data({5, 6});
    farStrip.Directory({tiff::Long(256, {2}), tiff::Long(257, {1}), tiff::Short(262, {1}),
                        tiff::Long8(273, {(1ull << 40) + 16}), tiff::Long8(279, {2})});
    const auto far = Load(farStrip.Build());
    EXPECT_EQ(far->Pixel(1, 0), Grey(0));
}


// Loads through a stream that readers see as a file, counting the bytes they read, and
// records the message boxes shown.
struct FileLoad {
    // A new image per load, so no earlier load can leave pixels behind.
    std::unique_ptr<TTIFFGraphic> Image = std::make_unique<TTIFFGraphic>();
    // Bytes the stream handed to the reader during the load.
    int64_t BytesRead = 0;
    std::vector<std::string> Shown;
};

FileLoad LoadCounted(const Bytes& file) {
    FileLoad load;
    // Records the message boxes shown while it exists; Shown is copied out before it goes away.
    test::TMessageRecorder boxes;
    test::TCountingStream stream(file);
    load.Image->LoadFromStream(stream);
    load.BytesRead = stream.BytesRead;
    load.Shown = boxes.Shown;
    return load;
}

// Every one-row strip of a tall picture starts at offset 0 and claims 2^31-1 bytes of a file
// of a megabyte: each is read only as far as one row can take.
Bytes OverlappingStrips(uint32_t strips, uint32_t compression) {
    tiff::Builder b;
    // A megabyte of 0x11 after the header, so the file is large although the strips point
    // elsewhere.
    b.Data(Bytes(1 << 20, 0x11));
    // One pixel wide, one row per strip, every offset 0 and every count 0x7FFFFFFF.
    b.Directory({tiff::Long(256, {1}), tiff::Long(257, {strips}), tiff::Short(258, {8}),
                 tiff::Short(259, {compression}), tiff::Short(262, {1}),
                 tiff::Long(273, std::vector<uint32_t>(strips, 0)), tiff::Long(278, {1}),
                 tiff::Long(279, std::vector<uint32_t>(strips, 0x7FFFFFFF))});
    return b.Build();
}

TEST(TIFFHostile, StripsThatAllClaimTheRestOfTheFileAreReadOnlyAsFarAsTheirRowsGo) {
    constexpr uint32_t strips = 20000;
    struct Case {
        uint32_t Compression;
        int64_t MostPerStrip;
    };
    // Each case's MostPerStrip caps the bytes one strip may read for that compression.
    for (const Case& c : {Case{1, 1}, Case{32773, 2 + 256 + 1}, Case{8, 1 + 1024}, Case{5, 2 + 1024}}) {
        const Bytes file = OverlappingStrips(strips, c.Compression);
        const FileLoad load = LoadCounted(file);
        // Eight bytes per strip for its offset and count entries, plus 4096 bytes for the header
        // and directory.
        const int64_t tables = 8 * int64_t{strips} + 4096;
        EXPECT_LE(load.BytesRead, tables + strips * c.MostPerStrip) << c.Compression;
        // Every strip still gives its row, so the image keeps its full height.
        ASSERT_EQ(load.Image->Height(), int32_t{strips});
        // Every row shows the file's first byte, of "II*\0", as the plain and PackBits data.
        if (c.Compression == 1 || c.Compression == 32773) {
            // Plain data reads the file's first byte 'I'; PackBits reads 'I' as a literal header
            // and then copies the next 'I'.
            EXPECT_EQ(load.Image->Pixel(0, strips - 1), Grey('I')) << c.Compression;
        }
    }
}

// A header of a few bytes declaring a large picture whose one strip is missing or a few bytes
// long: the strip is read as far as the file goes, the picture's rows beyond it are blank
// without each being converted, and the user is told once.
TEST(TIFFHostile, TinyFilesOfLargePicturesReadWhatExistsAndSaySo) {
    struct Case {
        const char* Name;
        tiff::Image Image;
        Bytes Strip;
        TColor LastPixel;
    };
    // Each strip is far smaller than its picture: missing, a single pixel, or a few bytes of
    // deflate or PackBits.
    const Case cases[] = {
        {"rgb without strip data", {.Width = 3000, .Height = 3000, .SamplesPerPixel = 3, .Photometric = 2}, {},
         RGBColor(0, 0, 0)},
        {"cmyk of one pixel", {.Width = 3000, .Height = 3000, .SamplesPerPixel = 4, .Photometric = 5}, {0, 0, 0, 0},
         RGBColor(255, 255, 255)},
        {"deflated rgba rows of a wide picture",
         {.Width = 2000000, .Height = 3, .SamplesPerPixel = 4, .Photometric = 2, .Compression = 8,
          .Extra = {tiff::Short(338, {2})}},
         Deflate(Bytes(16, 7)), RGBColor(0, 0, 0)},
        {"packbits grey", {.Width = 3001, .Height = 3000, .Compression = 32773}, {0xFF, 5}, Grey(0)},
        {"deflated rgb tile", {.Width = 2048, .Height = 2048, .SamplesPerPixel = 3, .Photometric = 2,
                               .Compression = 8, .TileWidth = 2048, .TileLength = 2048},
         Deflate(Bytes(16, 7)), RGBColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // StripAtTheEnd puts the strip at the end of the file with a byte count of 0x7FFFFFFF.
        const Bytes file = tiff::StripAtTheEnd(c.Image, c.Strip, 0x7FFFFFFF);
        const FileLoad load = LoadCounted(file);
        // The directory is read in a few pieces; the strip no further than the file holds it.
        EXPECT_LT(load.BytesRead, 4 * int64_t(file.size())) << c.Name;
        EXPECT_EQ(load.Image->Pixel(load.Image->Width() - 1, load.Image->Height() - 1), c.LastPixel) << c.Name;
        // The single warning shows the short data was noticed once, not once per row.
        EXPECT_EQ(load.Shown, std::vector<std::string>{test::EndsEarlyWarning("TIF/TIFF")}) << c.Name;
    }
}

// Files that are refused leave the bitmap unsized: no check that refuses comes after it.
TEST(TIFFHostile, RefusalsComeBeforeThePictureTakesItsMemory) {
    struct Case {
        const char* Name;
        tiff::Image Image;
    };
    // Each picture is large enough that sizing its bitmap first would take real memory.
    const Case cases[] = {
        {"unsupported compression", {.Width = 11000, .Height = 10300, .SamplesPerPixel = 3, .Photometric = 2,
                                     .Compression = 32766, .Strips = {{1}}}},
        {"old-style JPEG", {.Width = 11000, .Height = 10300, .Compression = 6, .Strips = {{1}}}},
        {"rgb of one sample", {.Width = 11000, .Height = 10300, .Photometric = 2, .Strips = {{1}}}},
        {"tiles that do not start on whole bytes", {.Width = 11000, .Height = 10300, .BitsPerSample = 1,
                                                     .Strips = {{1}}, .TileWidth = 12, .TileLength = 16}},
        {"strips beyond the limit", {.Width = 30000, .Height = 30000, .BitsPerSample = 16, .SamplesPerPixel = 1,
                                     .Strips = {{1}}}},
    };
    for (const Case& c : cases) {
        TTIFFGraphic image;
        const Bytes file = tiff::Build(c.Image);
        TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
        EXPECT_THROW(image.LoadFromStream(stream), Exception) << c.Name;
        // A width still at 0 shows the bitmap was never sized before the refusal.
        EXPECT_EQ(image.Width(), 0) << c.Name;
    }
}

// A picture kept although its data was cut short says so once, from memory and from files
// alike; whole data says nothing, and decoders that warn themselves are not doubled.
TEST(TIFFHostile, DataCutShortIsKeptWithOneWarning) {
    const std::string warning = test::EndsEarlyWarning("TIF/TIFF");
    struct Case {
        const char* Name;
        tiff::Image Image;
        std::vector<std::string> Shown;
    };
    // 64 bytes fill an 8 by 8 grey picture exactly.
    const Bytes rows = Bytes(64, 3);
    const Bytes deflated = Deflate(rows);
    const Case cases[] = {
        {"whole uncompressed strips", {.Width = 8, .Height = 8, .Strips = {rows}}, {}},
        {"uncompressed strip cut", {.Width = 8, .Height = 8, .Strips = {Bytes(40, 3)}}, {warning}},
        {"strip of no bytes at the end, cut", {.Width = 8, .Height = 8, .Strips = {{}}}, {warning}},
        {"whole deflate strip claiming more, cut", {.Width = 8, .Height = 8, .Compression = 8, .Strips = {deflated}},
         {}},
        {"deflate strip cut", {.Width = 8, .Height = 8, .Compression = 8,
                               .Strips = {Bytes(deflated.begin(), deflated.begin() + 6)}},
         {warning}},
        {"packbits strip ends early", {.Width = 8, .Height = 8, .Compression = 32773, .Strips = {{0xE1, 3}}},
         {warning}},
        {"two packbits strips end early", {.Width = 8, .Height = 8, .Compression = 32773,
                                           .Strips = {{0xF1, 3}, {0xF1, 3}}, .RowsPerStrip = {4}},
         {warning}},
        {"fax strip cut", {.Width = 8, .Height = 8, .BitsPerSample = 1, .Photometric = 0, .Compression = 2,
                           .Strips = {{0x35}}},
         {warning}},
        {"lzw strip ends early", {.Width = 8, .Height = 8, .Compression = 5, .Strips = {{0x80, 0x01, 0xC0}}},
         {std::string("Warning|") + GraphicStrings::gesLZWEndOfInput}},
    };
    for (const Case& c : cases) {
        // The cut strips lie at the end of the file and claim 100 bytes more than it holds.
        const std::string name = c.Name;
        const Bytes& strip = c.Image.Strips[0];
        // Only cases named with "cut" put their strip at the end and claim 100 bytes more than it
        // holds.
        const Bytes file = name.ends_with("cut") ? tiff::StripAtTheEnd(c.Image, strip, uint32_t(strip.size() + 100))
                                                 : tiff::Build(c.Image);
        {
            test::TMessageRecorder boxes;
            Load(file);
            EXPECT_EQ(boxes.Shown, c.Shown) << c.Name << " from memory";
        }
        // The same file read through a counting stream, which readers treat as a file, must show
        // the same boxes.
        EXPECT_EQ(LoadCounted(file).Shown, c.Shown) << c.Name << " from a file";
    }
}


// A large picture's deflate strips held in memory are decoded on two threads; from a file
// stream that holds no memory they are decoded one after another. Both must give the same rows, the same progress,
// the same warnings and the same failure, clean strips or damaged.
TEST(TIFFImage, LargeDeflatePicturesDecodeOnTwoThreadsAsOneAfterAnother) {
    struct Outcome {
        std::vector<Bytes> Rows;
        std::vector<std::string> Boxes;
        std::string Failure;
        int ProgressRows = 0;
    };
    // Reads from a memory stream or from the counting stream and collects rows, boxes, any failure
    // and the running progress events.
    auto decode = [](const Bytes& file, bool fromMemory) {
        Outcome out;
        test::MessageBoxRecorder boxes;
        TTIFFGraphic image;
        image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
            // Counts only running events, one per row.
            out.ProgressRows += stage == TProgressStage::ProgressRunning;
        };
        try {
            if (fromMemory) {
                TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
                image.LoadFromStream(stream);
            } else {
                test::TCountingStream stream(file);
                image.LoadFromStream(stream);
            }
        } catch (const Exception& e) {
            out.Failure = e.Message;
        }
        // Rows are collected even after a failure, so both readings must have left the same
        // bitmap.
        for (int32_t y = 0; y < image.Height(); ++y)
            out.Rows.emplace_back(image.ScanLine(y), image.ScanLine(y) + image.RowStride());
        out.Boxes = boxes.Shown;
        return out;
    };
    // Strips of `rowsPerStrip` rows of a Ramp picture; `damage` may change the strips.
    struct Case {
        const char* Name;
        uint32_t Width, Height, Samples, RowsPerStrip;
        bool Predictor;
        std::function<void(std::vector<Bytes>&)> Damage;
    };
    const auto intact = [](std::vector<Bytes>&) {};
    // 16 rows per strip gives 32 strips for 512 rows; the damaged strips at 3, 5, 17 and 30 are
    // all inside that range.
    const Case cases[] = {
        {"RGB with predictor 2", 1024, 512, 3, 16, true, intact},
        {"RGB rows that need padding, last strip shorter", 1023, 509, 3, 16, false, intact},
        {"grey decoded straight into the scan lines", 1024, 1100, 1, 8, true, intact},
        {"a corrupt strip in the middle", 1024, 512, 3, 16, true, [](std::vector<Bytes>& s) { s[17] = {1, 2, 3}; }},
        {"a strip that inflates to fewer rows", 1024, 512, 3, 16, false,
         [](std::vector<Bytes>& s) { s[5] = Deflate(Bytes(1024 * 3 * 10, 7)); }},
        {"a strip that inflates to more rows", 1024, 512, 3, 16, false,
         [](std::vector<Bytes>& s) { s[30] = Deflate(Bytes(1024 * 3 * 20, 7)); }},
        {"bytes after a strip's stream", 1024, 512, 3, 16, false,
         [](std::vector<Bytes>& s) { s[3].insert(s[3].end(), {9, 9, 9}); }},
        {"the file ends inside the last strip", 1024, 512, 3, 16, false,
         [](std::vector<Bytes>& s) { s.back().resize(s.back().size() / 2); }},
    };
    for (const Case& c : cases) {
        const size_t rowBytes = size_t{c.Width} * c.Samples;
        std::vector<Bytes> strips;
        for (uint32_t first = 0; first < c.Height; first += c.RowsPerStrip) {
            Bytes raw;
            for (uint32_t y = first; y < std::min(c.Height, first + c.RowsPerStrip); ++y)
                for (uint32_t x = 0; x < c.Width; ++x)
                    for (uint32_t k = 0; k < c.Samples; ++k) raw.push_back(uint8_t(Ramp(x, y, k) ^ (x * y >> 5)));
            // With a predictor, each strip is differenced over whole picture rows before it is
            // deflated.
            strips.push_back(c.Predictor ? Differenced(rowBytes, c.Samples)(raw) : Deflate(raw));
        }
        c.Damage(strips);
        std::vector<tiff::Entry> extra;
        if (c.Predictor) extra.push_back(tiff::Short(317, {2}));
        Bytes file = tiff::Build({.Width = c.Width, .Height = c.Height, .SamplesPerPixel = c.Samples,
                                  .Photometric = c.Samples == 3 ? 2u : 1u, .Compression = 8, .Strips = strips,
                                  .RowsPerStrip = {c.RowsPerStrip}, .Extra = extra});
        // The memory stream takes the two-thread path and the counting stream the
        // one-after-another path; everything they produce must be equal.
        const Outcome memory = decode(file, true), disk = decode(file, false);
        EXPECT_EQ(memory.Failure, disk.Failure) << c.Name;
        EXPECT_EQ(memory.Boxes, disk.Boxes) << c.Name;
        EXPECT_EQ(memory.ProgressRows, disk.ProgressRows) << c.Name;
        ASSERT_EQ(memory.Rows.size(), disk.Rows.size()) << c.Name;
        for (size_t y = 0; y < memory.Rows.size(); ++y) ASSERT_EQ(memory.Rows[y], disk.Rows[y]) << c.Name << ", row " << y;
        // A pointer comparison: only the first case, which is intact, also checks the row count
        // and the absence of boxes.
        if (c.Name == cases[0].Name) {
            // An intact picture gives one running event per row.
            EXPECT_EQ(memory.ProgressRows, int(c.Height));
            EXPECT_TRUE(memory.Boxes.empty());
        }
    }
}

// The colour converters write nothing for colour samples of 1, 2 or 4 bits: such pictures show
// black, not what the bitmap's memory held from the load before.
TEST(TIFFImage, ColourSamplesNoConverterReadsShowBlackNotTheMemoryBefore) {
    struct Case {
        const char* Name;
        tiff::Image Image;
    };
    const Case cases[] = {
        {"1-bit RGB", {.Width = 8, .Height = 4, .BitsPerSample = 1, .SamplesPerPixel = 3, .Photometric = 2,
                       .Strips = {Bytes(12, 0xFF)}}},
        {"4-bit RGB, deflate", {.Width = 8, .Height = 4, .BitsPerSample = 4, .SamplesPerPixel = 3, .Photometric = 2,
                                .Compression = 8, .Strips = {Deflate(Bytes(48, 0x77))}}},
        {"2-bit CMYK", {.Width = 8, .Height = 4, .BitsPerSample = 2, .SamplesPerPixel = 4, .Photometric = 5,
                        .Strips = {Bytes(32, 0x55)}}},
    };
    // A white 64 by 4 RGBA picture loaded first fills the bitmap's memory with 0xFF.
    const Bytes white = tiff::Build({.Width = 64, .Height = 4, .SamplesPerPixel = 4, .Photometric = 2,
                                     .Strips = {Bytes(64 * 4 * 4, 0xFF)}, .Extra = {tiff::Short(338, {2})}});
    for (const Case& c : cases) {
        TTIFFGraphic image;
        TReadOnlyMemoryStream first(white.data(), static_cast<int64_t>(white.size()));
        image.LoadFromStream(first);
        const Bytes file = tiff::Build(c.Image);
        TReadOnlyMemoryStream second(file.data(), static_cast<int64_t>(file.size()));
        // The second load into the same image must not show what the first load left.
        image.LoadFromStream(second);
        ASSERT_EQ(image.Width(), 8) << c.Name;
        int notBlack = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) notBlack += image.Pixel(x, y) != RGBColor(0, 0, 0);
        EXPECT_EQ(notBlack, 0) << c.Name;
    }
}

}  // namespace
}  // namespace kestrova
