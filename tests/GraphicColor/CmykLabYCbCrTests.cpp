#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "ColorTestSupport.h"
#include "GraphicStrings/GraphicStrings.h"

using namespace kestrova;
using namespace kestrova::test;
using CS = ColorScheme;
using Row = std::vector<uint8_t>;

namespace {

std::vector<uint8_t> SwappedWords(const std::vector<uint8_t>& words) {
    std::vector<uint8_t> swapped(words);
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}

// One interleaved pixel through a fresh manager; the target row starts filled with 0xEE.
Row ConvertPixel(CS source, unsigned s, CS target, unsigned t, ConversionFlags flags, const Row& pixel) {
    TColorManager m;
    Declare(m, source, s, target, t);
    m.SourceFlags = flags;
    const size_t targetSamples = target == CS::RGBA || target == CS::BGRA ? 4 : 3;
    Row out(targetSamples * t / 8, 0xEE);
    m.TranslateRow(pixel.data(), out.data(), 1, 0xFF);
    return out;
}

int8_t Signed(int v) { return static_cast<int8_t>(v); }
uint8_t Byte(int v) { return static_cast<uint8_t>(v); }

struct PixelCase {
    const char* name;
    CS source;
    ConversionFlags flags;
    Row pixel;
    std::array<uint8_t, 3> rgb;
};

// The worked examples of the four schemes, 8 bits into RGB.
TEST(ChannelConverters, ExamplesGiveTheirColours) {
    const std::vector<PixelCase> cases = {
        {"cmyk no ink is white", CS::CMYK, 0, {0, 0, 0, 0}, {255, 255, 255}},
        {"cmyk full cyan", CS::CMYK, 0, {255, 0, 0, 0}, {0, 255, 255}},
        {"cmyk full black", CS::CMYK, 0, {10, 200, 30, 255}, {0, 0, 0}},
        {"cmyk half cyan half black", CS::CMYK, 0, {128, 0, 0, 128}, {63, 127, 127}},
        {"lab white", CS::CIELab, 0, {100, 0, 0}, {255, 255, 255}},
        {"lab mid grey", CS::CIELab, 0, {50, 0, 0}, {47, 47, 47}},
        {"lab black", CS::CIELab, 0, {0, 0, 0}, {0, 0, 0}},
        {"lab linear part", CS::CIELab, 0, {5, 0, 0}, {1, 1, 1}},
        {"lab signed chroma", CS::CIELab, 0, {50, 20, Byte(Signed(-30))}, {53, 40, 101}},
        {"lab chroma byte 0x80 is -128", CS::CIELab, 0, {50, 0x80, 0}, {0, 84, 43}},
        {"lab lightness byte 255 is 100", CS::CIELab, LabLightnessByte, {255, 0, 0}, {255, 255, 255}},
        {"lab unsigned chroma", CS::CIELab, LabChromaUnsigned, {50, 148, 98}, {53, 40, 101}},
        {"lab unsigned chroma 128 is 0", CS::CIELab, LabChromaUnsigned, {50, 128, 128}, {47, 47, 47}},
        {"ycbcr centre", CS::YCbCr, 0, {128, 128, 128}, {128, 128, 128}},
        {"ycbcr saturated red", CS::YCbCr, 0, {255, 128, 255}, {255, 164, 255}},
        {"ycbcr clipped blue", CS::YCbCr, 0, {90, 60, 200}, {191, 62, 0}},
        {"photo ycc offsets 156 and 137", CS::PhotoYCC, 0, {128, 128, 128}, {115, 144, 78}},
        {"photo ycc other pixel", CS::PhotoYCC, 0, {90, 60, 200}, {178, 78, 0}},
    };
    for (const auto& c : cases) {
        const Row rgb = ConvertPixel(c.source, 8, CS::RGB, 8, c.flags, c.pixel);
        EXPECT_EQ(rgb, Row(c.rgb.begin(), c.rgb.end())) << c.name;
        const Row bgr = ConvertPixel(c.source, 8, CS::BGR, 8, c.flags, c.pixel);
        EXPECT_EQ(bgr, Row({c.rgb[2], c.rgb[1], c.rgb[0]})) << c.name;
    }
}

struct WideCase {
    const char* name;
    CS source;
    unsigned s, t;
    ConversionFlags flags;
    Row pixel;                   // as stored, 16-bit samples in the machine's order
    std::vector<uint16_t> rgb;  // red, green, blue
};

// The 16-bit paths: reduced, widened, and the fixed Photo YCC equations for 16 into 16.
TEST(ChannelConverters, SixteenBitPathsGiveTheirValues) {
    const std::vector<WideCase> cases = {
        {"cmyk 16 to 8", CS::CMYK, 16, 8, 0, Words({30000, 0, 65535, 10000}), {118, 217, 0}},
        {"cmyk 16 to 16", CS::CMYK, 16, 16, 0, Words({30000, 0, 0, 10000}), {30112, 55535, 55535}},
        {"cmyk 8 to 16", CS::CMYK, 8, 16, 0, {128, 0, 0, 128}, {63 * 257, 127 * 257, 127 * 257}},
        {"lab 8 to 16", CS::CIELab, 8, 16, 0, {50, 20, Byte(Signed(-30))}, {53 * 257, 40 * 257, 101 * 257}},
        // 16-bit L*a*b* samples are used as their values: L 50, a 20, b -30.
        {"lab 16 signed", CS::CIELab, 16, 8, 0, Words({50, 20, 0xFFE2}), {53, 40, 101}},
        // Unsigned 16-bit chroma is offset by 32768 in steps of 1/256 (a 20, b -30), and scaled
        // 16-bit lightness spans 0..65535 (32768 is L 50), as Photoshop stores 16-bit Lab.
        {"lab 16 unsigned", CS::CIELab, 16, 8, LabChromaUnsigned, Words({50, 37888, 25088}), {53, 40, 101}},
        {"lab 16 scaled lightness", CS::CIELab, 16, 8, LabLightnessByte | LabChromaUnsigned,
         Words({32768, 37888, 25088}), {53, 40, 101}},
        {"lab 16 scaled white", CS::CIELab, 16, 8, LabLightnessByte | LabChromaUnsigned,
         Words({65535, 32768, 32768}), {255, 255, 255}},
        {"ycbcr 16 to 8 reduces first", CS::YCbCr, 16, 8, 0, Words({65534, 128 * 257, 65535}),
         {255, 163, 254}},
        {"ycbcr 8 to 16", CS::YCbCr, 8, 16, 0, {128, 128, 128}, {128 * 257, 128 * 257, 128 * 257}},
        {"ycbcr 16 to 16 neutral", CS::YCbCr, 16, 16, 0, Words({30000, 40092, 35209}), {40752, 40752, 40752}},
        {"photo ycc 16 to 16", CS::PhotoYCC, 16, 16, 0, Words({20000, 30000, 50000}), {54110, 17797, 4785}},
        {"photo ycc 16 to 16 limits", CS::PhotoYCC, 16, 16, 0, Words({0, 0, 65535}), {55239, 0, 0}},
    };
    for (const auto& c : cases) {
        const Row out = ConvertPixel(c.source, c.s, CS::RGB, c.t, c.flags, c.pixel);
        std::vector<uint16_t> rgb;
        for (size_t i = 0; i < 3; ++i) rgb.push_back(c.t == 8 ? out[i] : WordAt(out, i));
        EXPECT_EQ(rgb, c.rgb) << c.name;
    }
}

// Big-endian 16-bit rows (Photoshop files, "MM" TIFF files) give the same colours as the
// same values stored in the machine's order, and different ones when the flag is missing.
TEST(ChannelConverters, SwapSampleBytesReadsBigEndianSamples) {
    struct Case {
        CS source;
        Row pixel;  // 16-bit samples in the machine's order
    };
    const std::vector<Case> cases = {
        {CS::CMYK, Words({30000, 1000, 50000, 2000})},
        {CS::CIELab, Words({50, 20, 0xFFE2})},
        {CS::YCbCr, Words({40000, 20000, 50000})},
        {CS::PhotoYCC, Words({20000, 30000, 50000})},
    };
    for (const auto& c : cases) {
        const Row& native = c.pixel;
        const Row bigEndian = SwappedWords(native);
        for (unsigned t : {8u, 16u}) {
            const Row expected = ConvertPixel(c.source, 16, CS::BGR, t, 0, native);
            EXPECT_EQ(ConvertPixel(c.source, 16, CS::BGR, t, SwapSampleBytes, bigEndian), expected)
                << ColorSchemeName(c.source) << " into " << t;
            EXPECT_NE(ConvertPixel(c.source, 16, CS::BGR, t, 0, bigEndian), expected)
                << ColorSchemeName(c.source) << " into " << t;
        }
    }
}

TEST(ChannelConverters, ChromaTablesFromTheWeights) {
    TColorManager m;
    Declare(m, CS::YCbCr, 8, CS::BGR, 8);
    Row out(3);
    m.TranslateRow(Row{0, 0, 0}.data(), out.data(), 1);
    ASSERT_EQ(m.CrToRed.size(), 256u);
    auto entries = [&](size_t i) {
        return std::array<int32_t, 4>{m.CrToRed[i], m.CbToBlue[i], m.CrToGreen[i], m.CbToGreen[i]};
    };
    EXPECT_EQ(entries(0), (std::array<int32_t, 4>{-179, -227, 91, 44}));
    EXPECT_EQ(entries(128), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(entries(255), (std::array<int32_t, 4>{178, 225, -91, -44}));

    // The Photo-CD weights with the Photo YCC offsets.
    const float weights[] = {0.2125f, 0.7154f, 0.0721f};
    m.ConfigureYCbCr(weights, 2, 2);
    m.SetSourceScheme(CS::PhotoYCC);
    m.TranslateRow(Row{0, 0, 0}.data(), out.data(), 1);
    EXPECT_EQ(entries(0), (std::array<int32_t, 4>{-216, -290, 64, 29}));
    EXPECT_EQ(entries(255), (std::array<int32_t, 4>{186, 184, -55, -19}));
    EXPECT_EQ(m.CrToRed[137], 0);
    EXPECT_EQ(m.CbToBlue[156], 0);
}

// New weights reach the tables only with the next selection, after a layout change.
TEST(ChannelConverters, NewWeightsWaitForTheNextSelection) {
    TColorManager m;
    Declare(m, CS::YCbCr, 8, CS::RGB, 8);
    const Row pixel{90, 60, 200};
    Row out(3);
    m.TranslateRow(pixel.data(), out.data(), 1);
    EXPECT_EQ(out, Row({191, 62, 0}));

    const float weights[] = {0.2125f, 0.7154f, 0.0721f};
    m.ConfigureYCbCr(weights, 1, 1);
    m.TranslateRow(pixel.data(), out.data(), 1);
    EXPECT_EQ(out, Row({191, 62, 0}));

    m.SetTargetScheme(CS::RGBA);
    m.SetTargetScheme(CS::RGB);
    m.TranslateRow(pixel.data(), out.data(), 1);
    EXPECT_NE(out, Row({191, 62, 0}));
}

// Weights read from a file may be anything; the tables stay finite and rows convert.
TEST(ChannelConverters, DegenerateWeightsStillConvert) {
    for (float green : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f}) {
        TColorManager m;
        const float weights[] = {0.5f, green, 1e30f};
        m.ConfigureYCbCr(weights, 1, 1);
        Declare(m, CS::YCbCr, 8, CS::RGB, 8);
        Row out(3 * 4);
        const Row pixels{0, 0, 0, 255, 255, 255, 128, 128, 128, 10, 250, 3};
        m.TranslateRow(pixels.data(), out.data(), 4);
        EXPECT_EQ(m.CrToGreen.size(), 256u);
    }
}

// Every converter: RGBA and BGRA targets advance four samples per pixel and keep the alpha
// sample; masked pixels keep their target and take no source pixel.
TEST(ChannelConverters, AlphaTargetsAndMasksKeepUntouchedSamples) {
    struct Case {
        CS source;
        Row pixel;
        std::array<uint8_t, 3> rgb;
    };
    const std::vector<Case> cases = {
        {CS::CMYK, {128, 0, 0, 128}, {63, 127, 127}},
        {CS::CIELab, {50, 20, Byte(Signed(-30))}, {53, 40, 101}},
        {CS::YCbCr, {255, 128, 255}, {255, 164, 255}},
        {CS::PhotoYCC, {128, 128, 128}, {115, 144, 78}},
    };
    for (const auto& c : cases) {
        for (unsigned t : {8u, 16u}) {
            for (CS target : {CS::RGBA, CS::BGRA}) {
                TColorManager m;
                Declare(m, c.source, 8, target, t);
                // Mask 0x88 over 8 pixels: pixels 0 and 4 from the first two source pixels.
                Row source = c.pixel;
                source.insert(source.end(), c.pixel.begin(), c.pixel.end());
                const size_t sample = t / 8;
                Row out(8 * 4 * sample, 0xEE);
                m.TranslateRow(source.data(), out.data(), 8, 0x88);
                for (size_t i = 0; i < 8; ++i) {
                    for (size_t k = 0; k < 4; ++k) {
                        const size_t at = (i * 4 + k) * sample;
                        const bool written = (i == 0 || i == 4) && k < 3;
                        const size_t channel = target == CS::RGBA ? k : 2 - k;
                        const unsigned want = written ? c.rgb[channel] * (t == 16 ? 257u : 1u) : 0xEEEEu;
                        const unsigned got = t == 8 ? (written ? out[at] : out[at] * 0x101u) : WordAt(out, at / 2);
                        EXPECT_EQ(got, want) << ColorSchemeName(c.source) << " pixel " << i << " sample " << k;
                    }
                }
            }
        }
    }
}

// Every (ink, black) pair of 8-bit interleaved CMYK in each ink position into RGB and BGR;
// the row is long enough for the vector loop and leaves a tail after it. Each colour is
// (255 - ink) (255 - black) div 255.
TEST(ChannelConverters, EveryEightBitCmykPairGivesItsColour) {
    constexpr uint32_t count = 65536 + 11;
    Row source(count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = i & 0xFF;
        source[4 * i] = Byte(c);
        source[4 * i + 1] = Byte(255 - c);
        source[4 * i + 2] = Byte(c * 37);
        source[4 * i + 3] = Byte(i >> 8);
    }
    for (CS target : {CS::RGB, CS::BGR}) {
        TColorManager m;
        Declare(m, CS::CMYK, 8, target, 8);
        Row out(count * 3);
        m.TranslateRow(source.data(), out.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = source[4 * i + 3];
            for (unsigned ink = 0; ink < 3; ++ink) {
                const size_t at = 3 * i + (target == CS::BGR ? 2 - ink : ink);
                ASSERT_EQ(out[at], (255 - source[4 * i + ink]) * (255 - k) / 255)
                    << "pixel " << i << " ink " << ink << " " << ColorSchemeName(target);
            }
        }
    }
}

// Planes are taken for four pointers with CMYK and for more than one with the others; CMYK
// with three pointers reads interleaved data at the first; a planar row that names too few
// planes writes nothing.
TEST(ChannelConverters, PlanarAndInterleavedSources) {
    const Row c{128, 0}, mg{0, 255}, y{0, 0}, k{128, 0};
    TColorManager m;
    Declare(m, CS::CMYK, 8, CS::RGB, 8);
    Row out(6, 0xEE);
    Translate(m, {c.data(), mg.data(), y.data(), k.data()}, out.data(), 2);
    EXPECT_EQ(out, Row({63, 127, 127, 255, 0, 255}));

    const Row interleaved{128, 0, 0, 128, 0, 255, 0, 0};
    Row three(6, 0xEE);
    Translate(m, {interleaved.data(), mg.data(), y.data()}, three.data(), 2);
    EXPECT_EQ(three, Row({63, 127, 127, 255, 0, 255}));

    const Row yPlane{128, 255}, cbPlane{128, 128}, crPlane{128, 255};
    Declare(m, CS::YCbCr, 8, CS::RGB, 8);
    Row planar(6, 0xEE);
    Translate(m, {yPlane.data(), cbPlane.data(), crPlane.data()}, planar.data(), 2);
    EXPECT_EQ(planar, Row({128, 128, 128, 255, 164, 255}));

    Row two(6, 0xEE);
    Translate(m, {yPlane.data(), cbPlane.data()}, two.data(), 2);
    EXPECT_EQ(two, Row(6, 0xEE));
}

// Sizes other than 8 and 16 bits leave the row untouched; gamma is never applied.
TEST(ChannelConverters, OtherSizesWriteNothingAndGammaIsIgnored) {
    for (CS source : {CS::CMYK, CS::CIELab, CS::YCbCr, CS::PhotoYCC}) {
        for (auto [s, t] : {std::pair{12u, 8u}, std::pair{8u, 4u}}) {
            TColorManager m;
            Declare(m, source, s, CS::BGR, t);
            const Row pixel(8, 100);
            Row out(6, 0xEE);
            m.TranslateRow(pixel.data(), out.data(), 1);
            EXPECT_EQ(out, Row(6, 0xEE)) << ColorSchemeName(source) << " " << s << " into " << t;
        }
    }
    TColorManager m;
    Declare(m, CS::YCbCr, 8, CS::RGB, 8);
    m.TargetFlags = UseGammaTable;
    Row out(3);
    m.TranslateRow(Row{128, 128, 128}.data(), out.data(), 1);
    EXPECT_EQ(out, Row({128, 128, 128}));
}

// Selection: these sources bind by target; CMY has no converter; the chroma tables are
// built even when the target finds none.
TEST(ChannelConverters, SelectionByTarget) {
    struct Case {
        CS source, target;
        RowConverterKind kind;
    };
    const std::vector<Case> cases = {
        {CS::CMYK, CS::RGB, RowConverterKind::ConvertCmykToRgb},
        {CS::CMYK, CS::BGRA, RowConverterKind::ConvertCmykToBgr},
        {CS::CIELab, CS::RGBA, RowConverterKind::ConvertLabToRgb},
        {CS::CIELab, CS::BGR, RowConverterKind::ConvertLabToBgr},
        {CS::YCbCr, CS::RGB, RowConverterKind::ConvertYCbCrToRgb},
        {CS::YCbCr, CS::BGRA, RowConverterKind::ConvertYCbCrToBgr},
        {CS::PhotoYCC, CS::RGBA, RowConverterKind::ConvertPhotoYccToRgb},
        {CS::PhotoYCC, CS::BGR, RowConverterKind::ConvertPhotoYccToBgr},
        {CS::CMY, CS::BGR, RowConverterKind::None},
        {CS::YCbCr, CS::CMYK, RowConverterKind::None},
    };
    for (const auto& c : cases) {
        TColorManager m;
        Declare(m, c.source, 8, c.target, 8);
        Row pixel(4, 0), out(4, 0);
        const std::string error = ConversionError([&] { m.TranslateRow(pixel.data(), out.data(), 1); });
        EXPECT_EQ(m.SelectedConverter(), c.kind) << ColorSchemeName(c.source) << " to " << ColorSchemeName(c.target);
        EXPECT_EQ(error, c.kind == RowConverterKind::None ? GraphicStrings::gesConversionUnsupported : "");
    }
    TColorManager m;
    Declare(m, CS::PhotoYCC, 8, CS::CMYK, 8);
    Row pixel(3, 0), out(3, 0);
    ConversionError([&] { m.TranslateRow(pixel.data(), out.data(), 1); });
    EXPECT_EQ(m.CbToBlue.size(), 256u);
}

}  // namespace
