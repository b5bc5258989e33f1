#include "DecoderCase.h"
#include "GraphicCompression/PCXRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

DecoderCase Pcx(std::string name, Bytes packed, int32_t unpacked, size_t capacity, Bytes written) {
    const auto packedSize = static_cast<int32_t>(packed.size());
    return {std::move(name), Maker<TPCXRLEDecoder>(), std::move(packed), packedSize, unpacked, capacity,
            std::move(written)};
}

const DecoderCase PcxCases[] = {
    Pcx("RunThenDataByte", {0xC3, 0x41, 0x05}, 4, 4, {0x41, 0x41, 0x41, 0x05}),
    Pcx("CountZeroRunWritesNothing", {0xC0, 0x99, 0x41}, 1, 1, {0x41}),
    Pcx("RunCutToTheBytesLeft", {0x01, 0x02, 0x03, 0xC5, 0x7F}, 5, 5, {0x01, 0x02, 0x03, 0x7F, 0x7F}),
    Pcx("HighDataByteAsRunOfOne", {0xC1, 0xC8, 0xBF}, 2, 2, {0xC8, 0xBF}),
    // Two rows of three bytes: the run of four 41 crosses into the second row.
    Pcx("RunCrossesRows", {0xC4, 0x41, 0xC2, 0x42}, 6, 6, {0x41, 0x41, 0x41, 0x41, 0x42, 0x42}),
    Pcx("LongRunsUpToTheRequestedSize", {0xC5, 0x7F, 0x01, 0xFF, 0x22, 0xC1, 0x33}, 70, 72, [] {
            Bytes b(5, 0x7F);
            b.push_back(0x01);
            b.insert(b.end(), 63, 0x22);
            b.push_back(0x33);
            return b;
        }()),
    Pcx("SourceEndsEarly", {0x41, 0x42}, 5, 5, {0x41, 0x42}),
    Pcx("RunValueMissing", {0x41, 0xC5}, 5, 5, {0x41}),
    Pcx("UnpackedSizeBeyondTarget", {0xC5, 0x7F, 0x01}, 100, 3, {0x7F, 0x7F, 0x7F}),
    Pcx("ZeroUnpackedSize", {0x41}, 0, 2, {}),
    Pcx("NegativeUnpackedSize", {0x41}, -1, 2, {}),
    Pcx("EmptyBuffers", {}, 10, 0, {}),
    // The packed size is not a stop condition.
    {"PackedSizeIgnored", Maker<TPCXRLEDecoder>(), {0xC3, 0x41, 0x05}, 1, 4, 4, {0x41, 0x41, 0x41, 0x05}},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PCX, DecoderCaseTest, ::testing::ValuesIn(PcxCases), DecoderCaseName);
