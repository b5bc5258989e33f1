#include <algorithm>

#include "DecoderCase.h"
#include "GraphicCompression/RLADecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// The unpacked size is not used by this decoder; it is given deliberately wrong.
DecoderCase Rla(std::string name, Bytes packed, int32_t packedSize, size_t capacity, Bytes written) {
    return {std::move(name), Maker<TRLADecoder>(), std::move(packed), packedSize, 1, capacity, std::move(written)};
}

const DecoderCase RlaCases[] = {
    Rla("RunThenLiteral", {0x02, 0x07, 0xFE, 0x01, 0x02}, 5, 5, {0x07, 0x07, 0x07, 0x01, 0x02}),
    Rla("StopsAtPackedSize", {0x00, 0x07, 0x00, 0x08}, 2, 3, {0x07}),
    Rla("LiteralCutByPackedSize", {0xFC, 0x01, 0x02, 0x03}, 3, 5, {0x01, 0x02}),
    Rla("RunValueMissing", {0xFF, 0x05, 0x00, 0x06}, 3, 5, {0x05}),
    Rla("PackedSizeBeyondSource", {0xFD, 0x01}, 9, 5, {0x01}),
    Rla("RunBeyondTarget", {0x7F, 0x07}, 2, 2, {0x07, 0x07}),
    Rla("LiteralBeyondTarget", {0x80, 0x01, 0x02, 0x03}, 4, 2, {0x01, 0x02}),
    Rla("ZeroPackedSize", {0x00, 0x05}, 0, 2, {}),
    Rla("NegativePackedSize", {0x00, 0x05}, -1, 2, {}),
    Rla("EmptyBuffers", {}, 3, 0, {}),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(RLA, DecoderCaseTest, ::testing::ValuesIn(RlaCases), DecoderCaseName);

// The block decoder moves whole packets in 16-byte blocks while the longest packet fits both
// buffers, then decodes the rest one packet at a time: over packets of every length, with
// the data and the target ending at several points, it decodes exactly what Unpack does.
TEST(RLADecoder, DecodingInBlocksGivesTheSameBytesAsUnpack) {
    Bytes packed;
    for (int length = 1; length <= 128; ++length) {
        packed.push_back(static_cast<uint8_t>(length - 1));  // a run of `length`
        packed.push_back(static_cast<uint8_t>(length));
        packed.push_back(static_cast<uint8_t>(-length));  // a literal of `length`
        for (int i = 0; i < length; ++i) packed.push_back(static_cast<uint8_t>(length * 7 + i));
    }
    const size_t fullSize = 128 * 129;
    for (const size_t packedSize : {packed.size(), packed.size() - 1, packed.size() - 200, size_t{128}, size_t{0}}) {
        for (const size_t capacity : {fullSize, fullSize - 1, fullSize - 127, size_t{300}, size_t{16}}) {
            SCOPED_TRACE(::testing::Message() << "packed " << packedSize << ", capacity " << capacity);
            Bytes exact(capacity, 0);
            const uint8_t* source = packed.data();
            uint8_t* dest = exact.data();
            TRLADecoder().Unpack(source, packedSize, dest, capacity, static_cast<int32_t>(packedSize), 0);

            Bytes blocks(capacity, Untouched);
            const size_t decoded = TRLADecoder::UnpackInBlocks(packed.data(), packedSize, blocks.data(), capacity);
            ASSERT_LE(decoded, capacity);
            std::fill(blocks.begin() + static_cast<ptrdiff_t>(decoded), blocks.end(), 0);
            EXPECT_EQ(blocks, exact);
            const size_t exactDecoded = static_cast<size_t>(
                std::find_if(exact.rbegin(), exact.rend(), [](uint8_t b) { return b != 0; }).base() - exact.begin());
            EXPECT_GE(decoded, exactDecoded);
        }
    }
}
