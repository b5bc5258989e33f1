// Fuzzes TSGIRLEDecoder::Unpack for byte and word samples with an exactly-sized target.
#include "DecoderFuzz.h"
#include "GraphicCompression/SGIRLEDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    const uint8_t sampleBits = (input.Byte() & 1) ? 8 : 16;
    kestrova::TSGIRLEDecoder decoder(sampleBits);
    kestrova::fuzz::FuzzUnpack(decoder, input);
    return 0;
}
