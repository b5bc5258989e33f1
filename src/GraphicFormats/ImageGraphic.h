#pragma once
// TImageGraphic: the base of every image class. An image class is the bitmap it decodes
// into; it owns the colour manager its reader configures and the properties record its
// reader fills from the file header.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"
#include "Platform/Bitmap.h"
#include "Platform/Format.h"
#include "Platform/Streams.h"

namespace kestrova {

enum class CompressionKind : uint8_t {
    Unspecified = 0,
    Uncompressed = 1,
    RunLength = 2,
    PackBits = 3,
    Lzw = 4,
    FaxGroup3 = 5,
    FaxHuffmanRle = 6,
    FaxGroup4 = 7,
    FaxHuffmanRleWord = 8,
    Deflate = 9,
    Jpeg = 10,
    JpegOldStyle = 11,
    ThunderScan = 12,
    NextTwoBit = 13,
    It8CtPadding = 14,
    It8LineworkRle = 15,
    It8Monochrome = 16,
    It8BinaryLinework = 17,
    PixarFilm = 18,
    PixarLog = 19,
    KodakDcs = 20,
    Jbig = 21,
    PhotoCdHuffman = 22,
};
const char* CompressionKindName(CompressionKind kind);

// The members of the ImageFlags set (TImageProperties::ImageFlags): bit values in one byte.
enum ImageFlag : uint8_t {
    TiledData = 1,
    BigEndianData = 2,
    ZeroIsWhite = 4,
    LsbFirstBits = 8,
    GammaCorrected = 16,
};


using TCardinalArray = std::vector<uint32_t>;
using TByteArray = std::vector<uint8_t>;

struct TImageProperties {
    uint32_t FormatVersion = 0;
    uint8_t ImageFlags = 0;  // a set of ImageFlag members
    int32_t Width = 0;
    int32_t Height = 0;
    ColorScheme Scheme = ColorScheme::Unknown;
    uint8_t BitsPerSample = 0;
    uint8_t SamplesPerPixel = 0;
    uint8_t BitsPerPixel = 0;
    CompressionKind Compression = CompressionKind::Unspecified;
    float Gamma = 1.0f;
    float XResolution = 0;
    float YResolution = 0;
    bool IsInterlaced = false;
    bool HasAlphaChannel = false;
    uint32_t FirstIFDOffset = 0;
    uint32_t PlanarConfiguration = 0;
    uint32_t RowCursor = 0;
    uint32_t TileWidth = 0;
    uint32_t TileLength = 0;
    uint32_t RowBytes = 0;
    TCardinalArray StripRowCounts;
    TByteArray YCbCrSubSampling;
    TByteArray JPEGTables;
    uint32_t JpegColorMode = 0;
    uint32_t JpegTablesMode = 0;
    uint32_t StripCursor = 0;
    uint32_t StripTotal = 0;
    uint32_t Predictor = 0;
    bool IsOverview = false;
    uint8_t Rotation = 0;
    uint16_t ImageTotal = 0;
    bool HasLocalPalette = false;
    bool IsBottomUp = false;
    uint8_t ChannelCount = 0;
    uint8_t PngFilterMethod = 0;
};

class TImageGraphic : public TBitmap {
    KESTROVA_GRAPHIC_CLASS(TImageGraphic)
public:
    TImageGraphic() = default;

    // Copies the properties of another image class, then the pixels of any bitmap.
    void Assign(const TGraphic& source) override;

    // Whether the stream, at its position, holds this class's format. Leaves the position
    // where it found it. The base answers false.
    static bool ProbeStream(TStream& stream);
    // Opens the file for reading and asks `Probe` (the ProbeStream of a class).
    static bool ProbeFile(const std::string& fileName, bool (*Probe)(TStream&));

    // Resets Properties and fills it from the header at the stream's position; true when the
    // header is one this class can read. Every override calls the base first.
    virtual bool ReadProperties(TStream& stream, uint32_t imageIndex);

    // Decodes the image at the stream's position into the bitmap.
    virtual void ReadImage(TStream& stream);
    void LoadFromStream(TStream& stream) final { ReadImage(stream); }

    TColorManager Converter;
    TImageProperties Properties;
    uint32_t StartPosition = 0;
    TStream* SourceStream = nullptr;
    TRect ProgressArea;

protected:
    // Progress helpers for the common shape of a load. A stage starts over the first row of
    // the image that Properties describes.
    void ProgressStart(const char* stageText);
    // After row y (from 0) of `height` rows.
    void ProgressRow(int32_t y, int32_t height);
    void ProgressEnd();
};

[[noreturn]] void RaiseInvalidImage(const std::string& message);
[[noreturn]] void RaiseInvalidImageFmt(std::string_view message, std::initializer_list<FormatArg> arguments);

// Tells the user, as a warning through the message-box hook, that a picture was kept although
// its file ended before it did: "<format> file ends early; the rest of the picture is blank."
// A reader calls it once, at the end of such a load.
void ReportDataEndsEarly(std::string_view formatName);

void SwapBytes16(void* buffer, size_t count);
void SwapBytes32(void* buffer, size_t count);
uint32_t SwapValue32(uint32_t value);
void UndoHorizontalDifference1(uint8_t* row, size_t count);
void UndoHorizontalDifference3(uint8_t* row, size_t count);
void UndoHorizontalDifference4(uint8_t* row, size_t count);

}  // namespace kestrova
