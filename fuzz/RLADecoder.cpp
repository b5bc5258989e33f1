// Fuzzes TRLADecoder::Unpack with chosen sizes and an exactly-sized target, and checks that
// UnpackInBlocks decodes the same bytes from the same packed data.
#include <algorithm>
#include <cstdlib>

#include "DecoderFuzz.h"
#include "GraphicCompression/RLADecoder.h"
#include "GraphicCompression/RunLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    const kestrova::fuzz::UnpackSettings s = kestrova::fuzz::ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    // Both targets start cleared; what the block decoder leaves past its decoded bytes is
    // cleared again, as its callers do.
    std::vector<uint8_t> exact(s.Capacity);
    kestrova::TRLADecoder decoder;
    kestrova::fuzz::UnpackChecked(decoder, packed, exact, s.PackedSize, s.UnpackedSize);

    std::vector<uint8_t> blocks(s.Capacity);
    const size_t available = kestrova::rle::Bounded(s.PackedSize, packed.size());
    const size_t decoded = kestrova::TRLADecoder::UnpackInBlocks(packed.data(), available, blocks.data(), blocks.size());
    if (decoded > blocks.size()) std::abort();
    std::fill(blocks.begin() + static_cast<ptrdiff_t>(decoded), blocks.end(), 0);
    if (blocks != exact) std::abort();
    return 0;
}
