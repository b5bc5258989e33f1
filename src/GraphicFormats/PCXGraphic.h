#pragma once
// TPCXGraphic: ZSoft Paintbrush (PCX, PCC) and Word 5.x screen capture (SCR) files.
#include <cstddef>
#include <cstdint>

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
    class StoredRows;
    // How the planes of one stored row reach a scan line.
    enum class Transfer { SinglePlane, ColourPlanes, BitPlanes };

    void DeclareLayouts();
    BitmapFormat ChooseFormat() const;
    void CheckGeometry(const Header& header) const;
    void InstallPalette(TStream& stream, const Header& header);
    bool TransferRows(StoredRows& rows, const Header& header, int32_t& reached);
    void ClearRowsFrom(int32_t y);
};

}  // namespace kestrova
