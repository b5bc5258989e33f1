#pragma once
// TPSPGraphic: Paint Shop Pro image files (major versions 3 and later). The file is a
// sequence of blocks; the reader takes the image attributes, an optional palette and the
// channels of the first raster layer, and converts that layer's rows into the bitmap.
// 1-, 4- and 8-bit images (indexed or grey) and 24-bit images, whose layer may carry a
// fourth channel that becomes the alpha of a 32-bit bitmap. Channels are stored verbatim,
// run-length encoded or deflated; JPEG-compressed files are refused.
#include <array>
#include <cstdint>
#include <vector>

#include "ImageGraphic.h"

namespace kestrova {

class TPSPGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPSPGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    struct BlockHeader {
        bool HasMarker = false;
        uint16_t ID = 0;
        int64_t End = 0;
    };
    BlockHeader ReadBlockHeader(TStream& stream) const;
    // Reads the file header, the first block header and the attributes, and leaves the
    // stream at the end of that block. False when the header is not one this class reads.
    bool ReadHeaderAndAttributes(TStream& stream);
    // The bytes of a 4-byte chunk length's chunk past the `used` bytes read after the length.
    void SkipChunkRest(TStream& stream, int64_t chunkStart, uint32_t chunkLength, int64_t used) const;

    void DeclareLayouts();
    void ReadPalette(TStream& stream);
    void ReadLayerBank(TStream& stream, int64_t bankEnd);
    // Reads a layer's header up to its channel blocks; false when the layer is passed over.
    bool ReadLayerHeader(TStream& stream);
    void ReadLayerChannels(TStream& stream, int64_t layerEnd);
    void ReadChannel(TStream& stream);
    void DecodeChannel(TStream& stream, std::vector<uint8_t>& channel, uint32_t packedSize, uint32_t unpackedSize);
    void TransferRows();

    // The attributes' bit depth as stored (BitsPerSample keeps only its low byte).
    uint16_t BitDepth = 0;
    uint32_t ChannelRowSize = 0;
    int64_t StreamSize = 0;
    bool LayerDone = false;
    // The channel buffers of the chosen layer by channel type: 0 the single channel (index
    // or grey) or the alpha, 1 red, 2 green, 3 blue.
    std::array<std::vector<uint8_t>, 4> Channels;
    std::array<bool, 4> Held{};
};

}  // namespace kestrova
