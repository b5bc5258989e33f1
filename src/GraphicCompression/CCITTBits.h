#pragma once
// The bit-level helpers of the CCITT decoders: a 64-bit window over the packed bits, one run
// code read through the lookup tables, and black spans set in a 1-bit target. Internal to
// src/GraphicCompression.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CCITTCodes.h"

namespace kestrova::ccitt {

// Sets the bits [begin, end) of `bytes`, most significant bit first. Most runs of a page
// cover a few bytes, which are set one by one; long ones go through memset.
inline void SetBits(uint8_t* bytes, size_t begin, size_t end) {
    if (begin >= end) return;
    const size_t first = begin >> 3;
    const size_t last = (end - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (begin & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((end - 1) & 7)));
    if (first == last) {
        bytes[first] |= head & tail;
        return;
    }
    bytes[first] |= head;
    const size_t middle = last - first - 1;
    if (middle > 16) {
        std::memset(bytes + first + 1, 0xFF, middle);
    } else {
        for (size_t i = first + 1; i < last; ++i) bytes[i] = 0xFF;
    }
    bytes[last] |= tail;
}

// The 64 bits from bit `position` of `input` on, the first in the top bit; those past the
// byte of `position` plus 7 read as 0. The input holds at least 8 readable bytes from the byte
// of `position` on.
inline uint64_t BitsAt(const uint8_t* input, size_t position) {
    uint64_t window = 0;
    std::memcpy(&window, input + (position >> 3), sizeof window);
    if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    return window << (position & 7);
}

inline uint32_t CodeBitsAt(const uint8_t* input, size_t position) {
    return static_cast<uint32_t>(BitsAt(input, position) >> (64 - ccitt::LookupBits));
}

// Reads codes from the padded input through a 64-bit window of the bits from `Position` on,
// `Valid` of them loaded, so that most codes cost a shift and no load.
struct BitCursor {
    const uint8_t* Input;
    size_t Position;
    uint64_t Window = 0;
    unsigned Valid = 0;

    uint32_t PeekCode() {
        if (Valid < ccitt::LookupBits) {
            Window = BitsAt(Input, Position);
            Valid = 64 - static_cast<unsigned>(Position & 7);
        }
        return static_cast<uint32_t>(Window >> (64 - ccitt::LookupBits));
    }
    void Skip(unsigned bits) {
        Position += bits;
        if (bits < Valid) {
            Window <<= bits;
            Valid -= bits;
        } else {
            Valid = 0;
        }
    }
};

// Decodes one run at the cursor (`bitCount` bits of input) and moves the cursor past it: the
// sum of its make-up codes and its terminating code, or EndOfLine / InvalidCode. At the end
// of the input the codes completed so far count; an unfinished code adds nothing.
inline int32_t RunAt(const ccitt::RunLookup& lookup, BitCursor& cursor, size_t bitCount) {
    int64_t sum = 0;
    while (cursor.Position < bitCount) {
        const ccitt::RunCode code = lookup[cursor.PeekCode()];
        if (code.Length() > bitCount - cursor.Position) {
            // The input ends inside a code: the bits read so far form no run.
            cursor.Position = bitCount;
            break;
        }
        cursor.Skip(code.Length());
        const int32_t value = code.Value();
        // An EOL or invalid code ends the run even after make-up codes, whose pixels are lost
        // with the rest of the broken row.
        if (value < 0) return value;
        sum = std::min<int64_t>(sum + value, INT32_MAX);
        if (code.IsTerminating()) break;
    }
    return static_cast<int32_t>(sum);
}

}  // namespace kestrova::ccitt
