#pragma once
// TPSPGraphic: Paint Shop Pro image files (major versions 3 and later). The file is a
// sequence of blocks: the image attributes, an optional palette, a composite image bank (from
// version 4 on) and the layer bank. The picture is the bank's full-size composite when the
// file carries one; otherwise the visible raster layers are laid bottom to top at their
// rectangles, each with its opacity and transparency mask, in the normal blend mode (other
// modes are shown as normal, with one warning). The result is a 24-bit picture, 32-bit with
// alpha where it is transparent or where a layer carries a transparency channel; 8-bit grey
// pictures stay grey while opaque. Paletted and 1- and 4-bit pictures, which hold a single
// layer, show their first visible raster layer. Channels are stored verbatim, run-length
// encoded or deflated; JPEG-compressed files are refused.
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
    // Where a layer's stored pixels lie in the picture, and how they are laid on it.
    struct Placement {
        int64_t Left = 0, Top = 0, Width = 0, Height = 0;
        uint8_t Opacity = 255;
        uint8_t Blend = 0;
    };
    // The channels of one layer or composite by channel type (0 the single channel of a grey
    // or paletted picture, or the transparency of a colour one; 1 red, 2 green, 3 blue), and
    // a grey picture's transparency mask.
    struct ChannelSet {
        std::array<std::vector<uint8_t>, 4> Colour;
        std::array<bool, 4> Held{};
        std::vector<uint8_t> Mask;
        bool HeldMask = false;
        uint16_t Count = 0;  // channels the bitmap information announces
    };

    BlockHeader ReadBlockHeader(TStream& stream) const;
    // Reads the file header, the first block header and the attributes, and leaves the
    // stream at the end of that block. False when the header is not one this class reads.
    bool ReadHeaderAndAttributes(TStream& stream);
    // The bytes of a 4-byte chunk length's chunk past the `used` bytes read after the length.
    void SkipChunkRest(TStream& stream, int64_t chunkStart, uint32_t chunkLength, int64_t used) const;

    void DeclareLayouts();
    void ReadPalette(TStream& stream);
    void ReadCompositeBank(TStream& stream, int64_t bankEnd);
    void ReadComposite(TStream& stream, int64_t end, uint16_t compression);
    void ReadLayerBank(TStream& stream, int64_t bankEnd);
    // Reads a layer's header up to its bitmap information; false when the layer is passed
    // over (not a raster layer, or hidden).
    bool ReadLayerHeader(TStream& stream, Placement& placement);
    // Reads the bitmap information and the channel blocks up to `end`. Each channel keeps at
    // most `capacity` bytes; with `whole` its buffer holds all of them, cleared first.
    void ReadChannels(TStream& stream, int64_t end, uint16_t compression, size_t capacity, bool whole,
                      ChannelSet& channels);
    void ReadChannel(TStream& stream, uint16_t compression, size_t capacity, bool whole, ChannelSet& channels);
    void DecodeChannel(TStream& stream, uint16_t compression, std::vector<uint8_t>& channel, size_t capacity,
                       bool whole, uint32_t packedSize, uint32_t unpackedSize);

    // Paletted and 1- and 4-bit pictures: the channel's rows straight into the bitmap.
    void TransferRows(const ChannelSet& channels);
    // Grey and colour pictures: a layer laid over the picture so far, and the picture into
    // the bitmap.
    void Composite(const ChannelSet& channels, const Placement& placement);
    void TransferComposite();
    void SizeBitmap();

    // The attributes' bit depth and compression as stored (BitsPerSample keeps only the low
    // byte of the depth).
    uint16_t BitDepth = 0;
    uint16_t StoredCompression = 0;
    uint32_t ChannelRowSize = 0;
    int64_t StreamSize = 0;
    // The picture is complete: later banks are passed over.
    bool PictureDone = false;
    // The bitmap has been sized for the picture.
    bool Sized = false;
    // Grey (8-bit) and colour pictures are composited; the others take one layer.
    bool Compositing = false;
    // The picture so far, grey and alpha or red, green, blue and alpha per pixel; allocated
    // when the first layer is laid on it.
    std::vector<uint8_t> Canvas;
    bool LayerWithTransparency = false;
    bool BlendWarned = false;
};

}  // namespace kestrova
