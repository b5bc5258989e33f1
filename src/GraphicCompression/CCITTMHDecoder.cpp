#include "CCITTMHDecoder.h"

namespace kestrova {

void TCCITTMHDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                             int32_t PackedSize, int32_t UnpackedSize) {
    StartStrip(Source, SourceAvailable, Dest, DestAvailable, PackedSize, UnpackedSize);
    while (InputRemains() && HasRowRoom()) {
        const int32_t run = DecodeRun();
        if (run > 0 && PutRun(static_cast<uint32_t>(run))) {
            EndRow();
            AlignInput();
        }
        // Every code flips the colour, a run of 0 or a broken code too; the row end has just
        // made black the colour to flip from, so each row starts white.
        InWhiteRun = !InWhiteRun;
    }
}

}  // namespace kestrova
