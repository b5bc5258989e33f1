// YCbCr and Photo YCC rows into RGB or BGR rows. Both schemes share the converters: what
// differs between them (the chroma offsets, and the luma weights a reader configures) lives
// in the four chroma tables that every selection of these sources builds.
#include <algorithm>
#include <cmath>

#include "ChannelRows.h"
#include "ColorManager.h"
#include "RowWalk.h"

namespace kestrova {

namespace {

// Chroma values are centred on 128 in YCbCr; Photo YCC centres C2 (red) on 137 and C1
// (blue) on 156.
constexpr int YCbCrCentre = 128;
constexpr int PhotoYccRedCentre = 137;
constexpr int PhotoYccBlueCentre = 156;

// round(i x factor), halves to even, with the product in double precision. Weights come
// from files (TIFF coefficients), so a factor may be huge, infinite or not a number; such
// products are limited to a range in which no sum of the converters can overflow.
int32_t RoundedProduct(int i, float factor) {
    constexpr double limit = 1 << 24;
    const double product = std::nearbyint(i * static_cast<double>(factor));
    if (std::isnan(product)) return 0;
    return static_cast<int32_t>(std::clamp(product, -limit, limit));
}

// A result of the 16-bit equations: rounded half to even and limited to 0..65535.
inline uint32_t Word(float v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 65535.0f)); }

// SaturateByte without branches: colours near the limits saturate often and at random.
inline uint32_t ClampByte(int32_t v) { return static_cast<uint32_t>(std::min(std::max(v, 0), 255)); }

struct ChromaTables {
    const int32_t* CrToRed;
    const int32_t* CbToBlue;
    const int32_t* CrToGreen;
    const int32_t* CbToGreen;
};

