#include "PCXGraphic.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPCXGraphic, &TImageGraphic::Class())

bool TPCXGraphic::ProbeStream(TStream&) { return false; }
bool TPCXGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    return TImageGraphic::ReadProperties(stream, imageIndex);
}
void TPCXGraphic::ReadImage(TStream&) { ReleaseImage(); }

}  // namespace kestrova
