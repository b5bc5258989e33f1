#pragma once
// TCCITTFax3MRDecoder: TIFF compression 3 with two-dimensional rows (T4Options bit 0, ITU-T
// T.4 modified READ). Every row is led by an EOL code and one tag bit: 1 for a row of
// one-dimensional runs, 0 for a row coded in two-dimensional modes against the row above it
// (against a white row at the start of the strip). A row that ends early (an EOL or a code
// error in it) keeps its decoded part, the rest white, and decoding picks up at the next EOL.
#include "GraphicCompression/CCITT2DDecoder.h"

namespace kestrova {

class TCCITTFax3MRDecoder : public TCCITT2DDecoder {
public:
    // `Options` is the strip's T4Options value (kept; fill bits before EOL codes are skipped
    // whether it announces them or not, uncompressed mode is not read).
    using TCCITT2DDecoder::TCCITT2DDecoder;

    // Decodes one strip: `PackedSize` bytes into `UnpackedSize` bytes of rows.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
};

}  // namespace kestrova
