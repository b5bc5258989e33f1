// Reads arbitrary bytes as a Targa file.
#include "GraphicFormats/TargaGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TTargaGraphic>("TargaGraphic", data, size);
    return 0;
}
