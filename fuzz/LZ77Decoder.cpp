// Fuzzes TLZ77Decoder::Unpack with chosen sizes and an exactly-sized target: the packed bytes
// are fed in two calls, so that a stream continued across calls is covered too.
#include "DecoderFuzz.h"
#include "GraphicCompression/LZ77Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    const bool reset = input.Byte() & 1;
    const kestrova::fuzz::UnpackSettings s = kestrova::fuzz::ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    std::vector<uint8_t> target(s.Capacity);
    kestrova::TLZ77Decoder decoder(Z_PARTIAL_FLUSH, reset);
    decoder.BeginUnpack();
    const size_t consumed = kestrova::fuzz::UnpackChecked(decoder, packed, target, s.PackedSize, s.UnpackedSize);
    const std::vector<uint8_t> rest(packed.begin() + static_cast<ptrdiff_t>(consumed), packed.end());
    kestrova::fuzz::UnpackChecked(decoder, rest, target, s.PackedSize, s.UnpackedSize);
    try {
        decoder.EndUnpack();
    } catch (const kestrova::EGraphicCompression&) {
    }
    return 0;
}
