// Reads arbitrary bytes as a Wavefront RLA file.
#include "GraphicFormats/RLAGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TRLAGraphic>("RLAGraphic", data, size);
    return 0;
}
