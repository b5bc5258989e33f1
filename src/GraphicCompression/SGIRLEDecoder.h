#pragma once
// TSGIRLEDecoder: one run-length row of an SGI image. Each packet starts with an item c
// whose low 7 bits count items: with bit 7 set that many literal items follow, otherwise one
// item to repeat; a count of 0 ends the row. Items are bytes or big-endian 16-bit words,
// which keep their stored byte order in the target.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TSGIRLEDecoder : public TDecoder {
public:
    // `SampleBits`: 8 for byte samples; any other value means 16-bit samples.
    explicit TSGIRLEDecoder(uint8_t SampleBits) : SampleBits(SampleBits) {}

    // The sizes are not used: the packets end the row, the buffers bound it.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // The bytes the last Unpack wrote at the start of Dest.
    size_t BytesWritten() const { return FBytesWritten; }
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

private:
    // Both answer the end of what they wrote.
    uint8_t* UnpackBytes(const uint8_t* in, const uint8_t* inEnd, uint8_t* out, const uint8_t* outEnd) const;
    uint8_t* UnpackWords(const uint8_t* in, const uint8_t* inEnd, uint8_t* out, const uint8_t* outEnd) const;

    uint8_t SampleBits;
    size_t FBytesWritten = 0;
};

}  // namespace kestrova
