#pragma once
// TDecoder: the common interface of the stream decoders. A reader hands a decoder one
// block of packed bytes at a time (a whole image, a row, a plane row or a strip) together
// with a target buffer. Every call also carries the real sizes of both buffers, measured
// from the pointers passed in, and no decoder reads or writes past them.
#include <cstddef>
#include <cstdint>

#include "Platform/Exceptions.h"

namespace kestrova {

// The decoders' own failures (deflate, fax, JPEG).
class EGraphicCompression : public Exception { using Exception::Exception; };

class TDecoder {
public:
    virtual ~TDecoder() = default;

    // Decodes packed bytes at `Source` into `Dest`. `SourceAvailable` and `DestAvailable`
    // are the bytes that may be read at Source and written at Dest; `PackedSize` and
    // `UnpackedSize` have the meanings and units of each decoder. Decoders that report how
    // far they read move `Source` to the first byte not consumed; `Dest` never moves.
    virtual void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                        int32_t PackedSize, int32_t UnpackedSize);
    virtual void EndUnpack() {}
    virtual void BeginUnpack() {}
    // Encodes `Count` items at `Source` into `Dest` (room for `DestAvailable` bytes) and
    // reports the bytes written in `StoredBytes`.
    virtual void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
                      uint32_t& StoredBytes);
    virtual void EndPack() {}
    virtual void BeginPack() {}
};

}  // namespace kestrova
