#pragma once
// TPCXRLEDecoder: the PCX run-length rule. A byte with both top bits set announces a run of
// (byte and 63) copies of the next byte; any other byte is one data byte as it stands. The
// whole pixel data of an image is decoded in one call, so runs may cross rows and planes, or
// piece by piece (UnpackPiece), a row at a time from packed bytes read a block at a time.
#include <cstddef>
#include <cstdint>

#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TPCXRLEDecoder : public TDecoder {
public:
    // `UnpackedSize` is the number of bytes to produce; `PackedSize` is not used. When the
    // packed bytes end first, the target after the last byte produced is zero as far as the
    // decoder's wide stores reached and untouched beyond.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // One piece of a stream that arrives in pieces, decoded into one piece of its output:
    // writes at most `DestAvailable` bytes at `Dest` and answers how many it wrote, moving
    // `Source` past the packed bytes it consumed. Unless the target is filled first it consumes
    // them all: a run header whose value byte is not among them waits for the next piece, and a
    // run that the end of the target cuts goes on at the start of the next call's target.
    // BeginUnpack starts a new stream.
    size_t UnpackPiece(const uint8_t*& Source, size_t SourceAvailable, uint8_t* Dest, size_t DestAvailable);
    void BeginUnpack() override;
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

private:
    // What one piece left to the next: the rest of a cut run, or a header without its value.
    size_t PendingCount = 0;
    uint8_t PendingValue = 0;
    uint8_t HeldHeader = 0;  // 0 when none is held (a header byte is never below 0xC0)
};

}  // namespace kestrova
