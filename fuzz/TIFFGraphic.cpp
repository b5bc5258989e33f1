// Reads arbitrary bytes as a TIFF file: probing, the properties of the first directories and
// a full load, from memory and through a file stream. Refusals are exceptions of the library;
// any outcome passes except a crash, a hang, a sanitizer report, or the two loads disagreeing:
// the paths kept for pictures in memory (strips read in place, deflate strips decoded on two
// threads) must give the pictures and failures of the strip-by-strip path.
#include "GraphicFormats/TIFFGraphic.h"

#include <cstddef>
#include <cstdint>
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
            outcome = fuzz::Failed(e);
            return;
        }
        fuzz::TouchEveryPixel(image);
        outcome = fuzz::Loaded(image);
    });
    fuzz::RequireSameLoads("TIFFGraphic", outcomes);
    return 0;
}
