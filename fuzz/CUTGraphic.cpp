// Reads arbitrary bytes as a Dr. Halo CUT file, from memory and through a file stream, both
// through the grey ramp.
#include "GraphicFormats/CUTGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TCUTGraphic>("CUTGraphic", data, size);
    return 0;
}
