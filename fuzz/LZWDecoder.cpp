// Fuzzes TLZWDecoder::Unpack: the sizes and an exactly-sized target, then the packed bytes;
// the strip is decoded twice with the same decoder, as the strips of one image are. Refusals
// of old-style data are exceptions of the library; the warnings go to a silent hook.
#include "DecoderFuzz.h"
#include "GraphicCompression/LZWDecoder.h"
#include "Platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = [] {
        kestrova::SetMessageBoxHook([](const std::string&, const std::string&, kestrova::MessageBoxKind) {});
        return true;
    }();
    (void)silenced;
    kestrova::fuzz::FuzzInput input(data, size);
    const kestrova::fuzz::UnpackSettings s = kestrova::fuzz::ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    kestrova::TLZWDecoder decoder;
    decoder.BeginUnpack();
    std::vector<uint8_t> target(s.Capacity);
    for (int strip = 0; strip < 2; ++strip) {
        try {
            if (kestrova::fuzz::UnpackChecked(decoder, packed, target, s.PackedSize, s.UnpackedSize) != 0) std::abort();
        } catch (const kestrova::EGraphicCompression&) {
            return 0;
        }
        if (decoder.BytesWritten() > target.size()) std::abort();
    }
    decoder.EndUnpack();
    return 0;
}
