#pragma once
// TJPEGImage: JPEG/JFIF files decoded through libjpeg into a 24-bit (or 8-bit grey) bitmap.
#include "Bitmap.h"

namespace kestrova {

class TJPEGImage : public TBitmap {
    KESTROVA_GRAPHIC_CLASS(TJPEGImage)
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
};

}  // namespace kestrova
