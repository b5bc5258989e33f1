// Fuzzes TTargaRLEDecoder: Unpack of the input with chosen sizes, then the input's bytes taken
// as pixels are packed and unpacked again, which must give them back unchanged.
#include <algorithm>
#include <cstring>

#include "DecoderFuzz.h"
#include "GraphicCompression/TargaRLEDecoder.h"

using namespace kestrova;
using namespace kestrova::fuzz;

namespace {

uint32_t ChoosePixelBits(uint8_t selector) {
    static const uint32_t bits[] = {8, 15, 16, 24, 32};
    return (selector & 7) < 5 ? bits[selector & 7] : selector;
}

size_t PixelSize(uint32_t pixelBits) {
    switch (pixelBits) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

void RoundTrip(uint32_t pixelBits, const std::vector<uint8_t>& bytes, size_t smallCapacity) {
    const size_t p = PixelSize(pixelBits);
    if (p == 0) return;
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(bytes.size() / p, 8192));
    const std::vector<uint8_t> pixels(bytes.begin(), bytes.begin() + count * p);
    TTargaRLEDecoder codec(pixelBits);

    // Every pixel costs at most twice its size, so this target always holds the whole row.
    std::vector<uint8_t> packed(2 * pixels.size());
    uint32_t stored = 0;
    codec.Pack(pixels.data(), packed.data(), packed.size(), count, stored);
    if (stored > packed.size() || (count > 0 && stored == 0)) std::abort();
    packed.resize(stored);

    std::vector<uint8_t> decoded(pixels.size());
    if (UnpackChecked(codec, packed, decoded, 0, static_cast<int32_t>(count)) != stored) std::abort();
    if (decoded != pixels) std::abort();

    // A target too small for the row: packing stops at a packet boundary inside it.
    std::vector<uint8_t> small(smallCapacity);
    codec.Pack(pixels.data(), small.data(), small.size(), count, stored);
    if (stored > small.size()) std::abort();
    if (small.size() >= packed.size() && stored != packed.size()) std::abort();
    if (stored > 0 && std::memcmp(small.data(), packed.data(), stored) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t pixelBits = ChoosePixelBits(input.Byte());
    const UnpackSettings s = ReadSettings(input);
    const std::vector<uint8_t> bytes = input.Rest();

    TTargaRLEDecoder decoder(pixelBits);
    std::vector<uint8_t> target(s.Capacity);
    UnpackChecked(decoder, bytes, target, s.PackedSize, s.UnpackedSize);

    RoundTrip(pixelBits, bytes, s.Capacity);
    return 0;
}
