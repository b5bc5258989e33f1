#include "RLADecoder.h"

#include "RunLength.h"

namespace kestrova {

void TRLADecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                         int32_t PackedSize, int32_t) {
    const uint8_t* in = Source;
    uint8_t* out = Dest;
    const uint8_t* const outEnd = out + DestAvailable;
    size_t packed = rle::Bounded(PackedSize, SourceAvailable);
    while (packed > 0 && out != outEnd) {
        const int n = static_cast<int8_t>(*in++);
        --packed;
        if (n >= 0) {
            if (packed == 0) break;  // a run whose value byte is missing
            out = rle::FillClipped(out, outEnd, *in++, static_cast<size_t>(n) + 1);
            --packed;
        } else {
            const size_t stored = std::min(static_cast<size_t>(-n), packed);
            out = rle::CopyClipped(out, outEnd, in, stored);
            in += stored;
            packed -= stored;
        }
    }
}

void TRLADecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
