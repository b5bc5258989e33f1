#pragma once
// The bits of the "Missing Frame" placeholder (written by tools/make_placeholder.py).
#include <cstdint>

namespace kestrova {

inline constexpr int PlaceholderSide = 64;
// Row y of the picture; bit 63 - x is set where pixel x is black (text), clear where the
// picture is transparent.
extern const uint64_t PlaceholderRows[PlaceholderSide];

inline bool PlaceholderInk(int x, int y) {
    return x >= 0 && y >= 0 && x < PlaceholderSide && y < PlaceholderSide &&
           ((PlaceholderRows[y] >> (63 - x)) & 1) != 0;
}

}  // namespace kestrova
