#include "SGIGraphic.h"

#include <algorithm>
#include <array>
#include <climits>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "StreamMemory.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TSGIGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "sgi, bw or rgb(a)";
constexpr int64_t HeaderSize = 512;
constexpr uint16_t SgiMagic = 474;
constexpr uint8_t RunLengthStorage = 1;

struct SgiHeader {
    uint16_t Magic = 0;
    uint8_t Storage = 0;
    uint8_t BytesPerChannel = 0;
    uint16_t Dimension = 0;
    uint16_t XSize = 0;
    uint16_t YSize = 0;
    uint16_t ZSize = 0;

    // The fields after ZSize (pixel range, name, colour map kind) are not used.
    static SgiHeader Read(TStream& stream) {
        std::array<uint8_t, HeaderSize> b;
        stream.ReadBuffer(b.data(), HeaderSize);
        SgiHeader h;
        h.Magic = ReadU16BE(&b[0]);
        h.Storage = b[2];
        h.BytesPerChannel = b[3];
        h.Dimension = ReadU16BE(&b[4]);
        h.XSize = ReadU16BE(&b[6]);
        h.YSize = ReadU16BE(&b[8]);
        h.ZSize = ReadU16BE(&b[10]);
        return h;
    }
};

int32_t ClampToInt32(uint64_t size) { return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX)); }

}  // namespace

bool TSGIGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    const SgiHeader h = SgiHeader::Read(stream);
    return h.Magic == SgiMagic && (h.BytesPerChannel == 1 || h.BytesPerChannel == 2) && h.Dimension >= 1 &&
           h.Dimension <= 3;
}

bool TSGIGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    const SgiHeader h = SgiHeader::Read(stream);
    if (h.Magic != SgiMagic) return false;
    Properties.ImageFlags = BigEndianData;
    Properties.BitsPerSample = static_cast<uint8_t>(h.BytesPerChannel * 8);
    Properties.Width = h.XSize;
    Properties.Height = h.YSize;
    Properties.SamplesPerPixel = static_cast<uint8_t>(h.ZSize);
    Properties.Scheme = h.ZSize == 3 ? ColorScheme::RGB : h.ZSize == 4 ? ColorScheme::RGBA : ColorScheme::Indexed;
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.BitsPerSample * Properties.SamplesPerPixel);
    Properties.Compression = h.Storage == RunLengthStorage ? CompressionKind::RunLength : CompressionKind::Uncompressed;
    return true;
}

void TSGIGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    SourceStream = &stream;
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    struct EndOfLoad {
        TSGIGraphic& Image;
        ~EndOfLoad() {
            Image.SourceStream = nullptr;
            Image.SourceMemory = nullptr;
            Image.RowDecoder.reset();
            Image.PackedRow = {};
        }
    } endOfLoad{*this};
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    ProgressStart(GraphicStrings::gesPreparing);
    stream.SetPosition(start);
    SgiHeader::Read(stream);
    // 16-bit samples stay big-endian in the plane buffers and are swapped while converted.
    Converter.SourceFlags = static_cast<ConversionFlags>(SwapSampleBytes | (Converter.SourceFlags & WithAlpha));
    DeclareLayouts();
    SourceMemory = StreamMemory(stream);
    if (Properties.Compression == CompressionKind::RunLength) {
        ReadRowTables(stream);
        RowDecoder = std::make_unique<TSGIRLEDecoder>(Properties.BitsPerSample);
    }
    // Two channels give no bitmap format: the bitmap refuses it here.
    SetPixelFormat(Converter.BitmapFormatOf(1));
    SetSize(Properties.Width, Properties.Height);

    ProgressFinish();
    ProgressStart(GraphicStrings::gesTransfering);
    struct FinishRows {
        TSGIGraphic& Image;
        ~FinishRows() { Image.ProgressFinish(); }
    } finishRows{*this};
    TransferRows(Properties.BitsPerSample / 8u);
}

// The colour manager refuses channel counts of 0 or above 4 and sample sizes other than 8
// and 16 bits here, before anything is allocated.
void TSGIGraphic::DeclareLayouts() {
    const ColorScheme scheme = Properties.Scheme;
    Converter.SetSourceSampleBits(Properties.BitsPerSample);
    Converter.SetTargetSampleBits(8);
    Converter.SetSourceSampleCount(Properties.SamplesPerPixel);
    Converter.SetTargetSampleCount(Properties.SamplesPerPixel);
    Converter.SetSourceScheme(scheme);
    Converter.SetTargetScheme(scheme == ColorScheme::RGB    ? ColorScheme::BGR
                              : scheme == ColorScheme::RGBA ? ColorScheme::BGRA
                                                            : ColorScheme::Indexed);
}

