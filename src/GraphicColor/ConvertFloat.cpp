// Rows of 32-bit floating-point samples (SourceFlags holding FloatSamples) into 8-bit grey,
// RGB or BGR rows, as a display shows them. The samples hold linear light, 0 black and 1 full intensity: colour samples go through
// the sRGB transfer curve, alpha (coverage, not light) is scaled straight; both are limited to
// 0..1 and rounded to the nearest level, and a sample that is not a number counts as 0.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "ColorManager.h"
#include "RowWalk.h"

namespace kestrova {

namespace {

// The sRGB decoding curve: an encoded level 0..1 to linear light.
double DecodeDisplayLevel(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }

// Lower[k] is the smallest float whose encoded value rounds to level k or above, so a sample
// shows as the highest k with Lower[k] <= v. Between 0 and 1 a table indexed by a float's
// sign, exponent and eight leading mantissa bits gives the level where that slice of floats
// starts; a slice spans at most 1/256 of its values, less than one level's width anywhere on
// the curve, so one comparison with the next level's edge finishes the work. Zero, negative
// numbers and NaN show as 0, 1 and above as 255, all without branches.
class DisplayCurve {
public:
    DisplayCurve() {
        Lower[0] = -std::numeric_limits<float>::infinity();
        for (unsigned k = 1; k < 256; ++k) {
            const double edge = DecodeDisplayLevel((k - 0.5) / 255.0);
            auto f = static_cast<float>(edge);
            if (f < edge) f = std::nextafter(f, std::numeric_limits<float>::infinity());
            Lower[k] = f;
        }
        // No sample passes the edge above 255, not even infinity.
        Lower[256] = std::numeric_limits<float>::quiet_NaN();
        for (uint32_t slice = 0; slice < SliceStart.size(); ++slice)
            SliceStart[slice] = Search(std::bit_cast<float>(slice << SliceShift));
    }

    uint8_t operator()(float v) const {
        uint32_t bits = std::bit_cast<uint32_t>(v);
        bits = bits > InfinityBits ? 0 : bits;  // negative numbers and NaN
        const unsigned k = SliceStart[std::min(bits, OneBits) >> SliceShift];
        return static_cast<uint8_t>(k + (Lower[k + 1] <= v ? 1 : 0));
    }

private:
    static constexpr unsigned SliceShift = 15;
    static constexpr uint32_t OneBits = 0x3F800000;       // the bits of 1.0f
    static constexpr uint32_t InfinityBits = 0x7F800000;  // and of infinity

    uint8_t Search(float v) const {
        unsigned k = 0;
        for (unsigned step = 128; step > 0; step >>= 1)
            if (Lower[k + step] <= v) k += step;
        return static_cast<uint8_t>(k);
    }

    std::array<float, 257> Lower{};
    std::array<uint8_t, (OneBits >> SliceShift) + 1> SliceStart{};
};

const DisplayCurve& Curve() {
    static const DisplayCurve curve;
    return curve;
}

uint8_t CoverageByte(float a) {
    if (!(a > 0.0f)) return 0;
    if (a >= 1.0f) return 255;
    return static_cast<uint8_t>(a * 255.0f + 0.5f);
}

template <bool Swap>
float ReadFloat(const uint8_t* p) {
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    if constexpr (Swap) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

// The first sample of each source channel (colour channels, then alpha or nullptr) and the
// step in bytes from one converted pixel to the next.
struct FloatRow {
    const uint8_t* Channel[4] = {};
    size_t Step = 0;
};

FloatRow FloatChannels(std::span<const uint8_t* const> source, unsigned colours, bool sourceAlpha, bool keepAlpha) {
    FloatRow row;
    const unsigned stored = colours + (sourceAlpha ? 1 : 0);
    const unsigned used = colours + (keepAlpha ? 1 : 0);
    if (source.size() > 1) {
        for (unsigned c = 0; c < used; ++c) row.Channel[c] = source[c];
        row.Step = 4;
    } else {
        for (unsigned c = 0; c < used; ++c) row.Channel[c] = source[0] + 4 * c;
        row.Step = 4 * size_t{stored};
    }
    return row;
}

template <bool Swap>
void GrayFloatPixels(const FloatRow& row, uint8_t* target, uint32_t count, uint8_t mask) {
    const DisplayCurve& curve = Curve();
    const uint8_t* p = row.Channel[0];
    auto convert = [&] {
        *target = curve(ReadFloat<Swap>(p));
        p += row.Step;
    };
    WalkRow(count, mask, convert, [&] { ++target; });
}

template <bool Swap, bool Bgr, bool Alpha>
void RgbFloatPixels(FloatRow row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask) {
    const DisplayCurve& curve = Curve();
    constexpr size_t first = Bgr ? 2 : 0;
    constexpr size_t last = Bgr ? 0 : 2;
    auto convert = [&] {
        target[first] = curve(ReadFloat<Swap>(row.Channel[0]));
        target[1] = curve(ReadFloat<Swap>(row.Channel[1]));
        target[last] = curve(ReadFloat<Swap>(row.Channel[2]));
        if constexpr (Alpha) target[3] = CoverageByte(ReadFloat<Swap>(row.Channel[3]));
        for (unsigned c = 0; c < (Alpha ? 4u : 3u); ++c) row.Channel[c] += row.Step;
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

template <bool Swap, bool Bgr>
void RgbFloatRow(const FloatRow& row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask, bool alpha) {
    if (alpha) RgbFloatPixels<Swap, Bgr, true>(row, target, targetStep, count, mask);
    else RgbFloatPixels<Swap, Bgr, false>(row, target, targetStep, count, mask);
}

}  // namespace

// Only 8-bit grey targets are written.
void TColorManager::ConvertFloatGray(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask) {
    if (FTargetSampleBits != 8) return;
    const FloatRow row = FloatChannels(source, 1, false, false);
    if ((SourceFlags & SwapSampleBytes) != 0) GrayFloatPixels<true>(row, target, count, mask);
    else GrayFloatPixels<false>(row, target, count, mask);
}

// Alpha is written only when both layouts carry it; a target alpha without a source alpha
// keeps what the row held. A planar row names one plane per sample it reads; with fewer
// nothing is written.
void TColorManager::ConvertFloatRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask, bool bgr) {
    if (FTargetSampleBits != 8) return;
    const bool sourceAlpha = (SourceFlags & WithAlpha) != 0;
    const bool targetAlpha = (TargetFlags & WithAlpha) != 0;
    const bool alpha = sourceAlpha && targetAlpha;
    if (source.size() > 1 && source.size() < (alpha ? 4u : 3u)) return;
    const FloatRow row = FloatChannels(source, 3, sourceAlpha, alpha);
    const size_t targetStep = targetAlpha ? 4 : 3;
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    if (swap && bgr) RgbFloatRow<true, true>(row, target, targetStep, count, mask, alpha);
    else if (swap) RgbFloatRow<true, false>(row, target, targetStep, count, mask, alpha);
    else if (bgr) RgbFloatRow<false, true>(row, target, targetStep, count, mask, alpha);
    else RgbFloatRow<false, false>(row, target, targetStep, count, mask, alpha);
}

void TColorManager::ConvertFloatRgbToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                         uint8_t mask) {
    ConvertFloatRgb(source, target, count, mask, false);
}

void TColorManager::ConvertFloatRgbToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                         uint8_t mask) {
    ConvertFloatRgb(source, target, count, mask, true);
}

}  // namespace kestrova
