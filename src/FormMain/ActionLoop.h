#pragma once
// One loop of an action's range as playback steps through it: FirstFrame, then each next
// number (modulo 2^32) while it is not past LastFrame (compared without sign). So a range
// whose FirstFrame is past its LastFrame shows FirstFrame alone, except FirstFrame
// 4294967295, whose next number 0 runs on up to LastFrame; and with LastFrame 4294967295 no
// number is past it, so the loop runs through every number.
#include <cstdint>
#include <limits>

namespace kestrova {

// Loops longer than this are not enumerated: the check warns about them, the export refuses them.
inline constexpr uint64_t MaxLoopFrames = 10000;

// The number of frames of one loop, from 1 up to 2^32; they are FirstFrame + k (modulo 2^32)
// for k below it.
constexpr uint64_t LoopLength(uint32_t first, uint32_t last) {
    constexpr uint32_t top = std::numeric_limits<uint32_t>::max();
    if (last == top) return uint64_t{1} << 32;
    if (first <= last) return uint64_t{last} - first + 1;
    return first == top ? uint64_t{last} + 2 : 1;
}

// Whether the loop shows `frame`.
constexpr bool LoopShows(uint32_t first, uint32_t last, uint32_t frame) {
    return static_cast<uint32_t>(frame - first) < LoopLength(first, last);
}

}  // namespace kestrova
