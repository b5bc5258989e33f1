// Reads arbitrary bytes as a Photoshop file.
#include "GraphicFormats/PSDGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TPSDGraphic>("PSDGraphic", data, size);
    return 0;
}
