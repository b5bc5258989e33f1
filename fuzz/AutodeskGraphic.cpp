// Reads arbitrary bytes as an Autodesk cel or pic file.
#include "GraphicFormats/AutodeskGraphic.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::ProbeAndLoad<kestrova::TAutodeskGraphic>("AutodeskGraphic", data, size);
    return 0;
}
