#pragma once
// TThunderDecoder: ThunderScan 4-bit data (TIFF compression 32809). Every code byte carries a
// 2-bit kind and 6 bits of data: a run of the last pixel, three 2-bit deltas, two 3-bit
// deltas or one raw pixel. The target holds two pixels per byte, the first in the high half;
// every row starts on a byte boundary and is coded on its own, from a last pixel of 0.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TThunderDecoder : public TDecoder {
public:
    explicit TThunderDecoder(int32_t Width);

    // Decodes rows of `RowWidth` pixels from `PackedSize` bytes into `UnpackedSize` bytes.
    // Where the packed bytes end, the rest of the target keeps its contents.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

private:
    int32_t RowWidth;
};

}  // namespace kestrova
