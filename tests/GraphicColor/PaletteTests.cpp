/*
 * Checks how TColorManager turns colour tables into palettes. BuildPalette reads one chunky table
 * or up to four planes in eight layouts of 8- or 16-bit samples, and the result depends on colour
 * order, the source's byte swap and the target's gamma table. BuildGrayPalette makes grey ramps
 * from the target's sample bits and sample count. For indexed schemes the palette is sized to the
 * target's index range, with colours spread when an index is widened and picked when it is
 * narrowed. One test checks that spreading against what TranslateRow does to the indexes
 * themselves.
 */
#include <gtest/gtest.h>

#include "ColorTestSupport.h"

using namespace kestrova;
using namespace kestrova::test;
using CS = ColorScheme;
using Row = std::vector<uint8_t>;

namespace {

// The fourth byte is always 0 here, so every palette compared against these entries is expected to
// leave that byte zero.
TPaletteEntry Rgb(int r, int g, int b) {
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

// Copies the table pointers into the vector that BuildPalette takes; count is the number of
// entries asked for, which the builder may cut to the target's index range.
TPalette Build(TColorManager& m, std::initializer_list<const uint8_t*> tables, PaletteLayout layout, uint32_t count,
               bool bgrOrder = false) {
    std::vector<const uint8_t*> pointers(tables);
    return m.BuildPalette(pointers, layout, count, bgrOrder);
}

// Both schemes indexed, with s bits per source index and t per target index; these sizes decide
// how many entries a palette gets and how they are spread.
void DeclareIndexes(TColorManager& m, unsigned s, unsigned t) { Declare(m, CS::Indexed, s, CS::Indexed, t); }

}  // namespace

// Two entries, (10, 20, 30) and (200, 100, 0), in each of the eight layouts; 16-bit samples
// are the 8-bit values x 257 + 1, so their reduction gives back the 8-bit value.
TEST(Palette, AllLayoutsWithOrderSwapAndGamma) {
    const int colours[2][3] = {{10, 20, 30}, {200, 100, 0}};
    // stride is the number of samples per entry in a chunky table; a planar table holds one sample
    // per entry, so its stride is 1.
    struct Case { PaletteLayout layout; bool planar; unsigned bits; unsigned stride; };
    const Case cases[] = {
        {PaletteLayout::Chunky8x3, false, 8, 3},  {PaletteLayout::Chunky8x4, false, 8, 4},
        {PaletteLayout::Planar8x3, true, 8, 1},   {PaletteLayout::Planar8x4, true, 8, 1},
        {PaletteLayout::Chunky16x3, false, 16, 3}, {PaletteLayout::Chunky16x4, false, 16, 4},
        {PaletteLayout::Planar16x3, true, 16, 1},  {PaletteLayout::Planar16x4, true, 16, 1},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 8; ++variant) {
            // The three low bits of variant give all eight combinations of BGR order, source byte
            // swap and gamma.
            const bool bgr = variant & 1, swap = variant & 2, gamma = variant & 4;
            SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " bgr " << bgr << " swap " << swap
                                            << " gamma " << gamma);
            const size_t bytes = c.bits / 8;
            // One spare byte past two entries and a fill of 0x77 make a read of unset bytes show
            // as a wrong colour; planar layouts get four tables, and the x3 forms leave the fourth
            // untouched.
            std::vector<Row> tables(c.planar ? 4 : 1, Row(2 * c.stride * bytes + 1, 0x77));
            auto put = [&](Row& table, size_t index, int value) {
                if (c.bits == 8) {
                    table[index] = static_cast<uint8_t>(value);
                    return;
                }
                // Low byte first by default, high byte first when swap is set; e.g. 10 becomes
                // 2571, and 2571 x 255 / 65535 truncates back to 10.
                const unsigned v = value * 257 + 1;
                table[2 * index + (swap ? 1 : 0)] = static_cast<uint8_t>(v);
                table[2 * index + (swap ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
            };
            for (size_t e = 0; e < 2; ++e) {
                for (size_t k = 0; k < 3; ++k) {
                    // Planar: sample k of entry e goes to plane k at index e whatever bgr says;
                    // chunky: entry e starts at e x stride, and BGR order stores red last.
                    if (c.planar) put(tables[k], e, colours[e][k]);
                    else put(tables[0], e * c.stride + (bgr ? 2 - k : k), colours[e][k]);
                }
            }
            TColorManager m;
            // SwapSampleBytes matches put's high-byte-first order, so a correct read gives back
            // the same values and the expectation needs no swap case.
            m.SourceFlags = swap ? SwapSampleBytes : 0;
            m.TargetFlags = gamma ? UseGammaTable : 0;
            std::vector<const uint8_t*> pointers;
            for (const Row& t : tables) pointers.push_back(t.data());
            const TPalette p = m.BuildPalette(pointers, c.layout, 2, bgr);
            ASSERT_EQ(p.size(), 2u);
            for (size_t e = 0; e < 2; ++e) {
                // With UseGammaTable each entry holds GammaLut of the 8-bit level, which for
                // 16-bit layouts is the reduced value.
                auto level = [&](int v) { return gamma ? m.GammaLut[v] : v; };
                // Planar tables always give red, green, blue; swap changes only 16-bit layouts.
                const int* rgb = colours[e];
                EXPECT_EQ(p[e], Rgb(level(rgb[0]), level(rgb[1]), level(rgb[2]))) << "entry " << e;
            }
        }
    }
}

TEST(Palette, ExamplesFromTheFileFormats) {
    TColorManager m;
    const Row chunky4 = {10, 20, 30, 99};
    // BGR order puts 30 into red, and the fourth byte, 99, does not show in the entry.
    EXPECT_EQ(Build(m, {chunky4.data()}, PaletteLayout::Chunky8x4, 1, true), (TPalette{Rgb(30, 20, 10)}));

    const Row words = Words({65535, 0, 257});
    // In BGR order the first word is blue: 65535 reduces to 255 and 257 to 1 as red.
    EXPECT_EQ(Build(m, {words.data()}, PaletteLayout::Chunky16x3, 1, true), (TPalette{Rgb(1, 0, 255)}));

    // Read high byte first, the word is 0xFF00 = 65280, and 65280 x 255 / 65535 truncates to 254;
    // one pointer serves as all three planes.
    m.SourceFlags = SwapSampleBytes;
    const Row big = {0xFF, 0x00};
    EXPECT_EQ(Build(m, {big.data(), big.data(), big.data()}, PaletteLayout::Planar16x3, 1),
              (TPalette{Rgb(254, 254, 254)}));
}

TEST(Palette, PcxTablesAndCounts) {
    // 900 bytes, exactly 300 entries, so the request for 300 entries below stays inside the table
    // even if it were honoured; i x 7 wraps mod 256.
    Row table(768 + 3 * 44);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
    TColorManager m;
    DeclareIndexes(m, 8, 8);
    const TPalette p = Build(m, {table.data()}, PaletteLayout::Chunky8x3, 256);
    ASSERT_EQ(p.size(), 256u);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(p[i], Rgb(table[3 * i], table[3 * i + 1], table[3 * i + 2])) << i;
    // More entries than the 8-bit target index can address are cut to 256, and zero entries give
    // an empty palette.
    EXPECT_EQ(Build(m, {table.data()}, PaletteLayout::Chunky8x3, 300).size(), 256u);
    EXPECT_TRUE(Build(m, {table.data()}, PaletteLayout::Chunky8x3, 0).empty());

    DeclareIndexes(m, 1, 1);  // four 1-bit planes: the 16-colour header table, no spreading
    const TPalette header = Build(m, {table.data()}, PaletteLayout::Chunky8x3, 16);
    ASSERT_EQ(header.size(), 16u);
    // Entry 15 comes from bytes 45 to 47: all 16 requested entries are kept unchanged, although
    // the declared index is 1 bit.
    EXPECT_EQ(header[15], Rgb(table[45], table[46], table[47]));
}

TEST(Palette, SpreadsColoursForWidenedAndNarrowedIndexes) {
    Row table(48);
    // Sixteen distinct entries, with byte i holding i + 1.
    for (size_t i = 0; i < 48; ++i) table[i] = static_cast<uint8_t>(i + 1);
    auto colour = [&](size_t i) { return Rgb(table[3 * i], table[3 * i + 1], table[3 * i + 2]); };

    TColorManager m;
    DeclareIndexes(m, 2, 4);  // PCX 2-bit frame in a 4-bit bitmap
    // A 2-bit source in a 4-bit target: the 4 source colours fill the 16 entries in runs of five,
    // and the last colour stands alone at 15.
    const TPalette p = Build(m, {table.data()}, PaletteLayout::Chunky8x3, 16);
    ASSERT_EQ(p.size(), 16u);
    for (size_t j = 0; j < 15; ++j) EXPECT_EQ(p[j], colour(j / 5)) << j;
    EXPECT_EQ(p[15], colour(3));

    Row full(768);
    // Entry i is grey i. Narrowing 8 bits to 1 keeps only the entries for source indexes 0 and
    // 255, the ones that target indexes 0 and 1 stand for (1 x 255 / 1 = 255).
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i / 3);
    DeclareIndexes(m, 8, 1);
    EXPECT_EQ(Build(m, {full.data()}, PaletteLayout::Chunky8x3, 256), (TPalette{Rgb(0, 0, 0), Rgb(255, 255, 255)}));
}

