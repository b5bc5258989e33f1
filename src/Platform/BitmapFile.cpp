// Reading and writing Windows bitmap files (BMP, DIB, RLE).
#include "Bitmap.h"
#include "Exceptions.h"

namespace kestrova {

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic("Bitmap reading is not available yet"); }
void TBitmap::SaveToStream(TStream&) { throw EInvalidGraphic("Bitmap writing is not available yet"); }

}  // namespace kestrova
