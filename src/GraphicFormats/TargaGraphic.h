#pragma once
// TTargaGraphic: Truevision Targa files (TGA, VDA, ICB, VST, WIN). Reads colour-mapped,
// true-colour and grey images of 8, 15, 16, 24 and 32 bits per pixel, plain or run-length
// encoded, in either row order; saves run-length encoded files.
#include <cstdint>

#include "ImageGraphic.h"

namespace kestrova {

class TTargaGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TTargaGraphic)
public:
    static bool ProbeStream(TStream& stream);
    // Always answers true once the 18 header bytes were read.
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

    // Saving always writes a run-length encoded file.
    void SaveToStream(TStream& stream) override { WriteTarga(stream, true); }
    // Writes the bitmap as a Targa file, top row first. 1- and 4-bit bitmaps are first
    // turned into 8-bit bitmaps (they stay so); an empty bitmap writes nothing.
    void WriteTarga(TStream& stream, bool compressed);

private:
    struct Header;

    void DeclareLayouts();
    void ReadColorMap(TStream& stream, const Header& header);
    void ReadPlainRows(TStream& stream, bool topRowFirst);
    void ReadEncodedRows(TStream& stream, uint8_t pixelDepth, bool topRowFirst);
    int32_t DestinationRow(int32_t y, bool topRowFirst) const;

    void WidenToIndexed8();
    unsigned BytesPerPixelToWrite() const;
    void WriteHeader(TStream& stream, unsigned bytesPerPixel, bool compressed);
    void WriteColorMap(TStream& stream);
    void WriteRows(TStream& stream, unsigned bytesPerPixel, bool compressed);
};

}  // namespace kestrova
