#pragma once
// TPCDGraphic: Kodak Photo-CD image packs. A pack holds one photograph at several
// resolutions; the reader reports any of them but decodes the uncompressed Base image
// (768 x 512), or the first thumbnail (192 x 128) of an overview pack.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ImageGraphic.h"

namespace kestrova {

class TPCDGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPCDGraphic)
public:
    static bool ProbeStream(TStream& stream);
    // The index selects the resolution, Base/16 (0) up to 64 x Base (5); larger values
    // count as 5. An overview pack always reports its thumbnail size.
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    struct Planes;

    void DeclareLayouts();
    void LoadPlanes(TStream& stream, Planes& planes);
    void UpsampleChroma(Planes& planes);
    void TransferRows(Planes& planes);
    void SendRunning(uint8_t percent);
};

// Doubles the w x h samples at the top left of a plane (rows `stride` bytes apart) to
// 2w x 2h in place, interpolating between neighbours. The plane must hold 2h rows of at
// least 2w samples; a call whose sizes do not fit it changes nothing.
void UpsampleDouble(uint32_t w, uint32_t h, size_t stride, std::span<uint8_t> plane);

}  // namespace kestrova
