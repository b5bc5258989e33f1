#pragma once
// TTIFFGraphic: Tagged Image File Format files of both byte orders, and BigTIFF files.
// Properties can be read from any directory; the first directory's image, stored in strips
// or in tiles, is decoded into the bitmap. Uncompressed, PackBits, deflate, LZW, CCITT modified
// Huffman, group 3 (one- and two-dimensional) and group 4, ThunderScan and JPEG data are read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GraphicCompression/Decoder.h"
#include "GraphicCompression/TIFFJPEGDecoder.h"
#include "ImageGraphic.h"
#include "TIFFDirectory.h"

namespace kestrova {

class TTIFFGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TTIFFGraphic)
public:
    // True when more than 8 bytes remain, the byte order mark is "II" or "MM", the version is
    // 42 and the first directory's offset lies inside the remaining bytes; or, for BigTIFF,
    // more than 16 bytes remain, the version is 43 with 8-byte offsets and the first
    // directory's 64-bit offset lies inside them. The stream position is restored.
    static bool ProbeStream(TStream& stream);
    // Fills the properties from directory `imageIndex` (0 = first); true when it exists and
    // has a non-zero width and height. Offsets count from StartPosition.
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    // Decodes the first directory's image. The TIFF data starts at the stream's position.
    void ReadImage(TStream& stream) override;

protected:
    TTIFFDirectory Directory;
    // Raw ColorMap values: the red, green and blue tables one after another, in file order.
    std::vector<uint16_t> ColorMapWords;
    std::vector<float> CoefficientList;

    // The format the warning about a file that ends early names.
    virtual const char* EndsEarlyName() const;

private:
    bool ReadHeader(TStream& stream);
    bool SeekDirectory(TStream& stream, uint32_t imageIndex);
    int64_t PositionOf(TStream& stream, uint64_t offset) const;
    void FillProperties();
    void DecodeImage(TStream& stream, std::unique_ptr<TDecoder>& decoder);
    void FinishImage(std::unique_ptr<TDecoder>& decoder);
    void CheckSamples() const;
    void SetupConverter();
    void InstallPalette(TStream& stream);
    void InstallColorMap(TStream& stream);
    std::unique_ptr<TDecoder> CreateDecoder();
    void SetupJpegParameters();
    void CheckStrips() const;
    void CheckTiles();
    uint32_t UnitRows() const;
    void DecodeStrips(TStream& stream, TDecoder* decoder);
    bool DecodeStripsConcurrently(TStream& stream, TDecoder* decoder);
    void DecodePlainStrip(TStream& stream, uint32_t rows, std::vector<std::vector<uint8_t>>& buffers);
    void DecodePackedStrip(TStream& stream, TDecoder* decoder, uint32_t rows,
                           std::vector<std::vector<uint8_t>>& buffers);
    void TransferUnits(const uint8_t* const* planes, uint32_t rows);
    void ConvertLine(const uint8_t* const* planes, uint8_t* line);
    void BlankRows(uint32_t rows);
    void AdvanceRows(uint32_t rows);
    static bool WarnsItself(TDecoder* decoder);
    uint64_t MostPackedBytes(uint64_t unpackedSize, uint32_t rows) const;
    uint64_t MostUnitsFrom(uint64_t packed, size_t unitBytes) const;
    void DecodeTiles(TStream& stream, TDecoder* decoder);
    void SetSegment(uint32_t width, uint32_t rows, size_t rowBytes);
    const uint8_t* LoadTile(TStream& stream, TDecoder* decoder, size_t tile, size_t units, size_t unitBytes,
                            std::vector<uint8_t>& buffer, size_t& filled);
    void UnpackStrip(TStream& stream, TDecoder* decoder, size_t strip, uint8_t* target, size_t unpackedSize,
                     uint64_t stripBytes, uint32_t rows);
    uint64_t ClaimedStripSize(size_t strip) const;
    uint64_t PackedStripSize(TStream& stream, size_t strip, uint64_t unpackedSize, uint32_t rows) const;
    int64_t SegmentPosition(TStream& stream, size_t strip) const;
    void UndoPredictorRows(uint8_t* data, size_t size) const;
    void TransferRows(const uint8_t* const* planes, uint32_t rows);
    void TranslateTile(const uint8_t* const* planes, const size_t* filled, size_t rowBytes, uint32_t rows,
                       uint32_t left, uint32_t count);
    void FinishRows(uint32_t rows);
    void TransferChromaBlocks(const uint8_t* data, uint32_t rows);

    // The first directory's offset (64 bits in BigTIFF files).
    uint64_t FirstDirectory = 0;
    // Where the strips lie, or the tiles of a tiled image, and their sizes.
    std::vector<uint64_t> StripOffsets;
    std::vector<uint64_t> StripByteCounts;
    std::vector<uint8_t> PackedBuffer;
    // The strips' and tiles' bytes, each read once and only as far as its decoder can go.
    std::unique_ptr<TStreamWindow> Window;
    // Some data was cut short by the end of the file.
    bool EndedEarly = false;
    // Zero samples of one row, converted for rows that the data does not reach.
    std::vector<uint8_t> ZeroRow;
    // Uncompressed strips are read in pieces of about this many bytes.
    static constexpr size_t PieceBytes = size_t{1} << 20;
    // Bytes of one unpacked row of a tile (a block row for subsampled YCbCr data).
    uint64_t TileRowBytes = 0;
    // Bytes of one unpacked row of the picture's width: the whole pixel, or one sample for
    // planar data.
    size_t PlaneRowBytes = 0;
    // The strip or tile being decoded: its pixels per row and the bytes of one unpacked row.
    uint32_t SegmentWidth = 0;
    size_t SegmentRowBytes = 0;
    // Samples of one pixel in one strip or tile: 1 for planar data.
    uint32_t SamplesPerPlane = 1;
    // Sample planes handed to the colour manager per row (1 for interleaved data), and the
    // strips that make up one plane.
    uint32_t PlaneCount = 1;
    uint32_t StripsPerPlane = 0;
    uint32_t PredictorSamples = 1;
    bool UndoPredictor = false;
    // Stored bytes have their bits in reverse order (FillOrder 2) and are turned round first.
    bool ReverseFill = false;
    // Decoded strips go straight into the scan lines.
    bool DirectRows = false;
    // The samples of a row are fewer than the converter reads per pixel.
    bool RowsTooNarrow = false;
    // Subsampled YCbCr data: blocks of ChromaH x ChromaV luma samples followed by one Cb and
    // one Cr, spread to full-size rows of three samples (ChromaRows) before conversion.
    bool ChromaBlocks = false;
    uint32_t ChromaH = 1;
    uint32_t ChromaV = 1;
    std::vector<uint8_t> ChromaRows;
    TTIFFJPEGParameters JpegParameters;
};

}  // namespace kestrova
