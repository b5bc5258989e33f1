// Row converters for RGB and BGR sources into RGB or BGR targets, 8 or 16 bits per sample,
// interleaved or planar, with or without alpha. The per-sample conversion is chosen once per
// row; the pixel loops are instantiated per conversion.
#include <cstring>

#include "ColorManager.h"
#include "RowMoves.h"
#include "RowWalk.h"
#include "SampleConversions.h"

namespace kestrova {

namespace {

// Where one row's samples lie: the first sample of each colour in source order, the first
// alpha sample when alpha is carried over (else nullptr), and the steps per pixel in bytes.
struct TruecolorRow {
    const uint8_t* Colour[3];
    const uint8_t* Alpha;
    size_t SourceStep;
    size_t TargetStep;
    // Set when each colour, and alpha if carried over, comes from its own plane. SourceStep is
    // then one sample wide, and TryMoves interleaves the planes instead of copying a block.
    bool Planar;
};

template <unsigned Bits>
uint32_t ReadSample(const uint8_t* p) {
    if constexpr (Bits == 8) return *p;
    else return Load16(p);
}

template <unsigned Bits>
void WriteSample(uint8_t* p, uint32_t v) {
    if constexpr (Bits == 8) *p = static_cast<uint8_t>(v);
    else Store16(p, v);
}

// Each pixel's three colours go to target offsets 0, tb and 2*tb. Reversed exchanges the first and
// third so the colour order flips, e.g. RGB into BGR. Alpha, when carried over, goes to 3*tb. The
// source pointers advance only inside convert; the target advances in the second callback given to
// WalkRow.
template <unsigned S, unsigned T, bool Reversed, bool WithAlphaSample, class Colour, class Alpha>
void TruecolorPixels(const TruecolorRow& row, uint8_t* target, uint32_t count, uint8_t mask, Colour colour,
                     Alpha alpha) {
    constexpr size_t tb = T / 8;
    // With 16-bit targets tb is 2, so a reversed pixel writes c0 at byte 4 and c2 at byte 0, while
    // c1 stays at byte 2.
    constexpr size_t first = Reversed ? 2 * tb : 0;
    constexpr size_t last = Reversed ? 0 : 2 * tb;
    const uint8_t* c0 = row.Colour[0];
    const uint8_t* c1 = row.Colour[1];
    const uint8_t* c2 = row.Colour[2];
    const uint8_t* a = row.Alpha;
    const size_t step = row.SourceStep;
    const size_t targetStep = row.TargetStep;
    auto convert = [&] {
        WriteSample<T>(target + first, colour(ReadSample<S>(c0)));
        WriteSample<T>(target + tb, colour(ReadSample<S>(c1)));
        WriteSample<T>(target + last, colour(ReadSample<S>(c2)));
        c0 += step;
        c1 += step;
        c2 += step;
        if constexpr (WithAlphaSample) {
            WriteSample<T>(target + 3 * tb, alpha(ReadSample<S>(a)));
            a += step;
        }
    };
    WalkRow(count, mask, convert, [&] { target += targetStep; });
}

template <unsigned S, unsigned T, bool Reversed, class Colour, class Alpha>
void TruecolorLoop(const TruecolorRow& row, uint8_t* target, uint32_t count, uint8_t mask, Colour colour,
                   Alpha alpha) {
    // Chooses the alpha variant once per row, so the per-pixel loop carries no alpha test.
    // row.Alpha is nullptr whenever alpha is not carried over.
    if (row.Alpha != nullptr) TruecolorPixels<S, T, Reversed, true>(row, target, count, mask, colour, alpha);
    else TruecolorPixels<S, T, Reversed, false>(row, target, count, mask, colour, alpha);
}

// 8-bit samples, no gamma, every pixel, three samples per target pixel: only moves.
template <bool Reversed>
void InterleavedMoves(const uint8_t* source, uint8_t* target, uint32_t count) {
    if constexpr (Reversed) ReverseTriples(source, target, count);
    else std::memcpy(target, source, static_cast<size_t>(count) * 3);
}

template <bool Reversed>
void PlanarMoves(const TruecolorRow& row, uint8_t* target, uint32_t count) {
    InterleavePlanes(row.Colour[Reversed ? 2 : 0], row.Colour[1], row.Colour[Reversed ? 0 : 2], target, count);
}

// 8-bit pixels of four interleaved samples, alpha last, into the same: only moves.
template <bool Reversed>
void InterleavedAlphaMoves(const uint8_t* source, uint8_t* target, uint32_t count) {
    if constexpr (Reversed) ReverseQuads(source, target, count);
    else std::memcpy(target, source, static_cast<size_t>(count) * 4);
}

// Serves the layouts that need no per-sample conversion with block copies, reorders or plane
// interleaves. It returns false when none fits, and the caller then runs the pixel loop. Its only
// caller reaches it with 8-bit samples on both sides, no gamma table and a mask of 0xFF.
template <bool Reversed>
bool TryMoves(const TruecolorRow& row, uint8_t* target, uint32_t count) {
    // Four interleaved one-byte samples per source pixel into four per target pixel, alpha
    // included.
    if (row.Alpha != nullptr && !row.Planar && row.SourceStep == 4 && row.TargetStep == 4) {
        InterleavedAlphaMoves<Reversed>(row.Colour[0], target, count);
        return true;
    }
    // Planar source with alpha carried over: four one-byte planes are interleaved into four-byte
    // target pixels.
    if (row.Alpha != nullptr && row.Planar && row.TargetStep == 4) {
        InterleavePlanes4(row.Colour[Reversed ? 2 : 0], row.Colour[1], row.Colour[Reversed ? 0 : 2], row.Alpha, target,
                          count);
        return true;
    }
    // Only three-byte target pixels without alpha remain for the plain moves.
    if (row.TargetStep != 3 || row.Alpha != nullptr) return false;
    if (row.Planar) {
        PlanarMoves<Reversed>(row, target, count);
        return true;
    }
    // An interleaved source whose alpha the target drops has SourceStep 4 against TargetStep 3, so
    // a straight copy would misalign the pixels; the pixel loop handles it.
    if (row.SourceStep != 3) return false;
    InterleavedMoves<Reversed>(row.Colour[0], target, count);
    return true;
}

// One row's pixel loop for fixed sample sizes, run with the conversions chosen for the row.
template <unsigned S, unsigned T, bool Reversed>
struct TruecolorRun {
    const TruecolorRow& Row;
    uint8_t* Target;
    uint32_t Count;
    uint8_t Mask;

