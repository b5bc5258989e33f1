#pragma once
// TEPSGraphic: the TIFF preview of an encapsulated PostScript file in the binary (DOS)
// layout. The 30-byte header says where the preview lies; the TIFF reader decodes it. The
// PostScript itself is not interpreted, so a file without a TIFF preview cannot be shown.
#include "TIFFGraphic.h"

namespace kestrova {

class TEPSGraphic : public TTIFFGraphic {
    KESTROVA_GRAPHIC_CLASS(TEPSGraphic)
public:
    // True when more than 30 bytes remain, the header's identifier matches, the TIFF preview
    // starts at or after the header's end and its length is above 0. The position is restored.
    static bool ProbeStream(TStream& stream);
    // Reads the header at the stream's position, moves to the TIFF preview and decodes it;
    // the preview's own offsets then count from its first byte.
    void ReadImage(TStream& stream) override;

protected:
    const char* EndsEarlyName() const override;
};

}  // namespace kestrova
