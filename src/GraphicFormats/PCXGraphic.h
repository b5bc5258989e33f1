#pragma once
// TPCXGraphic: ZSoft Paintbrush (PCX, PCC) and Word 5.x screen capture (SCR) files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ImageGraphic.h"

namespace kestrova {

class TPCXGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPCXGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    struct Header;
    // How the planes of one stored row reach a scan line.
    enum class Transfer { SinglePlane, ColourPlanes, BitPlanes };

    void DeclareLayouts();
    BitmapFormat ChooseFormat() const;
    void CheckGeometry(const Header& header) const;
    void InstallPalette(TStream& stream, const Header& header);
    void TransferRows(std::span<const uint8_t> data, const Header& header);
};

}  // namespace kestrova
