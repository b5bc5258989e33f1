#pragma once
// TCCITTFax3Decoder: TIFF compression 3 (CCITT group 3), one-dimensional rows each led by an
// EOL code. A row that ends early (an EOL or an invalid code in it) keeps the rest white and
// decoding picks up at the next EOL.
#include "GraphicCompression/CCITTDecoder.h"

namespace kestrova {

class TCCITTFax3Decoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;

    // Decodes one strip: `PackedSize` bytes into `UnpackedSize` bytes of rows.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;

private:
    // Decodes runs until the row is complete or an EOL or invalid code ends it; true when the
    // row ended with an EOL code.
    bool DecodeRow();
};

}  // namespace kestrova