void TSGIGraphic::ReadRowTables(TStream& stream) {
    const size_t rows = static_cast<size_t>(Properties.Height) * Properties.SamplesPerPixel;
    if (static_cast<uint64_t>(stream.Remaining()) < 8 * uint64_t{rows}) throw EReadError("Stream read error");
    std::vector<uint8_t> tables(8 * rows);
    stream.ReadBuffer(tables.data(), static_cast<int64_t>(tables.size()));
    RowOffsets.resize(rows);
    RowLengths.resize(rows);
    for (size_t k = 0; k < rows; ++k) {
        RowOffsets[k] = ReadU32BE(&tables[4 * k]);
        RowLengths[k] = ReadU32BE(&tables[4 * (rows + k)]);
    }
}

// The file's first row is the bitmap's bottom row. 8-bit grey samples go straight into the
// bitmap; every other layout is converted from plane buffers.
void TSGIGraphic::TransferRows(uint32_t bytesPerChannel) {
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const uint32_t samples = Properties.SamplesPerPixel;
    const size_t planeBytes = size_t{width} * bytesPerChannel;
    const bool colour = samples >= 3;
    const bool direct = !colour && bytesPerChannel == 1;
    if (!colour) SetPalette(Converter.BuildGrayPalette(false));
    std::vector<uint8_t> planes(direct ? 0 : samples * planeBytes);
    const uint8_t* plane[4] = {};
    for (uint32_t c = 0; c < samples && !direct; ++c) plane[c] = planes.data() + c * planeBytes;
    auto writable = [&](uint32_t c) { return c < samples && !direct ? planes.data() + c * planeBytes : nullptr; };
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = ScanLine(height - 1 - y);
        if (direct) {
            FetchSgiRow(line, nullptr, nullptr, nullptr, y, bytesPerChannel);
        } else {
            FetchSgiRow(writable(0), colour ? writable(1) : nullptr, colour ? writable(2) : nullptr, writable(3), y,
                        bytesPerChannel);
            Converter.TranslateRow(std::span<const uint8_t* const>(plane, colour ? samples : 1), line, width, 0xFF);
        }
        ProgressRow(y, height);
    }
}

void TSGIGraphic::FetchSgiRow(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha, int32_t y,
                              uint32_t bytesPerChannel) {
    uint8_t* planes[4] = {red, green, blue, alpha};
    for (uint32_t c = 0; c < 4; ++c)
        if (planes[c]) FetchChannelRow(planes[c], c, y, bytesPerChannel);
}

// Short or missing row data leaves the rest of the plane as it was.
void TSGIGraphic::FetchChannelRow(uint8_t* plane, uint32_t channel, int32_t y, uint32_t bytesPerChannel) {
    TStream& stream = *SourceStream;
    const int64_t size = stream.Size();
    const uint64_t rowIndex = uint64_t{static_cast<uint32_t>(y)} + uint64_t{channel} * Properties.Height;
    const size_t planeBytes = static_cast<size_t>(Properties.Width) * bytesPerChannel;
    if (planeBytes == 0) return;
    if (!RowDecoder) {
        const uint64_t offset = StartPosition + HeaderSize + rowIndex * planeBytes;
        if (offset >= static_cast<uint64_t>(size)) return;
        stream.SetPosition(static_cast<int64_t>(offset));
        stream.Read(plane, static_cast<int64_t>(planeBytes));
        return;
    }
    if (rowIndex >= RowOffsets.size()) return;
    const uint64_t offset = uint64_t{StartPosition} + RowOffsets[rowIndex];
    if (offset >= static_cast<uint64_t>(size)) return;
    const uint64_t length = uint64_t{RowLengths[rowIndex]} * bytesPerChannel;
    const size_t available = static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(size) - offset));
    const uint8_t* packed = nullptr;
    if (SourceMemory) {
        packed = SourceMemory + offset;
    } else {
        PackedRow.resize(available);
        stream.SetPosition(static_cast<int64_t>(offset));
        PackedRow.resize(static_cast<size_t>(stream.Read(PackedRow.data(), static_cast<int64_t>(available))));
        packed = PackedRow.data();
    }
    uint8_t* target = plane;
    RowDecoder->Unpack(packed, SourceMemory ? available : PackedRow.size(), target, planeBytes, ClampToInt32(length),
                       Properties.Width);
}

void TSGIGraphic::ProgressFinish() { Progress(TProgressStage::ProgressEnding, 100, true, ProgressArea, ""); }

}  // namespace kestrova
