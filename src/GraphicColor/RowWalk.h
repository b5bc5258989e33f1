#pragma once
// Cursors shared by the row converters: the walk over a row's pixels under a selection mask,
// and readers and writers of packed samples (most significant bits first).
#include <bit>
#include <cstdint>

namespace kestrova {

// Calls `convert` for every pixel whose mask bit 7 - (i mod 8) is set and `next` for every
// pixel, converted or skipped. A full mask takes a loop without the selector.
template <class Convert, class Next>
inline void WalkRow(uint32_t count, uint8_t mask, Convert&& convert, Next&& next) {
    if (mask == 0xFF) {
        for (uint32_t i = 0; i < count; ++i) {
            convert();
            next();
        }
        return;
    }
    uint8_t selector = 0x80;
    for (uint32_t i = 0; i < count; ++i) {
        if (mask & selector) convert();
        next();
        selector = std::rotr(selector, 1);
    }
}

// Reads consecutive Bits-bit samples (Bits divides 8), touching a byte only when a sample
// in it is read.
template <unsigned Bits>
struct PackedReader {
    const uint8_t* Byte;
    unsigned Left = 8;

    uint32_t Next() {
        Left -= Bits;
        const uint32_t v = (static_cast<uint32_t>(*Byte) >> Left) & ((1u << Bits) - 1);
        if (Left == 0) {
            ++Byte;
            Left = 8;
        }
        return v;
    }
};

// Places Bits-bit samples into consecutive fields of the target bytes, keeping every other
// bit of a byte as it was.
template <unsigned Bits>
struct PackedWriter {
    uint8_t* Byte;
    unsigned Shift = 8 - Bits;

    void Put(uint32_t v) {
        constexpr uint32_t field = (1u << Bits) - 1;
        *Byte = static_cast<uint8_t>((*Byte & ~(field << Shift)) | (v << Shift));
    }
    void Advance() {
        if (Shift == 0) {
            Shift = 8 - Bits;
            ++Byte;
        } else {
            Shift -= Bits;
        }
    }
};

}  // namespace kestrova
