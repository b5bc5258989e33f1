#pragma once
// The pure byte moves of 8-bit truecolour rows without gamma: reversing the three samples of
// every pixel, and interleaving three or four planes; and the reduction of 16-bit triples to
// 8 bits. Where the processor offers byte shuffles (SSSE3) or 32-byte vectors (AVX2, for the
// reversal of triples and the interleave of three planes) the loops run in their vectorised
// form, chosen once at start-up.
#include <cstdint>

namespace kestrova {

// target pixel i := source pixel i with samples 0 and 2 exchanged (3 bytes per pixel).
void ReverseTriples(const uint8_t* source, uint8_t* target, uint32_t count);

// target pixel i := source pixel i with samples 0 and 2 exchanged (4 bytes per pixel; the
// fourth, alpha, stays).
void ReverseQuads(const uint8_t* source, uint8_t* target, uint32_t count);

// target pixel i := (first[i], second[i], third[i]) (3 bytes per pixel).
void InterleavePlanes(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* target,
                      uint32_t count);

// target pixel i := (first[i], second[i], third[i], fourth[i]) (4 bytes per pixel).
void InterleavePlanes4(const uint8_t* first, const uint8_t* second, const uint8_t* third, const uint8_t* fourth,
                       uint8_t* target, uint32_t count);

// target pixel i := the three 16-bit samples of source pixel i (6 bytes, machine order, or
// the bytes of each sample exchanged when `swap`) each reduced to v div 257 (3 bytes), samples
// 0 and 2 exchanged when `reversed`.
void ReduceTriples16(const uint8_t* source, uint8_t* target, uint32_t count, bool swap, bool reversed);

}  // namespace kestrova
