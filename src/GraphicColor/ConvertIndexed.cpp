// Row converters for indexed and grey sources: palette indexes and grey levels change their
// sample size (1, 2, 4, 8 or 16 bits) and lose an alpha sample where the source has one.
// None of them applies the gamma table.
#include <cstring>
#include <type_traits>

#include "ColorManager.h"
#include "RowWalk.h"
#include "SampleConversions.h"

namespace kestrova {

namespace {

using PackedRowFn = void (*)(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask, bool swap);

// Converts whole groups of pixels that start and end on byte boundaries of both rows (one
// byte of the smaller sample size) with constant shifts; returns the pixels done.
template <unsigned S, unsigned T>
uint32_t PackedGroups(const uint8_t* source, uint8_t* target, uint32_t count) {
    // The group size is the count of the smaller samples that fill one byte, so a group begins and
    // ends on a byte boundary in both rows. For S = 1 and T = 8 a group is 8 pixels: 1 source byte
    // and 8 target bytes. The largest group is 64 bits, which still fits the uint64_t
    // accumulators.
    constexpr unsigned pixels = 8 / (S < T ? S : T);
    constexpr unsigned inBytes = pixels * S / 8;
    constexpr unsigned outBytes = pixels * T / 8;
    const uint32_t groups = count / pixels;
    for (uint32_t g = 0; g < groups; ++g, source += inBytes, target += outBytes) {
        uint64_t in = 0;
        // Source bytes are read most significant first, so pixel 0 sits in the highest bits of
        // `in`.
        for (unsigned b = 0; b < inBytes; ++b) in = (in << 8) | source[b];
        uint64_t out = 0;
        for (unsigned k = 0; k < pixels; ++k) {
            // This extracts pixel k, counting from the top. For S = 2 and four pixels, pixel 0 is
            // bits 7..6.
            const auto v = static_cast<uint32_t>(in >> (S * (pixels - 1 - k))) & ((1u << S) - 1);
            out = (out << T) | ScaleSample(v, S, T);
        }
        // The target bytes are written back from the most significant end, which keeps pixel 0 in
        // the high bits of the first byte.
        for (unsigned b = 0; b < outBytes; ++b) target[b] = static_cast<uint8_t>(out >> (8 * (outBytes - 1 - b)));
    }
    // Only whole groups are done here. For count = 13 with a group of 8, this returns 8 and leaves
    // 5 pixels to the caller.
    return groups * pixels;
}

template <unsigned S, unsigned T>
void PackedRow(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask, bool) {
    // Grouping ignores the mask, so it only runs when every pixel is to be written.
    if (mask == 0xFF) {
        // Every pixel is written: whole groups at once, then the rest pixel by pixel so that a
        // last byte which the row ends inside keeps its other bits.
        const uint32_t done = PackedGroups<S, T>(source, target, count);
        // `done` is a multiple of the group size, so both products are whole byte counts.
        source += static_cast<size_t>(done) * S / 8;
        target += static_cast<size_t>(done) * T / 8;
        count -= done;
    }
    PackedReader<S> in{source};
    PackedWriter<T> out{target};
    // The source reader moves only on converted pixels; a skipped pixel advances only the writer.
    WalkRow(count, mask, [&] { out.Put(ScaleSample(in.Next(), S, T)); }, [&] { out.Advance(); });
}

template <unsigned T>
void Index16ToPackedRow(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask, bool swap) {
    PackedWriter<T> out{target};
    auto convert = [&] {
        const uint32_t w = swap ? Swap16(Load16(source)) : Load16(source);
        source += 2;
        // This scales with truncation. For T = 4, 65535 gives 15, but 4368 gives 0 because 4368 ×
        // 15 / 65535 is less than 1.
        out.Put(w * ((1u << T) - 1) / 65535);
    };
    WalkRow(count, mask, convert, [&] { out.Advance(); });
}

template <unsigned S>
void PackedTo16Row(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask, bool swap) {
    PackedReader<S> in{source};
    auto convert = [&] {
        // The source is read only for converted pixels, as in PackedRow.
        const uint32_t v = ScaleSample(in.Next(), S, 16);
        Store16(target, swap ? Swap16(v) : v);
    };
    WalkRow(count, mask, convert, [&] { target += 2; });
}

// Calls pick(integral_constant<bits>) for a size that divides a byte; nullptr otherwise.
template <class Pick>
PackedRowFn ForPackedSize(unsigned bits, Pick&& pick) {
    switch (bits) {
        case 1: return pick(std::integral_constant<unsigned, 1>{});
        case 2: return pick(std::integral_constant<unsigned, 2>{});
        case 4: return pick(std::integral_constant<unsigned, 4>{});
        case 8: return pick(std::integral_constant<unsigned, 8>{});
        // This covers 16 bits and every other size. Callers treat nullptr as "write nothing".
        default: return nullptr;
    }
}

// The result is nullptr unless both sizes are 1, 2, 4 or 8.
PackedRowFn PackedRowFor(unsigned s, unsigned t) {
    return ForPackedSize(s, [t](auto S) {
        return ForPackedSize(t, [](auto T) -> PackedRowFn {
            return &PackedRow<decltype(S)::value, decltype(T)::value>;
        });
    });
}

bool IsWideSample(unsigned bits) { return bits == 8 || bits == 16; }

template <unsigned S, unsigned T>
void GrayWideRow(const uint8_t* source, uint8_t* target, uint32_t count, uint8_t mask, bool swap, size_t step) {
    auto convert = [&] {
        // `step` can skip an interleaved alpha sample after each grey sample, so alpha is dropped
        // here.
        uint32_t v = S == 8 ? *source : Load16(source);
        if (S == 16 && swap) v = Swap16(v);
        source += step;
        if constexpr (T == 8) {
            *target = static_cast<uint8_t>(S == 16 ? Reduce16(v) : v);
        } else {
            // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535.
            Store16(target, S == 8 ? v * 257 : v);
        }
    };
    WalkRow(count, mask, convert, [&] { target += T / 8; });
}

}  // namespace

void TColorManager::ConvertPacked(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                  uint8_t mask) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    // Equal sizes with a full mask copy the bytes as they are. For count = 10 and s = 1, that is 2
    // bytes.
    if (s == t && mask == 0xFF) {
        // The last byte is copied whole, also its bits beyond the last pixel.
        std::memcpy(target, source[0], (static_cast<size_t>(count) * s + 7) / 8);
        return;
    }
    // Equal sizes under a partial mask also come here, as PackedRow<S, S>. The swap argument is
    // unused for packed samples.
    if (PackedRowFn row = PackedRowFor(s, t)) row(source[0], target, count, mask, false);
}

