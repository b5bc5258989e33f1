/*
 * Checks the indexed and grey integer converters against a bit-level model of packed rows, then
 * pins single cases: byte copies, scaling between sample sizes, byte-swapped 16-bit words, mask
 * skipping and dropped alpha. Packed samples sit with their most significant bits first, and
 * 16-bit words sit low byte first. Each mask bit, read from the top, selects one target pixel in
 * groups of eight, and the source advances only for the selected pixels.
 */
#include <gtest/gtest.h>

#include <random>

#include "ColorTestSupport.h"

using namespace kestrova;
using namespace kestrova::test;
using CS = ColorScheme;
using Row = std::vector<uint8_t>;

namespace {

// Bit 7 - i mod 8 decides pixel i, so 0x80 selects pixels 0, 8, 16 and so on.
bool Selected(uint8_t mask, size_t i) { return (mask >> (7 - i % 8)) & 1; }

// Rounds up to whole bytes; for example, 9 samples of 4 bits take 5 bytes.
size_t RowBytes(size_t samples, unsigned bits) { return (samples * bits + 7) / 8; }

// Sample `index` of a row of `bits`-bit samples, most significant bits first.
uint32_t SampleAt(const Row& row, size_t index, unsigned bits, bool swap) {
    if (bits == 16) {
        const uint32_t w = WordAt(row, index);
        // With swap, the word read low byte first is turned around, modelling a big-endian source.
        return swap ? ((w & 0xFF) << 8) | (w >> 8) : w;
    }
    const size_t bit = index * bits;
    // Every size used below 16 divides 8, so a sample never straddles two bytes. For 2-bit sample
    // 3, bit = 6 and shift = 8 - 2 - 6 = 0, the lowest two bits.
    const unsigned shift = 8 - bits - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void PutSample(Row& row, size_t index, unsigned bits, uint32_t v) {
    if (bits == 16) {
        row[2 * index] = static_cast<uint8_t>(v);
        row[2 * index + 1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    const size_t bit = index * bits;
    const unsigned shift = 8 - bits - bit % 8;
    // The field covers only this sample's bits, so neighbouring samples in the shared byte keep
    // their values.
    const uint32_t field = ((1u << bits) - 1) << shift;
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~field) | (v << shift));
}

// What an indexed or grey row should become, worked out pixel by pixel from bit addresses.
Row Expected(const Row& source, Row target, uint32_t count, uint8_t mask, unsigned s, unsigned t, bool swap,
             size_t stride) {
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!Selected(mask, i)) continue;
        // k counts the source samples consumed and steps by stride, so GrayAlpha skips each alpha
        // sample.
        const uint64_t v = SampleAt(source, k, s, swap);
        k += stride;
        // Scales by (2^t - 1)/(2^s - 1) and truncates, in 64-bit arithmetic. For example, a 2-bit
        // value of 1 into 16 bits gives 65535/3 = 21845.
        PutSample(target, i, t, static_cast<uint32_t>(v * ((1u << t) - 1) / ((1u << s) - 1)));
    }
    // With equal sizes below 8 bits and every pixel selected, the converter copies whole bytes, so
    // the last byte's padding bits come from the source instead of being kept.
    if (s == t && s < 8 && mask == 0xFF) target.back() = source.back();  // block copy of whole bytes
    return target;
}

}  // namespace

