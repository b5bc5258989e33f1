#include "RowMoves.h"

#include <cstddef>

#include "SampleConversions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kestrova {

namespace {

// Written as plain loops over restrict pointers so that the compiler vectorises them; the
// sources and target of a row never overlap.
[[gnu::always_inline]] inline void ReverseTriplesLoop(const uint8_t* __restrict source, uint8_t* __restrict target,
                                                      uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, source += 3, target += 3) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
    }
}

[[gnu::always_inline]] inline void ReverseQuadsLoop(const uint8_t* __restrict source, uint8_t* __restrict target,
                                                    uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, source += 4, target += 4) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        target[3] = source[3];
    }
}

[[gnu::always_inline]] inline void InterleaveLoop(const uint8_t* __restrict first, const uint8_t* __restrict second,
                                                  const uint8_t* __restrict third, uint8_t* __restrict target,
                                                  uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, target += 3) {
        target[0] = first[i];
        target[1] = second[i];
        target[2] = third[i];
    }
}

template <bool Swap, bool Reversed>
void ReduceTriples16Loop(const uint8_t* __restrict source, uint8_t* __restrict target, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, source += 6, target += 3) {
        auto sample = [&](size_t k) {
            const uint32_t v = Load16(source + 2 * k);
            return static_cast<uint8_t>(Reduce16(Swap ? Swap16(v) : v));
        };
        target[0] = sample(Reversed ? 2 : 0);
        target[1] = sample(1);
        target[2] = sample(Reversed ? 0 : 2);
    }
}

void ReverseTriplesPlain(const uint8_t* source, uint8_t* target, uint32_t count) {
    ReverseTriplesLoop(source, target, count);
}
void ReverseQuadsPlain(const uint8_t* source, uint8_t* target, uint32_t count) {
    ReverseQuadsLoop(source, target, count);
}
void InterleavePlain(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* target,
                     uint32_t count) {
    InterleaveLoop(first, second, third, target, count);
}

using ReverseFn = void (*)(const uint8_t*, uint8_t*, uint32_t);
using InterleaveFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint32_t);
using ReduceFn = void (*)(const uint8_t*, uint8_t*, uint32_t);

// The four forms of the reduction, indexed by 2 x swap + reversed.
struct ReduceForms {
    ReduceFn Form[4];
};

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels (48 bytes) in a, b, c: each of the three results gathers its bytes from the
// one or two inputs they lie in, so every load and store stays whole.
[[gnu::target("ssse3"), gnu::always_inline]] inline void ReverseBlock(__m128i a, __m128i b, __m128i c, __m128i& o0,
                                                                       __m128i& o1, __m128i& o2) {
    const __m128i z = _mm_set1_epi8(-128);  // a shuffle index that gives 0
    const __m128i a0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -128);
    const __m128i b0 = _mm_insert_epi16(z, 0x0180, 7);  // byte 15 := b[1]
    const __m128i a1 = _mm_insert_epi16(z, 0x0F80, 0);  // byte 1 := a[15]
    const __m128i b1 = _mm_setr_epi8(0, -128, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -128, 15);
    const __m128i c1 = _mm_insert_epi16(z, 0x8000, 7);  // byte 14 := c[0]
    const __m128i b2 = _mm_insert_epi16(z, 0x800E, 0);  // byte 0 := b[14]
    const __m128i c2 = _mm_setr_epi8(-128, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    o0 = _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0));
    o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, c1));
    o2 = _mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(c, c2));
}

[[gnu::target("ssse3")]] void ReverseTriplesSsse3(const uint8_t* source, uint8_t* target, uint32_t count) {
    uint32_t i = 0;
    for (; count - i >= 16; i += 16, source += 48, target += 48) {
        __m128i o0, o1, o2;
        ReverseBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32)), o0, o1, o2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), o2);
    }
    ReverseTriplesLoop(source, target, count - i);
}