    template <class Colour, class Alpha>
    void operator()(Colour colour, Alpha alpha) const {
        TruecolorLoop<S, T, Reversed>(Row, Target, Count, Mask, colour, alpha);
    }
};

template <bool Reversed>
void ConvertTruecolorRow(const TruecolorRow& row, uint8_t* target, uint32_t count, uint8_t mask, unsigned s,
                         unsigned t, bool swap, const uint8_t* lut) {
    if (s == 8 && t == 8) {
        const TruecolorRun<8, 8, Reversed> run{row, target, count, mask};
        // The gamma table applies to colours only; alpha gets SamplePass8 and stays as it was.
        if (lut != nullptr) return run(SampleGamma8{lut}, SamplePass8{});
        // The moves write every pixel, so they are tried only with a mask of 0xFF.
        if (mask == 0xFF && TryMoves<Reversed>(row, target, count)) return;
        return run(SamplePass8{}, SamplePass8{});
    }
    if (s == 8 && t == 16) {
        const TruecolorRun<8, 16, Reversed> run{row, target, count, mask};
        if (lut != nullptr) return run(SampleGammaWiden8{lut}, SampleWiden8{});
        return run(SampleWiden8{}, SampleWiden8{});
    }
    if (s == 16 && t == 8) {
        // Whole rows of interleaved 16-bit triples into 8-bit triples, with no alpha and no gamma,
        // take this direct path; swap and Reversed are passed on as run-time flags.
        if (lut == nullptr && mask == 0xFF && row.Alpha == nullptr && !row.Planar && row.SourceStep == 6 &&
            row.TargetStep == 3) {
            return ReduceTriples16(row.Colour[0], target, count, swap, Reversed);
        }
        const TruecolorRun<16, 8, Reversed> run{row, target, count, mask};
        // Byte swapping and gamma each select a distinct conversion type, so four combinations
        // cover every case; gamma again reaches colours only.
        if (swap && lut != nullptr) return run(SampleSwapReduce16Gamma{lut}, SampleSwapReduce16{});
        if (swap) return run(SampleSwapReduce16{}, SampleSwapReduce16{});
        if (lut != nullptr) return run(SampleReduce16Gamma{lut}, SampleReduce16{});
        return run(SampleReduce16{}, SampleReduce16{});
    }
    if (s == 16 && t == 16) {
        const TruecolorRun<16, 16, Reversed> run{row, target, count, mask};
        // 16-bit targets use no gamma table: lut is ignored in this branch.
        if (swap) return run(SampleSwap16{}, SampleSwap16{});
        return run(SamplePass16{}, SamplePass16{});
    }
    // Any other size leaves the row as it was.
}

}  // namespace

void TColorManager::ConvertTruecolor(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask, bool reversed) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    // Because other sizes stop here, this caller never reaches the empty fall-through at the end
    // of ConvertTruecolorRow.
    if ((s != 8 && s != 16) || (t != 8 && t != 16)) return;
    const bool sourceAlpha = (SourceFlags & WithAlpha) != 0;
    const bool targetAlpha = (TargetFlags & WithAlpha) != 0;
    // Alpha is carried over only when both sides have it. A source alpha alone is skipped through
    // SourceStep; a target alpha alone is left unwritten.
    const bool copyAlpha = sourceAlpha && targetAlpha;
    const size_t sb = s / 8;

