// Fuzzes the two-dimensional fax decoders, TCCITTFax4Decoder and TCCITTFax3MRDecoder: a row
// width (0 to 4095), a flag byte (bit 0 reversed bits, bit 1 two-dimensional group 3 rather
// than group 4), the sizes and an exactly-sized target; the strip is decoded twice with the
// same decoder, as the strips of one image are.
#include <memory>

#include "DecoderFuzz.h"
#include "GraphicCompression/CCITTFax3MRDecoder.h"
#include "GraphicCompression/CCITTFax4Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    const uint32_t width = input.Word() & 0x0FFF;
    const uint8_t flags = input.Byte();
    const kestrova::fuzz::UnpackSettings s = kestrova::fuzz::ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    std::unique_ptr<kestrova::TDecoder> decoder;
    if (flags & 2) decoder = std::make_unique<kestrova::TCCITTFax3MRDecoder>(1, flags & 1, false, width);
    else decoder = std::make_unique<kestrova::TCCITTFax4Decoder>(0, flags & 1, false, width);
    std::vector<uint8_t> target(s.Capacity);
    for (int strip = 0; strip < 2; ++strip) {
        if (kestrova::fuzz::UnpackChecked(*decoder, packed, target, s.PackedSize, s.UnpackedSize) != 0) std::abort();
    }
    return 0;
}
