#include "PackbitsRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

void TPackbitsRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest,
                                 size_t DestAvailable, int32_t PackedSize, int32_t UnpackedSize) {
    const uint8_t* in = Source;
    uint8_t* out = Dest;
    size_t packed = rle::Bounded(PackedSize, SourceAvailable);
    size_t unpacked = rle::Bounded(UnpackedSize, DestAvailable);
    while (unpacked > 0 && packed > 0) {
        const int n = static_cast<int8_t>(*in++);
        --packed;
        if (n >= 0) {
            const size_t count = std::min({static_cast<size_t>(n) + 1, unpacked, packed});
            std::memcpy(out, in, count);
            in += count;
            out += count;
            packed -= count;
            unpacked -= count;
        } else if (n != -128) {
            if (packed == 0) break;  // a run whose value byte is missing
            const size_t count = std::min(static_cast<size_t>(1 - n), unpacked);
            std::memset(out, *in++, count);
            --packed;
            out += count;
            unpacked -= count;
        }
    }
}

void TPackbitsRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) {
    StoredBytes = 0;
}

}  // namespace kestrova