    TruecolorRow row{};
    row.TargetStep = (targetAlpha ? 4 : 3) * (t / 8);
    // More than one span entry means one plane per sample.
    row.Planar = source.size() > 1;
    if (!row.Planar) {
        const uint8_t* p = source[0];
        row.Colour[0] = p;
        row.Colour[1] = p + sb;
        row.Colour[2] = p + 2 * sb;
        row.Alpha = copyAlpha ? p + 3 * sb : nullptr;
        // E.g. a 16-bit source with alpha: sb is 2, SourceStep 8, colours at bytes 0, 2 and 4, and
        // alpha at byte 6.
        row.SourceStep = (sourceAlpha ? 4 : 3) * sb;
    } else {
        // A planar row names one plane per sample it reads; with fewer nothing is written.
        if (source.size() < (copyAlpha ? 4u : 3u)) return;
        row.Colour[0] = source[0];
        row.Colour[1] = source[1];
        row.Colour[2] = source[2];
        row.Alpha = copyAlpha ? source[3] : nullptr;
        // Each plane holds one sample per pixel, so the step is one sample.
        row.SourceStep = sb;
    }

    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    // The table is chosen by the target flags, but it takes effect only for 8-bit targets.
    const uint8_t* lut = (TargetFlags & UseGammaTable) != 0 ? GammaLut.data() : nullptr;
    if (reversed) ConvertTruecolorRow<true>(row, target, count, mask, s, t, swap, lut);
    else ConvertTruecolorRow<false>(row, target, count, mask, s, t, swap, lut);
}

void TColorManager::ConvertRgbToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    ConvertTruecolor(source, target, count, mask, false);
}

void TColorManager::ConvertRgbToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    ConvertTruecolor(source, target, count, mask, true);
}

void TColorManager::ConvertBgrToRgb(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    // BGR to RGB reverses just as RGB to BGR does, since both exchange the first and third
    // samples.
    ConvertTruecolor(source, target, count, mask, true);
}

void TColorManager::ConvertBgrToBgr(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    ConvertTruecolor(source, target, count, mask, false);
}

}  // namespace kestrova
