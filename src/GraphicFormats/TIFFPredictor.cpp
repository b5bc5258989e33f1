#include "TIFFPredictor.h"

#include <algorithm>

#include "Platform/ByteOrder.h"

namespace kestrova {

namespace {

template <size_t Size>
uint32_t LoadSample(const uint8_t* p, bool bigEndian) {
    if constexpr (Size == 2) return bigEndian ? ReadU16BE(p) : ReadU16LE(p);
    else return bigEndian ? ReadU32BE(p) : ReadU32LE(p);
}

template <size_t Size>
void StoreSample(uint8_t* p, uint32_t v, bool bigEndian) {
    for (size_t i = 0; i < Size; ++i) {
        const size_t shift = 8 * (bigEndian ? Size - 1 - i : i);
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

template <size_t Size>
void UndoWide(uint8_t* row, size_t values, size_t stride, bool bigEndian) {
    for (size_t i = stride; i < values; ++i) {
        uint8_t* p = row + i * Size;
        StoreSample<Size>(p, LoadSample<Size>(p, bigEndian) + LoadSample<Size>(p - stride * Size, bigEndian),
                          bigEndian);
    }
}

}  // namespace

void UndoHorizontalPredictor(uint8_t* row, size_t rowBytes, uint32_t width, uint32_t samples, uint32_t bits,
                             bool bigEndian) {
    if (samples == 0 || (bits != 8 && bits != 16 && bits != 32)) return;
    const size_t sampleBytes = bits / 8;
    const size_t values = std::min<size_t>(size_t{width} * samples, rowBytes / sampleBytes);
    if (bits == 8) {
        for (size_t i = samples; i < values; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
    } else if (bits == 16) {
        UndoWide<2>(row, values, samples, bigEndian);
    } else {
        UndoWide<4>(row, values, samples, bigEndian);
    }
}

}  // namespace kestrova
