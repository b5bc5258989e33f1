#include "Icon.h"

#include "Exceptions.h"

namespace kestrova {

// Icons are not bitmaps for the picture registry: removing TBitmap leaves them registered.
KESTROVA_DEFINE_GRAPHIC_CLASS(TIcon, nullptr)

void TIcon::LoadFromStream(TStream&) { throw EInvalidGraphic("Icon reading is not available yet"); }
void TIcon::SaveToStream(TStream&) { throw EInvalidGraphic("Icons cannot be saved"); }

}  // namespace kestrova
