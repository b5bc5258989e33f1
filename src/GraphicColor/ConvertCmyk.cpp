// CMYK rows into RGB or BGR rows, integer arithmetic only. Each ink is taken out of white
// together with black: cyan against red, magenta against green, yellow against blue.
#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ChannelRows.h"
#include "ColorManager.h"
#include "RowWalk.h"

namespace kestrova {

namespace {

// One colour sample from its ink c and the black k.
template <unsigned S, unsigned T>
inline uint32_t InkToColour(uint32_t c, uint32_t k) {
    if constexpr (S == 8) {
        const uint32_t v = SaturateByte(static_cast<int32_t>(255 - (c + k - c * k / 255)));
        return T == 8 ? v : v * 257;
    } else {
        const uint32_t u = c + k - c * k / 65535;
        if constexpr (T == 8) return SaturateByte(static_cast<int32_t>(255 - u * 255 / 65535));
        else return 65535 - u;
    }
}

template <unsigned S, unsigned T, bool Bgr, bool Swap>
void CmykPixels(ChannelRow row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask) {
    const uint8_t* cyan = row.Channel[0];
    const uint8_t* magenta = row.Channel[1];
    const uint8_t* yellow = row.Channel[2];
    const uint8_t* black = row.Channel[3];
    const size_t step = row.Step;
    auto convert = [&] {
        const uint32_t k = ReadChannel<S, Swap>(black);
        StoreColour<T, Bgr>(target, InkToColour<S, T>(ReadChannel<S, Swap>(cyan), k),
                            InkToColour<S, T>(ReadChannel<S, Swap>(magenta), k),
                            InkToColour<S, T>(ReadChannel<S, Swap>(yellow), k));
        cyan += step;
        magenta += step;
        yellow += step;
        black += step;
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

// The most common row: 8-bit interleaved CMYK into 8-bit RGB or BGR, every pixel. With
// 8 bits the saturation above never bites (c + k - c k div 255 stays within 0..255), so each
// sample is (255 - c - k) + c k div 255.
template <bool Bgr>
void CmykBytesLoop(const uint8_t* __restrict source, uint8_t* __restrict target, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, source += 4, target += 3) {
        const uint32_t k = source[3];
        auto colour = [&](unsigned ink) { return static_cast<uint8_t>(InkToColour<8, 8>(source[ink], k)); };
        target[Bgr ? 2 : 0] = colour(0);
        target[1] = colour(1);
        target[Bgr ? 0 : 2] = colour(2);
    }
}

using CmykBytesFn = void (*)(const uint8_t*, uint8_t*, uint32_t);

#if defined(__x86_64__) || defined(__i386__)
// Shuffle indices placing the colours of four pixels, each converted pixel as (red, green,
// blue, unused) in `part`, into the 16 target bytes of block `out` (of three per sixteen
// pixels); -128 gives 0 so the parts of one block can be or-ed together.
template <bool Bgr>
constexpr std::array<int8_t, 16> PlaceColours(unsigned out, unsigned part) {
    std::array<int8_t, 16> m{};
    for (unsigned p = 0; p < 16; ++p) {
        const unsigned g = 16 * out + p;
        const unsigned pixel = g / 3, sample = g % 3;
        const unsigned colour = Bgr ? 2 - sample : sample;
        m[p] = pixel / 4 == part ? static_cast<int8_t>((pixel % 4) * 4 + colour) : int8_t{-128};
    }
    return m;
}

template <bool Bgr>
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i Place(__m128i colours, unsigned out, unsigned part) {
    alignas(16) static constexpr std::array<std::array<int8_t, 16>, 6> masks = {
        PlaceColours<Bgr>(0, 0), PlaceColours<Bgr>(0, 1), PlaceColours<Bgr>(1, 1),
        PlaceColours<Bgr>(1, 2), PlaceColours<Bgr>(2, 2), PlaceColours<Bgr>(2, 3)};
    const unsigned index = 2 * out + (part - out);
    return _mm_shuffle_epi8(colours, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[index].data())));
}

// Four pixels (16 bytes) into (red, green, blue, unused) bytes, in 16-bit lanes: c k div 255
// is (c k x 0x8081) >> 23 for every product up to 255 x 255.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i CmykFour(const uint8_t* source) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i zero = _mm_setzero_si128();
    const __m128i white = _mm_set1_epi16(255);
    const __m128i divide = _mm_set1_epi16(static_cast<int16_t>(0x8081));
    const __m128i blackLow = _mm_setr_epi8(3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7, -128, 7, -128);
    const __m128i blackHigh =
        _mm_setr_epi8(11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15, -128, 15, -128, 15, -128);
    auto convert = [&](__m128i ink, __m128i black) {
        const __m128i quotient = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(ink, black), divide), 7);
        return _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(white, ink), black), quotient);
    };
    return _mm_packus_epi16(convert(_mm_unpacklo_epi8(p, zero), _mm_shuffle_epi8(p, blackLow)),
                            convert(_mm_unpackhi_epi8(p, zero), _mm_shuffle_epi8(p, blackHigh)));
}

