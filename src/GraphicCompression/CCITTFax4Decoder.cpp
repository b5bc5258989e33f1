/*
 * Decodes a strip as two-dimensional rows until the target is full, the input runs out or a row
 * ends other than Complete. FinishRow still runs for that last row.
 */
#include "CCITTFax4Decoder.h"

namespace kestrova {

void TCCITTFax4Decoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                               int32_t PackedSize, int32_t UnpackedSize) {
    StartStrip(Source, SourceAvailable, Dest, DestAvailable, PackedSize, UnpackedSize);
    StartRows();
    while (HasRowRoom() && InputRemains()) {
        const TRowEnd end = DecodeRow2D();
        FinishRow();
        if (end != TRowEnd::Complete) break;
    }
}

}  // namespace kestrova
