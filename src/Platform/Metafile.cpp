/*
 * Registers TMetafile and makes each load raise EInvalidGraphic, so metafile names resolve to a
 * class but never decode.
 */
#include "Metafile.h"

#include "Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TMetafile, nullptr)

void TMetafile::LoadFromStream(TStream&) {
    throw EInvalidGraphic("Windows metafiles are vector drawings; this program does not display them");
}

}  // namespace kestrova
