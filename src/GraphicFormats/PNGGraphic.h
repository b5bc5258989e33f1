#pragma once
// TPNGGraphic: Portable Network Graphics files. Every colour type and bit depth, both
// interlace methods and all five row filters; the file gamma is applied through the colour
// manager, bKGD paints the picture before the rows arrive and tRNS of grey and RGB images
// gives the transparent colour.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "GraphicCompression/LZ77Decoder.h"
#include "ImageGraphic.h"

namespace kestrova {

class TPNGGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPNGGraphic)
public:
    // True when more than 8 bytes remain and the next 8 are the PNG signature. The stream
    // position is restored.
    static bool ProbeStream(TStream& stream);
    // The image index is ignored: a PNG file holds one image.
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

private:
    // The IHDR data, the two sizes in host order.
    struct IhdrRecord {
        uint32_t Width = 0;
        uint32_t Height = 0;
        uint8_t BitDepth = 0;
        uint8_t ColorType = 0;
        uint8_t CompressionMethod = 0;
        uint8_t FilterMethod = 0;
        uint8_t InterlaceMethod = 0;
    };
    struct ChunkHeaderRecord {
        uint32_t Length = 0;
        std::array<uint8_t, 4> Type{};
    };

    void FetchChunkHeader();
    void FetchChunkBody();
    bool MatchChunkType(const char* name) const;
    bool IsCriticalChunk() const { return (ChunkHeader.Type[0] & 0x20) == 0; }
    std::span<const uint8_t> ChunkData() const { return {ChunkStart, ChunkHeader.Length}; }
    bool TakeIhdr();
    void SkipChunk();

    void ReadChunks();
    void FinishLoad(bool raiseErrors);
    bool TreatOtherChunk();
    void ReadPalette();
    void ReadGamma();
    void ConfigureFullGammaTable(float sourceGamma);
    int32_t DeclareSampleLayout(uint8_t colorType, uint8_t bitDepth);
    void DecodeImageData();
    void PrepareBitmap();
    bool DecodeWholeImageData(size_t groupBytes, size_t fullRowSize);
    void WalkStoredRows(size_t groupBytes, size_t fullRowSize, const std::function<uint8_t*(size_t)>& nextRow);
    bool InflateRowBytes(uint8_t* target, size_t count);
    bool RefillImageData();
    void UnfilterRow(uint8_t* row, const uint8_t* previous, size_t rowSize) const;
    void ReadFillColor();
    void ReadKeyColor();
    uint8_t GreyLevel(uint16_t value) const;
    TColor RgbSampleColor(std::span<const uint8_t> data) const;

    std::unique_ptr<TLZ77Decoder> Inflater;
    int32_t IdatRemaining = 0;
    // Chunk data read from the stream. Streams over memory lend their bytes instead, and
    // ChunkStart then points into the stream's memory.
    std::vector<uint8_t> ChunkBuffer;
    const uint8_t* ChunkStart = nullptr;
    const uint8_t* IdatCursor = nullptr;
    const uint8_t* IdatChunk = nullptr;  // start of the data of the IDAT chunk being inflated
    ChunkHeaderRecord ChunkHeader;
    uint32_t RunningCrc = 0;
    int32_t PixelStride = 1;
    std::vector<TPaletteEntry> PaletteHandle;
    bool HasPalette = false;
    TColor KeyColor = clNone;
    TColor FillColor = clWhite;

    IhdrRecord Ihdr;
    const uint8_t* StreamMemory = nullptr;
    bool LayoutDeclared = false;
    bool ImageDataSeen = false;
    // The IDAT chunks ran out before the picture was complete.
    bool DataEndedEarly = false;
    // Every row of the picture has been inflated: image data after it has no rows to give.
    bool RowsComplete = false;
};

}  // namespace kestrova
