#include "PNGRowFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrova {

namespace {

enum : uint8_t { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// Written with selections rather than branches: on photographs the choice changes from
// byte to byte and mispredicted branches would dominate.
inline uint8_t PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= std::min(pb, pc) ? a : bOrC);
}

void UndoUp(uint8_t* row, const uint8_t* previous, size_t length) {
    for (size_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
}

// The left-neighbour filters, with the pixel size known at compile time (Stride > 0) or
// given at run time (Stride == 0), so that the common sizes get unrolled inner steps.
template <size_t Stride>
void UndoSub(uint8_t* row, size_t length, size_t stride) {
    if constexpr (Stride != 0) stride = Stride;
    for (size_t i = stride; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - stride]);
}

#if defined(__SSE2__)
// Average and Paeth for pixels of 3, 4, 6 or 8 bytes: one pixel per step, its bytes side by
// side in 16-bit lanes, so each step is a short chain of vector operations with no branch.
// The pixels whose bytes a 4- or 8-byte load would read past the row are left to the scalar
// loop, which the caller runs from the returned position.
template <size_t Stride>
struct PixelLanes {
    static constexpr size_t LoadBytes = Stride <= 4 ? 4 : 8;

    static __m128i Load(const uint8_t* p) {
        if constexpr (LoadBytes == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
        } else {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
        }
    }

    static void Store(uint8_t* p, __m128i v) {
        const __m128i bytes = _mm_packus_epi16(v, v);
        uint8_t out[8];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        std::memcpy(p, out, Stride);
    }

    // Pixels [0, end) may use the vector path: their loads stay inside `length` bytes.
    static size_t End(size_t length) { return length >= LoadBytes ? (length - LoadBytes) / Stride * Stride + Stride : 0; }
};

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <size_t Stride>
size_t UndoPaethVector(uint8_t* row, const uint8_t* previous, size_t length) {
    using L = PixelLanes<Stride>;
    const size_t end = std::min(L::End(length), length / Stride * Stride);
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (size_t i = 0; i < end; i += Stride) {
        const __m128i b = L::Load(previous + i);
        const __m128i x = L::Load(row + i);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
        // b when pb <= pc, else c; then a when pa <= min(pb, pc).
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
        const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i predictor = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
        a = _mm_and_si128(_mm_add_epi16(x, predictor), low);
        c = b;
        L::Store(row + i, a);
    }
    return end;
}

template <size_t Stride>
size_t UndoAverageVector(uint8_t* row, const uint8_t* previous, size_t length) {
    using L = PixelLanes<Stride>;
    const size_t end = std::min(L::End(length), length / Stride * Stride);
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < end; i += Stride) {
        const __m128i b = L::Load(previous + i);
        const __m128i x = L::Load(row + i);
        a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), low);
        L::Store(row + i, a);
    }
    return end;
}
#endif

template <size_t Stride>
constexpr bool HasVectorPath() {
#if defined(__SSE2__)
    return Stride == 3 || Stride == 4 || Stride == 6 || Stride == 8;
#else
    return false;
#endif
}

// The scalar loops from byte `from` on, the bytes before it already reconstructed.
template <size_t Stride>
void UndoAverageFrom(uint8_t* row, const uint8_t* previous, size_t length, size_t stride, size_t from) {
    if constexpr (Stride != 0) stride = Stride;
    for (size_t i = from; i < length && i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
    for (size_t i = std::max(from, stride); i < length; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - stride] + previous[i]) >> 1));
}

template <size_t Stride>
void UndoPaethFrom(uint8_t* row, const uint8_t* previous, size_t length, size_t stride, size_t from) {
    if constexpr (Stride != 0) stride = Stride;
    for (size_t i = from; i < length && i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    for (size_t i = std::max(from, stride); i < length; ++i)
        row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(row[i - stride], previous[i], previous[i - stride]));
}

template <size_t Stride>
void UndoAverage(uint8_t* row, const uint8_t* previous, size_t length, size_t stride) {
    size_t from = 0;
#if defined(__SSE2__)
    if constexpr (HasVectorPath<Stride>()) from = UndoAverageVector<Stride>(row, previous, length);
#endif
    UndoAverageFrom<Stride>(row, previous, length, stride, from);
}

template <size_t Stride>
void UndoPaeth(uint8_t* row, const uint8_t* previous, size_t length, size_t stride) {
    size_t from = 0;
#if defined(__SSE2__)
    if constexpr (HasVectorPath<Stride>()) from = UndoPaethVector<Stride>(row, previous, length);
#endif
    UndoPaethFrom<Stride>(row, previous, length, stride, from);
}

template <size_t Stride>
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, size_t stride) {
    switch (filter) {
        case FilterSub: UndoSub<Stride>(row, length, stride); break;
        case FilterUp: UndoUp(row, previous, length); break;
        case FilterAverage: UndoAverage<Stride>(row, previous, length, stride); break;
        case FilterPaeth: UndoPaeth<Stride>(row, previous, length, stride); break;
        default: break;
    }
}

}  // namespace

void UnfilterPngRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, size_t stride) {
    if (filter == FilterNone || filter > FilterPaeth || length == 0) return;
    if (stride == 0) stride = 1;
    switch (stride) {
        case 1: Unfilter<1>(filter, row, previous, length, stride); break;
        case 2: Unfilter<2>(filter, row, previous, length, stride); break;
        case 3: Unfilter<3>(filter, row, previous, length, stride); break;
        case 4: Unfilter<4>(filter, row, previous, length, stride); break;
        case 6: Unfilter<6>(filter, row, previous, length, stride); break;
        case 8: Unfilter<8>(filter, row, previous, length, stride); break;
        default: Unfilter<0>(filter, row, previous, length, stride); break;
    }
}

}  // namespace kestrova
