// Reads arbitrary bytes through libkestrova's public face as another program would: the
// format probe on the first bytes and on the whole content, the header alone, then the
// decode with its RGBA, indexes and palette. Any outcome passes except a crash, a hang or a
// sanitizer report: refusals are kestrova::Error.
#include <kestrova/Kestrova.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes alone, against the whole length, as the Qt plugin probes a file.
    (void)kestrova::Probe(data, std::min<size_t>(size, 64), size);
    try {
        const kestrova::ImageHeader header = kestrova::Image::ReadHeader(data, size);
        // Pictures of many megapixels only cost time here: their limits are covered by the tests.
        if (int64_t{header.Width} * header.Height > (int64_t{1} << 18)) return 0;
        const kestrova::Image image = kestrova::Image::LoadFromMemory(data, size, header.Format);
        (void)image.Rgba();
        if (image.IsIndexed()) {
            const std::vector<std::uint8_t> indexes = image.Indexes();
            const std::vector<kestrova::Color> palette = image.Palette();
            for (std::uint8_t index : indexes)
                if (index >= palette.size()) __builtin_trap();
        }
    } catch (const kestrova::Error&) {
    }
    return 0;
}
