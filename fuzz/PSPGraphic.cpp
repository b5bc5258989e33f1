// Reads arbitrary bytes as a Paint Shop Pro file. Any outcome passes except a crash, a hang
// or a sanitizer report: refusals are exceptions of the library.
#include "GraphicFormats/PSPGraphic.h"

#include <cstddef>
#include <cstdint>

#include "Platform/Exceptions.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    fuzz::LoadFromMemoryAndFile(data, size, [&](TStream& stream) {
        try {
            TPSPGraphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        TPSPGraphic image;
        try {
            // Pictures of many megapixels, or with a huge side and nothing across it, only cost
            // time here: their refusals and limits are covered by the tests.
            stream.SetPosition(0);
            if (image.ReadProperties(stream, 0) &&
                (int64_t{image.Properties.Width} * image.Properties.Height > (int64_t{1} << 18) ||
                 image.Properties.Width > (1 << 18) || image.Properties.Height > (1 << 18)))
                return;
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception&) {
            return;
        }
        fuzz::TouchEveryPixel(image);
    });
    return 0;
}
