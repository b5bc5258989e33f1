/*
 * Checks TranslateRow for the four RGB-family schemes with 8- and 16-bit samples, chunky or planar
 * sources, source byte swap, target gamma and a pixel mask. A pixel model, ConvertSample and
 * Expected, predicts the target row from the source planes. CheckAgainstModel runs every
 * combination through that model with random data and with buffers sized to exactly the selected
 * pixels. The remaining tests pin concrete cases: order reversal, alpha handling, reduction of
 * every 16-bit value, gamma, the mask, and the inputs that make the converter write nothing.
 */
#include <gtest/gtest.h>

#include <random>

#include "ColorTestSupport.h"

using namespace kestrova;
using namespace kestrova::test;
using CS = ColorScheme;
using Row = std::vector<uint8_t>;

namespace {

bool HasAlpha(CS s) { return s == CS::RGBA || s == CS::BGRA; }
bool IsRgbFamily(CS s) { return s == CS::RGB || s == CS::RGBA; }
// Swaps the two bytes of a 16-bit value, e.g. 0x12AB becomes 0xAB12; it models a source read with
// SwapSampleBytes.
uint32_t Swapped(uint32_t w) { return ((w & 0xFF) << 8) | (w >> 8); }

uint32_t Get(const Row& row, size_t index, unsigned bits) { return bits == 8 ? row[index] : WordAt(row, index); }
// Writes 16-bit values low byte first, with the index counted in samples, not bytes.
void Put(Row& row, size_t index, unsigned bits, uint32_t v) {
    if (bits == 8) {
        row[index] = static_cast<uint8_t>(v);
    } else {
        row[2 * index] = static_cast<uint8_t>(v);
        row[2 * index + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// One converter setup: the two schemes, the sample bits s and t, and whether the source is planar
// or byte swapped and whether the target uses gamma.
struct Layout {
    CS source, target;
    unsigned s, t;
    bool planar, swap, gamma;
};

// Gamma touches only colour samples that pass through an 8-bit level. 8 to 16 widens by x 257 (255
// becomes 65535), 16 to 8 reduces by x 255 / 65535 after any swap, and 16 to 16 copies the swapped
// word with no gamma.
uint32_t ConvertSample(const Layout& l, const TColorManager& m, uint32_t v, bool colour) {
    const bool gamma = colour && l.gamma;
    if (l.s == 8 && l.t == 8) return gamma ? m.GammaLut[v] : v;
    if (l.s == 8) return (gamma ? m.GammaLut[v] : v) * 257;
    const uint32_t w = l.swap ? Swapped(v) : v;
    if (l.t == 16) return w;
    const uint32_t reduced = w * 255 / 65535;
    return gamma ? m.GammaLut[reduced] : reduced;
}

// The target row pixel by pixel: colour sample k goes to position k, or 2 - k when the
// order reverses; alpha only from an alpha source into an alpha target.
Row Expected(const Layout& l, const TColorManager& m, const std::vector<Row>& planes, Row target, uint32_t count,
             uint8_t mask) {
    // The order reverses only across families, RGB or RGBA against BGR or BGRA.
    const bool reversed = IsRgbFamily(l.source) != IsRgbFamily(l.target);
    const size_t sourceSamples = HasAlpha(l.source) ? 4 : 3;
    const size_t targetSamples = HasAlpha(l.target) ? 4 : 3;
    const bool alpha = HasAlpha(l.source) && HasAlpha(l.target);
    // A planar source has one plane per sample, a chunky one interleaves sourceSamples per pixel;
    // k counts selected pixels, not target positions.
    auto sample = [&](size_t k, size_t c) {
        return l.planar ? Get(planes[c], k, l.s) : Get(planes[0], k * sourceSamples + c, l.s);
    };
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        // Mask bits run from the top bit and repeat every eight pixels; an unselected pixel keeps
        // its target bytes and uses no source pixel, so the source holds only the selected pixels.
        if (!((mask >> (7 - i % 8)) & 1)) continue;
        for (size_t c = 0; c < 3; ++c)
            Put(target, i * targetSamples + (reversed ? 2 - c : c), l.t, ConvertSample(l, m, sample(k, c), true));
        // An alpha target fed from a source without alpha keeps its bytes; an alpha source written
        // into a three-sample target loses its alpha.
        if (alpha) Put(target, i * targetSamples + 3, l.t, ConvertSample(l, m, sample(k, 3), false));
        ++k;
    }
    return target;
}

// One layout under several masks and counts, the planes and rows allocated to exactly the
// selected pixels (a step too far shows under ASan).
void CheckAgainstModel(const Layout& l, std::mt19937& random) {
    TColorManager m;
    Declare(m, l.source, l.s, l.target, l.t);
    m.SourceFlags = l.swap ? SwapSampleBytes : 0;
    m.TargetFlags = l.gamma ? UseGammaTable : 0;
    const size_t samples = HasAlpha(l.source) ? 4 : 3;
    for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x5A}}) {
        for (uint32_t count : {1u, 9u, 16u, 77u}) {
            size_t selected = 0;
            // For example, mask 0x5A (01011010) over 9 pixels selects pixels 1, 3, 4 and 6, so
            // selected is 4.
            for (size_t i = 0; i < count; ++i) selected += (mask >> (7 - i % 8)) & 1;
            std::vector<Row> planes;
            // Each plane, alpha included, and the chunky source hold exactly the selected pixels'
            // samples, so any read past them leaves the buffer.
            if (l.planar) planes.assign(samples, Row(selected * l.s / 8));
            else planes.assign(1, Row(selected * samples * l.s / 8));
            for (Row& p : planes)
                for (auto& b : p) b = static_cast<uint8_t>(random());
            // Random target bytes make any write to unselected pixels, or to an alpha the source
            // lacks, show as a mismatch.
            Row row(count * (HasAlpha(l.target) ? 4 : 3) * l.t / 8);
            for (auto& b : row) b = static_cast<uint8_t>(random());
            // The model gets its own copy of the row before the converter writes into it.
            const Row expected = Expected(l, m, planes, row, count, mask);
            std::vector<const uint8_t*> pointers;
            for (const Row& p : planes) pointers.push_back(p.data());
            m.TranslateRow(pointers, row.data(), count, mask);
            ASSERT_EQ(row, expected) << ColorSchemeName(l.source) << l.s << " -> " << ColorSchemeName(l.target)
                                     << l.t << " planar " << l.planar << " swap " << l.swap << " gamma " << l.gamma
                                     << " mask " << int(mask) << " count " << count;
        }
    }
}

}  // namespace

