#pragma once
// TCUTRLEDecoder: one line of a Dr. Halo CUT image: a 16-bit stored length, then packets
// whose byte c counts (c and 127) bytes: with bit 7 set a run of the next byte, otherwise
// literal bytes; a zero byte ends the line.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TCUTRLEDecoder : public TDecoder {
public:
    // The sizes are not used. Moves `Source` past the line's closing zero byte (or to the end
    // of the packed bytes when it is missing), so consecutive calls walk the lines.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Whether the last Unpack met the line's closing zero byte (false when the packed bytes
    // ran out first).
    bool LineClosed() const { return FLineClosed; }
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

private:
    bool FLineClosed = false;
};

}  // namespace kestrova