// Sixteen pixels (64 source bytes, 48 target bytes) per step.
template <bool Bgr>
[[gnu::target("ssse3")]] void CmykBytesSsse3(const uint8_t* source, uint8_t* target, uint32_t count) {
    uint32_t i = 0;
    for (; count - i >= 16; i += 16, source += 64, target += 48) {
        const __m128i r0 = CmykFour(source);
        const __m128i r1 = CmykFour(source + 16);
        const __m128i r2 = CmykFour(source + 32);
        const __m128i r3 = CmykFour(source + 48);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_or_si128(Place<Bgr>(r0, 0, 0), Place<Bgr>(r1, 0, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16),
                         _mm_or_si128(Place<Bgr>(r1, 1, 1), Place<Bgr>(r2, 1, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32),
                         _mm_or_si128(Place<Bgr>(r2, 2, 2), Place<Bgr>(r3, 2, 3)));
    }
    CmykBytesLoop<Bgr>(source, target, count - i);
}

template <bool Bgr>
CmykBytesFn PickCmykBytes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? CmykBytesSsse3<Bgr> : CmykBytesLoop<Bgr>;
}
#else
template <bool Bgr>
CmykBytesFn PickCmykBytes() {
    return CmykBytesLoop<Bgr>;
}
#endif

void CmykBytes(const uint8_t* source, uint8_t* target, uint32_t count, bool bgr) {
    static const CmykBytesFn toRgb = PickCmykBytes<false>();
    static const CmykBytesFn toBgr = PickCmykBytes<true>();
    (bgr ? toBgr : toRgb)(source, target, count);
}

}  // namespace

void TColorManager::ConvertCmyk(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                uint8_t mask, bool bgr) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    const size_t sb = s / 8;
    // Exactly four pointers are planes; any other number means interleaved data at the first.
    const ChannelRow row = source.size() == 4 ? PlanarChannels(source, 4, sb) : InterleavedChannels(source[0], 4, sb);
    const size_t targetStep = ((TargetFlags & WithAlpha) != 0 ? 4 : 3) * (t / 8);
    if (s == 8 && t == 8 && source.size() != 4 && targetStep == 3 && mask == 0xFF) {
        return CmykBytes(source[0], target, count, bgr);
    }
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    WithChannelLayout(s, t, bgr, swap, [&](auto S, auto T, auto order, auto exchange) {
        CmykPixels<decltype(S)::value, decltype(T)::value, decltype(order)::value, decltype(exchange)::value>(
            row, target, targetStep, count, mask);
    });
}

void TColorManager::ConvertCmykToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask) {
    ConvertCmyk(source, target, count, mask, false);
}

void TColorManager::ConvertCmykToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask) {
    ConvertCmyk(source, target, count, mask, true);
}

}  // namespace kestrova
