// Reads arbitrary bytes as a Photo-CD pack. Any outcome passes except a crash, a hang or a
// sanitizer report: refusals are exceptions of the library.
#include "GraphicFormats/PCDGraphic.h"

#include <cstddef>
#include <cstdint>

#include "Platform/Exceptions.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    fuzz::LoadFromMemoryAndFile(data, size, [&](TStream& stream) {
        try {
            TPCDGraphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        TPCDGraphic image;
        try {
            stream.SetPosition(0);
            image.ReadProperties(stream, static_cast<uint32_t>(size % 8));
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception&) {
            return;
        }
        fuzz::TouchEveryPixel(image);
    });
    return 0;
}
