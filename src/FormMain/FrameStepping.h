#pragma once
// How playback moves through a frame range first..last (unsigned, wrapping modulo 2^32), one
// frame at a time, forward as the timer tick does and backward as its exact inverse.
#include <cstdint>
#include <string>

namespace kestrova {

// The tick's step: one past `frame`, or back to `first` once that is past `last` compared
// without sign. A range whose first frame is past its last (and is not 4294967295) shows
// its first frame alone.
uint32_t NextFrame(uint32_t frame, uint32_t first, uint32_t last);
// The frame whose NextFrame is `frame`, taken on the loop that starts at `first`: so
// NextFrame(PreviousFrame(f)) == f and PreviousFrame(NextFrame(f)) == f for every frame the
// loop passes through.
uint32_t PreviousFrame(uint32_t frame, uint32_t first, uint32_t last);

// The frame indicator: "12  [8-15]".
std::string FrameIndicatorText(uint32_t frame, uint32_t first, uint32_t last);

}  // namespace kestrova
