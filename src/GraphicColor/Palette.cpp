// Palettes of indexed bitmaps: from a colour table in one of eight raw layouts, or as an
// even grey ramp. Both follow the manager's sample sizes, so that indexes widened or
// narrowed by the row converters still find their colours.
#include <algorithm>
#include <array>

#include "ColorManager.h"
#include "SampleConversions.h"

namespace kestrova {

namespace {

constexpr size_t MaxEntries = 256;
using PaletteRecord = std::array<TPaletteEntry, MaxEntries>;

bool IsPlanar(PaletteLayout layout) {
    return layout == PaletteLayout::Planar8x3 || layout == PaletteLayout::Planar8x4 ||
           layout == PaletteLayout::Planar16x3 || layout == PaletteLayout::Planar16x4;
}

bool IsWide(PaletteLayout layout) { return static_cast<unsigned>(layout) >= 4; }

// Samples between the starts of two entries of a chunky table.
size_t ChunkyStride(PaletteLayout layout) {
    return layout == PaletteLayout::Chunky8x4 || layout == PaletteLayout::Chunky16x4 ? 4 : 3;
}

void SetColour(TPaletteEntry& entry, uint32_t red, uint32_t green, uint32_t blue) {
    entry.Red = static_cast<uint8_t>(red);
    entry.Green = static_cast<uint8_t>(green);
    entry.Blue = static_cast<uint8_t>(blue);
}

template <unsigned Bits, class Convert>
void ReadTable(PaletteRecord& record, std::span<const uint8_t* const> data, PaletteLayout layout, size_t n,
               bool bgrOrder, Convert convert) {
    constexpr size_t sampleBytes = Bits / 8;
    auto sample = [&](const uint8_t* p) {
        if constexpr (Bits == 8) return convert(*p);
        else return convert(Load16(p));
    };
    if (IsPlanar(layout)) {
        for (size_t i = 0; i < n; ++i) {
            const size_t at = i * sampleBytes;
            SetColour(record[i], sample(data[0] + at), sample(data[1] + at), sample(data[2] + at));
        }
        return;
    }
    const size_t stride = ChunkyStride(layout) * sampleBytes;
    const uint8_t* entry = data[0];
    for (size_t i = 0; i < n; ++i, entry += stride) {
        const uint32_t s0 = sample(entry);
        const uint32_t s1 = sample(entry + sampleBytes);
        const uint32_t s2 = sample(entry + 2 * sampleBytes);
        if (bgrOrder) SetColour(record[i], s2, s1, s0);
        else SetColour(record[i], s0, s1, s2);
    }
}

// Moves the colours so that entry j holds the colour of index j x a div b, where a and b are
// the largest source and target index. Widening walks down and narrowing walks up, so every
// entry is read before it is overwritten.
void Spread(PaletteRecord& record, uint32_t a, uint32_t b) {
    auto copyColour = [&](uint32_t j) {
        const TPaletteEntry& from = record[j * a / b];
        SetColour(record[j], from.Red, from.Green, from.Blue);
    };
    if (a < b) {
        for (uint32_t j = b + 1; j-- > 0;) copyColour(j);
    } else {
        for (uint32_t j = 0; j <= b; ++j) copyColour(j);
    }
}

}  // namespace

TPalette TColorManager::BuildPalette(std::span<const uint8_t* const> data, PaletteLayout layout, uint32_t count,
                                     bool BgrOrder) {
    PaletteRecord record{};
    size_t n = std::min<size_t>(count, MaxEntries);
    const bool known = static_cast<unsigned>(layout) <= static_cast<unsigned>(PaletteLayout::Planar16x4);
    if (!known || data.size() < (IsPlanar(layout) ? 3u : 1u)) n = 0;

    const uint8_t* lut = (TargetFlags & UseGammaTable) != 0 ? GammaLut.data() : nullptr;
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    if (n > 0 && !IsWide(layout)) {
        if (lut != nullptr) ReadTable<8>(record, data, layout, n, BgrOrder, SampleGamma8{lut});
        else ReadTable<8>(record, data, layout, n, BgrOrder, SamplePass8{});
    } else if (n > 0) {
        if (swap && lut != nullptr) ReadTable<16>(record, data, layout, n, BgrOrder, SampleSwapReduce16Gamma{lut});
        else if (swap) ReadTable<16>(record, data, layout, n, BgrOrder, SampleSwapReduce16{});
        else if (lut != nullptr) ReadTable<16>(record, data, layout, n, BgrOrder, SampleReduce16Gamma{lut});
        else ReadTable<16>(record, data, layout, n, BgrOrder, SampleReduce16{});
    }

    // A source index of more than 8 bits would be spread from entries past the 256 that a
    // palette holds, so such palettes keep their entries where they are.
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    if (t <= 8 && s <= 8 && s != t) {
        const uint32_t b = (1u << t) - 1;
        Spread(record, (1u << s) - 1, b);
        n = b + 1;
    }
    return TPalette(record.begin(), record.begin() + static_cast<ptrdiff_t>(n));
}

TPalette TColorManager::BuildGrayPalette(bool InvertRamp) {
    const unsigned bits = std::min(unsigned{FTargetSampleBits} * FTargetSampleCount, 8u);
    const uint32_t last = (1u << bits) - 1;
    const uint32_t step = 255 / last;
    const bool gamma = (TargetFlags & UseGammaTable) != 0;
    TPalette palette(last + 1);
    for (uint32_t i = 0; i <= last; ++i) {
        const uint32_t g = gamma ? GammaLut[i * step] : i * step;
        SetColour(palette[InvertRamp ? last - i : i], g, g, g);
    }
    return palette;
}

}  // namespace kestrova
