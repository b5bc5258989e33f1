#include "SGIGraphic.h"

#include <algorithm>
#include <array>
#include <climits>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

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
            Image.Window.reset();
            Image.RowDecoder.reset();
        }
    } endOfLoad{*this};
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    ProgressStart(GraphicStrings::gesPreparing);
    stream.SetPosition(start);
    SgiHeader::Read(stream);
    // 16-bit samples stay big-endian in the plane buffers and are swapped while converted.
    Converter.SourceFlags = static_cast<ConversionFlags>(SwapSampleBytes | (Converter.SourceFlags & WithAlpha));
    DeclareLayouts();
    // A picture past the memory limit is refused before its row tables are read.
    const BitmapFormat format = Converter.BitmapFormatOf(1);
    CheckSize(format, Properties.Width, Properties.Height);
    Window = std::make_unique<TStreamWindow>(stream);
    EndedEarly = false;
    if (Properties.Compression == CompressionKind::RunLength) {
        ReadRowTables(stream);
        RowDecoder = std::make_unique<TSGIRLEDecoder>(Properties.BitsPerSample);
    }
    // Two channels give no bitmap format: the bitmap refuses it here.
    SetPixelFormat(format);
    SetSize(Properties.Width, Properties.Height);

    ProgressFinish();
    ProgressStart(GraphicStrings::gesTransfering);
    struct FinishRows {
        TSGIGraphic& Image;
        ~FinishRows() { Image.ProgressFinish(); }
    } finishRows{*this};
    TransferRows(Properties.BitsPerSample / 8u);
    if (EndedEarly) ReportDataEndsEarly(FormatName);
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
// bitmap; every other layout is converted from plane buffers. A row of which the file holds
// no byte stays blank; verbatim rows lie in file order, so the first such row ends the loop.
void TSGIGraphic::TransferRows(uint32_t bytesPerChannel) {
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const uint32_t samples = Properties.SamplesPerPixel;
    const size_t planeBytes = size_t{width} * bytesPerChannel;
    const bool colour = samples >= 3;
    const bool direct = !colour && bytesPerChannel == 1;
    if (!colour) SetPalette(Converter.BuildGrayPalette(false));
    if (planeBytes == 0) {
        for (int32_t y = 0; y < height; ++y) ProgressRow(y, height);
        return;
    }
    std::vector<uint8_t> planes(direct ? 0 : samples * planeBytes);
    const uint8_t* plane[4] = {};
    for (uint32_t c = 0; c < samples && !direct; ++c) plane[c] = planes.data() + c * planeBytes;
    const uint32_t fetched = colour ? samples : 1;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = ScanLine(height - 1 - y);
        bool anyData = false;
        for (uint32_t c = 0; c < fetched; ++c) {
            uint8_t* target = direct ? line : planes.data() + c * planeBytes;
            anyData |= FetchChannelRow(target, c, y, bytesPerChannel);
        }
        if (!anyData && !RowDecoder) break;
        if (anyData && !direct)
            Converter.TranslateRow(std::span<const uint8_t* const>(plane, fetched), line, width, 0xFF);
        ProgressRow(y, height);
    }
}

void TSGIGraphic::FetchSgiRow(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha, int32_t y,
                              uint32_t bytesPerChannel) {
    uint8_t* planes[4] = {red, green, blue, alpha};
    for (uint32_t c = 0; c < 4; ++c)
        if (planes[c]) FetchChannelRow(planes[c], c, y, bytesPerChannel);
}

// Every packet but the last gives at least one sample for each two items it spends; the last
// may spend up to 128 items on a single sample.
uint64_t TSGIGraphic::MaxPackedRowBytes(uint32_t width, uint32_t bytesPerChannel) {
    return (2 * uint64_t{width} + 128) * bytesPerChannel;
}

// Fills the plane with row y of one channel, reading each row once and only those of its
// bytes that exist and that its decoding can take. What the data does not reach is zero;
// data that the end of the file cuts short is noted in EndedEarly. Answers whether the file
// holds any byte of the row.
bool TSGIGraphic::FetchChannelRow(uint8_t* plane, uint32_t channel, int32_t y, uint32_t bytesPerChannel) {
    const uint64_t rowIndex = uint64_t{static_cast<uint32_t>(y)} + uint64_t{channel} * Properties.Height;
    const size_t planeBytes = static_cast<size_t>(Properties.Width) * bytesPerChannel;
    size_t written = 0;
    bool cut = false;
    if (!RowDecoder) {
        const uint64_t offset = StartPosition + HeaderSize + rowIndex * planeBytes;
        written = Window->ReadInto(offset, plane, planeBytes);
        cut = written < planeBytes;
    } else if (rowIndex < RowOffsets.size()) {
        const uint64_t offset = uint64_t{StartPosition} + RowOffsets[rowIndex];
        const uint64_t claimed = uint64_t{RowLengths[rowIndex]} * bytesPerChannel;
        const uint64_t wanted = std::min(claimed, MaxPackedRowBytes(Properties.Width, bytesPerChannel));
        const std::span<const uint8_t> packed = Window->ReadRange(offset, wanted);
        const uint8_t* source = packed.data();
        uint8_t* target = plane;
        RowDecoder->Unpack(source, packed.size(), target, planeBytes, ClampToInt32(claimed), Properties.Width);
        written = std::min(RowDecoder->BytesWritten(), planeBytes);
        cut = written < planeBytes && packed.size() < wanted;
    }
    std::fill(plane + written, plane + planeBytes, uint8_t{0});
    EndedEarly |= cut;
    return written > 0 || !cut;
}

void TSGIGraphic::ProgressFinish() { Progress(TProgressStage::ProgressEnding, 100, true, ProgressArea, ""); }

}  // namespace kestrova