// In a reversed row every byte comes from two places before, the same place or two places
// after, by its place in its pixel. Thirty-two pixels (96 bytes) per step: each 32-byte
// result is blended from three loads two bytes apart, so there are no shuffles across lanes.
// The loads reach two bytes before and after the step, so the first pixel and the last 32 or
// more go through the 16-byte form.
struct ReverseMasks {
    alignas(32) uint8_t FromAfter[96];   // byte 0 of each pixel
    alignas(32) uint8_t FromBefore[96];  // byte 2 of each pixel
    constexpr ReverseMasks() : FromAfter(), FromBefore() {
        for (int i = 0; i < 96; ++i) {
            FromAfter[i] = i % 3 == 0 ? 0xFF : 0;
            FromBefore[i] = i % 3 == 2 ? 0xFF : 0;
        }
    }
};
constexpr ReverseMasks reverseMasks;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void ReverseBlend(const uint8_t* source, uint8_t* target,
                                                                     __m256i fromAfter, __m256i fromBefore) {
    const __m256i v = _mm256_blendv_epi8(Load32(source), Load32(source + 2), fromAfter);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_blendv_epi8(v, Load32(source - 2), fromBefore));
}

[[gnu::target("avx2")]] void ReverseTriplesAvx2(const uint8_t* source, uint8_t* target, uint32_t count) {
    uint32_t i = 0;
    if (count > 32) {
        const __m256i after0 = Load32(reverseMasks.FromAfter), after1 = Load32(reverseMasks.FromAfter + 32);
        const __m256i after2 = Load32(reverseMasks.FromAfter + 64);
        const __m256i before0 = Load32(reverseMasks.FromBefore), before1 = Load32(reverseMasks.FromBefore + 32);
        const __m256i before2 = Load32(reverseMasks.FromBefore + 64);
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        for (i = 1; count - i > 32; i += 32) {
            const size_t at = size_t{i} * 3;
            ReverseBlend(source + at, target + at, after0, before0);
            ReverseBlend(source + at + 32, target + at + 32, after1, before1);
            ReverseBlend(source + at + 64, target + at + 64, after2, before2);
        }
    }
    ReverseTriplesSsse3(source + size_t{i} * 3, target + size_t{i} * 3, count - i);
}

// Eight 16-bit samples reduced to 8 bits in 16-bit lanes. With h the high and l the low
// byte, v = 257 h + (l - h), so v div 257 is h, less one where l < h.
template <bool Swap>
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i ReduceWords(const uint8_t* p) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i byte = _mm_set1_epi16(0xFF);
    const __m128i high = Swap ? _mm_and_si128(w, byte) : _mm_srli_epi16(w, 8);
    const __m128i low = Swap ? _mm_srli_epi16(w, 8) : _mm_and_si128(w, byte);
    return _mm_add_epi16(high, _mm_cmpgt_epi16(high, low));
}

// Sixteen pixels (96 source bytes, 48 target bytes) per step.
template <bool Swap, bool Reversed>
[[gnu::target("ssse3")]] void ReduceTriples16Ssse3(const uint8_t* source, uint8_t* target, uint32_t count) {
    uint32_t i = 0;
    for (; count - i >= 16; i += 16, source += 96, target += 48) {
        __m128i o0 = _mm_packus_epi16(ReduceWords<Swap>(source), ReduceWords<Swap>(source + 16));
        __m128i o1 = _mm_packus_epi16(ReduceWords<Swap>(source + 32), ReduceWords<Swap>(source + 48));
        __m128i o2 = _mm_packus_epi16(ReduceWords<Swap>(source + 64), ReduceWords<Swap>(source + 80));
        if constexpr (Reversed) ReverseBlock(o0, o1, o2, o0, o1, o2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), o2);
    }
    ReduceTriples16Loop<Swap, Reversed>(source, target, count - i);
}

