/*
 * Table cases for TPSPRLEDecoder, run through the shared DecoderCaseTest: a header below 0x80
 * copies that many literal bytes, and one of 0x80 or above repeats the next byte (header & 0x7F)
 * times. Decoding stops at the packed size, the source's end or the target's capacity.
 */
#include "DecoderCase.h"
#include "GraphicCompression/PSPRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// The unpacked size is not used by this decoder; it is given deliberately wrong.
DecoderCase Psp(std::string name, Bytes packed, int32_t packedSize, size_t capacity, Bytes written) {
    return {std::move(name), Maker<TPSPRLEDecoder>(), std::move(packed), packedSize, 1, capacity,
            std::move(written)};
}

// In LiteralThenRun, 0x03 copies 01 02 03 and 0x82 adds two 09, filling capacity 5 exactly; in
// RunBeyondTarget, 0xFF asks for 127 bytes but capacity stops it at 3.
const DecoderCase PspCases[] = {
    Psp("LiteralThenRun", {0x03, 0x01, 0x02, 0x03, 0x82, 0x09}, 6, 5, {0x01, 0x02, 0x03, 0x09, 0x09}),
    Psp("CountZeroRunWritesNothing", {0x80, 0x55, 0x01, 0x07}, 4, 2, {0x07}),
    Psp("StopsAtPackedSize", {0x01, 0x05, 0x01, 0x06}, 2, 2, {0x05}),
    Psp("LiteralCutByPackedSize", {0x05, 0x01, 0x02, 0x03}, 3, 5, {0x01, 0x02}),
    Psp("RunValueMissing", {0x01, 0x05, 0x83, 0x07}, 3, 5, {0x05}),
    Psp("PackedSizeBeyondSource", {0x02, 0x01}, 50, 5, {0x01}),
    Psp("RunBeyondTarget", {0xFF, 0x07}, 2, 3, {0x07, 0x07, 0x07}),
    Psp("LiteralBeyondTarget", {0x03, 0x01, 0x02, 0x03}, 4, 2, {0x01, 0x02}),
    Psp("ZeroPackedSize", {0x01, 0x05}, 0, 2, {}),
    Psp("NegativePackedSize", {0x01, 0x05}, -7, 2, {}),
    Psp("EmptyBuffers", {}, 3, 0, {}),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PSP, DecoderCaseTest, ::testing::ValuesIn(PspCases), DecoderCaseName);
