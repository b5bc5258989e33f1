#pragma once
// TCCITTFax4Decoder: TIFF compression 4 (CCITT group 4, ITU-T T.6). Every row is coded in
// two-dimensional modes against the row above it, with no EOL codes between rows; the first
// row of each strip against a white row. A code error, an EOL (the end-of-block mark) or the
// end of the data ends the strip: the rows before it and the decoded part of the row where it
// stopped are kept, the rest stays white.
#include "GraphicCompression/CCITT2DDecoder.h"

namespace kestrova {

class TCCITTFax4Decoder : public TCCITT2DDecoder {
public:
    // `Options` is the strip's T6Options value (kept; uncompressed mode is not read).
    using TCCITT2DDecoder::TCCITT2DDecoder;

    // Decodes one strip: `PackedSize` bytes into `UnpackedSize` bytes of rows.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
};

}  // namespace kestrova
