#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GraphicColor/RowMoves.h"

namespace kestrova {
namespace {

// The vector form works in steps of five pixels and finishes with the plain loop: every
// count around those steps must give exactly the plain result and write nothing beyond the
// row (the guard bytes after it stay).
TEST(RowMoves, ReverseTriplesAtEveryLengthAroundTheVectorSteps) {
    for (uint32_t count = 0; count <= 41; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> source(count * 3);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> target(count * 3 + 16, 0xA5);
        ReverseTriples(source.data(), target.data(), count);
        for (uint32_t p = 0; p < count; ++p) {
            EXPECT_EQ(target[3 * p], source[3 * p + 2]);
            EXPECT_EQ(target[3 * p + 1], source[3 * p + 1]);
            EXPECT_EQ(target[3 * p + 2], source[3 * p]);
        }
        for (size_t i = count * 3; i < target.size(); ++i) EXPECT_EQ(target[i], 0xA5);
    }
}

}  // namespace
}  // namespace kestrova
