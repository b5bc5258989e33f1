#include "CUTRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

// Output beyond the target is dropped but the packets are still read up to the closing zero,
// so that the source pointer lands on the next line even when this one is too long.
void TCUTRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                            int32_t, int32_t) {
    const uint8_t* in = Source;
    const uint8_t* const inEnd = in + SourceAvailable;
    uint8_t* out = Dest;
    const uint8_t* const outEnd = out + DestAvailable;
    in += std::min<size_t>(2, SourceAvailable);  // the line's stored length
    FLineClosed = false;
    while (in != inEnd) {
        const uint8_t c = *in++;
        if (c == 0) {
            FLineClosed = true;
            break;
        }
        const size_t count = c & 0x7F;
        if (c & 0x80) {
            if (in == inEnd) break;
            out = rle::FillClipped(out, outEnd, *in++, count);
        } else {
            const size_t stored = std::min(count, rle::Room(in, inEnd));
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
        }
    }
    Source = in;
}

void TCUTRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
