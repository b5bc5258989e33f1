#pragma once
// TLZ77Decoder: deflate data with a zlib header, inflated through zlib. One stream may be fed
// in pieces: each Unpack continues where the previous one stopped, until the stream ends or
// fails; after that every further call does nothing unless the decoder resets per call.
// A decoder that resets per call is handed whole streams: it inflates each in one call
// through libdeflate and hands zlib only the streams libdeflate does not finish cleanly, so
// that damaged or truncated data gives zlib's partial output and result.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Decoder.h"

struct libdeflate_decompressor;

namespace kestrova {

// A libdeflate decompressor that frees itself; null when none could be allocated.
struct FreeInflater {
    void operator()(libdeflate_decompressor* d) const;
};
using InflaterPtr = std::unique_ptr<libdeflate_decompressor, FreeInflater>;
InflaterPtr NewInflater();

class TLZ77Decoder : public TDecoder {
public:
    // `inflateFlush` is the flush argument of every inflate call (Z_PARTIAL_FLUSH, Z_FINISH,
    // ...); with `resetPerCall` every Unpack starts a new zlib stream.
    TLZ77Decoder(int32_t inflateFlush, bool resetPerCall);
    ~TLZ77Decoder() override;
    TLZ77Decoder(const TLZ77Decoder&) = delete;
    TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;

    // Inflates at most min(PackedSize, SourceAvailable) bytes into at most
    // min(UnpackedSize, DestAvailable) bytes. Source moves past the bytes consumed; how much
    // of the target was filled is DestAvailable - AvailableOutput().
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Raise EGraphicCompression "LZ77 decompression error." when zlib refuses.
    void BeginUnpack() override;
    void EndUnpack() override;
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

    // Input bytes given to the last inflate call and not consumed by it.
    size_t AvailableInput() const { return Stream.avail_in; }
    // Output space of the last inflate call left unfilled.
    size_t AvailableOutput() const { return Stream.avail_out; }
    // zlib's result of the last call: 0 (Z_OK), 1 (Z_STREAM_END) or a negative error.
    int32_t InflateResult() const { return FInflateResult; }

private:
    // The decoder never hands zlib allocation callbacks of its own, so zlib never calls back
    // into C++ code and no exception can unwind through its frames.
    z_stream Stream{};
    int32_t FInflateResult = 0;
    int32_t InflateFlush;
    bool ResetPerCall;
    bool Initialised = false;

    InflaterPtr WholeInflater;

    bool InflateWhole(const uint8_t*& Source, uInt SourceSize, uint8_t* Dest, uInt DestSize);
};

}  // namespace kestrova