// Every indexed and grey converter against a per-pixel model: exactly `count` pixels, only the
// selected ones, other bits of shared bytes kept, the source read only as far as the selected
// samples reach (rows are allocated to their exact sizes, so a step too far shows under ASan).
TEST(IndexedConvert, RowContractAgainstAPixelModel) {
    // A fixed seed keeps the random rows the same on every run.
    std::mt19937 random(7);
    const unsigned sizes[] = {1, 2, 4, 8, 16};
    const uint8_t masks[] = {0xFF, 0x88, 0x80, 0x5A, 0x01, 0x7F};
    const uint32_t counts[] = {1, 3, 7, 8, 9, 17, 33, 101};
    for (CS scheme : {CS::Indexed, CS::Gray, CS::GrayAlpha}) {
        for (unsigned s : sizes) {
            for (unsigned t : sizes) {
                const bool wide = s == 16 || t == 16;
                // Grey rows with a 16-bit side need 8 or 16 bits on both sides, and GrayAlpha
                // always does, matching the refusals in the selection table.
                if (scheme == CS::Gray && wide && (s < 8 || t < 8)) continue;
                if (scheme == CS::GrayAlpha && (s < 8 || t < 8)) continue;
                for (bool swap : {false, true}) {
                    TColorManager m;
                    Declare(m, scheme, s, scheme == CS::GrayAlpha ? CS::Gray : scheme, t);
                    m.SourceFlags = swap ? SwapSampleBytes : 0;
                    m.TargetFlags = UseGammaTable;  // never applied to indexes or grey rows
                    const size_t stride = scheme == CS::GrayAlpha ? 2 : 1;
                    for (uint8_t mask : masks) {
                        for (uint32_t count : counts) {
                            size_t selected = 0;
                            for (size_t i = 0; i < count; ++i) selected += Selected(mask, i);
                            Row source(RowBytes(selected * stride, s));
                            Row target(RowBytes(count, t));
                            for (auto& b : source) b = static_cast<uint8_t>(random());
                            for (auto& b : target) b = static_cast<uint8_t>(random());
                            // The model works on a copy of the target before TranslateRow
                            // overwrites it.
                            const Row expected = Expected(source, target, count, mask, s, t, swap, stride);
                            m.TranslateRow(source.data(), target.data(), count, mask);
                            ASSERT_EQ(target, expected) << ColorSchemeName(scheme) << " " << s << " -> " << t
                                                        << " swap " << swap << " mask " << int(mask) << " count "
                                                        << count;
                        }
                    }
                }
            }
        }
    }
}

