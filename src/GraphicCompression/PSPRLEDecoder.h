#pragma once
// TPSPRLEDecoder: Paint Shop Pro run length. A byte b below 128 announces b literal bytes;
// from 128 on, a run of b - 128 copies of the next byte.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TPSPRLEDecoder : public TDecoder {
public:
    // Decodes until `PackedSize` bytes are consumed; `UnpackedSize` is not used.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;
};

}  // namespace kestrova