// Whatever the sizes, a widened index finds the colour of its source index, and a narrowed
// index the colour of the source index that it stands for.
TEST(Palette, SpreadingMatchesTheRowConverters) {
    Row table(768);
    // The bytes are mixed so that neighbouring entries differ.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 13 + i / 3);
    for (unsigned s : {1u, 2u, 4u, 8u}) {
        for (unsigned t : {1u, 2u, 4u, 8u}) {
            TColorManager m;
            DeclareIndexes(m, s, t);
            const TPalette p = Build(m, {table.data()}, PaletteLayout::Chunky8x3, 1u << s);
            ASSERT_EQ(p.size(), size_t{1} << t);
            // a and b are the largest source and target index values.
            const uint32_t a = (1u << s) - 1, b = (1u << t) - 1;
            for (uint32_t v = 0; v <= a; ++v) {
                // Indexes are packed from the top bit, so one s-bit index sits in the high bits of
                // a byte, and TranslateRow with count 1 converts only that index.
                const Row index = {static_cast<uint8_t>(v << (8 - s))};
                Row converted = {0};
                m.TranslateRow(index.data(), converted.data(), 1);
                const uint32_t w = converted[0] >> (8 - t);
                // Widening keeps the colour of v itself; narrowing checks the source index that
                // target index w stands for, w x a / b, e.g. s = 8, t = 2, w = 2 gives 2 x 255 / 3
                // = 170.
                const uint32_t shown = s <= t ? v : w * a / b;
                EXPECT_EQ(p[w], Rgb(table[3 * shown], table[3 * shown + 1], table[3 * shown + 2]))
                    << s << " -> " << t << " index " << v;
            }
        }
    }
}