// All four converters over every sample size, layout and flag against the pixel model.
TEST(RgbConvert, RowContractAgainstAPixelModel) {
    // A fixed seed makes failures repeat. 4 x 4 schemes x 2 x 2 sizes x 8 flag sets make 512
    // layouts, and the bits of v choose planar, swap and gamma.
    std::mt19937 random(11);
    const CS schemes[] = {CS::RGB, CS::RGBA, CS::BGR, CS::BGRA};
    for (CS source : schemes)
        for (CS target : schemes)
            for (unsigned s : {8u, 16u})
                for (unsigned t : {8u, 16u})
                    for (int v = 0; v < 8; ++v)
                        CheckAgainstModel({source, target, s, t, (v & 1) != 0, (v & 2) != 0, (v & 4) != 0}, random);
}

TEST(RgbConvert, EightBitPixels) {
    TColorManager m;  // RGB 8 -> BGR 8
    const Row pixel = {10, 20, 30};
    Row out(3);
    m.TranslateRow(pixel.data(), out.data(), 1);
    EXPECT_EQ(out, (Row{30, 20, 10}));

    const Row red = {10}, green = {20}, blue = {30};
    // One plane per colour gives the same reversed order as the chunky input.
    Translate(m, {red.data(), green.data(), blue.data()}, out.data(), 1);
    EXPECT_EQ(out, (Row{30, 20, 10}));

    m.SetTargetScheme(CS::RGB);
    m.TranslateRow(pixel.data(), out.data(), 1);
    EXPECT_EQ(out, (Row{10, 20, 30}));

    // Alpha stays fourth while the colours reverse.
    Declare(m, CS::RGBA, 8, CS::BGRA, 8);
    const Row rgba = {10, 20, 30, 40, 1, 2, 3, 4};
    Row bgra(8);
    m.TranslateRow(rgba.data(), bgra.data(), 2);
    EXPECT_EQ(bgra, (Row{30, 20, 10, 40, 3, 2, 1, 4}));

    m.SetTargetScheme(CS::BGR);
    Row bgr(6);
    m.TranslateRow(rgba.data(), bgr.data(), 2);
    // With alpha dropped, two pixels take six bytes.
    EXPECT_EQ(bgr, (Row{30, 20, 10, 3, 2, 1}));

    Declare(m, CS::RGB, 8, CS::BGRA, 8);
    Row padded(8, 0xEE);
    const Row two = {1, 2, 3, 4, 5, 6};
    m.TranslateRow(two.data(), padded.data(), 2);
    // The alpha bytes keep their 0xEE when the source has no alpha.
    EXPECT_EQ(padded, (Row{3, 2, 1, 0xEE, 6, 5, 4, 0xEE}));
}

TEST(RgbConvert, SixteenBitSamples) {
    TColorManager m;
    Declare(m, CS::RGB, 16, CS::BGR, 8);
    m.SourceFlags = SwapSampleBytes;
    // Read high byte first: red 0xFF00 = 65280 reduces to 254, green is 0, and blue 0x0101 = 257
    // reduces to 1; BGR order puts blue first.
    const Row big = {0xFF, 0x00, 0x00, 0x00, 0x01, 0x01};
    Row out(3);
    m.TranslateRow(big.data(), out.data(), 1);
    EXPECT_EQ(out, (Row{1, 0, 254}));

    Declare(m, CS::RGB, 8, CS::RGB, 16);
    m.SourceFlags = 0;
    const Row small = {1, 2, 3};
    Row words(6);
    m.TranslateRow(small.data(), words.data(), 1);
    // 8 to 16 multiplies by 257, so 1, 2 and 3 become 257, 514 and 771.
    EXPECT_EQ(words, Words({257, 514, 771}));
    m.SetTargetScheme(CS::BGR);
    m.TranslateRow(small.data(), words.data(), 1);
    EXPECT_EQ(words, Words({771, 514, 257}));
}

