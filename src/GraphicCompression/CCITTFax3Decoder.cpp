#include "CCITTFax3Decoder.h"

namespace kestrova {

void TCCITTFax3Decoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                               int32_t PackedSize, int32_t UnpackedSize) {
    StartStrip(Source, SourceAvailable, Dest, DestAvailable, PackedSize, UnpackedSize);
    if (!HasRowRoom()) return;
    bool endOfLineSeen = false;
    do {
        // A row that ended with its own EOL code already stands at the next row's first code.
        if (!endOfLineSeen) SeekLineStart();
        endOfLineSeen = DecodeRow();
    } while (EndRow() && InputRemains());
}

bool TCCITTFax3Decoder::DecodeRow() { return DecodeRowRuns() == EndOfLine; }

}  // namespace kestrova
