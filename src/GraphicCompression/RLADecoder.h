#pragma once
// TRLADecoder: Wavefront RLA run length. A signed byte n announces a run of n + 1 copies of
// the next byte when n >= 0, otherwise -n literal bytes.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TRLADecoder : public TDecoder {
public:
    // Decodes until `PackedSize` bytes are consumed; `UnpackedSize` is not used.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;
};

}  // namespace kestrova
