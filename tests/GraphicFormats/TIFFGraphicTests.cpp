#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "GraphicFormats/TIFFBuilder.h"
#include "GraphicFormats/TIFFGraphic.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/Exceptions.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
namespace tiff = test::tiff;

std::unique_ptr<TTIFFGraphic> Load(const Bytes& file) {
    auto image = std::make_unique<TTIFFGraphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

// The message of the exception a load raises, or "" when it succeeds.
std::string LoadFailure(const Bytes& file) {
    try {
        Load(file);
    } catch (const Exception& e) {
        return e.Message;
    }
    return "";
}

bool Probe(const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    return TTIFFGraphic::ProbeStream(stream);
}

// Properties of directory `index`, and ReadProperties' answer.
bool ReadProps(const Bytes& file, uint32_t index, TImageProperties& props) {
    TTIFFGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    const bool found = image.ReadProperties(stream, index);
    props = image.Properties;
    return found;
}

TImageProperties PropsOf(const tiff::Image& image, bool bigEndian = false) {
    TImageProperties props;
    EXPECT_TRUE(ReadProps(tiff::Build(image, bigEndian), 0, props));
    return props;
}

TColor Grey(uint8_t v) { return RGBColor(v, v, v); }

Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// A PackBits stream of literal runs only.
Bytes Literal(const Bytes& raw) {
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
    struct Case {
        const char* Name;
        Bytes File;
        bool Expected;
    };
    const Case cases[] = {
        {"little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0, 0}, true},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8, 0}, true},
        {"exactly 8 bytes", {'I', 'I', 42, 0, 8, 0, 0, 0}, false},
        {"offset not below the size", {'I', 'I', 42, 0, 9, 0, 0, 0, 0}, false},
        {"negative offset", {'I', 'I', 42, 0, 0, 0, 0, 0x80, 0}, false},
        {"version 43", {'I', 'I', 43, 0, 8, 0, 0, 0, 0}, false},
        {"big-endian version read little-endian", {'M', 'M', 42, 0, 0, 0, 0, 8, 0}, false},
        {"mixed mark", {'I', 'M', 42, 0, 8, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Probe(c.File), c.Expected) << c.Name;
}

TEST(TIFFProbe, RestoresThePosition) {
    const Bytes file = {0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0};
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(2);
    EXPECT_TRUE(TTIFFGraphic::ProbeStream(stream));
    EXPECT_EQ(stream.Position(), 2);
}

// ------------------------------------------------------------------ directories

TEST(TIFFDirectories, ReadPropertiesReachesEachDirectoryOfABigEndianChain) {
    tiff::Builder b(true);
    b.Directory({tiff::Long(256, {5}), tiff::Long(257, {6})});
    b.Directory({tiff::Short(257, {9}), tiff::Short(256, {7}), tiff::Short(259, {32773})});
    const Bytes file = b.Build();
    TImageProperties props;
    ASSERT_TRUE(ReadProps(file, 0, props));
    EXPECT_EQ(props.Width, 5);
    EXPECT_EQ(props.Height, 6);
    EXPECT_NE(props.ImageFlags & BigEndianData, 0);
    ASSERT_TRUE(ReadProps(file, 1, props));  // entries out of order are sorted first
    EXPECT_EQ(props.Width, 7);
    EXPECT_EQ(props.Height, 9);
    EXPECT_EQ(props.Compression, CompressionKind::PackBits);
    EXPECT_FALSE(ReadProps(file, 2, props));
}

TEST(TIFFDirectories, FalseForBadVersionZeroSizesAndALoopingChain) {
    TImageProperties props;
    Bytes badVersion = tiff::Build({});
    badVersion[2] = 43;
    EXPECT_FALSE(ReadProps(badVersion, 0, props));
    EXPECT_EQ(props.FormatVersion, 43u);
    EXPECT_FALSE(ReadProps(tiff::Build({.Width = 0}), 0, props));

    // The directory's next-directory link points back at itself.
    tiff::Builder b;
    const uint32_t at = b.Directory({tiff::Long(256, {1}), tiff::Long(257, {1})});
    Bytes looping = b.Build();
    looping[at + 2 + 2 * 12] = static_cast<uint8_t>(at);
    EXPECT_FALSE(ReadProps(looping, 1000000, props));
}

TEST(TIFFDirectories, ADirectoryBeyondTheEndRaisesTheStreamReadError) {
    const Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0};  // five entries announced, none there
    EXPECT_EQ(LoadFailure(file), "Stream read error");
}

TEST(TIFFDirectories, PropertiesFromTagsAndTheirDefaults) {
    const TImageProperties plain = PropsOf({.Width = 3, .Height = 7});
    EXPECT_EQ(plain.StripRowCounts, (std::vector<uint32_t>{7}));
    EXPECT_EQ(plain.FormatVersion, 42u);
    EXPECT_EQ(plain.FirstIFDOffset, 8u);
    EXPECT_EQ(plain.PlanarConfiguration, 1u);
    EXPECT_EQ(plain.JpegTablesMode, 3u);
    EXPECT_EQ(plain.YCbCrSubSampling, (TByteArray{2, 2}));

    EXPECT_EQ(PropsOf({.Height = 7, .RowsPerStrip = {0xFFFFFFFF}}).StripRowCounts, (std::vector<uint32_t>{7}));
    EXPECT_EQ(PropsOf({.Height = 7, .RowsPerStrip = {2, 5}}).StripRowCounts, (std::vector<uint32_t>{2, 5}));

    const TImageProperties flags = PropsOf({.Photometric = 0, .Extra = {tiff::Short(266, {2})}});
    EXPECT_EQ(flags.ImageFlags, ZeroIsWhite | LsbFirstBits);
    const TImageProperties tiled = PropsOf({.Extra = {tiff::Short(322, {16}), tiff::Short(323, {16})}});
    EXPECT_EQ(tiled.ImageFlags & TiledData, TiledData);
    EXPECT_EQ(tiled.TileWidth, 16u);
}

TEST(TIFFDirectories, ExtraSamplesSetAlphaOnlyForValuesUpToTwo) {
    const std::pair<std::vector<uint32_t>, bool> cases[] = {{{1}, true}, {{2}, true}, {{0}, true}, {{3}, false},
                                                            {{1, 3}, false}};
    for (const auto& [values, alpha] : cases)
        EXPECT_EQ(PropsOf({.SamplesPerPixel = 2, .Extra = {tiff::Short(338, values)}}).HasAlphaChannel, alpha)
            << values.size() << " " << values[0];
}

TEST(TIFFDirectories, PhotometricAndCompressionCodes) {
    const std::pair<uint32_t, ColorScheme> schemes[] = {{0, ColorScheme::Gray}, {1, ColorScheme::Gray},
                                                        {3, ColorScheme::Indexed}, {4, ColorScheme::Unknown},
                                                        {5, ColorScheme::CMYK}, {6, ColorScheme::YCbCr},
                                                        {7, ColorScheme::Unknown}, {8, ColorScheme::CIELab},
                                                        {9, ColorScheme::Unknown}};
    for (const auto& [code, scheme] : schemes) EXPECT_EQ(PropsOf({.Photometric = code}).Scheme, scheme) << code;
    EXPECT_EQ(PropsOf({.SamplesPerPixel = 3, .Photometric = 2}).Scheme, ColorScheme::RGB);
    EXPECT_EQ(PropsOf({.SamplesPerPixel = 4, .Photometric = 2}).Scheme, ColorScheme::RGBA);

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
    const uint32_t doubleBits[2] = {0x40591000, 0x00000000};  // 100.25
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
    for (bool bigEndian : {false, true})
        for (const Case& c : cases)
            EXPECT_FLOAT_EQ(PropsOf({.Extra = {c.Entry}}, bigEndian).XResolution, c.Expected)
                << c.Name << (bigEndian ? " MM" : " II");
    const TImageProperties cm = PropsOf({.Extra = {tiff::Typed(282, tiff::RATIONAL, {100, 1}),
                                                   tiff::Typed(283, tiff::RATIONAL, {50, 1}), tiff::Short(296, {3})}});
    EXPECT_FLOAT_EQ(cm.XResolution, 254.0f);
    EXPECT_FLOAT_EQ(cm.YResolution, 127.0f);
}

TEST(TIFFDirectories, RealListValuesAreTruncatedAndNaNIsZero) {
    const uint32_t twoAndAHalf = 0x40200000, notANumber = 0x7FC00000, negative = 0xC0000000;
    EXPECT_EQ(PropsOf({.Extra = {tiff::Typed(278, tiff::FLOAT, {twoAndAHalf, notANumber, negative})}}).StripRowCounts,
              (std::vector<uint32_t>{2, 0, 0}));
    EXPECT_EQ(PropsOf({.Extra = {tiff::Typed(278, tiff::RATIONAL, {7, 2, 9, 0})}}, true).StripRowCounts,
              (std::vector<uint32_t>{3, 0}));
}

TEST(TIFFDirectories, ValuesAtOffsetsOutsideTheFileAreNotRead) {
    // RowsPerStrip claims a billion values at an offset past the end; the width is a LONG
    // list of two values, which the reader answers with its raw value field.
    const TImageProperties props =
        PropsOf({.Height = 4, .Extra = {tiff::Raw(278, tiff::LONG, 1000000000, 0x7FFFFFF0),
                                        tiff::Raw(530, tiff::SHORT, 0xFFFFFFFF, 0xFFFFFF00)}});
    EXPECT_EQ(props.StripRowCounts, (std::vector<uint32_t>{4}));
}

// ------------------------------------------------------------------ images

TEST(TIFFImage, UncompressedGreyStripsInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        const auto image = Load(tiff::Build({.Width = 3, .Height = 3, .Strips = {{1, 2, 3, 4, 5, 6}, {7, 8, 9}},
                                             .RowsPerStrip = {2}}, bigEndian));
        ASSERT_EQ(image->PixelFormat(), BitmapFormat::Indexed8);
        EXPECT_EQ(image->Pixel(0, 0), Grey(1));
        EXPECT_EQ(image->Pixel(2, 1), Grey(6));
        EXPECT_EQ(image->Pixel(1, 2), Grey(8));
        EXPECT_EQ(image->Properties.RowCursor, 3u);
        EXPECT_EQ(image->Properties.StripTotal, 2u);
    }
}

TEST(TIFFImage, RgbAndRgbaOfBothSampleSizes) {
    const auto rgb = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 3, .Photometric = 2,
                                       .Strips = {{10, 20, 30, 40, 50, 60}}}));
    EXPECT_EQ(rgb->PixelFormat(), BitmapFormat::Rgb24);
    EXPECT_EQ(rgb->Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(rgb->Pixel(1, 0), RGBColor(40, 50, 60));

    // 16-bit samples of a big-endian file: the high byte is kept.
    const auto wide = Load(tiff::Build({.BitsPerSample = 16, .SamplesPerPixel = 3, .Photometric = 2,
                                        .Strips = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}}, true));
    EXPECT_EQ(wide->Pixel(0, 0), RGBColor(0x12, 0x56, 0x9A));

    const auto rgba = Load(tiff::Build({.SamplesPerPixel = 4, .Photometric = 2, .Strips = {{1, 2, 3, 4}},
                                        .Extra = {tiff::Short(338, {2})}}));
    EXPECT_EQ(rgba->PixelFormat(), BitmapFormat::Rgb32);
    EXPECT_EQ(rgba->Pixel(0, 0), RGBColor(1, 2, 3));
}

