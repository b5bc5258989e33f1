#pragma once
// One loop of an action's range as playback steps through it: FirstFrame, then each next
// number while it is not past LastFrame (compared without sign). A range whose FirstFrame is
// past its LastFrame shows FirstFrame alone.
#include <cstdint>

namespace kestrova {

// Loops longer than this are not enumerated: the check warns about them, the export refuses them.
inline constexpr uint64_t MaxLoopFrames = 10000;

// The number of frames of one loop, from 1 up to 2^32.
constexpr uint64_t LoopLength(uint32_t first, uint32_t last) {
    return first <= last ? uint64_t{last} - first + 1 : 1;
}

// Whether the loop shows `frame`.
constexpr bool LoopShows(uint32_t first, uint32_t last, uint32_t frame) {
    return first <= last ? first <= frame && frame <= last : frame == first;
}

}  // namespace kestrova
