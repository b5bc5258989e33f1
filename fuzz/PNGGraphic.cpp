// Reads arbitrary bytes as a PNG file. Any outcome passes except a crash, a hang or a
// sanitizer report: refusals are exceptions of the library. Image data held in memory is
// inflated in one call when it is sound, and a file stream's always in pieces: both loads
// must give the same picture or the same message, or the target traps.
#include "GraphicFormats/PNGGraphic.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "PictureFuzz.h"

namespace {

struct Outcome {
    bool Skipped = false;
    std::string Failure;
    std::vector<uint8_t> Pixels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    std::vector<Outcome> outcomes;
    fuzz::LoadFromMemoryAndFile(data, size, [&](TStream& stream) {
        Outcome& outcome = outcomes.emplace_back();
        try {
            TPNGGraphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        TPNGGraphic image;
        try {
            // Pictures of many megapixels only cost time here: their refusals and limits are
            // covered by the tests.
            stream.SetPosition(0);
            if (image.ReadProperties(stream, 0) &&
                int64_t{image.Properties.Width} * image.Properties.Height > (int64_t{1} << 18)) {
                outcome.Skipped = true;
                return;
            }
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception& e) {
            outcome.Failure = e.Message;
            return;
        }
        fuzz::TouchEveryPixel(image);
        for (int32_t y = 0; y < image.Height(); ++y)
            outcome.Pixels.insert(outcome.Pixels.end(), image.ScanLine(y), image.ScanLine(y) + image.RowStride());
    });
    if (outcomes.size() == 2 && !outcomes[0].Skipped && !outcomes[1].Skipped &&
        (outcomes[0].Failure != outcomes[1].Failure || outcomes[0].Pixels != outcomes[1].Pixels))
        __builtin_trap();
    return 0;
}
