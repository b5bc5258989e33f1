#include "PCXRLEDecoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RunLength.h"

namespace kestrova {

namespace {

constexpr size_t RunFill = 64;  // covers the longest run, 63 bytes
constexpr uint8_t RunFlags = 0xC0;

struct Cursor {
    const uint8_t* In;
    const uint8_t* InEnd;
    uint8_t* Out;
    size_t Remaining;
    uint8_t* Written;  // the end of the furthest store, which may lie beyond Out
    // The part of the last run that the end of the target cut off. Only a run can cut the
    // decoding short, and then it is the last thing decoded; a whole run sets it to 0.
    size_t CutCount = 0;
    uint8_t CutValue = 0;
};

// Decodes one run whose header byte is at c.In; the caller has checked that its value byte
// is there. A count of 0 (the byte C0) consumes the value byte and writes nothing.
inline void DecodeRun(Cursor& c) {
    const size_t run = c.In[0] & 0x3F;
    const size_t count = std::min(run, c.Remaining);
    const uint8_t value = c.In[1];
    c.In += 2;
    if (c.Remaining >= RunFill) {
        // A fill of constant size compiles to a few stores instead of a call. The bytes past
        // the run lie inside the requested size and are overwritten by the packets that
        // follow (or cleared when the packed bytes end early).
        std::memset(c.Out, value, RunFill);
        c.Written = std::max(c.Written, c.Out + RunFill);
    } else {
        std::memset(c.Out, value, count);
    }
    c.Out += count;
    c.Remaining -= count;
    c.CutCount = run - count;
    c.CutValue = value;
}

#if defined(__SSE2__)
// While 16 bytes can be read and written, copies them whole and then keeps only the data
// bytes before the first run header among them: photographs are mostly data bytes, so a
// stretch costs one load, one store and one compare instead of a branch per byte.
void DecodeWide(Cursor& c) {
    const __m128i flags = _mm_set1_epi8(static_cast<char>(RunFlags));
    while (c.Remaining >= 16 && c.InEnd - c.In >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.In));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.Out), bytes);
        c.Written = std::max(c.Written, c.Out + 16);
        const unsigned runs =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, flags), flags)));
        const size_t data = runs ? static_cast<size_t>(__builtin_ctz(runs)) : 16;
        c.In += data;
        c.Out += data;
        c.Remaining -= data;
        if (data == 16) continue;
        if (c.InEnd - c.In < 2 || c.Remaining == 0) return;
        DecodeRun(c);
    }
}
#endif

// Decodes until the target is full or the packed bytes end. A run header that is the last
// packed byte is left at c.In.
void Decode(Cursor& c) {
#if defined(__SSE2__)
    DecodeWide(c);
#endif
    while (c.Remaining > 0 && c.In != c.InEnd) {
        if (*c.In < RunFlags) {
            *c.Out++ = *c.In++;
            --c.Remaining;
            continue;
        }
        if (c.InEnd - c.In < 2) break;  // a run whose value byte is missing
        DecodeRun(c);
    }
    // Packed bytes that end early leave the wide stores' surplus after the last byte
    // produced: it is no picture data.
    if (c.Written > c.Out) std::memset(c.Out, 0, static_cast<size_t>(c.Written - c.Out));
}

}  // namespace

void TPCXRLEDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                            int32_t, int32_t UnpackedSize) {
    Cursor c{Source, Source + SourceAvailable, Dest, rle::Bounded(UnpackedSize, DestAvailable), Dest};
    Decode(c);
}

size_t TPCXRLEDecoder::UnpackPiece(const uint8_t*& Source, size_t SourceAvailable, uint8_t* Dest,
                                   size_t DestAvailable) {
    uint8_t* out = Dest;
    const uint8_t* const outEnd = Dest + DestAvailable;
    const uint8_t* in = Source;
    const uint8_t* const inEnd = Source + SourceAvailable;
    if (HeldHeader != 0 && in != inEnd) {
        PendingCount = HeldHeader & 0x3Fu;
        PendingValue = *in++;
        HeldHeader = 0;
    }
    const size_t resumed = std::min(PendingCount, rle::Room(out, outEnd));
    out = rle::FillClipped(out, outEnd, PendingValue, resumed);
    PendingCount -= resumed;
    if (PendingCount == 0 && HeldHeader == 0) {
        Cursor c{in, inEnd, out, rle::Room(out, outEnd), out};
        Decode(c);
        in = c.In;
        out = c.Out;
        if (c.Remaining == 0) {
            PendingCount = c.CutCount;
            PendingValue = c.CutValue;
        } else if (in != inEnd) {
            HeldHeader = *in++;
        }
    }
    Source = in;
    return static_cast<size_t>(out - Dest);
}

void TPCXRLEDecoder::BeginUnpack() {
    PendingCount = 0;
    PendingValue = 0;
    HeldHeader = 0;
}

void TPCXRLEDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
