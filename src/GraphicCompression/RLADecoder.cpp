#include "RLADecoder.h"

#include <cstring>

#include "RunLength.h"

namespace kestrova {

namespace {

// Decodes packets one at a time, each clipped to the room left; returns the write cursor.
uint8_t* UnpackClipped(const uint8_t* in, size_t packed, uint8_t* out, const uint8_t* const outEnd) {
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
    return out;
}

// The most a packet reads (its count byte and 128 literal bytes) and writes (128 bytes).
constexpr size_t LongestPacketIn = 129;
constexpr size_t LongestPacketOut = 128;

// Moves `size` bytes (1 to 128) in blocks of 16: two blocks for the short packets that make
// up most of a photograph's data, a loop for the rest. Writes up to 128 bytes.
inline void CopyBlocks(uint8_t* out, const uint8_t* in, size_t size) {
    std::memcpy(out, in, 16);
    std::memcpy(out + 16, in + 16, 16);
    for (size_t done = 32; done < size; done += 16) std::memcpy(out + done, in + done, 16);
}

inline void FillBlocks(uint8_t* out, uint8_t value, size_t size) {
    uint8_t block[16];
    std::memset(block, value, sizeof block);
    std::memcpy(out, block, 16);
    std::memcpy(out + 16, block, 16);
    for (size_t done = 32; done < size; done += 16) std::memcpy(out + done, block, 16);
}

}  // namespace

void TRLADecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                         int32_t PackedSize, int32_t) {
    UnpackClipped(Source, rle::Bounded(PackedSize, SourceAvailable), Dest, Dest + DestAvailable);
}

size_t TRLADecoder::UnpackInBlocks(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t DestAvailable) {
    const uint8_t* in = Source;
    const uint8_t* const inEnd = Source + PackedSize;
    uint8_t* out = Dest;
    uint8_t* const outEnd = Dest + DestAvailable;
    // While the longest packet fits both ways, no packet needs clipping, and the blocks
    // (at most 128 bytes out, 1 + 128 in) stay inside both buffers.
    while (static_cast<size_t>(inEnd - in) >= LongestPacketIn && static_cast<size_t>(outEnd - out) >= LongestPacketOut) {
        const int n = static_cast<int8_t>(*in++);
        if (n >= 0) {
            FillBlocks(out, *in++, static_cast<size_t>(n) + 1);
            out += n + 1;
        } else {
            CopyBlocks(out, in, static_cast<size_t>(-n));
            in += -n;
            out += -n;
        }
    }
    out = UnpackClipped(in, static_cast<size_t>(inEnd - in), out, outEnd);
    return static_cast<size_t>(out - Dest);
}

void TRLADecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
