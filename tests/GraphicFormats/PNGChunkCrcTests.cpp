#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "GraphicFormats/PNGChunkCrc.h"

namespace kestrova {
namespace {

// Every length up to a few blocks past the folding threshold, at odd offsets and continued
// from a running value, must agree with zlib's crc32.
TEST(PNGChunkCrc, AgreesWithZlibForEveryLengthAndStart) {
    std::vector<uint8_t> data(5000);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 23);
    }
    for (size_t offset : {0, 1, 7}) {
        for (size_t length = 0; length <= 300; ++length) {
            for (uint32_t start : {0u, 0xDEADBEEFu}) {
                const uint32_t expected = static_cast<uint32_t>(crc32(start, data.data() + offset, uInt(length)));
                ASSERT_EQ(ChunkCrc32(start, data.data() + offset, length), expected) << offset << " " << length;
            }
        }
    }
    EXPECT_EQ(ChunkCrc32(0, data.data(), data.size()), static_cast<uint32_t>(crc32(0, data.data(), uInt(data.size()))));
    const uint8_t text[] = "IEND";
    EXPECT_EQ(ChunkCrc32(0, text, 4), 0xAE426082u);  // the CRC every IEND chunk carries
}

}  // namespace
}  // namespace kestrova