void TColorManager::ConvertIndex16To16(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                       uint8_t mask) {
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    // A straight copy is valid only when no byte swap is needed and every pixel is written.
    if (!swap && mask == 0xFF) {
        std::memcpy(target, source[0], static_cast<size_t>(count) * 2);
        return;
    }
    const uint8_t* in = source[0];
    auto convert = [&] {
        Store16(target, swap ? Swap16(Load16(in)) : Load16(in));
        in += 2;
    };
    WalkRow(count, mask, convert, [&] { target += 2; });
}

void TColorManager::ConvertIndex16ToPacked(std::span<const uint8_t* const> source, uint8_t* target,
                                           uint32_t count, uint8_t mask) {
    auto pick = [](auto T) -> PackedRowFn { return &Index16ToPackedRow<decltype(T)::value>; };
    // If the target size is not 1, 2, 4 or 8, the target row is left untouched.
    if (PackedRowFn row = ForPackedSize(FTargetSampleBits, pick))
        row(source[0], target, count, mask, (SourceFlags & SwapSampleBytes) != 0);
}

void TColorManager::ConvertPackedTo16(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    auto pick = [](auto S) -> PackedRowFn { return &PackedTo16Row<decltype(S)::value>; };
    // If the source size is not 1, 2, 4 or 8, nothing is written.
    if (PackedRowFn row = ForPackedSize(FSourceSampleBits, pick))
        row(source[0], target, count, mask, (SourceFlags & SwapSampleBytes) != 0);
}

void TColorManager::ConvertGrayWide(std::span<const uint8_t* const> source, uint8_t* target, uint32_t count,
                                    uint8_t mask) {
    const unsigned s = FSourceSampleBits;
    const unsigned t = FTargetSampleBits;
    const bool swap = (SourceFlags & SwapSampleBytes) != 0;
    const bool alpha = (SourceFlags & WithAlpha) != 0;
    // A copy cannot be used when there is an alpha sample, because the alpha sample must be
    // stripped.
    if (s == t && IsWideSample(s) && !swap && !alpha && mask == 0xFF) {
        std::memcpy(target, source[0], static_cast<size_t>(count) * (s / 8));
        return;
    }
    // Example: 16-bit grey with alpha gives a step of 4 source bytes per pixel.
    const size_t step = (s / 8) * (alpha ? 2 : 1);
    const uint8_t* in = source[0];
    if (s == 8 && t == 8) GrayWideRow<8, 8>(in, target, count, mask, swap, step);
    else if (s == 8 && t == 16) GrayWideRow<8, 16>(in, target, count, mask, swap, step);
    else if (s == 16 && t == 8) GrayWideRow<16, 8>(in, target, count, mask, swap, step);
    else if (s == 16 && t == 16) GrayWideRow<16, 16>(in, target, count, mask, swap, step);
    // Any other size leaves the row as it was.
}

}  // namespace kestrova
