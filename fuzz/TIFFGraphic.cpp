// Reads arbitrary bytes as a TIFF file: probing, the properties of the first directories and
// a full load, from memory and through a file stream. Refusals are exceptions of the library;
// any outcome passes except a crash, a hang, a sanitizer report, or the two loads disagreeing:
// the paths kept for pictures in memory (strips read in place, deflate strips decoded on two
// threads) must give the pictures and failures of the strip-by-strip path.
#include "GraphicFormats/TIFFGraphic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    // What each load gave: its failure, or its size and rows.
    std::vector<std::string> outcomes;
    outcomes.reserve(2);
    fuzz::LoadFromMemoryAndFile(data, size, [&](TStream& stream) {
        std::string& outcome = outcomes.emplace_back("not loaded");
        try {
            TTIFFGraphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        TTIFFGraphic image;
        for (uint32_t index = 1; index < 4; ++index) {
            try {
                image.ReadProperties(stream, index);
            } catch (const Exception&) {
            }
        }
        try {
            // Pictures of many megapixels only cost time here: their refusals and limits are
            // covered by the tests.
            if (image.ReadProperties(stream, 0) &&
                int64_t{image.Properties.Width} * image.Properties.Height > (int64_t{1} << 18))
                return;
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception& e) {
            outcome = "failed: " + e.Message;
            return;
        }
        fuzz::TouchEveryPixel(image);
        outcome = std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ":";
        for (int32_t y = 0; y < image.Height(); ++y)
            outcome.append(reinterpret_cast<const char*>(image.ScanLine(y)), image.RowStride());
    });
    if (outcomes.size() == 2 && outcomes[0] != outcomes[1]) {
        const auto [m, f] = std::mismatch(outcomes[0].begin(), outcomes[0].end(), outcomes[1].begin(), outcomes[1].end());
        std::fprintf(stderr, "TIFFGraphic: the loads from memory and from a file differ from byte %zu on: %.60s | %.60s\n",
                     static_cast<size_t>(m - outcomes[0].begin()), outcomes[0].c_str(), outcomes[1].c_str());
        __builtin_trap();
    }
    return 0;
}
