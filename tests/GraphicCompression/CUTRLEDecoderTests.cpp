/*
 * Runs the CUT run-length decoder over packed lines and checks both the bytes written and how far
 * the source pointer moves. Each line here is two leading bytes, then packets up to a closing
 * zero. A packet with the high bit set repeats the next byte (0x82 0x07 gives 07 07); any other
 * packet copies that many literal bytes. Consumed counts the two leading bytes plus the packets
 * through the zero, or stops at the end of the source.
 */
#include "DecoderCase.h"
#include "GraphicCompression/CUTRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Every row passes packed size 0 and unpacked size 1, yet Line writes four bytes: the target's
// Capacity, not these sizes, sets how much is written.
DecoderCase Cut(std::string name, Bytes packed, size_t capacity, Bytes written, size_t consumed) {
    return {std::move(name), Maker<TCUTRLEDecoder>(), std::move(packed), 0, 1, capacity, std::move(written),
            consumed};
}

const DecoderCase CutCases[] = {
    Cut("Line", {0x05, 0x00, 0x82, 0x07, 0x02, 0x01, 0x02, 0x00, 0x03, 0x00}, 4, {0x07, 0x07, 0x01, 0x02}, 8),
    // The packets are still read to the closing zero, so the next line is found.
    Cut("LineLongerThanTarget", {0x05, 0x00, 0x85, 0x07, 0x02, 0x01, 0x02, 0x00, 0x99}, 3, {0x07, 0x07, 0x07}, 8),
    Cut("MissingEndByte", {0x04, 0x00, 0x02, 0x01, 0x02}, 4, {0x01, 0x02}, 5),
    Cut("RunValueMissing", {0x02, 0x00, 0x83}, 4, {}, 3),
    Cut("LiteralCutBySource", {0x03, 0x00, 0x05, 0x01, 0x02}, 5, {0x01, 0x02}, 5),
    Cut("HalfALengthWord", {0x05}, 4, {}, 1),
    Cut("EmptyLine", {0x02, 0x00, 0x00, 0x81}, 0, {}, 3),
    Cut("EmptySource", {}, 2, {}, 0),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CUT, DecoderCaseTest, ::testing::ValuesIn(CutCases), DecoderCaseName);

TEST(CUTRLEDecoder, ConsecutiveCallsWalkTheLines) {
    const Bytes packed = {0x04, 0x00, 0x83, 0x05, 0x00, 0x05, 0x00, 0x02, 0x08, 0x09, 0x00};
    TCUTRLEDecoder decoder;
    const uint8_t* cursor = packed.data();
    const uint8_t* const end = packed.data() + packed.size();
    Bytes rows(6, Untouched);
    for (size_t y = 0; y < 2; ++y) {
        uint8_t* row = rows.data() + 3 * y;
        // Unpack advances cursor past one line per call, so the second call starts at the second
        // line: 5 bytes, then 6, reaching end at 11.
        decoder.Unpack(cursor, static_cast<size_t>(end - cursor), row, 3, 0, 3);
    }
    EXPECT_EQ(cursor, end);
    // The second line yields only two bytes, so the last byte of the second row keeps Untouched.
    EXPECT_EQ(rows, (Bytes{0x05, 0x05, 0x05, 0x08, 0x09, Untouched}));
}
