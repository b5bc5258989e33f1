// Fuzzes TThunderDecoder::Unpack: a row width as a signed 16-bit number, the sizes and an
// exactly-sized target.
#include "DecoderFuzz.h"
#include "GraphicCompression/ThunderDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    kestrova::TThunderDecoder decoder(static_cast<int16_t>(input.Word()));
    kestrova::fuzz::FuzzUnpack(decoder, input);
    return 0;
}
