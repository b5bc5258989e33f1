#pragma once
// Shared by the CMYK, L*a*b*, YCbCr and Photo YCC converters: where a row's samples lie,
// how one source sample is read and how one RGB or BGR target pixel is written. Each of
// these converters writes three colour samples per pixel and never the target's alpha.
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "SampleConversions.h"

namespace kestrova {

// The first sample of each of up to four source channels and the step in bytes from one
// converted pixel to the next, the same for every channel.
struct ChannelRow {
    const uint8_t* Channel[4] = {};
    size_t Step = 0;
};

// Interleaved channels at the first pointer, `channels` samples per pixel.
inline ChannelRow InterleavedChannels(const uint8_t* row, unsigned channels, size_t sampleBytes) {
    ChannelRow r;
    for (unsigned c = 0; c < channels; ++c) r.Channel[c] = row + c * sampleBytes;
    r.Step = channels * sampleBytes;
    return r;
}

// One plane per channel. The caller has checked that there are `channels` pointers.
inline ChannelRow PlanarChannels(std::span<const uint8_t* const> planes, unsigned channels, size_t sampleBytes) {
    ChannelRow r;
    for (unsigned c = 0; c < channels; ++c) r.Channel[c] = planes[c];
    r.Step = sampleBytes;
    return r;
}

// A source sample of S bits; 16-bit samples have their bytes exchanged when Swap is set.
template <unsigned S, bool Swap>
inline uint32_t ReadChannel(const uint8_t* p) {
    if constexpr (S == 8) {
        return *p;
    } else {
        const uint32_t v = Load16(p);
        return Swap ? Swap16(v) : v;
    }
}

// Writes red, green and blue of one pixel, blue first when Bgr is set; T bits per sample,
// 16-bit samples in the machine's order.
template <unsigned T, bool Bgr>
inline void StoreColour(uint8_t* p, uint32_t red, uint32_t green, uint32_t blue) {
    constexpr size_t tb = T / 8;
    const uint32_t first = Bgr ? blue : red;
    const uint32_t last = Bgr ? red : blue;
    if constexpr (T == 8) {
        p[0] = static_cast<uint8_t>(first);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(last);
    } else {
        Store16(p, first);
        Store16(p + tb, green);
        Store16(p + 2 * tb, last);
    }
}

template <unsigned V>
using Bits = std::integral_constant<unsigned, V>;

// Calls run(Bits<S>, Bits<T>, bgr, swap) with the sample sizes, the target order and the
// byte exchange as compile-time values. Only 8 and 16 bits are passed on; any other size
// calls nothing, so the target row stays as it was. The exchange matters for 16-bit
// sources only.
template <class Run>
inline void WithChannelLayout(unsigned s, unsigned t, bool bgr, bool swap, Run&& run) {
    auto withSwap = [&](auto S, auto T, auto order) {
        if constexpr (decltype(S)::value == 16) {
            if (swap) return run(S, T, order, std::true_type{});
        }
        run(S, T, order, std::false_type{});
    };
    auto withOrder = [&](auto S, auto T) {
        if (bgr) withSwap(S, T, std::true_type{});
        else withSwap(S, T, std::false_type{});
    };
    auto withTarget = [&](auto S) {
        if (t == 8) withOrder(S, Bits<8>{});
        else if (t == 16) withOrder(S, Bits<16>{});
    };
    if (s == 8) withTarget(Bits<8>{});
    else if (s == 16) withTarget(Bits<16>{});
}

}  // namespace kestrova
