#pragma once
// Reverses the row filters of PNG image data, in place.
#include <cstddef>
#include <cstdint>

namespace kestrova {

// `row` holds `length` filtered bytes (after the filter-type byte), `previous` the same
// bytes of the row above, already reconstructed (all zeros for a pass's first row).
// `stride` is the left-neighbour distance: bytes of one complete pixel, at least 1.
// Filter types 5 and above leave the row as stored.
void UnfilterPngRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, size_t stride);

}  // namespace kestrova