TEST(TIFFImage, TheDataMayStartAnywhereInTheStream) {
    // As in an EPS file: offsets count from the TIFF header, not from the stream's start.
    const Bytes tiffData = tiff::Build({.Width = 2, .Strips = {{77, 88}}});
    Bytes file(13, 0xEE);
    file.insert(file.end(), tiffData.begin(), tiffData.end());
    TTIFFGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(13);
    image.ReadImage(stream);
    EXPECT_EQ(image.Pixel(1, 0), Grey(88));
}

TEST(TIFFImage, PackBitsAndDeflateStrips) {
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
        const Bytes strip = bits == 8 ? Bytes{200, 0, 50, 255} : Bytes{200, 200, 0, 0, 50, 50, 255, 255};
        const auto image = Load(tiff::Build({.Width = 2, .BitsPerSample = bits, .SamplesPerPixel = 2,
                                             .Strips = {strip}, .Extra = {tiff::Short(338, {1})}}, true));
        EXPECT_EQ(image->PixelFormat(), BitmapFormat::Indexed8) << bits;
        EXPECT_EQ(image->Pixel(0, 0), Grey(200)) << bits;
        EXPECT_EQ(image->Pixel(1, 0), Grey(50)) << bits;
    }
}

TEST(TIFFImage, OneAndTwoBitGreyWithBothPhotometrics) {
    const auto black = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Strips = {{0xF0}}}));
    EXPECT_EQ(black->PixelFormat(), BitmapFormat::Indexed1);
    EXPECT_EQ(black->Pixel(0, 0), Grey(255));
    EXPECT_EQ(black->Pixel(7, 0), Grey(0));
    const auto white = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Photometric = 0, .Strips = {{0xF0}}}));
    EXPECT_EQ(white->Pixel(0, 0), Grey(0));
    EXPECT_EQ(white->Pixel(7, 0), Grey(255));

    // 2-bit samples 0, 1, 2, 3 widen to a 4-bit bitmap with the grey levels spread.
    const auto twoBit = Load(tiff::Build({.Width = 4, .BitsPerSample = 2, .Strips = {{0x1B}}}));
    EXPECT_EQ(twoBit->PixelFormat(), BitmapFormat::Indexed4);
    const uint8_t levels[] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(twoBit->Pixel(x, 0), Grey(levels[x])) << x;
}

