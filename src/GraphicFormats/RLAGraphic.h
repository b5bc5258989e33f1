#pragma once
// TRLAGraphic: Wavefront RLA images (RLA, RPF): red, green and blue channels with an
// optional matte channel, each scanline stored channel by channel in RLA run length, found
// through a table of scanline offsets after the 740-byte header.
#include <cstdint>
#include <vector>

#include "ImageGraphic.h"

namespace kestrova {

class TRLAGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TRLAGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    struct Header;
    // The buffers of one load: a decoded plane per channel (red, green, blue, matte).
    struct Planes {
        std::vector<uint8_t> Channel[4];
    };

    void CheckLayout() const;
    void DeclareLayouts(bool withMatte);
    std::vector<uint32_t> ReadScanlineOffsets(TStream& stream);
    std::vector<uint16_t> ReadChannelLengths(TStreamWindow& source, const std::vector<uint32_t>& offsets,
                                             int channels);
    void TransferScanlines(TStreamWindow& source, const std::vector<uint32_t>& offsets,
                           const std::vector<uint16_t>& lengths, bool withMatte);

    // The colour channel count of the header last read.
    int16_t ColorChannels = 0;
};

}  // namespace kestrova
