#pragma once
// TAutodeskGraphic: the uncompressed 8-bit cel and picture files of Autodesk Animator: a
// 32-byte header, 256 palette entries of 6-bit colour values, then one byte per pixel.
#include <cstdint>

#include "ImageGraphic.h"

namespace kestrova {

class TAutodeskGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TAutodeskGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    bool ReadPalette(TStream& stream);
    bool ReadRows(TStream& stream);
};

}  // namespace kestrova