// The 8-bit copy writes exactly five bytes, so the sixth decoded byte and the tail stay 0xEE.
// Twenty 1-bit pixels round up to three target bytes, so the fourth byte stays 0.
TEST(IndexedConvert, PcxRowsCopyTheirBytes) {
    TColorManager m;
    Declare(m, CS::Indexed, 8, CS::Indexed, 8);
    const Row decoded = {1, 2, 3, 4, 5, 6};  // bytes per line 6, width 5
    Row line(8, 0xEE);
    m.TranslateRow(decoded.data(), line.data(), 5);
    EXPECT_EQ(line, (Row{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));

    Declare(m, CS::Indexed, 1, CS::Indexed, 1);
    const Row mono = {0xF0, 0x0F, 0xAB, 0x77};  // width 20: three bytes, the last one whole
    Row monoLine(4, 0);
    m.TranslateRow(mono.data(), monoLine.data(), 20);
    EXPECT_EQ(monoLine, (Row{0xF0, 0x0F, 0xAB, 0}));
}

TEST(IndexedConvert, ScalesBetweenSampleSizes) {
    TColorManager m;
    Declare(m, CS::Indexed, 2, CS::Indexed, 4);  // PCX 2-bit frame shown in a 4-bit bitmap
    const Row twoBit = {0b00011011};
    Row fourBit(2, 0);
    // The 2-bit values 0, 1, 2 and 3 scale by 15/3 = 5 to 0, 5, 10 and 15, which pack as 0x05 and
    // 0xAF.
    m.TranslateRow(twoBit.data(), fourBit.data(), 4);
    EXPECT_EQ(fourBit, (Row{0x05, 0xAF}));

    Declare(m, CS::Indexed, 8, CS::Indexed, 4);  // odd length keeps the last low nibble
    const Row bytes = {0, 17, 255};
    Row nibbles = {0xFF, 0xF3};
    // Dividing by 17 turns 0, 17 and 255 into 0, 1 and 15. Three nibbles fill one and a half
    // bytes, so the second byte keeps its low nibble 3.
    m.TranslateRow(bytes.data(), nibbles.data(), 3);
    EXPECT_EQ(nibbles, (Row{0x01, 0xF3}));

    Declare(m, CS::Indexed, 8, CS::Indexed, 1);
    const Row levels = {0, 254, 255, 128};
    Row bits = {0x0F};
    // Into one bit, only 255 gives 1 (v x 1/255 truncated), so the top four bits become 0010 and
    // the low nibble F stays, giving 0x2F.
    m.TranslateRow(levels.data(), bits.data(), 4);
    EXPECT_EQ(bits, (Row{0x2F}));

    Declare(m, CS::Indexed, 16, CS::Indexed, 8);
    const Row words = Words({0, 256, 257, 65535});
    Row eight(4);
    // Dividing by 257: 256 gives 0, 257 gives 1 and 65535 gives 255.
    m.TranslateRow(words.data(), eight.data(), 4);
    EXPECT_EQ(eight, (Row{0, 0, 1, 255}));

    Declare(m, CS::Indexed, 8, CS::Indexed, 16);
    const Row small = {1, 255};
    Row sixteen(4);
    // Widening multiplies by 257: 1 gives 257 and 255 gives 65535.
    m.TranslateRow(small.data(), sixteen.data(), 2);
    EXPECT_EQ(WordAt(sixteen, 0), 257);
    EXPECT_EQ(WordAt(sixteen, 1), 65535);

    Declare(m, CS::Indexed, 2, CS::Indexed, 16);
    const Row one = {0b01000000};
    m.TranslateRow(one.data(), sixteen.data(), 1);
    EXPECT_EQ(WordAt(sixteen, 0), 21845);
}

TEST(IndexedConvert, SwapSampleBytesReadsBigEndianWords) {
    TColorManager m;
    Declare(m, CS::Indexed, 16, CS::Indexed, 16);
    m.SourceFlags = SwapSampleBytes;
    const Row source = {0x01, 0x00};
    Row target(2);
    // The bytes 01 00 read swapped give 0x0100 = 256.
    m.TranslateRow(source.data(), target.data(), 1);
    EXPECT_EQ(WordAt(target, 0), 256);

    Declare(m, CS::GrayAlpha, 16, CS::Gray, 8);
    const Row greyAlpha = {0xFF, 0x00, 0x12, 0x34};
    Row grey(1);
    // The grey word read swapped is 0xFF00, and the alpha word after it is skipped.
    m.TranslateRow(greyAlpha.data(), grey.data(), 1);
    EXPECT_EQ(grey[0], 254);  // 65280 div 257
}

TEST(IndexedConvert, MasksSkipTargetPixelsButNotSourceSamples) {
    TColorManager m;
    Declare(m, CS::Indexed, 8, CS::Indexed, 8);
    const Row source = {10, 20};
    Row target(8, 0xEE);
    // Mask 0x88 selects pixels 0 and 4, which take the consecutive source bytes 10 and 20.
    m.TranslateRow(source.data(), target.data(), 8, 0x88);
    EXPECT_EQ(target, (Row{10, 0xEE, 0xEE, 0xEE, 20, 0xEE, 0xEE, 0xEE}));

    Declare(m, CS::Indexed, 4, CS::Indexed, 4);
    const Row packed = {0xAB};  // pixels 0 and 8 come from 0xA and 0xB
    Row nibbles(8, 0x33);
    // Mask 0x80 over 16 pixels selects pixels 0 and 8. Each takes the next nibble and writes only
    // the high nibble of target bytes 0 and 4.
    m.TranslateRow(packed.data(), nibbles.data(), 16, 0x80);
    EXPECT_EQ(nibbles, (Row{0xA3, 0x33, 0x33, 0x33, 0xB3, 0x33, 0x33, 0x33}));
}

TEST(IndexedConvert, GreyRowsDropAlphaAndWiden) {
    TColorManager m;
    Declare(m, CS::GrayAlpha, 8, CS::Gray, 8);
    const Row pairs = {10, 255, 20, 0};
    Row grey(2);
    // Each pair gives up its alpha, so only the grey bytes 10 and 20 remain.
    m.TranslateRow(pairs.data(), grey.data(), 2);
    EXPECT_EQ(grey, (Row{10, 20}));

    Declare(m, CS::Gray, 8, CS::Gray, 16);
    const Row levels = {255, 1};
    Row words(4);
    m.TranslateRow(levels.data(), words.data(), 2);
    EXPECT_EQ(WordAt(words, 0), 65535);
    EXPECT_EQ(WordAt(words, 1), 257);

    Declare(m, CS::Gray, 16, CS::Gray, 12);  // a size the grey converter does not write
    Row untouched(4, 0x5A);
    // ConvertGrayWide is selected for this pair, yet the row leaves every byte at 0x5A.
    m.TranslateRow(words.data(), untouched.data(), 2);
    EXPECT_EQ(untouched, Row(4, 0x5A));
}
