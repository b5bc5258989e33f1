// Reads arbitrary bytes as a Paint Shop Pro file.
#include "GraphicFormats/PSPGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TPSPGraphic>("PSPGraphic", data, size);
    return 0;
}
