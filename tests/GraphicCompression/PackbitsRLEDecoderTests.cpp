/*
 * Table cases for TPackbitsRLEDecoder, run through the shared DecoderCaseTest: a header n from 0
 * to 127 copies n + 1 literal bytes, one from 0x81 to 0xFF repeats the next byte 257 - n times,
 * and 0x80 is skipped. The packed size, the unpacked size and the target's capacity each cut
 * output short.
 */
#include "DecoderCase.h"
#include "GraphicCompression/PackbitsRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Unlike the PSP and RLA helpers, both sizes are passed through, since this decoder is bounded by
// either.
DecoderCase Packbits(std::string name, Bytes packed, int32_t packedSize, int32_t unpacked, size_t capacity,
                     Bytes written) {
    return {std::move(name), Maker<TPackbitsRLEDecoder>(), std::move(packed), packedSize, unpacked, capacity,
            std::move(written)};
}

// For example, 0xFE is a run of 257 - 254 = 3 bytes, and 0x81 asks for 128 but
// RunCutByUnpackedSize stops at 5.
const DecoderCase PackbitsCases[] = {
    Packbits("Run", {0xFE, 0xAA}, 2, 3, 3, {0xAA, 0xAA, 0xAA}),
    Packbits("Literal", {0x02, 0x01, 0x02, 0x03}, 4, 3, 3, {0x01, 0x02, 0x03}),
    Packbits("NoOperationByteSkipped", {0x80, 0x00, 0x05}, 3, 1, 1, {0x05}),
    Packbits("LiteralCutByPackedSize", {0x05, 0x01, 0x02, 0x03}, 2, 6, 6, {0x01}),
    Packbits("LiteralCutByUnpackedSize", {0x03, 0x01, 0x02, 0x03, 0x04}, 5, 2, 4, {0x01, 0x02}),
    Packbits("RunCutByUnpackedSize", {0x81, 0xAA, 0x00, 0x01}, 4, 5, 6, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}),
    Packbits("RunValueMissing", {0x00, 0x41, 0xFE, 0x42}, 3, 4, 4, {0x41}),
    Packbits("PackedSizeBeyondSource", {0x02, 0x01}, 10, 3, 3, {0x01}),
    Packbits("UnpackedSizeBeyondTarget", {0xFE, 0xAA, 0x01, 0x02, 0x03}, 5, 10, 2, {0xAA, 0xAA}),
    Packbits("ZeroPackedSize", {0x00, 0x01}, 0, 1, 1, {}),
    Packbits("ZeroUnpackedSize", {0x00, 0x01}, 2, 0, 1, {}),
    Packbits("NegativeSizes", {0x00, 0x01}, -2, -1, 1, {}),
    Packbits("EmptyBuffers", {}, 4, 4, 0, {}),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Packbits, DecoderCaseTest, ::testing::ValuesIn(PackbitsCases), DecoderCaseName);