// 8-bit samples into 8-bit samples: three lookups, four additions and three saturations
// per pixel. The tables and positions are kept in locals: every byte stored into the target
// could otherwise alias them and force them to be loaded again.
template <bool Bgr>
void ChromaBytes(ChannelRow row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask,
                 const ChromaTables& tables) {
    const int32_t* const crToRed = tables.CrToRed;
    const int32_t* const cbToBlue = tables.CbToBlue;
    const int32_t* const crToGreen = tables.CrToGreen;
    const int32_t* const cbToGreen = tables.CbToGreen;
    const uint8_t* yp = row.Channel[0];
    const uint8_t* cbp = row.Channel[1];
    const uint8_t* crp = row.Channel[2];
    const size_t step = row.Step;
    auto convert = [&] {
        const int32_t y = *yp;
        const uint32_t cb = *cbp;
        const uint32_t cr = *crp;
        StoreColour<8, Bgr>(target, ClampByte(y + crToRed[cr]), ClampByte(y + cbToGreen[cb] + crToGreen[cr]),
                            ClampByte(y + cbToBlue[cb]));
        yp += step;
        cbp += step;
        crp += step;
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

template <unsigned S, unsigned T, bool Bgr, bool Swap>
void ChromaPixels(ChannelRow row, uint8_t* target, size_t targetStep, uint32_t count, uint8_t mask,
                  const ChromaTables& tables) {
    if constexpr (S == 8 && T == 8) return ChromaBytes<Bgr>(row, target, targetStep, count, mask, tables);
    const uint8_t* yp = row.Channel[0];
    const uint8_t* cbp = row.Channel[1];
    const uint8_t* crp = row.Channel[2];
    const size_t step = row.Step;
    auto convert = [&] {
        if constexpr (S == 16 && T == 16) {
            // 16 bits into 16 bits use the fixed Photo YCC equations, for both schemes.
            const float y = 1.3584f * static_cast<float>(ReadChannel<S, Swap>(yp));
            const float c1 = static_cast<float>(ReadChannel<S, Swap>(cbp)) - 40092.0f;
            const float c2 = static_cast<float>(ReadChannel<S, Swap>(crp)) - 35209.0f;
            StoreColour<T, Bgr>(target, Word(y + 1.8215f * c2), Word(y - 0.9271435f * c2 - 0.4302726f * c1),
                                Word(y + 2.2179f * c1));
        } else {
            // 16-bit samples are reduced to 8 bits before the tables are used.
            const int32_t y =
                static_cast<int32_t>(S == 8 ? ReadChannel<S, Swap>(yp) : Reduce16(ReadChannel<S, Swap>(yp)));
            const uint32_t cb = S == 8 ? ReadChannel<S, Swap>(cbp) : Reduce16(ReadChannel<S, Swap>(cbp));
            const uint32_t cr = S == 8 ? ReadChannel<S, Swap>(crp) : Reduce16(ReadChannel<S, Swap>(crp));
            constexpr uint32_t widen = T == 16 ? 257 : 1;
            StoreColour<T, Bgr>(target, SaturateByte(y + tables.CrToRed[cr]) * widen,
                                SaturateByte(y + tables.CbToGreen[cb] + tables.CrToGreen[cr]) * widen,
                                SaturateByte(y + tables.CbToBlue[cb]) * widen);
        }
        yp += step;
        cbp += step;
        crp += step;
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

}  // namespace

void TColorManager::BuildChromaTables() {
    const float kr = LumaWeights[0];
    const float kg = LumaWeights[1];
    const float kb = LumaWeights[2];
    const float toRed = 2.0f - 2.0f * kr;
    const float redToGreen = kr * toRed / kg;
    const float toBlue = 2.0f - 2.0f * kb;
    const float blueToGreen = kb * toBlue / kg;
    const bool photoYcc = FSourceScheme == ColorScheme::PhotoYCC;
    const int redCentre = photoYcc ? PhotoYccRedCentre : YCbCrCentre;
    const int blueCentre = photoYcc ? PhotoYccBlueCentre : YCbCrCentre;
    CrToRed.resize(256);
    CbToBlue.resize(256);
    CrToGreen.resize(256);
    CbToGreen.resize(256);
    for (int i = 0; i < 256; ++i) {
        const int cr = i - redCentre;
        const int cb = i - blueCentre;
        CrToRed[i] = RoundedProduct(cr, toRed);
        CbToBlue[i] = RoundedProduct(cb, toBlue);
        CrToGreen[i] = -RoundedProduct(cr, redToGreen);
        CbToGreen[i] = -RoundedProduct(cb, blueToGreen);
    }
}

void TColorManager::ConvertChroma(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                  uint8_t mask, bool bgr) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    // Every selection of these sources builds the tables.
    if (CrToRed.size() < 256 || CbToBlue.size() < 256 || CrToGreen.size() < 256 || CbToGreen.size() < 256) return;
    // A planar row names all three planes; with two nothing is written.
    if (source.size() == 2) return;
    const size_t sb = s / 8;
    const ChannelRow row = source.size() > 1 ? PlanarChannels(source, 3, sb) : InterleavedChannels(source[0], 3, sb);
    const size_t targetStep = ((TargetFlags & WithAlpha) != 0 ? 4 : 3) * (t / 8);
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    const ChromaTables tables{CrToRed.data(), CbToBlue.data(), CrToGreen.data(), CbToGreen.data()};
    WithChannelLayout(s, t, bgr, swap, [&](auto S, auto T, auto order, auto exchange) {
        ChromaPixels<decltype(S)::value, decltype(T)::value, decltype(order)::value, decltype(exchange)::value>(
            row, target, targetStep, count, mask, tables);
    });
}

void TColorManager::ConvertYCbCrToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    ConvertChroma(source, target, count, mask, false);
}

void TColorManager::ConvertYCbCrToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    ConvertChroma(source, target, count, mask, true);
}

void TColorManager::ConvertPhotoYccToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                         uint8_t mask) {
    ConvertChroma(source, target, count, mask, false);
}

void TColorManager::ConvertPhotoYccToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                         uint8_t mask) {
    ConvertChroma(source, target, count, mask, true);
}

}  // namespace kestrova
