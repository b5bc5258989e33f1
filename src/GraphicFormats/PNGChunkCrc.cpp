#include "PNGChunkCrc.h"

#include <zlib.h>

#include <climits>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace kestrova {

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
    while (length > 0) {
        const auto piece = static_cast<uInt>(length > UINT_MAX ? UINT_MAX : length);
        crc = static_cast<uint32_t>(crc32(crc, data, piece));
        data += piece;
        length -= piece;
    }
    return crc;
}

#if defined(__x86_64__)
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x times the two halves of k (x^(n+64) and x^n mod P), added to the next block.
[[gnu::target("pclmul,sse2")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folding the data 64 bytes at a time with carry-less products by x^k mod P (the reflected
// polynomial 0x1DB710641), then reducing the last 128 bits to 32 by Barrett reduction.
// `crc` is the raw register (not inverted); `length` is a multiple of 16 and at least 64.
[[gnu::target("pclmul,sse2")]] uint32_t FoldCrc(uint32_t crc, const uint8_t* data, size_t length) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(data + 16), x3 = Load(data + 32), x4 = Load(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
        x1 = Fold(x1, k1k2, Load(data));
        x2 = Fold(x2, k1k2, Load(data + 16));
        x3 = Fold(x3, k1k2, Load(data + 32));
        x4 = Fold(x4, k1k2, Load(data + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; length >= 16; data += 16, length -= 16) x1 = Fold(x1, k3k4, Load(data));

    // 128 bits to 64, then to 32.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    // Barrett reduction.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool HasCarrylessMultiply() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}
#endif

}  // namespace

uint32_t ChunkCrc32(uint32_t crc, const uint8_t* data, size_t length) {
#if defined(__x86_64__)
    static const bool folding = HasCarrylessMultiply();
    if (folding && length >= 64) {
        const size_t blocks = length & ~size_t{15};
        crc = ~FoldCrc(~crc, data, blocks);
        data += blocks;
        length -= blocks;
    }
#endif
    return ZlibCrc(crc, data, length);
}

}  // namespace kestrova
