#pragma once
// TCCITTMHDecoder: TIFF compression 2 and 32771, modified Huffman rows without EOL codes.
// Every row starts on a byte boundary of the strip, and with word alignment on an even one.
#include "GraphicCompression/CCITTDecoder.h"

namespace kestrova {

class TCCITTMHDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;

    // Decodes one strip: `PackedSize` bytes into `UnpackedSize` bytes of rows.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
};

}  // namespace kestrova
