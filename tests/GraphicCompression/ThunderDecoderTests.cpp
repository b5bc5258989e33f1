#include "DecoderCase.h"
#include "GraphicCompression/ThunderDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

DecoderCase Thunder(std::string name, int32_t width, Bytes packed, int32_t unpacked, size_t capacity, Bytes written) {
    const auto packedSize = static_cast<int32_t>(packed.size());
    return {std::move(name), Maker<TThunderDecoder>(width), std::move(packed), packedSize, unpacked, capacity,
            std::move(written)};
}

// Codes: 00nnnnnn run of the last pixel, 01aabbcc 2-bit deltas (0, +1, none, -1),
// 10aaabbb 3-bit deltas (0, +1, +2, +3, none, -3, -2, -1), 11xxpppp raw pixel.
const DecoderCase ThunderCases[] = {
    Thunder("RawThenRunOfThree", 4, {0xC5, 0x03}, 2, 2, {0x55, 0x55}),
    Thunder("TwoBitDeltasWrapBelowZero", 3, {0x7F}, 2, 2, {0xFE, 0xD0}),
    Thunder("ThreeBitDeltas", 4, {0x8B, 0xC1, 0xA6}, 2, 2, {0x14, 0x1F}),
    Thunder("DeltaNoneEmitsNothing", 4, {0xC7, 0x61, 0xA1}, 2, 2, {0x77, 0x89}),
    Thunder("RunFromOddPixelCompletesByte", 4, {0xC3, 0x02, 0xC9}, 2, 2, {0x33, 0x39}),
    Thunder("RunOfOneCompletesByte", 4, {0xC3, 0x01, 0xC9, 0xCA}, 2, 2, {0x33, 0x9A}),
    Thunder("OddRunLeavesLowHalfForNextPixel", 4, {0xC3, 0xC4, 0x01, 0xC9}, 2, 2, {0x34, 0x49}),
    Thunder("RunOfZeroWritesNothing", 2, {0xC3, 0x00, 0xC4}, 1, 1, {0x34}),
    // Rows of an odd width start on a byte boundary, their last low half stays clear.
    Thunder("OddWidthRowsByteAligned", 3, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}, 4, 4, {0x12, 0x30, 0x45, 0x60}),
    Thunder("OddWidthRunFillsRowEnd", 3, {0xC7, 0x3F, 0xC1, 0x02}, 4, 4, {0x77, 0x70, 0x11, 0x10}),
    // A run stops at the row's end, and the next row starts again from a last pixel of 0.
    Thunder("RunClippedAndLastResetPerRow", 2, {0xC9, 0x05, 0x41, 0x01}, 2, 2, {0x99, 0x00}),
    Thunder("SurplusDeltasOfFullRowDropped", 2, {0x55, 0xC8, 0xC9}, 2, 2, {0x12, 0x89}),
    Thunder("InputEndsTargetKeepsContents", 4, {0xC1}, 4, 4, {0x10, Untouched, Untouched, Untouched}),
    Thunder("UnpackedSizeEndsInsideRow", 8, {0xC6, 0x3F}, 3, 4, {0x66, 0x66, 0x66}),
    Thunder("UnpackedSizeBeyondTarget", 8, {0xC6, 0x3F}, 100, 2, {0x66, 0x66}),
    Thunder("ZeroWidthWritesNothing", 0, {0xC6, 0x3F}, 4, 4, {}),
    Thunder("NegativeSizes", 4, {0xC6, 0x3F}, -4, 4, {}),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Thunder, DecoderCaseTest, ::testing::ValuesIn(ThunderCases), DecoderCaseName);
