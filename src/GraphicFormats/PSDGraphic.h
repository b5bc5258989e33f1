#pragma once
// TPSDGraphic: Photoshop documents (PSD, PDD) of version 1 and large documents (PSB) of
// version 2. Only the merged composite image at the end of the file is decoded; layers, masks
// and image resources are skipped. Bitmap, grey, duotone, indexed, RGB, multichannel, CMYK
// and Lab images of 1, 8 or 16 bits per sample, grey and RGB also of 32-bit floating-point
// samples (linear light, shown through the display curve), stored raw or
// PackBits-compressed, channel after channel.
#include <cstdint>
#include <vector>

#include "GraphicCompression/PackbitsRLEDecoder.h"
#include "ImageGraphic.h"

namespace kestrova {

class TPSDGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPSDGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    // Where the stored rows of the channels that are shown lie in `Data`.
    struct ChannelData {
        const uint8_t* Data = nullptr;
        size_t Size = 0;
        uint32_t Channels = 0;   // channels shown: 1 (grey, indexed) or 3 to 4 (colour)
        size_t RowBytes = 0;     // bytes of one unpacked row of one channel
        std::vector<uint64_t> RowOffsets;  // PackBits: offset of row r of channel c at c x Height + r
        std::vector<uint32_t> RowCounts;   // PackBits: packed bytes of that row
        bool WideRowCounts = false;        // row counts of 4 bytes (large documents)
    };

    void DeclareLayouts(uint32_t channels);
    void CheckLayout(uint32_t channels, uint32_t rows, uint32_t columns, uint16_t depth) const;
    TPalette ReadColourModeData(TStream& stream);
    void ReadChannelData(TStream& stream, uint32_t fileChannels, ChannelData& data);
    void ReadRowTable(TStream& stream, uint32_t fileChannels, ChannelData& data);
    const uint8_t* Acquire(TStream& stream, uint64_t bytes);
    const uint8_t* ChannelRow(const ChannelData& data, uint32_t channel, int32_t row, uint8_t* buffer);
    void TransferSingleChannel(const ChannelData& data);
    void TransferColour(const ChannelData& data);

    // Used only during a load.
    std::vector<uint8_t> FileBytes;  // the image data when the stream is not held in memory
    TPackbitsRLEDecoder Decoder;
};

}  // namespace kestrova
