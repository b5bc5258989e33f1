#include "FrameStepping.h"

#include <limits>

namespace kestrova {

uint32_t NextFrame(uint32_t frame, uint32_t first, uint32_t last) {
    ++frame;
    return frame > last ? first : frame;
}

uint32_t PreviousFrame(uint32_t frame, uint32_t first, uint32_t last) {
    if (frame != first) return frame - 1;
    // Back over the wrap: to the loop's member whose step goes past `last`.
    constexpr uint32_t top = std::numeric_limits<uint32_t>::max();
    // With last at the top no step goes past it: the numbers run on through 0 to first.
    if (last == top) return first - 1;
    // A first frame past the last steps onto itself, unless it is the top, whose step
    // wraps to 0 and runs up to last.
    if (first > last && first != top) return first;
    return last;
}

std::string FrameIndicatorText(uint32_t frame, uint32_t first, uint32_t last) {
    return std::to_string(frame) + "  [" + std::to_string(first) + "-" + std::to_string(last) + "]";
}

}  // namespace kestrova
