// CMYK rows into RGB or BGR rows, integer arithmetic only. Each ink is taken out of white
// together with black: cyan against red, magenta against green, yellow against blue.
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

}  // namespace

void TColorManager::ConvertCmyk(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                uint8_t mask, bool bgr) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    const size_t sb = s / 8;
    // Exactly four pointers are planes; any other number means interleaved data at the first.
    const ChannelRow row = source.size() == 4 ? PlanarChannels(source, 4, sb) : InterleavedChannels(source[0], 4, sb);
    const size_t targetStep = ((TargetFlags & WithAlpha) != 0 ? 4 : 3) * (t / 8);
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
