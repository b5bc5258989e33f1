// CIE L*a*b* rows into RGB or BGR rows. L*a*b* goes to XYZ (no white-point factors) and XYZ
// to linear RGB by a fixed matrix, in double precision for every pixel.
#include <algorithm>
#include <cmath>

#include "ChannelRows.h"
#include "ColorManager.h"
#include "RowWalk.h"

namespace kestrova {

namespace {

struct LabEncoding {
    bool LightnessByte;   // L* stored as 0..255 for 0..100
    bool ChromaUnsigned;  // a* and b* stored with an offset of 128
};

// Unsigned 16-bit chroma (Photoshop's encoding) is the 8-bit one widened: an offset of 32768
// and 256 steps per unit.
template <unsigned S>
inline double Chroma(uint32_t v, bool unsignedChroma) {
    if (unsignedChroma && S == 16) return (static_cast<double>(v) - 32768.0) / 256.0;
    if (unsignedChroma) return static_cast<double>(static_cast<int32_t>(v) - 128);
    if constexpr (S == 8) return static_cast<int8_t>(v);
    else return static_cast<int16_t>(v);
}

// A linear colour value to an 8-bit sample: x 255, rounded half to even, limited to 0..255
// (limited before it becomes an integer: 16-bit samples reach values far beyond it).
inline uint32_t ColourByte(double v) {
    return static_cast<uint32_t>(std::clamp(std::nearbyint(v * 255.0), 0.0, 255.0));
}

struct Rgb {
    uint32_t Red, Green, Blue;
};

inline Rgb LabToRgb(double l, double a, double b) {
    double x, y, z;
    if (l < 7.9996) {
        y = l / 903.3;
        x = y + a / 3893.5;
        z = y - b / 1557.4;
    } else {
        const double fy = (l + 16.0) / 116.0;
        const double fx = fy + a / 500.0;
        const double fz = fy - b / 200.0;
        x = fx * fx * fx;
        y = fy * fy * fy;
        z = fz * fz * fz;
    }
    return {ColourByte(2.998 * x - 1.458 * y - 0.541 * z), ColourByte(-0.952 * x + 1.893 * y + 0.059 * z),
            ColourByte(0.099 * x - 0.198 * y + 1.099 * z)};
}

template <unsigned S, unsigned T, bool Bgr, bool Swap>
void LabPixels(ChannelRow row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask, LabEncoding e) {
    const uint8_t* lp = row.Channel[0];
    const uint8_t* ap = row.Channel[1];
    const uint8_t* bp = row.Channel[2];
    const size_t step = row.Step;
    constexpr uint32_t widen = T == 16 ? 257 : 1;
    auto convert = [&] {
        double l = ReadChannel<S, Swap>(lp);
        // Scaled lightness spans the whole sample range: 0..255 or 0..65535 for 0..100.
        if (e.LightnessByte) l = S == 16 ? l * 100.0 / 65535.0 : l / 2.55;
        const Rgb c = LabToRgb(l, Chroma<S>(ReadChannel<S, Swap>(ap), e.ChromaUnsigned),
                               Chroma<S>(ReadChannel<S, Swap>(bp), e.ChromaUnsigned));
        StoreColour<T, Bgr>(target, c.Red * widen, c.Green * widen, c.Blue * widen);
        lp += step;
        ap += step;
        bp += step;
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

}  // namespace

void TColorManager::ConvertLab(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                               uint8_t mask, bool bgr) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    const size_t sb = s / 8;
    // A planar row names all three planes; with two nothing is written.
    if (source.size() == 2) return;
    const ChannelRow row = source.size() > 1 ? PlanarChannels(source, 3, sb) : InterleavedChannels(source[0], 3, sb);
    const size_t targetStep = ((TargetFlags & WithAlpha) != 0 ? 4 : 3) * (t / 8);
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    const LabEncoding encoding{(SourceFlags & LabLightnessByte) != 0, (SourceFlags & LabChromaUnsigned) != 0};
    WithChannelLayout(s, t, bgr, swap, [&](auto S, auto T, auto order, auto exchange) {
        LabPixels<decltype(S)::value, decltype(T)::value, decltype(order)::value, decltype(exchange)::value>(
            row, target, targetStep, count, mask, encoding);
    });
}

void TColorManager::ConvertLabToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    ConvertLab(source, target, count, mask, false);
}

void TColorManager::ConvertLabToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    ConvertLab(source, target, count, mask, true);
}

}  // namespace kestrova
