// Reads arbitrary bytes as a binary EPS file, and so its TIFF preview with every strip
// decoder (the JPEG one included). Any outcome passes except a crash, a hang or a sanitizer
// report: refusals are exceptions of the library.
#include "GraphicFormats/EPSGraphic.h"

#include <cstddef>
#include <cstdint>

#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    fuzz::LoadFromMemoryAndFile(data, size, [&](TStream& stream) {
        try {
            TEPSGraphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        TEPSGraphic image;
        try {
            // Pictures of many megapixels only cost time here: their limits are covered by the
            // tests. The preview's properties are read where the header says it starts.
            if (size >= 30) {
                const uint32_t preview = ReadU32LE(data + 20);
                if (preview < size) {
                    image.StartPosition = preview;
                    stream.SetPosition(preview);
                    if (image.ReadProperties(stream, 0) &&
                        int64_t{image.Properties.Width} * image.Properties.Height > (int64_t{1} << 18))
                        return;
                }
            }
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception&) {
            return;
        }
        fuzz::TouchEveryPixel(image);
    });
    return 0;
}
