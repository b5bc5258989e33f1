// Reads arbitrary bytes as a Windows icon file. Any outcome passes except a crash, a hang or
// a sanitizer report: refusals are exceptions of the library.
#include <cstddef>
#include <cstdint>

#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/Streams.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TIcon icon;
    try {
        icon.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    fuzz::TouchEveryPixel(icon);
    return 0;
}
