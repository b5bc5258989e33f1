#include "PCDGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPCDGraphic, &TImageGraphic::Class())

namespace {

constexpr int64_t SectorSize = 2048;
constexpr int64_t HeaderSize = 3 * SectorSize;
constexpr int64_t ProbeSize = SectorSize + 3;
constexpr char OverviewSignature[] = "PCD_OPA";
constexpr char ImagePackSignature[] = "PCD";
constexpr size_t ImageCountOffset = 10;
constexpr size_t RotationOffset = 3586;
constexpr uint8_t RotationBits = 3;

// Base/16 is 192 x 128; every resolution above doubles both sides.
constexpr int32_t ThumbnailWidth = 192;
constexpr int32_t ThumbnailHeight = 128;
constexpr uint32_t HighestResolution = 5;
constexpr uint32_t BaseResolution = 2;
// Resolutions above Base are stored Huffman-coded.
constexpr uint32_t LastUncompressed = 2;

// Where the decoded picture lies: the Base image of an image pack, the first thumbnail of
// an overview pack. Both are stored as groups of two luma rows followed by one row of
// each half-width chroma component.
struct StoredImage {
    int32_t Width;
    int32_t Height;
    int64_t FirstSector;
};
constexpr StoredImage BaseImage{ThumbnailWidth << BaseResolution, ThumbnailHeight << BaseResolution, 96};
constexpr StoredImage OverviewThumbnail{ThumbnailWidth, ThumbnailHeight, 5};

// Luma weights of Photo YCC.
constexpr float PhotoYccWeights[] = {0.2125f, 0.7154f, 0.0721f};

bool HasSignature(const uint8_t* bytes, const char* signature) {
    return std::memcmp(bytes, signature, std::strlen(signature)) == 0;
}

// Bytes of a stored image: for every two rows, two luma rows and a half row of each chroma
// component.
int64_t StoredBytes(const StoredImage& image) { return int64_t{image.Height} / 2 * 3 * image.Width; }

// done x 100 / total, rounded to the nearest integer.
uint8_t Percent(int64_t done, int64_t total) {
    return static_cast<uint8_t>(total > 0 ? (done * 200 + total) / (total * 2) : 0);
}

}  // namespace

// The three working planes, each Width x Height samples with rows Width apart. The chroma
// rows land at the start of rows 0 to Height / 2 - 1 and are doubled in place.
struct TPCDGraphic::Planes {
    explicit Planes(const StoredImage& image)
        : Width(image.Width), Height(image.Height), Y(PlaneSize()), C1(PlaneSize()), C2(PlaneSize()) {}
    size_t PlaneSize() const { return static_cast<size_t>(Width) * static_cast<size_t>(Height); }
    size_t Row(int32_t r) const { return static_cast<size_t>(r) * static_cast<size_t>(Width); }

    int32_t Width;
    int32_t Height;
    std::vector<uint8_t> Y, C1, C2;
};

bool TPCDGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    std::array<uint8_t, ProbeSize> bytes;
    stream.ReadBuffer(bytes.data(), ProbeSize);
    return HasSignature(bytes.data(), OverviewSignature) || HasSignature(&bytes[SectorSize], ImagePackSignature);
}

bool TPCDGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    std::vector<uint8_t> header(HeaderSize);
    stream.ReadBuffer(header.data(), HeaderSize);
    const bool overview = HasSignature(header.data(), OverviewSignature);
    if (!overview && !HasSignature(&header[SectorSize], ImagePackSignature)) return false;

    const uint32_t resolution = overview ? 0 : std::min(imageIndex, HighestResolution);
    Properties.IsOverview = overview;
    Properties.Rotation = header[RotationOffset] & RotationBits;
    Properties.Width = ThumbnailWidth << resolution;
    Properties.Height = ThumbnailHeight << resolution;
    if (Properties.Rotation % 2 == 1) std::swap(Properties.Width, Properties.Height);
    Properties.Scheme = ColorScheme::PhotoYCC;
    Properties.BitsPerSample = 8;
    Properties.SamplesPerPixel = 3;
    Properties.BitsPerPixel = 24;
    Properties.Compression =
        resolution > LastUncompressed ? CompressionKind::PhotoCdHuffman : CompressionKind::Uncompressed;
    Properties.ImageTotal = ReadU16BE(&header[ImageCountOffset]);
    return true;
}

void TPCDGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    if (!ReadProperties(stream, BaseResolution)) return;

    stream.SetPosition(start);
    ProgressStart(GraphicStrings::gesPreparing);
    const StoredImage& image = Properties.IsOverview ? OverviewThumbnail : BaseImage;
    Properties.Width = image.Width;
    Properties.Height = image.Height;
    DeclareLayouts();
    // A picture past the memory limit, or a pack that ends inside the image data, is refused
    // before the planes are allocated.
    const bool upright = Properties.Rotation % 2 == 0;
    CheckSize(PixelFormat(), upright ? image.Width : image.Height, upright ? image.Height : image.Width);
    const int64_t dataStart = start + image.FirstSector * SectorSize;
    if (stream.Size() - dataStart < StoredBytes(image)) throw EReadError("Stream read error");
    Planes planes(image);
    stream.SetPosition(dataStart);

    ProgressEnd();
    ProgressStart(GraphicStrings::gesLoadingData);
    LoadPlanes(stream, planes);
    ProgressEnd();
    UpsampleChroma(planes);
    TransferRows(planes);
}

