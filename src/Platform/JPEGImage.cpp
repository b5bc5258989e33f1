#include "JPEGImage.h"

#include "Exceptions.h"

namespace kestrova {

// JPEG pictures are not bitmaps for the picture registry: removing TBitmap leaves them registered.
KESTROVA_DEFINE_GRAPHIC_CLASS(TJPEGImage, nullptr)

void TJPEGImage::LoadFromStream(TStream&) { throw EInvalidGraphic("JPEG reading is not available yet"); }
void TJPEGImage::SaveToStream(TStream&) { throw EInvalidGraphic("JPEG pictures cannot be saved"); }

}  // namespace kestrova