TEST(Palette, SixteenBitIndexesKeepTheirEntries) {
    Row table(768);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    TColorManager m;
    DeclareIndexes(m, 16, 8);
    // 65536 entries are asked for, but the 8-bit target allows 256; entry 1 is table bytes 3 to 5,
    // so a 16-bit source keeps its entries in place rather than spreading them.
    const TPalette p = Build(m, {table.data()}, PaletteLayout::Chunky8x3, 65536);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[1], Rgb(3, 4, 5));
    DeclareIndexes(m, 16, 4);
    // With fewer entries than the 4-bit target's 16, the requested 10 are all returned and none
    // are added.
    EXPECT_EQ(Build(m, {table.data()}, PaletteLayout::Chunky8x3, 10).size(), 10u);
}

TEST(Palette, GreyRamps) {
    // bits and samples set the target's sample layout; levels lists the expected grey of each
    // entry in order.
    struct Case { unsigned bits, samples; std::vector<int> levels; };
    // Three bits in all, whether one 3-bit sample or three 1-bit samples, give eight levels in
    // steps of 36 that end at 252, not 255.
    const Case cases[] = {
        {1, 1, {0, 255}},
        {2, 1, {0, 85, 170, 255}},
        {3, 1, {0, 36, 72, 108, 144, 180, 216, 252}},
        {4, 1, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {1, 3, {0, 36, 72, 108, 144, 180, 216, 252}},
    };
    for (const Case& c : cases) {
        for (bool invert : {false, true}) {
            TColorManager m;
            m.SetTargetSampleBits(static_cast<uint8_t>(c.bits));
            m.SetTargetSampleCount(static_cast<uint8_t>(c.samples));
            const TPalette p = m.BuildGrayPalette(invert);
            ASSERT_EQ(p.size(), c.levels.size()) << c.bits << " x " << c.samples;
            for (size_t i = 0; i < p.size(); ++i) {
                // Inverting reverses the ramp, so entry i holds the level that entry size - 1 - i
                // holds without it.
                const int g = c.levels[invert ? p.size() - 1 - i : i];
                EXPECT_EQ(p[i], Rgb(g, g, g)) << c.bits << " bits, invert " << invert << ", entry " << i;
            }
        }
    }
}

TEST(Palette, WideGreyRampsAndGamma) {
    TColorManager m;
    m.SetTargetSampleBits(8);
    // Three 8-bit samples still give a ramp of 256 entries, one per 8-bit level.
    m.SetTargetSampleCount(3);
    TPalette p = m.BuildGrayPalette(false);
    ASSERT_EQ(p.size(), 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(p[i], Rgb(i, i, i));
    m.SetTargetSampleBits(16);
    m.SetTargetSampleCount(1);
    // A single 16-bit sample still gives a ramp, whose inverted first entry is white.
    EXPECT_EQ(m.BuildGrayPalette(true)[0], Rgb(255, 255, 255));

    m.SetTargetSampleBits(4);
    // Gamma is looked up at the 8-bit level, 17 x i for 4-bit step i; the last check shows that
    // entry 1 is not left at 17.
    m.TargetFlags = UseGammaTable;
    p = m.BuildGrayPalette(false);
    ASSERT_EQ(p.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], Rgb(m.GammaLut[17 * i], m.GammaLut[17 * i], m.GammaLut[17 * i]));
    EXPECT_NE(p[1].Red, 17);
}
