#pragma once
// TIcon: Windows icon files (.ico). The largest image of the file is shown.
#include "Bitmap.h"

namespace kestrova {

class TIcon : public TBitmap {
    KESTROVA_GRAPHIC_CLASS(TIcon)
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
};

}  // namespace kestrova
