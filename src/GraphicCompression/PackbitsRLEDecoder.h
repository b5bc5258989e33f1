#pragma once
// TPackbitsRLEDecoder: PackBits (TIFF compression 32773, Photoshop). A signed header byte n
// announces n + 1 literal bytes (0 to 127), a run of 1 - n copies of the next byte (-127 to
// -1), or nothing (-128).
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TPackbitsRLEDecoder : public TDecoder {
public:
    // Both sizes are in bytes; decoding ends when either is used up.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // The bytes the last Unpack wrote at the start of Dest.
    size_t BytesWritten() const { return FBytesWritten; }
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

private:
    size_t FBytesWritten = 0;
};

}  // namespace kestrova
