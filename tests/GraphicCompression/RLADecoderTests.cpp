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
