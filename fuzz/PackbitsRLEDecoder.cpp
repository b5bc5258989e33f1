// Fuzzes TPackbitsRLEDecoder::Unpack with chosen sizes and an exactly-sized target.
#include "DecoderFuzz.h"
#include "GraphicCompression/PackbitsRLEDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    kestrova::TPackbitsRLEDecoder decoder;
    kestrova::fuzz::FuzzUnpack(decoder, input);
    return 0;
}
