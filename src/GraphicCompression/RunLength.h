#pragma once
// Small helpers shared by the run-length decoders. Every size a caller or a packet gives is
// cut to the real size of the buffer it describes before a byte is touched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrova::rle {

// A caller's size bounded by a buffer's real size; a negative size counts as zero.
inline size_t Bounded(int32_t size, size_t available) {
    return size <= 0 ? 0 : std::min(static_cast<size_t>(size), available);
}

inline size_t Room(const uint8_t* cursor, const uint8_t* end) { return static_cast<size_t>(end - cursor); }

// Copies `count` bytes, of which only as many as fit before `outEnd` are written.
// Returns the new write cursor.
inline uint8_t* CopyClipped(uint8_t* out, const uint8_t* outEnd, const uint8_t* in, size_t count) {
    const size_t n = std::min(count, Room(out, outEnd));
    if (n > 0) std::memcpy(out, in, n);
    return out + n;
}

// Writes the byte `value` `count` times, clipped at `outEnd`.
inline uint8_t* FillClipped(uint8_t* out, const uint8_t* outEnd, uint8_t value, size_t count) {
    const size_t n = std::min(count, Room(out, outEnd));
    if (n > 0) std::memset(out, value, n);
    return out + n;
}

// Writes the `size`-byte pattern `repeats` times, clipped at `outEnd` (the last copy may be
// cut short). The pattern is written once and then doubled, so a long run costs a few block
// copies rather than one per pattern.
inline uint8_t* FillPatternClipped(uint8_t* out, const uint8_t* outEnd, const uint8_t* pattern, size_t size,
                                   size_t repeats) {
    const size_t n = std::min(size * repeats, Room(out, outEnd));
    size_t done = std::min(size, n);
    if (done > 0) std::memcpy(out, pattern, done);
    while (done < n) {
        const size_t chunk = std::min(done, n - done);
        std::memcpy(out + done, out, chunk);
        done += chunk;
    }
    return out + n;
}

}  // namespace kestrova::rle
