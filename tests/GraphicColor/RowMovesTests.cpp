#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GraphicColor/RowMoves.h"

namespace kestrova {
namespace {

// The vector forms work in steps of 16 or 32 (three samples) or four (four samples) pixels,
// the widest reading two bytes around its step, and finish in shorter steps or with the plain
// loop: every count past two of the widest steps must give exactly the plain result and write
// nothing beyond the row (the guard bytes after it stay).
TEST(RowMoves, ReverseAtEveryLengthAroundTheVectorSteps) {
    struct Case {
        const char* Name;
        void (*Move)(const uint8_t*, uint8_t*, uint32_t);
        uint32_t Samples;
    };
    for (const Case& c : {Case{"triples", ReverseTriples, 3}, Case{"quads", ReverseQuads, 4}}) {
        for (uint32_t count = 0; count <= 100; ++count) {
            SCOPED_TRACE(testing::Message() << c.Name << " " << count);
            std::vector<uint8_t> source(count * c.Samples);
            for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
            std::vector<uint8_t> target(count * c.Samples + 16, 0xA5);
            c.Move(source.data(), target.data(), count);
            for (uint32_t p = 0; p < count; ++p) {
                const uint8_t* s = &source[p * c.Samples];
                const uint8_t* t = &target[p * c.Samples];
                EXPECT_EQ(t[0], s[2]);
                EXPECT_EQ(t[1], s[1]);
                EXPECT_EQ(t[2], s[0]);
                if (c.Samples == 4) {
                    EXPECT_EQ(t[3], s[3]);
                }
            }
            for (size_t i = count * c.Samples; i < target.size(); ++i) EXPECT_EQ(target[i], 0xA5);
        }
    }
}

// Three planes woven into triples and four into quads, sixteen or thirty-two pixels per vector
// step and the rest in shorter steps or one by one.
TEST(RowMoves, InterleaveAtEveryLengthAroundTheVectorSteps) {
    for (const uint32_t planeCount : {3u, 4u}) {
        for (uint32_t count = 0; count <= 100; ++count) {
            SCOPED_TRACE(::testing::Message() << planeCount << " planes, " << count << " pixels");
            std::vector<uint8_t> planes[4];
            for (uint32_t k = 0; k < planeCount; ++k)
                for (uint32_t i = 0; i < count; ++i) planes[k].push_back(static_cast<uint8_t>(i * 7 + k * 85 + 3));
            std::vector<uint8_t> target(count * planeCount + 16, 0xA5);
            if (planeCount == 3) {
                InterleavePlanes(planes[0].data(), planes[1].data(), planes[2].data(), target.data(), count);
            } else {
                InterleavePlanes4(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                                  target.data(), count);
            }
            for (uint32_t p = 0; p < count; ++p)
                for (uint32_t k = 0; k < planeCount; ++k)
                    EXPECT_EQ(target[p * planeCount + k], planes[k][p]) << p << " " << k;
            for (size_t i = count * planeCount; i < target.size(); ++i) EXPECT_EQ(target[i], 0xA5);
        }
    }
}

}  // namespace
}  // namespace kestrova