// Four pixels per 16-byte load and shuffle.
[[gnu::target("ssse3")]] void ReverseQuadsSsse3(const uint8_t* source, uint8_t* target, uint32_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    uint32_t i = 0;
    for (; count - i >= 4; i += 4, source += 16, target += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(pixels, order));
    }
    ReverseQuadsLoop(source, target, count - i);
}
[[gnu::target("ssse3")]] void InterleaveSsse3(const uint8_t* first, const uint8_t* second, const uint8_t* third,
                                              uint8_t* target, uint32_t count) {
    InterleaveLoop(first, second, third, target, count);
}
// With 32-byte registers the compiler's shuffles take twice the pixels per step; on large
// pictures held in the cache this brings the interleave to the speed of memcpy.
[[gnu::target("avx2")]] void InterleaveAvx2(const uint8_t* first, const uint8_t* second, const uint8_t* third,
                                            uint8_t* target, uint32_t count) {
    InterleaveLoop(first, second, third, target, count);
}
bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
ReverseFn PickReverse() {
    if (HasAvx2()) return ReverseTriplesAvx2;
    return HasSsse3() ? ReverseTriplesSsse3 : ReverseTriplesPlain;
}
ReverseFn PickReverseQuads() { return HasSsse3() ? ReverseQuadsSsse3 : ReverseQuadsPlain; }
InterleaveFn PickInterleave() {
    if (HasAvx2()) return InterleaveAvx2;
    return HasSsse3() ? InterleaveSsse3 : InterleavePlain;
}
ReduceForms PickReduce() {
    if (!HasSsse3()) {
        return {{ReduceTriples16Loop<false, false>, ReduceTriples16Loop<false, true>, ReduceTriples16Loop<true, false>,
                 ReduceTriples16Loop<true, true>}};
    }
    return {{ReduceTriples16Ssse3<false, false>, ReduceTriples16Ssse3<false, true>, ReduceTriples16Ssse3<true, false>,
             ReduceTriples16Ssse3<true, true>}};
}
#else
ReverseFn PickReverse() { return ReverseTriplesPlain; }
ReverseFn PickReverseQuads() { return ReverseQuadsPlain; }
InterleaveFn PickInterleave() { return InterleavePlain; }
ReduceForms PickReduce() {
    return {{ReduceTriples16Loop<false, false>, ReduceTriples16Loop<false, true>, ReduceTriples16Loop<true, false>,
             ReduceTriples16Loop<true, true>}};
}
#endif

}  // namespace

void ReverseTriples(const uint8_t* source, uint8_t* target, uint32_t count) {
    static const ReverseFn reverse = PickReverse();
    reverse(source, target, count);
}

void ReverseQuads(const uint8_t* source, uint8_t* target, uint32_t count) {
    static const ReverseFn reverse = PickReverseQuads();
    reverse(source, target, count);
}

void InterleavePlanes(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* target,
                      uint32_t count) {
    static const InterleaveFn interleave = PickInterleave();
    interleave(first, second, third, target, count);
}

void InterleavePlanes4(const uint8_t* first, const uint8_t* second, const uint8_t* third, const uint8_t* fourth,
                       uint8_t* target, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels per step: bytes of the first two and of the last two planes paired,
    // then the pairs paired into whole pixels.
    for (; count - i >= 16; i += 16, target += 64) {
        const auto load = [i](const uint8_t* plane) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + i));
        };
        const __m128i a = load(first), b = load(second), c = load(third), d = load(fourth);
        const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
        const __m128i cdLow = _mm_unpacklo_epi8(c, d), cdHigh = _mm_unpackhi_epi8(c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi16(abLow, cdLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), _mm_unpackhi_epi16(abLow, cdLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), _mm_unpacklo_epi16(abHigh, cdHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 48), _mm_unpackhi_epi16(abHigh, cdHigh));
    }
#endif
    for (; i < count; ++i, target += 4) {
        target[0] = first[i];
        target[1] = second[i];
        target[2] = third[i];
        target[3] = fourth[i];
    }
}

void ReduceTriples16(const uint8_t* source, uint8_t* target, uint32_t count, bool swap, bool reversed) {
    static const ReduceForms forms = PickReduce();
    forms.Form[(swap ? 2 : 0) + (reversed ? 1 : 0)](source, target, count);
}

}  // namespace kestrova
