#include "CCITTFax3MRDecoder.h"

namespace kestrova {

void TCCITTFax3MRDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest,
                                 size_t DestAvailable, int32_t PackedSize, int32_t UnpackedSize) {
    StartStrip(Source, SourceAvailable, Dest, DestAvailable, PackedSize, UnpackedSize);
    StartRows();
    bool endOfLineSeen = false;
    while (HasRowRoom() && InputRemains()) {
        // A row that ended with its own EOL code already stands at the next row's tag bit.
        if (!endOfLineSeen) SeekLineStart();
        if (!InputRemains()) break;
        const bool oneDimensional = NextBit();
        const TRowEnd end = oneDimensional ? DecodeRow1D() : DecodeRow2D();
        endOfLineSeen = end == TRowEnd::EndOfLine;
        // A row without a pixel (EOL codes one after another) adds no row.
        FinishRow();
    }
}

}  // namespace kestrova
