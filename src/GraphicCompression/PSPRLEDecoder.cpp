/*
 * Decodes Paint Shop Pro run-length packets from at most min(PackedSize, SourceAvailable) bytes,
 * stopping when those bytes run out or the target is full; Source and Dest are not moved.
 */
#include "PSPRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

void TPSPRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                            int32_t PackedSize, int32_t) {
    const uint8_t* in = Source;
    uint8_t* out = Dest;
    const uint8_t* const outEnd = out + DestAvailable;
    size_t packed = rle::Bounded(PackedSize, SourceAvailable);
    while (packed > 0 && out != outEnd) {
        const uint8_t b = *in++;
        --packed;
        if (b < 0x80) {
            // A literal packet longer than the packed bytes left is cut to them: with b = 5 and 3
            // left, 3 bytes are copied.
            const size_t stored = std::min<size_t>(b, packed);
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
            packed -= stored;
        } else {
            if (packed == 0) break;  // a run whose value byte is missing
            // The header 0x80 gives a run of 0 copies that still consumes its value byte.
            out = rle::FillClipped(out, outEnd, *in++, b - 0x80u);
            --packed;
        }
    }
}

void TPSPRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
