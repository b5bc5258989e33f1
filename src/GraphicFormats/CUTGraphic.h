#pragma once
// TCUTGraphic: Dr. Halo CUT images, 8-bit indexed rows in run length, whose colours live in
// a palette file beside the image (same name, extension ".pal"). Without one the image is
// shown through a grey ramp.
#include <cstdint>
#include <span>
#include <string>

#include "ImageGraphic.h"

namespace kestrova {

class TCUTGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TCUTGraphic)
public:
    // CUT files carry no signature: never recognised by content.
    static bool ProbeStream(TStream& stream);
    // Remembers the palette file beside the image, then loads the image.
    void LoadFromFile(const std::string& fileName) override;
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;
    // Installs the colours of the palette file, or the grey ramp when there is none.
    void LoadCutPalette();

    // The palette file of the last image loaded by name; empty until then.
    std::string PaletteFileName;

private:
    bool DecodeRows(std::span<const uint8_t> packed);
};

}  // namespace kestrova
