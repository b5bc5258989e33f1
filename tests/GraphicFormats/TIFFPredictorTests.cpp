#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GraphicFormats/TIFFPredictor.h"

namespace kestrova {
namespace {

// Undoing 8-bit differencing, row by row, for every pixel size a row may have, including
// rows whose byte count ends inside a pixel or before the width: each sample is compared
// with the plain running sum, and the bytes past the limits must stay as they were.
TEST(TIFFPredictor, EightBitRowsMatchTheRunningSumPerSample) {
    struct Case {
        uint32_t Width, Samples;
        size_t RowBytes;
    } cases[] = {
        {9, 1, 9}, {9, 2, 18}, {9, 3, 27}, {9, 4, 36}, {9, 5, 45}, {9, 6, 54},
        {9, 3, 26},  // the last pixel cut short
        {9, 4, 13},  // the row ends well before the width
        {1, 3, 3},   {0, 3, 6}, {9, 3, 2},
        {40, 3, 120}, {40, 4, 160}, {40, 3, 119}, {40, 4, 150},  // rows long enough for block steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Samples << " in " << c.RowBytes);
        std::vector<uint8_t> row(c.RowBytes + 4);
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 37 + 200);
        std::vector<uint8_t> expected = row;
        const size_t values = std::min<size_t>(size_t{c.Width} * c.Samples, c.RowBytes);
        for (size_t i = c.Samples; i < values; ++i)
            expected[i] = static_cast<uint8_t>(expected[i] + expected[i - c.Samples]);
        UndoHorizontalPredictor(row.data(), c.RowBytes, c.Width, c.Samples, 8, false);
        EXPECT_EQ(row, expected);
    }
}

}  // namespace
}  // namespace kestrova
