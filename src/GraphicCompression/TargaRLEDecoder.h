#pragma once
// TTargaRLEDecoder: Truevision Targa run-length packets, in both directions. A header byte
// h announces (h and 127) + 1 pixels: with bit 7 set one stored pixel repeated (a run
// packet), otherwise that many stored pixels (a raw packet). Pixels are copied byte for byte
// in file order.
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TTargaRLEDecoder : public TDecoder {
public:
    // `PixelBits`: 8, 15, 16, 24 or 32 bits per pixel (1, 2, 2, 3 or 4 bytes). With
    // `CarryPackets`, a packet that reaches past the pixels one call asks for goes on in the
    // next call, so that the rows of a picture can be decoded one call each from packets
    // that cross row ends.
    explicit TTargaRLEDecoder(uint32_t PixelBits, bool CarryPackets = false)
        : PixelBits(PixelBits), CarryPackets(CarryPackets) {}

    // Decodes `UnpackedSize` pixels; `PackedSize` is not used. Moves `Source` to the first
    // byte not consumed. A packet reaching past the requested pixels is consumed whole and
    // its extra pixels are dropped, so the next call starts at a packet header; when packets
    // are carried, only the pixels used are consumed (a run's pixel with its header), and
    // the next call starts with the rest of the packet.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // The bytes the last Unpack wrote at the start of Dest.
    size_t BytesWritten() const { return FBytesWritten; }
    // Encodes `Count` pixels at `Source`; a packet that does not fit into the `DestAvailable`
    // bytes is not written, and packing ends there.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

    // Number of pixels before the first pair of equal neighbours (n - 1 when there is none,
    // 1 when n is 1).
    uint32_t LeadingDistinctPixels(const uint8_t* Pixels, uint32_t Count) const;
    // Number of pixels from the first on that equal the first.
    uint32_t LeadingEqualPixels(const uint8_t* Pixels, uint32_t Count) const;
    // The pixel's bytes as one number, first byte most significant.
    uint32_t PixelKey(const uint8_t* Pixel) const;

private:
    size_t UnpackPixelSize() const;
    size_t PackPixelSize() const;

    uint32_t PixelBits;
    bool CarryPackets;
    size_t FBytesWritten = 0;
    // The pixels of the last packet that the last call did not use, when packets are carried:
    // repeats of RunPixel, or stored pixels that follow at the source.
    size_t PendingPixels = 0;
    bool PendingRun = false;
    uint8_t RunPixel[4] = {};
};

}  // namespace kestrova
