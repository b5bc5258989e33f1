#pragma once
// TMetafile: Windows metafiles are vector pictures this program does not render; loading
// one raises EInvalidGraphic with a clear message.
#include "Graphic.h"

namespace kestrova {

class TMetafile : public TGraphic {
    KESTROVA_GRAPHIC_CLASS(TMetafile)
public:
    int32_t Width() const override { return 0; }
    int32_t Height() const override { return 0; }
    void LoadFromStream(TStream& stream) override;
};

}  // namespace kestrova
