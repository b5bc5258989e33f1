#pragma once
// TPCXGraphic: ZSoft Paintbrush (PCX, PCC) and Word 5.x screen capture (SCR) files.
#include "ImageGraphic.h"

namespace kestrova {

class TPCXGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPCXGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;
};

}  // namespace kestrova