void TPCDGraphic::DeclareLayouts() {
    Converter.SetSourceScheme(ColorScheme::PhotoYCC);
    Converter.SetSourceSampleBits(8);
    Converter.SetSourceSampleCount(3);
    Converter.SetTargetScheme(ColorScheme::BGR);
    Converter.SetTargetSampleBits(8);
    Converter.SetTargetSampleCount(3);
    Converter.SourceFlags = 0;
    Converter.TargetFlags = 0;
    SetPixelFormat(Converter.BitmapFormatOf(1));
    Converter.ConfigureYCbCr(PhotoYccWeights, 2, 2);
}

void TPCDGraphic::SendRunning(uint8_t percent) {
    Progress(TProgressStage::ProgressRunning, percent, true, ProgressArea, "");
}

void TPCDGraphic::LoadPlanes(TStream& stream, Planes& planes) {
    const int64_t width = planes.Width;
    const int64_t half = width / 2;
    for (int32_t row = 0; row < planes.Height; row += 2) {
        SendRunning(Percent(row, planes.Height));
        stream.ReadBuffer(&planes.Y[planes.Row(row)], 2 * width);
        stream.ReadBuffer(&planes.C1[planes.Row(row / 2)], half);
        stream.ReadBuffer(&planes.C2[planes.Row(row / 2)], half);
    }
}

void TPCDGraphic::UpsampleChroma(Planes& planes) {
    ProgressStart(GraphicStrings::gesUpsampling);
    const auto w = static_cast<uint32_t>(planes.Width / 2);
    const auto h = static_cast<uint32_t>(planes.Height / 2);
    const auto stride = static_cast<size_t>(planes.Width);
    SendRunning(80);
    UpsampleDouble(w, h, stride, planes.C1);
    SendRunning(100);
    UpsampleDouble(w, h, stride, planes.C2);
    ProgressEnd();
}

// Rotation 0 and 2 keep the stored orientation (a half turn is not applied); 1 turns a
// quarter counter-clockwise, 3 a quarter clockwise.
void TPCDGraphic::TransferRows(Planes& planes) {
    ProgressStart(GraphicStrings::gesTransfering);
    const int32_t width = planes.Width;
    const int32_t height = planes.Height;
    const uint8_t rotation = Properties.Rotation;
    const bool upright = rotation % 2 == 0;
    if (upright) {
        SetSize(width, height);
    } else {
        SetSize(height, width);
        ProgressArea.Right = height;
    }
    std::vector<uint8_t> turned(upright ? 0 : static_cast<size_t>(width) * 3);
    uint8_t* const firstLine = ScanLine(0);
    const size_t stride = RowStride();
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* source[3] = {&planes.Y[planes.Row(r)], &planes.C1[planes.Row(r)], &planes.C2[planes.Row(r)]};
        if (upright) {
            Converter.TranslateRow(source, ScanLine(r), static_cast<uint32_t>(width), 0xFF);
        } else {
            Converter.TranslateRow(source, turned.data(), static_cast<uint32_t>(width), 0xFF);
            // Pixel x of row r goes to column r of row width - 1 - x (rotation 1), or to
            // column height - 1 - r of row x (rotation 3).
            const size_t column = static_cast<size_t>(rotation == 1 ? r : height - 1 - r) * 3;
            for (int32_t x = 0; x < width; ++x) {
                const size_t line = static_cast<size_t>(rotation == 1 ? width - 1 - x : x);
                std::memcpy(firstLine + line * stride + column, &turned[static_cast<size_t>(x) * 3], 3);
            }
        }
        ProgressRow(r, height);
    }
    ProgressEnd();
}

void UpsampleDouble(uint32_t w, uint32_t h, size_t stride, std::span<uint8_t> plane) {
    if (w == 0 || h == 0 || stride < size_t{2} * w) return;
    if ((size_t{2} * h - 1) * stride + size_t{2} * w > plane.size()) return;
    auto at = [&](size_t y, size_t x) -> uint8_t& { return plane[y * stride + x]; };
    auto mean2 = [](unsigned a, unsigned b) { return static_cast<uint8_t>((a + b + 1) / 2); };
    // Widen each row into row 2y, from the bottom row up and right to left, so that no
    // input sample is overwritten before it is read.
    for (size_t y = h; y-- > 0;) {
        const uint8_t last = at(y, w - 1);
        at(2 * y, 2 * w - 1) = last;
        at(2 * y, 2 * w - 2) = last;
        for (size_t x = w - 1; x-- > 0;) {
            const uint8_t left = at(y, x);
            at(2 * y, 2 * x + 1) = mean2(left, at(y, x + 1));
            at(2 * y, 2 * x) = left;
        }
    }
    // Each odd row lies between two widened rows.
    for (size_t y = 0; y + 1 < h; ++y) {
        const size_t above = 2 * y, below = 2 * y + 2, row = 2 * y + 1;
        for (size_t x = 0; x + 1 < w; ++x) {
            at(row, 2 * x) = mean2(at(above, 2 * x), at(below, 2 * x));
            at(row, 2 * x + 1) = static_cast<uint8_t>(
                (at(above, 2 * x) + at(above, 2 * x + 2) + at(below, 2 * x) + at(below, 2 * x + 2) + 2) / 4);
        }
        at(row, 2 * w - 2) = mean2(at(above, 2 * w - 2), at(below, 2 * w - 2));
        at(row, 2 * w - 1) = mean2(at(above, 2 * w - 1), at(below, 2 * w - 1));
    }
    std::memcpy(&at(2 * h - 1, 0), &at(2 * h - 2, 0), size_t{2} * w);
}

}  // namespace kestrova
