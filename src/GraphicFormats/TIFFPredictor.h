#pragma once
// Undoing TIFF's horizontal differencing (Predictor 2) on one unpacked row.
#include <cstddef>
#include <cstdint>

namespace kestrova {

// Each sample becomes the sum of itself and the same sample of the pixel before it, at the
// sample's own size: 8-, 16- and 32-bit samples (the wider ones in the file's byte order),
// `samples` of them per pixel. At most `width` pixels and never more than `rowBytes` bytes
// are touched. Rows of other sample sizes are left as they are.
void UndoHorizontalPredictor(uint8_t* row, size_t rowBytes, uint32_t width, uint32_t samples, uint32_t bits,
                             bool bigEndian);

}  // namespace kestrova
