#include "PCXRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

namespace {

constexpr size_t RunFill = 64;  // covers the longest run, 63 bytes

}  // namespace

void TPCXRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                            int32_t, int32_t UnpackedSize) {
    const uint8_t* in = Source;
    const uint8_t* const inEnd = in + SourceAvailable;
    uint8_t* out = Dest;
    size_t remaining = rle::Bounded(UnpackedSize, DestAvailable);
    while (remaining > 0 && in != inEnd) {
        const uint8_t b = *in++;
        if (b < 0xC0) {
            *out++ = b;
            --remaining;
            continue;
        }
        if (in == inEnd) break;  // a run whose value byte is missing
        // A count of 0 (the byte C0) still consumes its value byte and writes nothing.
        const uint8_t value = *in++;
        if (remaining >= RunFill) {
            // A fill of constant size compiles to a few stores instead of a call. The bytes
            // past the run lie inside the requested size and are overwritten by the packets
            // that follow (or stay as they are when the packed bytes end early).
            const size_t count = b & 0x3F;
            std::memset(out, value, RunFill);
            out += count;
            remaining -= count;
            continue;
        }
        const size_t count = std::min<size_t>(b & 0x3F, remaining);
        std::memset(out, value, count);
        out += count;
        remaining -= count;
    }
}

void TPCXRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
