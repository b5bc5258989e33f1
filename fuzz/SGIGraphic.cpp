// Reads arbitrary bytes as an SGI file.
#include "GraphicFormats/SGIGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TSGIGraphic>("SGIGraphic", data, size);
    return 0;
}
