#include "TIFFPredictor.h"

#include <algorithm>

#include "Platform/ByteOrder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// 8-bit samples, `Samples` per pixel: the running sums of a pixel stay in registers, so
// each byte costs one load, one add and one store with no wait on the store before it.
template <size_t Samples>
void UndoBytes(uint8_t* row, size_t pixels) {
    if (pixels == 0) return;
    uint8_t sum[Samples];
    for (size_t k = 0; k < Samples; ++k) sum[k] = row[k];
    for (uint8_t* p = row + Samples; p < row + pixels * Samples; p += Samples)
        for (size_t k = 0; k < Samples; ++k) p[k] = sum[k] = static_cast<uint8_t>(sum[k] + p[k]);
}

#if defined(__SSE2__)
// 3- and 4-byte pixels, as many whole pixels as fill 16 bytes at a time: the last finished
// pixel is added to the first, then shifted adds make every lane the running sum of its
// sample. Lanes past the whole pixels keep their stored bytes. Answers the pixels done.
template <size_t Samples>
size_t UndoBytesWide(uint8_t* row, size_t pixels) {
    constexpr size_t Block = 16 / Samples;
    constexpr int Used = static_cast<int>(Block * Samples);
    alignas(16) uint8_t firstBytes[16] = {}, usedBytes[16] = {};
    for (size_t k = 0; k < Samples; ++k) firstBytes[k] = 0xFF;
    for (int k = 0; k < Used; ++k) usedBytes[k] = 0xFF;
    const __m128i firstPixel = _mm_load_si128(reinterpret_cast<const __m128i*>(firstBytes));
    const __m128i used = _mm_load_si128(reinterpret_cast<const __m128i*>(usedBytes));
    // Whole 16-byte loads and stores from pixel 1 on, all within the row's pixels.
    if (pixels < 1 + Block || (pixels - 1) * Samples < 16) return 1;
    const size_t blocks = ((pixels - 1) * Samples - 16) / (Block * Samples) + 1;
    __m128i carry = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), firstPixel);
    uint8_t* p = row + Samples;
    // Each block is loaded before the store of the one before it, which it overlaps: the load
    // then never waits on that store.
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (size_t b = 0; b < blocks; ++b, p += Used) {
        const __m128i next =
            b + 1 < blocks ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + Used)) : _mm_setzero_si128();
        __m128i v = _mm_add_epi8(raw, carry);
        v = _mm_add_epi8(v, _mm_slli_si128(v, Samples));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * Samples));
        if constexpr (Block > 4) v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * Samples));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(v, used),
                                                                      _mm_andnot_si128(used, raw)));
        carry = _mm_and_si128(_mm_srli_si128(v, Used - static_cast<int>(Samples)), firstPixel);
        raw = next;
    }
    return 1 + blocks * Block;
}
#endif

template <size_t Samples>
void UndoBytesFast(uint8_t* row, size_t pixels) {
    size_t done = 1;
#if defined(__SSE2__)
    if constexpr (Samples == 3 || Samples == 4) done = UndoBytesWide<Samples>(row, pixels);
#endif
    // The last finished pixel starts the rest.
    if (pixels > done) UndoBytes<Samples>(row + (done - 1) * Samples, pixels - done + 1);
}

void UndoBytes(uint8_t* row, size_t values, size_t samples) {
    const size_t pixels = values / samples;
    size_t done = samples;  // the first pixel stays as it is
    switch (samples) {
        case 1: UndoBytes<1>(row, pixels); break;
        case 2: UndoBytes<2>(row, pixels); break;
        case 3: UndoBytesFast<3>(row, pixels); break;
        case 4: UndoBytesFast<4>(row, pixels); break;
        default: break;
    }
    if (samples <= 4) done = std::max(done, pixels * samples);
    // What is left: the samples of a last partial pixel, or all of a wider pixel's.
    for (size_t i = done; i < values; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
}

}  // namespace

void UndoHorizontalPredictor(uint8_t* row, size_t rowBytes, uint32_t width, uint32_t samples, uint32_t bits,
                             bool bigEndian) {
    if (samples == 0 || (bits != 8 && bits != 16 && bits != 32)) return;
    const size_t sampleBytes = bits / 8;
    const size_t values = std::min<size_t>(size_t{width} * samples, rowBytes / sampleBytes);
    if (bits == 8) {
        UndoBytes(row, values, samples);
    } else if (bits == 16) {
        UndoWide<2>(row, values, samples, bigEndian);
    } else {
        UndoWide<4>(row, values, samples, bigEndian);
    }
}

}  // namespace kestrova