// Every 16-bit value in each sample position, in both byte orders, into RGB and BGR; the
// row is long enough for the vector loop and leaves a tail after it.
TEST(RgbConvert, EverySixteenBitValueReducesToItsByte) {
    // Every 16-bit value once, plus a tail of 13 pixels.
    constexpr uint32_t count = 65536 + 13;
    // Position 0 takes i, position 1 i x 40503 and position 2 i + 0x8000, all mod 65536; 40503 is
    // odd, so each position meets every 16-bit value within the first 65536 pixels.
    auto value = [](uint32_t i, unsigned k) { return (i * (k == 1 ? 40503u : 1u) + (k == 2 ? 0x8000u : 0u)) & 0xFFFF; };
    for (bool swap : {false, true}) {
        Row source(count * 6);
        for (uint32_t i = 0; i < count; ++i)
            for (unsigned k = 0; k < 3; ++k) {
                const uint32_t v = value(i, k);
                source[6 * i + 2 * k + (swap ? 1 : 0)] = static_cast<uint8_t>(v);
                source[6 * i + 2 * k + (swap ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
            }
        for (CS target : {CS::RGB, CS::BGR}) {
            TColorManager m;
            Declare(m, CS::RGB, 16, target, 8);
            m.SourceFlags = swap ? SwapSampleBytes : 0;
            Row out(count * 3);
            m.TranslateRow(source.data(), out.data(), count);
            for (uint32_t i = 0; i < count; ++i)
                for (unsigned k = 0; k < 3; ++k) {
                    const size_t at = 3 * i + (target == CS::BGR ? 2 - k : k);
                    // The expected byte is plain truncation, value x 255 / 65535.
                    ASSERT_EQ(out[at], value(i, k) * 255 / 65535)
                        << "pixel " << i << " sample " << k << " swap " << swap << " " << ColorSchemeName(target);
                }
        }
    }
}

TEST(RgbConvert, GammaReachesColourButNotAlpha) {
    TColorManager m;
    Declare(m, CS::RGBA, 8, CS::RGBA, 8);
    m.TargetFlags = UseGammaTable;
    const Row pixel = {128, 128, 128, 128};
    Row out(4);
    m.TranslateRow(pixel.data(), out.data(), 1);
    // Alpha passes through unchanged while colour goes through GammaLut; the default table maps
    // 128 to 186.
    EXPECT_EQ(out, (Row{m.GammaLut[128], m.GammaLut[128], m.GammaLut[128], 128}));
    EXPECT_EQ(out[0], 186);
}

TEST(RgbConvert, MaskSkipsTargetPixels) {
    TColorManager m;  // RGB 8 -> BGR 8
    const Row two = {1, 2, 3, 4, 5, 6};
    Row out(48, 0xEE);
    // Mask 0x80 selects pixels 0 and 8 of 16, so the two source pixels land at bytes 0 to 2 and 24
    // to 26 with their colours reversed.
    m.TranslateRow(two.data(), out.data(), 16, 0x80);
    Row expected(48, 0xEE);
    expected[0] = 3, expected[1] = 2, expected[2] = 1;
    expected[24] = 6, expected[25] = 5, expected[26] = 4;
    EXPECT_EQ(out, expected);
}

TEST(RgbConvert, SizesOtherThanEightAndSixteenWriteNothing) {
    // Only 8- and 16-bit samples are converted; a 12-bit source or a 4-bit target leaves every
    // target byte as it was.
    for (auto [s, t] : {std::pair{12u, 8u}, std::pair{8u, 4u}}) {
        TColorManager m;
        Declare(m, CS::RGB, s, CS::BGR, t);
        const Row pixel(6, 0x11);
        Row out(6, 0xEE);
        m.TranslateRow(pixel.data(), out.data(), 1);
        EXPECT_EQ(out, Row(6, 0xEE));
    }
}

TEST(RgbConvert, PlanarRowsWithTooFewPlanesWriteNothing) {
    TColorManager m;
    Declare(m, CS::RGBA, 8, CS::BGRA, 8);
    const Row plane = {1, 2};
    Row out(8, 0xEE);
    // Alpha into alpha needs four planes, so three or two planes write nothing.
    Translate(m, {plane.data(), plane.data(), plane.data()}, out.data(), 2);  // alpha plane missing
    EXPECT_EQ(out, Row(8, 0xEE));
    Translate(m, {plane.data(), plane.data()}, out.data(), 2);
    EXPECT_EQ(out, Row(8, 0xEE));
    m.SetTargetScheme(CS::BGR);  // alpha dropped: three planes are enough
    Translate(m, {plane.data(), plane.data(), plane.data()}, out.data(), 2);
    // Dropping alpha needs only three planes. The same plane for every colour makes pixels (1,1,1)
    // and (2,2,2), and the bytes past the two pixels stay as they were.
    EXPECT_EQ(out, (Row{1, 1, 1, 2, 2, 2, 0xEE, 0xEE}));
}