// A ColorMap of `colors` entries per table, colour i = (i, 2i, 3i) scaled to 16 bits.
tiff::Entry ColorMapOf(uint32_t colors) {
    std::vector<uint32_t> words(3 * colors);
    for (uint32_t i = 0; i < colors; ++i) {
        words[i] = (i & 0xFF) * 257;
        words[colors + i] = ((2 * i) & 0xFF) * 257;
        words[2 * colors + i] = ((3 * i) & 0xFF) * 257;
    }
    return tiff::Short(320, words);
}

TEST(TIFFImage, FillOrderTwoReversesTheBitsOfStoredBytes) {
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
        const auto image = Load(tiff::Build({.Width = 8, .BitsPerSample = 1, .Photometric = 0, .Compression = 2,
                                             .Strips = {{static_cast<uint8_t>(lsbFirst ? 0x6D : 0xB6)}},
                                             .Extra = {tiff::Short(266, {lsbFirst ? 2u : 1u})}}));
        EXPECT_EQ(image->Pixel(3, 0), Grey(255)) << lsbFirst;
        EXPECT_EQ(image->Pixel(4, 0), Grey(0)) << lsbFirst;
    }
}

TEST(TIFFImage, PaletteImagesOfEachIndexSize) {
    for (bool bigEndian : {false, true}) {
        const auto four = Load(tiff::Build({.Width = 2, .BitsPerSample = 4, .Photometric = 3, .Strips = {{0x2F}},
                                            .Extra = {ColorMapOf(16)}}, bigEndian));
        EXPECT_EQ(four->PixelFormat(), BitmapFormat::Indexed4);
        EXPECT_EQ(four->Palette().size(), 16u);
        EXPECT_EQ(four->Pixel(0, 0), RGBColor(2, 4, 6));
        EXPECT_EQ(four->Pixel(1, 0), RGBColor(15, 30, 45));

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
    const auto image = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 3, .Photometric = 2,
                                         .Strips = {{10, 40}, {20, 50}, {30, 60}},
                                         .Extra = {tiff::Short(284, {2})}}));
    EXPECT_EQ(image->Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(image->Pixel(1, 0), RGBColor(40, 50, 60));
    // Planar grey with alpha shows its first plane.
    const auto grey = Load(tiff::Build({.Width = 2, .SamplesPerPixel = 2, .Strips = {{7, 9}, {255, 255}},
                                        .Extra = {tiff::Short(284, {2}), tiff::Short(338, {2})}}));
    EXPECT_EQ(grey->Pixel(1, 0), Grey(9));
}

