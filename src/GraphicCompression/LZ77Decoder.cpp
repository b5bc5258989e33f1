#include "LZ77Decoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>

#include "GraphicStrings/GraphicStrings.h"

namespace kestrova {

namespace {

// A size given to Unpack, bounded by the real buffer and by what zlib can count.
uInt Bounded(int32_t requested, size_t available) {
    if (requested <= 0) return 0;
    return static_cast<uInt>(std::min<size_t>({static_cast<size_t>(requested), available, UINT_MAX}));
}

}  // namespace

TLZ77Decoder::TLZ77Decoder(int32_t inflateFlush, bool resetPerCall)
    : InflateFlush(inflateFlush), ResetPerCall(resetPerCall) {}

TLZ77Decoder::~TLZ77Decoder() {
    if (Initialised) inflateEnd(&Stream);
}

void TLZ77Decoder::BeginUnpack() {
    if (Initialised) inflateEnd(&Stream);
    Stream = z_stream{};
    FInflateResult = 0;
    const int result = inflateInit(&Stream);
    if (result < 0) throw EGraphicCompression(GraphicStrings::gesLZ77Error);
    Initialised = true;
    // Without it every stream simply goes to zlib.
    if (ResetPerCall && !WholeInflater) WholeInflater = NewInflater();
}

void FreeInflater::operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }

InflaterPtr NewInflater() { return InflaterPtr(libdeflate_alloc_decompressor()); }

// Inflates a complete stream in one call. True when it ended cleanly with a good checksum,
// with Stream's counters set as zlib would leave them; false leaves everything to zlib.
bool TLZ77Decoder::InflateWhole(const uint8_t*& Source, uInt SourceSize, uint8_t* Dest, uInt DestSize) {
    if (!WholeInflater) return false;
    size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(WholeInflater.get(), Source, SourceSize, Dest,
                                                                   DestSize, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS) return false;
    Source += consumed;
    Stream.next_in = const_cast<Bytef*>(Source);
    Stream.avail_in = SourceSize - static_cast<uInt>(consumed);
    Stream.next_out = Dest + produced;
    Stream.avail_out = DestSize - static_cast<uInt>(produced);
    FInflateResult = Z_STREAM_END;
    return true;
}

void TLZ77Decoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                          int32_t PackedSize, int32_t UnpackedSize) {
    Stream.next_in = const_cast<Bytef*>(Source);
    Stream.avail_in = Bounded(PackedSize, SourceAvailable);
    if (!Initialised) {
        // Without BeginUnpack there is no zlib state to feed.
        FInflateResult = Z_STREAM_ERROR;
        return;
    }
    const uInt destSize = Bounded(UnpackedSize, DestAvailable);
    if (ResetPerCall && InflateWhole(Source, Stream.avail_in, Dest, destSize)) return;
    if (ResetPerCall) FInflateResult = inflateReset(&Stream);
    if (FInflateResult != Z_OK) return;
    Stream.next_out = Dest;
    Stream.avail_out = destSize;
    FInflateResult = inflate(&Stream, InflateFlush);
    Source = Stream.next_in;
}

void TLZ77Decoder::EndUnpack() {
    if (!Initialised) return;
    Initialised = false;
    if (inflateEnd(&Stream) < 0) throw EGraphicCompression(GraphicStrings::gesLZ77Error);
}

void TLZ77Decoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
