/*
 * Checks TColorManager's defaults, the validation in its setters, the gamma table that
 * ConfigureGamma builds, and how TranslateRow picks a row converter from the declared source and
 * target layouts. A converter is chosen on the first TranslateRow after the layout changes.
 * NeedsSelection reports whether that choice is still pending, and SelectedConverter reports what
 * was chosen. Setters that restate the current layout, writes to the flags, and calls to
 * ConfigureGamma or ConfigureYCbCr leave a finished selection in place. Failed selections raise
 * EColorConversionError, and ConversionError returns its message for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ColorTestSupport.h"
#include "GraphicStrings/GraphicStrings.h"

using namespace kestrova;
using namespace kestrova::test;
using K = RowConverterKind;
using CS = ColorScheme;

namespace {

// Raised when only one side is indexed, or when GrayAlpha is the target. In the selection table
// this is the only error that leaves NeedsSelection true afterwards.
const std::string IndexedError = GraphicStrings::gesIndexedNotSupported;
// Raised when no converter fits the pair of layouts. The selection then counts as finished, with
// NeedsSelection false and the converter None, yet every later row raises the same message.
const std::string NoMethod = GraphicStrings::gesConversionUnsupported;

// memcpy reinterprets the bits without breaking aliasing rules, so each default weight can be
// compared exactly against a fixed bit pattern.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// Pins the state before any call: an 8-bit, three-sample RGB source feeding a BGR target, source
// gamma 1, monitor gamma 2.2, one-to-one subsampling, no flags, and a selection that is pending
// with no converter chosen.
TEST(ColorManager, ValuesAtCreation) {
    TColorManager m;
    EXPECT_EQ(m.SourceSampleBits(), 8);
    EXPECT_EQ(m.TargetSampleBits(), 8);
    EXPECT_EQ(m.SourceSampleCount(), 3);
    EXPECT_EQ(m.TargetSampleCount(), 3);
    EXPECT_EQ(m.SourceScheme(), CS::RGB);
    EXPECT_EQ(m.TargetScheme(), CS::BGR);
    EXPECT_EQ(m.SourceGamma, 1.0f);
    EXPECT_EQ(m.MonitorGamma, 2.2f);
    EXPECT_EQ(m.LumaWeights[0], AsFloat(0x3E991687));
    EXPECT_EQ(m.LumaWeights[1], AsFloat(0x3F1645A2));
    EXPECT_EQ(m.LumaWeights[2], AsFloat(0x3DE978D5));
    EXPECT_EQ(m.SubsamplingH, 1);
    EXPECT_EQ(m.SubsamplingV, 1);
    EXPECT_EQ(m.SourceFlags, 0);
    EXPECT_EQ(m.TargetFlags, 0);
    EXPECT_TRUE(m.NeedsSelection());
    EXPECT_EQ(m.SelectedConverter(), K::None);
    EXPECT_TRUE(m.CrToRed.empty());
}

// The table is already built at creation from the default gammas, so entry i is
// round((i/255)^(1/2.2) x 255). For i = 64 that is 0.251^0.4545 x 255, about 136.1, giving 136;
// for i = 128 it is about 186.4, giving 186.
TEST(ColorManager, GammaTableAtCreation) {
    TColorManager m;
    const uint8_t start[] = {0, 21, 28, 34, 39, 43, 46, 50};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.GammaLut[i], start[i]) << i;
    EXPECT_EQ(m.GammaLut[64], 136);
    EXPECT_EQ(m.GammaLut[128], 186);
    EXPECT_EQ(m.GammaLut[192], 224);
    EXPECT_EQ(m.GammaLut[255], 255);
    // The curve never decreases, so each entry must be at least as large as the one before it.
    for (int i = 1; i < 256; ++i) EXPECT_GE(m.GammaLut[i], m.GammaLut[i - 1]);
}

TEST(ColorManager, ConfigureGammaDefaultsAndSmallSamples) {
    TColorManager m;
    // A zero source gamma and a negative monitor gamma are not stored; both values stay as they
    // were.
    m.ConfigureGamma(0, -1);
    EXPECT_EQ(m.SourceGamma, 1.0f);
    EXPECT_EQ(m.MonitorGamma, 2.2f);

    m.ConfigureGamma(1.0f, 1.0f);  // identity
    // With both gammas at 1, the rebuild writes every one of the 256 entries as its own index.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(m.GammaLut[i], i);

    // Below 8 source bits the table spans the target's values; the entries above keep theirs.
    m.SetSourceSampleBits(4);
    m.SetTargetSampleBits(4);
    // Only entries 0 to 15 are rebuilt for the 4-bit range. Entry 16 and the entries above it keep
    // the identity values written before.
    m.ConfigureGamma(1.0f, 2.2f);
    EXPECT_EQ(m.GammaLut[0], 0);
    EXPECT_EQ(m.GammaLut[1], 4);  // round((1/15)^(1/2.2) x 15) = round(4.37)
    EXPECT_EQ(m.GammaLut[15], 15);
    EXPECT_EQ(m.GammaLut[16], 16);
    EXPECT_EQ(m.GammaLut[255], 255);

    // A small source with a 16-bit target stays within the 256 entries of the table.
    TColorManager reference;
    m.SetSourceSampleBits(2);
    m.SetTargetSampleBits(16);
    m.ConfigureGamma(1.0f, 2.2f);
    // The 16-bit target makes the rebuild cover the full 8-bit curve of 256 entries rather than
    // four entries. This overwrites the identity entries left above, so the result equals a fresh
    // manager's table.
    EXPECT_EQ(m.GammaLut, reference.GammaLut);
}

// A converter chosen by TranslateRow survives ConfigureGamma, and changing the gamma does not
// switch UseGammaTable on.
TEST(ColorManager, ConfigureGammaLeavesSelectionAndFlagsAlone) {
    TColorManager m;
    uint8_t src[3] = {1, 2, 3}, dst[3] = {};
    m.TranslateRow(src, dst, 1);
    m.ConfigureGamma(2.0f, 2.2f);
    EXPECT_FALSE(m.NeedsSelection());
    EXPECT_EQ(m.TargetFlags, 0);
}

// Refused depths raise before anything is stored, so both sides keep 8 bits after the attempts
// with 0, 17 and 255. Every listed depth from 1 to 16 is accepted. Sample counts of 0 and 5 are
// refused in the same way.
TEST(ColorManager, SettersCheckBeforeStoring) {
    TColorManager m;
    for (unsigned bits : {0u, 17u, 255u}) {
        EXPECT_EQ(ConversionError([&] { m.SetSourceSampleBits(static_cast<uint8_t>(bits)); }),
                  GraphicStrings::gesInvalidSampleDepth);
        EXPECT_EQ(ConversionError([&] { m.SetTargetSampleBits(static_cast<uint8_t>(bits)); }),
                  GraphicStrings::gesInvalidSampleDepth);
    }
    EXPECT_EQ(m.SourceSampleBits(), 8);
    EXPECT_EQ(m.TargetSampleBits(), 8);
    for (uint8_t bits : {1, 3, 5, 6, 7, 12, 16}) {
        m.SetSourceSampleBits(bits);
        EXPECT_EQ(m.SourceSampleBits(), bits);
    }
    for (unsigned count : {0u, 5u}) {
        EXPECT_EQ(ConversionError([&] { m.SetTargetSampleCount(static_cast<uint8_t>(count)); }),
                  GraphicStrings::gesInvalidPixelDepth);
        EXPECT_EQ(ConversionError([&] { m.SetSourceSampleCount(static_cast<uint8_t>(count)); }),
                  GraphicStrings::gesInvalidPixelDepth);
    }
    EXPECT_EQ(m.TargetSampleCount(), 3);
    m.SetTargetScheme(CS::BGR);
    m.SetTargetSampleCount(2);  // not compared with the scheme
    EXPECT_EQ(m.TargetSampleCount(), 2);
}

// The first row chooses the default RGB to BGR converter. Setters given the value already held, a
// write to the flags and ConfigureYCbCr all keep it. Only a real change, such as 3 to 4 target
// samples, asks for a new selection.
TEST(ColorManager, OnlyAChangedLayoutAsksForANewSelection) {
    TColorManager m;
    uint8_t src[3] = {}, dst[3] = {};
    m.TranslateRow(src, dst, 1);
    ASSERT_FALSE(m.NeedsSelection());
    m.SetSourceSampleBits(8);
    m.SetSourceScheme(CS::RGB);
    m.SetTargetSampleCount(3);
    m.SourceFlags = SwapSampleBytes;
    m.ConfigureYCbCr(std::vector<float>{0.3f}, 2, 1);
    EXPECT_FALSE(m.NeedsSelection());
    m.SetTargetSampleCount(4);
    EXPECT_TRUE(m.NeedsSelection());
}

// Argument 0 describes the source layout; 1 and 2 both describe the target, before and after it is
// set to the case's count and depth. In the listed cases: one sample maps 1 bit to Indexed1, 2 to
// 4 bits to Indexed4 and 8 or 16 bits to Indexed8. Three samples map up to 5 bits to Rgb15 and
// more to Rgb24. Four samples need 8 or 16 bits for Rgb32. Two samples are always CustomFormat.
TEST(ColorManager, BitmapFormatOf) {
    struct Case { uint8_t count, bits; BitmapFormat format; };
    const Case cases[] = {
        {1, 1, BitmapFormat::Indexed1},      {1, 2, BitmapFormat::Indexed4},      {1, 3, BitmapFormat::Indexed4},
        {1, 4, BitmapFormat::Indexed4},      {1, 5, BitmapFormat::CustomFormat},  {1, 7, BitmapFormat::CustomFormat},
        {1, 8, BitmapFormat::Indexed8},      {1, 16, BitmapFormat::Indexed8},     {3, 1, BitmapFormat::Rgb15},
        {3, 5, BitmapFormat::Rgb15},         {3, 6, BitmapFormat::Rgb24},         {3, 16, BitmapFormat::Rgb24},
        {4, 4, BitmapFormat::CustomFormat},  {4, 7, BitmapFormat::CustomFormat},  {4, 8, BitmapFormat::Rgb32},
        {4, 16, BitmapFormat::Rgb32},        {2, 8, BitmapFormat::CustomFormat},  {2, 1, BitmapFormat::CustomFormat},
    };
    for (const Case& c : cases) {
        TColorManager m;
        m.SetSourceSampleCount(c.count);
        m.SetSourceSampleBits(c.bits);
        EXPECT_EQ(m.BitmapFormatOf(0), c.format) << int(c.count) << " x " << int(c.bits);
        EXPECT_EQ(m.BitmapFormatOf(1), BitmapFormat::Rgb24);  // target at creation: 3 x 8
        m.SetTargetSampleCount(c.count);
        m.SetTargetSampleBits(c.bits);
        EXPECT_EQ(m.BitmapFormatOf(2), c.format);
    }
}

// The packed converters only take sizes that divide a byte. Grey pairs widen through
// ConvertGrayWide, which needs 8 or 16 bits on both sides, except that a 16-bit source may also
// feed 12 bits. Schemes outside the named values, such as 13, end in the unsupported message.
TEST(ColorManager, SelectionTable) {
    // expected: a converter, or the message that TranslateRow raises
    struct Case { CS source; unsigned s; CS target; unsigned t; K kind; const std::string* error; };
    const Case cases[] = {
        {CS::Indexed, 16, CS::Indexed, 16, K::ConvertIndex16To16, nullptr},
        {CS::Indexed, 16, CS::Indexed, 8, K::ConvertIndex16ToPacked, nullptr},
        {CS::Indexed, 16, CS::Indexed, 1, K::ConvertIndex16ToPacked, nullptr},
        {CS::Indexed, 4, CS::Indexed, 16, K::ConvertPackedTo16, nullptr},
        {CS::Indexed, 8, CS::Indexed, 8, K::ConvertPacked, nullptr},
        {CS::Indexed, 2, CS::Indexed, 4, K::ConvertPacked, nullptr},
        {CS::Indexed, 8, CS::Gray, 1, K::ConvertPacked, nullptr},
        {CS::Indexed, 3, CS::Indexed, 4, K::None, &NoMethod},   // sizes that do not divide a byte
        {CS::Indexed, 16, CS::Indexed, 12, K::None, &NoMethod},
        {CS::Indexed, 5, CS::Indexed, 16, K::None, &NoMethod},
        {CS::Gray, 8, CS::Gray, 8, K::ConvertPacked, nullptr},
        {CS::Gray, 4, CS::Indexed, 1, K::ConvertPacked, nullptr},
        {CS::Gray, 8, CS::Gray, 16, K::ConvertGrayWide, nullptr},
        {CS::Gray, 16, CS::Gray, 8, K::ConvertGrayWide, nullptr},
        {CS::Gray, 16, CS::Gray, 16, K::ConvertGrayWide, nullptr},
        {CS::Gray, 16, CS::Gray, 12, K::ConvertGrayWide, nullptr},
        {CS::Gray, 4, CS::Gray, 16, K::None, &NoMethod},
        {CS::GrayAlpha, 8, CS::Gray, 8, K::ConvertGrayWide, nullptr},
        {CS::GrayAlpha, 16, CS::Indexed, 8, K::ConvertGrayWide, nullptr},
        {CS::GrayAlpha, 4, CS::Gray, 8, K::None, &NoMethod},
        {CS::GrayAlpha, 8, CS::Gray, 12, K::None, &NoMethod},
        {CS::GrayAlpha, 8, CS::GrayAlpha, 8, K::None, &IndexedError},
        {CS::Indexed, 8, CS::BGR, 8, K::None, &IndexedError},
        {CS::RGB, 8, CS::Indexed, 8, K::None, &IndexedError},
        {CS::RGB, 8, CS::RGB, 8, K::ConvertRgbToRgb, nullptr},
        {CS::RGBA, 16, CS::RGBA, 8, K::ConvertRgbToRgb, nullptr},
        {CS::RGB, 8, CS::BGR, 8, K::ConvertRgbToBgr, nullptr},
        {CS::RGBA, 8, CS::BGRA, 16, K::ConvertRgbToBgr, nullptr},
        {CS::RGB, 12, CS::BGR, 8, K::ConvertRgbToBgr, nullptr},
        {CS::BGR, 8, CS::RGBA, 8, K::ConvertBgrToRgb, nullptr},
        {CS::BGRA, 8, CS::BGR, 8, K::ConvertBgrToBgr, nullptr},
        {CS::RGB, 8, CS::CMYK, 8, K::None, &NoMethod},
        {CS::RGB, 8, CS::GrayAlpha, 8, K::None, &NoMethod},
        {CS::CMY, 8, CS::BGR, 8, K::None, &NoMethod},
        {CS::Unknown, 8, CS::BGR, 8, K::None, &NoMethod},
        {static_cast<CS>(13), 8, CS::BGR, 8, K::None, &NoMethod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ColorSchemeName(c.source)) + " " + std::to_string(c.s) + " -> " +
                     ColorSchemeName(c.target) + " " + std::to_string(c.t));
        TColorManager m;
        Declare(m, c.source, c.s, c.target, c.t);
        // The 16 zero bytes are split at row + 8 into a source half and a target half, each large
        // enough for one pixel of up to 8 bytes, which covers RGBA or BGRA at 16 bits.
        uint8_t row[16] = {};
        // A second row must give the same error, the same converter and the same pending state,
        // whether or not the first selection finished.
        for (int call = 0; call < 2; ++call) {  // the outcome repeats on every row
            EXPECT_EQ(ConversionError([&] { m.TranslateRow(row, row + 8, 1); }), c.error ? *c.error : "");
            EXPECT_EQ(m.SelectedConverter(), c.kind);
            EXPECT_EQ(m.NeedsSelection(), c.error == &IndexedError);
        }
    }
}

// After the indexed-to-BGR error the selection stays pending, so correcting the target scheme lets
// the next row pick the packed copy, which writes 7. After the CMY error the selection is
// finished, yet changing the source scheme still starts a new search, and BGR to BGR then copies
// the third sample through.
TEST(ColorManager, ANewLayoutEndsAFailedSelection) {
    TColorManager m;
    Declare(m, CS::Indexed, 8, CS::BGR, 8);
    uint8_t src[1] = {7}, dst[1] = {0};
    EXPECT_EQ(ConversionError([&] { m.TranslateRow(src, dst, 1); }), IndexedError);
    m.SetTargetScheme(CS::Indexed);
    m.TranslateRow(src, dst, 1);
    EXPECT_EQ(dst[0], 7);

    m.SetSourceScheme(CS::CMY);
    m.SetTargetScheme(CS::BGR);
    EXPECT_EQ(ConversionError([&] { m.TranslateRow(src, dst, 1); }), NoMethod);
    EXPECT_FALSE(m.NeedsSelection());
    m.SetSourceScheme(CS::BGR);
    uint8_t rgb[3] = {1, 2, 3}, out[3] = {};
    m.TranslateRow(rgb, out, 1);
    EXPECT_EQ(out[2], 3);
}

// Selection rewrites WithAlpha on both flag sets from the schemes: cleared for RGB and BGR, set
// for RGBA and BGRA, and set on the source only for GrayAlpha to Gray. Every other bit keeps its
// value.
TEST(ColorManager, SelectionDerivesWithAlphaFromTheSchemesAndKeepsOtherFlags) {
    TColorManager m;
    m.SourceFlags = WithAlpha | SwapSampleBytes | LabChromaUnsigned;
    m.TargetFlags = UseGammaTable;
    uint8_t src[4] = {}, dst[4] = {};
    m.TranslateRow(src, dst, 1);  // RGB -> BGR
    EXPECT_EQ(m.SourceFlags, SwapSampleBytes | LabChromaUnsigned);
    EXPECT_EQ(m.TargetFlags, UseGammaTable);
    Declare(m, CS::RGBA, 8, CS::BGRA, 8);
    m.TranslateRow(src, dst, 1);
    EXPECT_EQ(m.SourceFlags, WithAlpha | SwapSampleBytes | LabChromaUnsigned);
    EXPECT_EQ(m.TargetFlags, WithAlpha | UseGammaTable);
    Declare(m, CS::GrayAlpha, 8, CS::Gray, 8);
    m.TranslateRow(src, dst, 1);
    EXPECT_EQ(m.SourceFlags & WithAlpha, WithAlpha);
    EXPECT_EQ(m.TargetFlags & WithAlpha, 0);
}

// The default converter moves red 128 into dst[2] and blue 0 into dst[0]. Setting UseGammaTable
// afterwards needs no new selection. The next row maps 128 through GammaLut to 186 and green 64 to
// 136, the creation-time entries checked above.
TEST(ColorManager, FlagsWrittenAfterSelectionApplyToTheNextRow) {
    TColorManager m;  // RGB 8 -> BGR 8
    uint8_t src[3] = {128, 64, 0}, dst[3] = {};
    m.TranslateRow(src, dst, 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[2], 128);
    m.TargetFlags |= UseGammaTable;
    m.TranslateRow(src, dst, 1);
    EXPECT_FALSE(m.NeedsSelection());
    EXPECT_EQ(dst[2], 186);
    EXPECT_EQ(dst[1], 136);
}

// Valid pairs such as 2 x 1 and 4 x 4 are stored. A vertical factor above the horizontal one, a
// factor of 3, or a zero factor raise and leave both factors at 1. The weights are stored even
// when the call raises.
TEST(ColorManager, ConfigureYCbCr) {
    struct Case { uint8_t h, v; const char* error; };
    const Case cases[] = {
        {2, 1, nullptr},
        {4, 4, nullptr},
        {1, 2, GraphicStrings::gesVerticalSubSamplingError},
        {3, 3, GraphicStrings::gesInvalidSubSampling},
        {2, 0, GraphicStrings::gesInvalidSubSampling},
    };
    for (const Case& c : cases) {
        TColorManager m;
        const std::vector<float> weights = {0.2125f, 0.7154f, 0.0721f};
        EXPECT_EQ(ConversionError([&] { m.ConfigureYCbCr(weights, c.h, c.v); }), c.error ? c.error : "");
        EXPECT_EQ(m.LumaWeights[0], 0.2125f);
        EXPECT_EQ(m.LumaWeights[2], 0.0721f);
        EXPECT_EQ(m.SubsamplingH, c.error ? 1 : c.h);
        EXPECT_EQ(m.SubsamplingV, c.error ? 1 : c.v);
    }
    TColorManager m;
    m.ConfigureYCbCr(std::vector<float>{0.5f}, 1, 1);  // fewer weights keep the others
    EXPECT_EQ(m.LumaWeights[0], 0.5f);
    EXPECT_EQ(m.LumaWeights[1], 0.587f);
}

// A zero mask selects no pixel, so every target byte keeps 0xA5. The null plane pointers, in both
// the four-plane and the single-plane form, would fault on any read of the source.
TEST(ColorManager, MaskZeroTouchesNothingAndReadsNoSample) {
    struct Case { CS source; unsigned s; CS target; unsigned t; };
    const Case cases[] = {
        {CS::Indexed, 8, CS::Indexed, 8}, {CS::Indexed, 16, CS::Indexed, 16}, {CS::Gray, 8, CS::Gray, 16},
        {CS::RGB, 8, CS::BGR, 8},         {CS::RGBA, 16, CS::BGRA, 8},
    };
    for (const Case& c : cases) {
        TColorManager m;
        Declare(m, c.source, c.s, c.target, c.t);
        std::vector<uint8_t> target(64, 0xA5);
        Translate(m, {nullptr, nullptr, nullptr, nullptr}, target.data(), 8, 0);
        Translate(m, {nullptr}, target.data(), 8, 0);
        EXPECT_EQ(target, std::vector<uint8_t>(64, 0xA5)) << ColorSchemeName(c.source);
    }
}