TEST(TIFFImage, TiledImagesLoadEmpty) {
    const auto image = Load(tiff::Build({.Width = 16, .Height = 16, .Strips = {Bytes(256, 1)},
                                         .Extra = {tiff::Short(322, {16}), tiff::Short(323, {16})}}));
    EXPECT_EQ(image->Width(), 0);
    EXPECT_EQ(image->Height(), 0);
}

TEST(TIFFImage, RefusedCompressionsAndLayouts) {
    const std::string unsupported = "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";
    for (uint32_t code : {6u, 0u, 32766u, 34661u})
        EXPECT_EQ(LoadFailure(tiff::Build({.Compression = code, .Strips = {{1}}})), unsupported) << code;
    // LZW codes in the bit order of writers older than TIFF 6.0 (a clear code least
    // significant bit first).
    EXPECT_EQ(LoadFailure(tiff::Build({.Compression = 5, .Strips = {{0x00, 0x01, 0x0A}}})),
              GraphicStrings::gesLZWOldStyle);

    const std::string invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
    EXPECT_EQ(LoadFailure(tiff::Build({.Height = 0, .Strips = {{1}}})), invalid);
    // An RGB image of one sample per pixel would make the converter read past the row.
    EXPECT_EQ(LoadFailure(tiff::Build({.Width = 4, .Photometric = 2, .Strips = {{1, 2, 3, 4}}})),
              "Invalid color format in TIF/TIFF file.");
    EXPECT_NE(LoadFailure(tiff::Build({.Photometric = 4, .Strips = {{1}}})), "");
    EXPECT_NE(LoadFailure(tiff::Build({.BitsPerSample = 32, .Strips = {{1, 2, 3, 4}}})), "");
}

