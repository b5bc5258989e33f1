#pragma once
// TPCXRLEDecoder: the PCX run-length rule. A byte with both top bits set announces a run of
// (byte and 63) copies of the next byte; any other byte is one data byte as it stands. The
// whole pixel data of an image is decoded in one call, so runs may cross rows and planes.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TPCXRLEDecoder : public TDecoder {
public:
    // `UnpackedSize` is the number of bytes to produce; `PackedSize` is not used. When the
    // packed bytes end first, the target after the last byte produced is zero as far as the
    // decoder's wide stores reached and untouched beyond.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;
};

}  // namespace kestrova
