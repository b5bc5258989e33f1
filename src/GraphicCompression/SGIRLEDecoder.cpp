/*
 * Decodes one SGI run-length row from Source into Dest, picking byte or 16-bit items by
 * SampleBits, and keeps the count of bytes written in FBytesWritten for BytesWritten. Source and
 * Dest themselves are not moved.
 */
#include "SGIRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

void TSGIRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                            int32_t, int32_t) {
    const uint8_t* end = SampleBits == 8 ? UnpackBytes(Source, Source + SourceAvailable, Dest, Dest + DestAvailable)
                                         : UnpackWords(Source, Source + SourceAvailable, Dest, Dest + DestAvailable);
    FBytesWritten = static_cast<size_t>(end - Dest);
}

uint8_t* TSGIRLEDecoder::UnpackBytes(const uint8_t* in, const uint8_t* inEnd, uint8_t* out,
                                     const uint8_t* outEnd) const {
    while (in != inEnd && out != outEnd) {
        const uint8_t c = *in++;
        const size_t count = c & 0x7F;
        if (count == 0) break;
        if (c & 0x80) {
            // A literal packet cut off by the end of the source copies only the bytes that are
            // there.
            const size_t stored = std::min(count, rle::Room(in, inEnd));
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
        } else {
            // A run whose value byte is missing ends the row without writing.
            if (in == inEnd) break;
            out = rle::FillClipped(out, outEnd, *in++, count);
        }
    }
    return out;
}

uint8_t* TSGIRLEDecoder::UnpackWords(const uint8_t* in, const uint8_t* inEnd, uint8_t* out,
                                     const uint8_t* outEnd) const {
    while (rle::Room(in, inEnd) >= 2 && out != outEnd) {
        // The item is read big-endian, so only its second byte holds the count and flag.
        const unsigned c = (in[0] << 8) | in[1];
        in += 2;
        const size_t count = c & 0x7F;
        if (count == 0) break;
        if (c & 0x80) {
            // Literal items are words, so 2 * count bytes follow; e.g. c = 0x0083 means 6 bytes.
            const size_t stored = std::min(2 * count, rle::Room(in, inEnd));
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
        } else {
            if (rle::Room(in, inEnd) < 2) break;
            // The two-byte word is repeated as it is stored, so its byte order is kept in the
            // target.
            out = rle::FillPatternClipped(out, outEnd, in, 2, count);
            in += 2;
        }
    }
    return out;
}

void TSGIRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