TEST(TIFFImage, SizesBeyondTheBitmapLimitAreRefusedBeforeAllocating) {
    try {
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
        ASSERT_NO_THROW(image = Load(tiff::Build(c.Image))) << c.Name;
        ASSERT_EQ(image->Height(), 3) << c.Name;
        EXPECT_EQ(image->Pixel(1, 2), Grey(0)) << c.Name;
    }
}

// A damaged LZW strip keeps the rows decoded before the damage and clears the rest; the
// image goes on with its next strip, and the user is warned once.
TEST(TIFFImage, DamagedLzwStripsKeepWhatWasDecodedAndWarnOnce) {
    test::MessageBoxRecorder boxes;
    const auto image = Load(tiff::Build({.Width = 2, .Height = 4, .Compression = 5,
                                         .Strips = {{0x80, 0x01, 0x40, 0xD0, 0x10},  // clear 5 6 end
                                                    {0x80, 0x01, 0xC0},              // clear 7, then nothing
                                                    {0x80, 0x02, 0x25, 0x80},        // clear 8, a code past the table
                                                    {0x80, 0x01, 0x40, 0xD0, 0x10}},
                                         .RowsPerStrip = {1}}));
    const TColor expected[4][2] = {{Grey(5), Grey(6)}, {Grey(7), Grey(0)}, {Grey(8), Grey(0)}, {Grey(5), Grey(6)}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(image->Pixel(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{std::string("Warning|") + GraphicStrings::gesLZWEndOfInput +
                                                    "|warning"});
}

TEST(TIFFImage, StripsWithoutByteCountsReachTheNextStripOrTheEnd) {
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
    const Bytes file = tiff::Build({.Width = 2, .Height = 2, .Compression = 32773, .Strips = {{0xFF, 5}, {0x01, 6, 7}},
                                    .RowsPerStrip = {1}});
    const Bytes plain = tiff::Build({.Width = 2, .Height = 2, .Strips = {{1, 2, 3}}});
    const auto path = std::filesystem::temp_directory_path() / "kestrova-tiff-file-stream.tif";
    for (const Bytes* bytes : {&file, &plain}) {
        test::WriteFile(path, *bytes);
        TTIFFGraphic fromFile;
        TFileStream stream(path.string());
        fromFile.LoadFromStream(stream);
        const auto fromMemory = Load(*bytes);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(fromFile.Pixel(x, y), fromMemory->Pixel(x, y)) << x << "," << y;
    }
    std::filesystem::remove(path);
}

TEST(TIFFImage, ProgressRunsFromPreparingThroughEveryRow) {
    std::vector<std::pair<TProgressStage, uint8_t>> seen;
    TTIFFGraphic image;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        seen.emplace_back(stage, percent);
    };
    const Bytes file = tiff::Build({.Width = 1, .Height = 2, .Strips = {{1, 2}}});
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    const std::vector<std::pair<TProgressStage, uint8_t>> expected = {
        {TProgressStage::ProgressStarting, 0}, {TProgressStage::ProgressEnding, 0},
        {TProgressStage::ProgressStarting, 0}, {TProgressStage::ProgressRunning, 50},
        {TProgressStage::ProgressRunning, 100}, {TProgressStage::ProgressEnding, 0}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kestrova
