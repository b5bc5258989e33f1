// Reads arbitrary bytes as a PCX file.
#include "GraphicFormats/PCXGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TPCXGraphic>("PCXGraphic", data, size);
    return 0;
}
