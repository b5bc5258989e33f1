// Reads arbitrary bytes as a JPEG file through libjpeg. Any outcome passes except a crash, a
// hang or a sanitizer report: libjpeg's refusals come back as exceptions of the library.
#include <cstddef>
#include <cstdint>

#include "Platform/Exceptions.h"
#include "Platform/JPEGImage.h"
#include "Platform/Streams.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TJPEGImage image;
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    fuzz::TouchEveryPixel(image);
    return 0;
}
