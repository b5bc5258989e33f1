// 32-bit floating-point sources: linear light through the sRGB curve to 8-bit
// levels, alpha scaled straight, out-of-range values and NaN limited.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ColorTestSupport.h"
#include "GraphicStrings/GraphicStrings.h"

using namespace kestrova;
using namespace kestrova::test;
using CS = ColorScheme;
using K = RowConverterKind;
using Row = std::vector<uint8_t>;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
// NaN and the infinities appear as inputs below. NaN and negative infinity become 0, positive
// infinity becomes 255, and an alpha of NaN becomes 0.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Floats in the machine's order, or big-endian when `swapped`.
Row Floats(std::initializer_list<float> values, bool swapped = false) {
    Row bytes;
    for (float v : values) {
        uint32_t bits = std::bit_cast<uint32_t>(v);
        // Reversing the four bytes gives the big-endian pattern that SwapSampleBytes must turn
        // back.
        if (swapped) bits = __builtin_bswap32(bits);
        uint8_t b[4];
        // memcpy lays out the bytes in machine order, which the support header fixes as
        // little-endian.
        std::memcpy(b, &bits, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// The level a display shows for linear light v, worked out in double precision.
unsigned DisplayLevel(double v) {
    // The test is written as !(v > 0) so that NaN, which fails every comparison, yields 0 along
    // with zero and negative values.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    // Linear segment up to 0.0031308, then a 1/2.4 power with an offset. For v = 0.5: 0.5^(1/2.4)
    // is about 0.7492, times 1.055 minus 0.055 is about 0.7354, and times 255 is about 187.5,
    // which rounds to 188.
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    // floor(x + 0.5) rounds halves upwards.
    return static_cast<unsigned>(std::floor(e * 255 + 0.5));
}

// A 32-bit floating-point source; the flag comes before the sample size it allows.
void DeclareFloat(TColorManager& m, CS source, CS target, unsigned t, ConversionFlags flags = 0) {
    m.SourceFlags = static_cast<ConversionFlags>(FloatSamples | flags);
    Declare(m, source, 32, target, t);
}

// One sample per pixel on both sides, from 32-bit float grey to 8-bit grey. The output starts
// filled with 0xEE, so pixels the mask skips show as untouched.
Row GreyRow(const Row& source, uint32_t count, uint8_t mask = 0xFF, ConversionFlags flags = 0) {
    TColorManager m;
    DeclareFloat(m, CS::Gray, CS::Gray, 8, flags);
    m.SetSourceSampleCount(1);
    m.SetTargetSampleCount(1);
    Row out(count, 0xEE);
    m.TranslateRow(source.data(), out.data(), count, mask);
    return out;
}

// Readers of integer samples keep their refusal of 32 bits; only a source declared as
// floating point takes them.
TEST(FloatSamples, OnlyAFloatingPointSourceMayHave32Bits) {
    TColorManager m;
    // Without FloatSamples, 32 bits is refused and the source keeps 8.
    EXPECT_EQ(ConversionError([&] { m.SetSourceSampleBits(32); }), GraphicStrings::gesInvalidSampleDepth);
    EXPECT_EQ(m.SourceSampleBits(), 8);
    m.SourceFlags = FloatSamples;
    m.SetSourceSampleBits(32);
    EXPECT_EQ(m.SourceSampleBits(), 32);
    // Even with the flag, only exactly 32 is added to the accepted depths.
    for (unsigned bits : {31u, 33u, 64u})
        EXPECT_EQ(ConversionError([&] { m.SetSourceSampleBits(static_cast<uint8_t>(bits)); }),
                  GraphicStrings::gesInvalidSampleDepth)
            << bits;
    // The target side never accepts 32 bits, whatever the source flags are.
    EXPECT_EQ(ConversionError([&] { m.SetTargetSampleBits(32); }), GraphicStrings::gesInvalidSampleDepth);
    EXPECT_EQ(m.SourceSampleBits(), 32);
}

// Float sources have converters only from Gray to Gray and from RGB or RGBA to an 8-bit
// RGB-ordered or BGR-ordered target. A 16-bit target, GrayAlpha, Indexed, CMYK or CIELab sources,
// and a CMYK target all end with no converter and the unsupported message.
TEST(FloatSamples, SelectionTakesGreyAndRgbIntoEightBits) {
    const std::string& none = GraphicStrings::gesConversionUnsupported;
    struct Case {
        CS Source, Target;
        unsigned T;
        K Kind;
    } cases[] = {
        {CS::Gray, CS::Gray, 8, K::ConvertFloatGray},
        {CS::RGB, CS::BGR, 8, K::ConvertFloatRgbToBgr},
        {CS::RGBA, CS::BGRA, 8, K::ConvertFloatRgbToBgr},
        {CS::RGB, CS::RGB, 8, K::ConvertFloatRgbToRgb},
        {CS::RGBA, CS::RGBA, 8, K::ConvertFloatRgbToRgb},
        {CS::RGB, CS::BGR, 16, K::None},
        {CS::Gray, CS::Gray, 16, K::None},
        {CS::GrayAlpha, CS::Gray, 8, K::None},
        {CS::Indexed, CS::Indexed, 8, K::None},
        {CS::CMYK, CS::BGR, 8, K::None},
        {CS::CIELab, CS::BGR, 8, K::None},
        {CS::RGB, CS::CMYK, 8, K::None},
    };
    // The flag taken away after the size was set: 32-bit samples of no known kind.
    TColorManager bare;
    DeclareFloat(bare, CS::RGB, CS::BGR, 8);
    // With FloatSamples cleared, the stored size of 32 bits fits no integer converter, so
    // selection fails.
    bare.SourceFlags = 0;
    uint8_t in[12] = {}, out[3] = {};
    EXPECT_EQ(ConversionError([&] { bare.TranslateRow(in, out, 1); }), none);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ColorSchemeName(c.Source) << " to " << ColorSchemeName(c.Target) << " "
                                        << c.T);
        TColorManager m;
        DeclareFloat(m, c.Source, c.Target, c.T);
        uint8_t source[16] = {}, target[8] = {};
        const std::string error = ConversionError([&] { m.TranslateRow(source, target, 1); });
        EXPECT_EQ(m.SelectedConverter(), c.Kind);
        EXPECT_EQ(error, c.Kind == K::None ? none : "");
    }
}

// Each value is checked both through the converter and through DisplayLevel, so the table also
// pins the double-precision model. At the segment boundary, 12.92 x 0.0031308 x 255 is about 10.3,
// giving 10. Tiny denormals round to 0, and anything from 1 upwards, including infinity, gives
// 255.
TEST(FloatSamples, LinearLightShowsThroughTheDisplayCurve) {
    struct Case {
        float Value;
        uint8_t Level;
    } cases[] = {
        {0.0f, 0},   {1.0f, 255},    {0.5f, 188}, {0.18f, 118}, {0.0031308f, 10},
        {0.001f, 3}, {0.2158f, 128}, {-0.5f, 0},  {-0.0f, 0},   {1.5f, 255},
        {1e-30f, 0}, {Inf, 255},     {-Inf, 0},   {NaN, 0},     {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GreyRow(Floats({c.Value}), 1)[0], c.Level) << c.Value;
        EXPECT_EQ(DisplayLevel(c.Value), c.Level) << c.Value << " (the formula itself)";
    }
}

// Either side of every level's lower edge, and a sweep of the whole range,
// agree with the curve worked out in double precision.
TEST(FloatSamples, EveryLevelStartsWhereTheCurveRoundsUpToIt) {
    std::vector<float> values;
    for (unsigned k = 1; k < 256; ++k) {
        // The lower edge of level k is the encoded value (k - 0.5)/255, taken back to linear light
        // by the inverse curve. For k = 1, e is about 0.00196, which is below 0.04045, so the edge
        // is e/12.92, about 0.000152.
        const double e = (k - 0.5) / 255.0;
        const double edge = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
        const auto f = static_cast<float>(edge);
        // The float just below the edge, the edge itself and the float just above must all match
        // the model, so rounding agrees at every level boundary.
        values.insert(values.end(), {std::nextafter(f, -Inf), f, std::nextafter(f, Inf)});
    }
    // A sweep in steps of 1/20000 covers the values between the edges.
    for (unsigned i = 0; i <= 20000; ++i) values.push_back(static_cast<float>(i) / 20000.0f);
    Row source;
    for (float v : values) {
        const Row one = Floats({v});
        source.insert(source.end(), one.begin(), one.end());
    }
    // All the values pass through a single row of more than 20000 pixels.
    const Row out = GreyRow(source, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(out[i], DisplayLevel(values[i])) << values[i];
}

TEST(FloatSamples, BigEndianSamplesWithTheSwapFlagAndSkippedPixels) {
    const Row machine = GreyRow(Floats({0.5f, 1.0f, 0.0f, 0.18f}), 4);
    EXPECT_EQ(machine, (Row{188, 255, 0, 118}));
    // Big-endian floats read with SwapSampleBytes decode to the same levels as machine-order
    // floats.
    EXPECT_EQ(GreyRow(Floats({0.5f, 1.0f, 0.0f, 0.18f}, true), 4, 0xFF, SwapSampleBytes), machine);
    // Mask 1010 0000: pixels 0 and 2 take the first two source samples; 1 and 3
    // stay.
    EXPECT_EQ(GreyRow(Floats({0.5f, 1.0f}), 4, 0xA0), (Row{188, 0xEE, 255, 0xEE}));
}

struct RgbCase {
    const char* Name;
    CS Source, Target;
    // When set, each channel comes from its own plane through the span overload instead of from
    // one interleaved row.
    bool Planar;
    Row Expected;  // two pixels
};

// Pixel 0 encodes red 0.5 as 188 and blue 1 as 255. Pixel 1 takes red 0.18 to 118, limits green 2
// to 255 and limits blue -1 to 0. Alpha is scaled without the curve: 0.5 gives 128 (127.5 rounded
// up) and NaN gives 0. An RGB source keeps the target's alpha byte at 0xEE, and an RGBA source
// drops alpha for a BGR target.
TEST(FloatSamples, RgbRowsInterleavedAndPlanarWithAndWithoutAlpha) {
    // Pixel 0: (0.5, 0, 1) alpha 0.5; pixel 1: (0.18, 2, -1) alpha NaN.
    const float red[] = {0.5f, 0.18f}, green[] = {0.0f, 2.0f}, blue[] = {1.0f, -1.0f}, alpha[] = {0.5f, NaN};
    const std::vector<RgbCase> cases = {
        {"rgb to bgr", CS::RGB, CS::BGR, false, {255, 0, 188, 0, 255, 118}},
        {"rgb to rgb planar", CS::RGB, CS::RGB, true, {188, 0, 255, 118, 255, 0}},
        {"rgba to bgra", CS::RGBA, CS::BGRA, false, {255, 0, 188, 128, 0, 255, 118, 0}},
        {"rgba to bgra planar", CS::RGBA, CS::BGRA, true, {255, 0, 188, 128, 0, 255, 118, 0}},
        {"rgba to bgr drops alpha", CS::RGBA, CS::BGR, false, {255, 0, 188, 0, 255, 118}},
        {"rgb to bgra keeps the row's alpha", CS::RGB, CS::BGRA, true, {255, 0, 188, 0xEE, 0, 255, 118, 0xEE}},
    };
    for (const RgbCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool sourceAlpha = c.Source == CS::RGBA;
        TColorManager m;
        DeclareFloat(m, c.Source, c.Target, 8);
        Row out(c.Expected.size(), 0xEE);
        if (c.Planar) {
            const Row r = Floats({red[0], red[1]}), g = Floats({green[0], green[1]}), b = Floats({blue[0], blue[1]}),
                      a = Floats({alpha[0], alpha[1]});
            // An RGBA source needs its fourth plane, for alpha.
            if (sourceAlpha)
                Translate(m, {r.data(), g.data(), b.data(), a.data()}, out.data(), 2);
            else
                Translate(m, {r.data(), g.data(), b.data()}, out.data(), 2);
        } else {
            Row interleaved;
            for (int i = 0; i < 2; ++i) {
                const Row p =
                    sourceAlpha ? Floats({red[i], green[i], blue[i], alpha[i]}) : Floats({red[i], green[i], blue[i]});
                interleaved.insert(interleaved.end(), p.begin(), p.end());
            }
            // A single pointer carries 12 or 16 bytes per pixel, channel after channel.
            m.TranslateRow(interleaved.data(), out.data(), 2);
        }
        EXPECT_EQ(out, c.Expected);
    }
}

// A planar row naming fewer planes than the samples it reads writes nothing.
TEST(FloatSamples, PlanarRowsWithTooFewPlanesWriteNothing) {
    TColorManager m;
    DeclareFloat(m, CS::RGBA, CS::BGRA, 8);
    const Row plane = Floats({1.0f});
    Row out(4, 0xEE);
    Translate(m, {plane.data(), plane.data(), plane.data()}, out.data(), 1);
    EXPECT_EQ(out, Row(4, 0xEE));
}

}  // namespace
