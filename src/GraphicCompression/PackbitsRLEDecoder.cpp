#include "PackbitsRLEDecoder.h"

#include "RunLength.h"

namespace kestrova {

namespace {

// Packets hold at most 128 bytes, too few for the block copy a compiler may pick for a
// memcpy of unknown size. Whole 16-byte moves, the last one ending exactly at `count` (it
// may go over bytes already written with the same values), never touch a byte beyond.
void CopyShort(uint8_t* out, const uint8_t* in, size_t count) {
    if (count >= 16) {
        for (size_t i = 0; i + 16 < count; i += 16) std::memcpy(out + i, in + i, 16);
        std::memcpy(out + count - 16, in + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + count - 8, in + count - 8, 8);
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = in[i];
    }
}

void FillShort(uint8_t* out, uint8_t value, size_t count) {
    if (count >= 16) {
        uint8_t block[16];
        std::memset(block, value, 16);
        for (size_t i = 0; i + 16 < count; i += 16) std::memcpy(out + i, block, 16);
        std::memcpy(out + count - 16, block, 16);
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = value;
    }
}

}  // namespace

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
            CopyShort(out, in, count);
            in += count;
            out += count;
            packed -= count;
            unpacked -= count;
        } else if (n != -128) {
            if (packed == 0) break;  // a run whose value byte is missing
            const size_t count = std::min(static_cast<size_t>(1 - n), unpacked);
            FillShort(out, *in++, count);
            --packed;
            out += count;
            unpacked -= count;
        }
    }
    FBytesWritten = static_cast<size_t>(out - Dest);
}

void TPackbitsRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) {
    StoredBytes = 0;
}

}  // namespace kestrova
