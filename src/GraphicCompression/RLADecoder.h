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
    // Decodes the `PackedSize` bytes at `Source` into `Dest` as Unpack does and returns how
    // many bytes it decoded. Bytes of `Dest` past those may be changed as well (whole
    // packets are moved in blocks of 16 bytes while both buffers have room for the longest
    // packet): for a caller that clears or overwrites them afterwards.
    static size_t UnpackInBlocks(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t DestAvailable);
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;
};

}  // namespace kestrova
