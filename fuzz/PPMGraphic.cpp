// Reads arbitrary bytes as a portable map.
#include "GraphicFormats/PPMGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TPPMGraphic>("PPMGraphic", data, size);
    return 0;
}
