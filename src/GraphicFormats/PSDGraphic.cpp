#include "PSDGraphic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "StreamMemory.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPSDGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "PSD or PDD";
constexpr int64_t HeaderSize = 26;
// Larger than any Photoshop document (the large document format stops at 300000); it keeps
// the row buffers of a hostile header small.
constexpr uint32_t MaxSide = 300000;
// Version 1 documents and the large document format of version 2, whose layer section length
// and packed row counts take 8 and 4 bytes instead of 4 and 2.
constexpr uint16_t DocumentVersion = 1;
constexpr uint16_t LargeDocumentVersion = 2;
// An indexed image's colour table: 256 red, 256 green, 256 blue bytes.
constexpr uint32_t ColourTableSize = 768;
// Raw colour rows converted in one call of the colour manager: enough pixels that the
// call's own cost vanishes beside the moves, few enough that they stay in the cache.
constexpr uint32_t PixelsPerCall = 1u << 16;

enum PsdMode : uint16_t {
    ModeBitmap = 0,
    ModeGrayscale = 1,
    ModeIndexed = 2,
    ModeRGB = 3,
    ModeCMYK = 4,
    ModeMultichannel = 7,
    ModeDuotone = 8,
    ModeLab = 9,
};

struct PsdHeader {
    std::array<uint8_t, 4> Signature{};
    uint16_t Version = 0;
    uint16_t Channels = 0;
    uint32_t Rows = 0;
    uint32_t Columns = 0;
    uint16_t Depth = 0;
    uint16_t Mode = 0;

    static PsdHeader Read(TStream& stream) {
        std::array<uint8_t, HeaderSize> b;
        stream.ReadBuffer(b.data(), HeaderSize);
        PsdHeader h;
        std::copy_n(b.begin(), 4, h.Signature.begin());
        h.Version = ReadU16BE(&b[4]);
        h.Channels = ReadU16BE(&b[12]);
        h.Rows = ReadU32BE(&b[14]);
        h.Columns = ReadU32BE(&b[18]);
        h.Depth = ReadU16BE(&b[22]);
        h.Mode = ReadU16BE(&b[24]);
        return h;
    }

    bool HasSignature() const { return std::memcmp(Signature.data(), "8BPS", 4) == 0; }
    bool IsLargeDocument() const { return Version == LargeDocumentVersion; }
};

// Multichannel documents of one or two channels have no colour to show: their first channel
// is shown as grey.
ColorScheme SchemeOf(uint16_t mode, uint16_t channels) {
    switch (mode) {
        case ModeBitmap:
        case ModeGrayscale:
        case ModeDuotone:
            return ColorScheme::Gray;
        case ModeIndexed:
            return ColorScheme::Indexed;
        case ModeMultichannel:
            if (channels < 3) return ColorScheme::Gray;
            [[fallthrough]];
        case ModeRGB:
            return channels == 3 ? ColorScheme::RGB : ColorScheme::RGBA;
        case ModeCMYK:
            return ColorScheme::CMYK;
        case ModeLab:
            return ColorScheme::CIELab;
        default:
            return ColorScheme::Unknown;
    }
}

// The channels that make up the picture; any further ones (alpha, spot colours) are not
// shown. 0: nothing is decoded.
uint32_t ShownChannels(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Gray:
        case ColorScheme::Indexed:
            return 1;
        case ColorScheme::RGB:
        case ColorScheme::CIELab:
            return 3;
        case ColorScheme::RGBA:
        case ColorScheme::CMYK:
            return 4;
        default:
            return 0;
    }
}

uint8_t ClampToByte(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }
int32_t ClampToInt32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

// Skips a section that starts with its 4-byte length.
void SkipSection(TStream& stream) {
    std::array<uint8_t, 4> b;
    stream.ReadBuffer(b.data(), 4);
    stream.Seek(ReadU32BE(b.data()), SeekOrigin::Current);
}

// The layer and mask section, whose length takes 8 bytes in a large document.
void SkipLayerSection(TStream& stream, bool large) {
    if (!large) return SkipSection(stream);
    std::array<uint8_t, 8> b;
    stream.ReadBuffer(b.data(), 8);
    const uint64_t length = uint64_t{ReadU32BE(b.data())} << 32 | ReadU32BE(b.data() + 4);
    stream.Seek(static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)), SeekOrigin::Current);
}

[[noreturn]] void RaiseReadError() { throw EReadError("Stream read error"); }

}  // namespace

bool TPSDGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    const PsdHeader h = PsdHeader::Read(stream);
    std::array<uint8_t, 4> upper = h.Signature;
    for (uint8_t& c : upper) c = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return std::memcmp(upper.data(), "8BPS", 4) == 0 &&
           (h.Version == DocumentVersion || h.Version == LargeDocumentVersion);
}

bool TPSDGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    const PsdHeader h = PsdHeader::Read(stream);
    if (!h.HasSignature()) return false;
    Properties.ImageFlags = static_cast<uint8_t>(BigEndianData | (h.Mode == ModeBitmap ? ZeroIsWhite : 0));
    Properties.BitsPerSample = ClampToByte(h.Depth);
    Properties.ChannelCount = ClampToByte(h.Channels);
    Properties.SamplesPerPixel = static_cast<uint8_t>(h.Channels < 5 ? h.Channels : 4);
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.SamplesPerPixel * Properties.BitsPerSample);
    Properties.Scheme = SchemeOf(h.Mode, h.Channels);
    Properties.Width = ClampToInt32(h.Columns);
    Properties.Height = ClampToInt32(h.Rows);
    SkipSection(stream);  // colour mode data
    SkipSection(stream);  // image resources
    SkipLayerSection(stream, h.IsLargeDocument());
    std::array<uint8_t, 2> compression;
    stream.ReadBuffer(compression.data(), 2);
    Properties.Compression =
        ReadU16BE(compression.data()) == 1 ? CompressionKind::PackBits : CompressionKind::Uncompressed;
    return true;
}

void TPSDGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    struct EndOfLoad {
        TPSDGraphic& Image;
        ~EndOfLoad() { Image.FileBytes = {}; }
    } endOfLoad{*this};
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    stream.SetPosition(start);
    ProgressStart(GraphicStrings::gesPreparing);
    const PsdHeader h = PsdHeader::Read(stream);
    if (h.Version != DocumentVersion && h.Version != LargeDocumentVersion)
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    const uint32_t shown = ShownChannels(Properties.Scheme);
    DeclareLayouts(shown);
    CheckLayout(h.Channels, h.Rows, h.Columns, h.Depth);
    SetPixelFormat(Converter.BitmapFormatOf(1));
    // A picture past the memory limit is refused before its channel data is read or held.
    CheckSize(PixelFormat(), Properties.Width, Properties.Height);
    const bool colour = shown > 1;
    TPalette palette = ReadColourModeData(stream);
    if (!palette.empty()) SetPalette(std::move(palette));
    SkipSection(stream);  // image resources
    SkipLayerSection(stream, h.IsLargeDocument());
    stream.Seek(2, SeekOrigin::Current);

    ChannelData data;
    data.Channels = shown;
    data.WideRowCounts = h.IsLargeDocument();
    if (colour) {
        ProgressEnd();
        ProgressStart(GraphicStrings::gesLoadingData);
    }
    if (shown > 0) ReadChannelData(stream, h.Channels, data);
    // Colour rows and 16- and 32-bit samples go through the colour manager. The bitmap takes
    // its memory once the data has been found whole and the conversion is known to run.
    if (shown > 1 || (shown == 1 && Properties.BitsPerSample >= 16)) Converter.PrepareConversion();
    if (!colour) SetSize(Properties.Width, Properties.Height);
    ProgressEnd();
    if (shown == 0) return;  // no colour scheme to show: the bitmap keeps its blank rows

    ProgressStart(GraphicStrings::gesTransfering);
    struct EndOfRows {
        TPSDGraphic& Image;
        ~EndOfRows() { Image.ProgressEnd(); }
    } endOfRows{*this};
    if (colour) TransferColour(data);
    else TransferSingleChannel(data);
}

// Single-channel images declare one sample whatever the channel count (a grey image with an
// alpha channel has two), Lab images three: the channels after those are not shown.
void TPSDGraphic::DeclareLayouts(uint32_t shown) {
    const ColorScheme scheme = Properties.Scheme;
    const uint8_t bits = Properties.BitsPerSample;
    const uint8_t samples = shown > 0 ? static_cast<uint8_t>(shown) : Properties.SamplesPerPixel;
    Converter.SourceFlags = static_cast<ConversionFlags>(SwapSampleBytes | (bits == 32 ? FloatSamples : 0));
    Converter.SetSourceSampleBits(bits);
    Converter.SetTargetSampleBits(bits == 16 || bits == 32 ? 8 : bits);
    Converter.SetSourceSampleCount(samples);
    Converter.SetTargetSampleCount(samples);
    Converter.SetSourceScheme(scheme);
    switch (scheme) {
        case ColorScheme::RGB:
            Converter.SetTargetScheme(ColorScheme::BGR);
            break;
        case ColorScheme::RGBA:
            Converter.SetTargetScheme(ColorScheme::BGRA);
            break;
        case ColorScheme::CMYK:
            Converter.SetTargetScheme(ColorScheme::BGR);
            Converter.SetTargetSampleCount(3);
            break;
        case ColorScheme::CIELab:
            Converter.SourceFlags |= LabLightnessByte | LabChromaUnsigned;
            Converter.SetTargetScheme(ColorScheme::BGR);
            break;
        default:
            Converter.SetTargetScheme(scheme);
            break;
    }
}

// Layouts whose rows would not match the bitmap's rows or whose channels are missing are
// refused before anything is allocated: single channels of 1, 8 or 16 bits (the bitmap holds
// 2 and 4 bits as 4), colour of 8 or 16; grey and RGB may also have 32-bit floating-point
// samples, the only modes that Photoshop keeps at 32 bits.
void TPSDGraphic::CheckLayout(uint32_t channels, uint32_t rows, uint32_t columns, uint16_t depth) const {
    if (rows > MaxSide || columns > MaxSide)
        throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge,
                                     {FormatName, Properties.Width, Properties.Height}));
    const uint32_t shown = ShownChannels(Properties.Scheme);
    const bool floatingPoint = depth == 32 && (Properties.Scheme == ColorScheme::Gray ||
                                               Properties.Scheme == ColorScheme::RGB ||
                                               Properties.Scheme == ColorScheme::RGBA);
    const bool singleDepth = depth == 1 || depth == 8 || depth == 16 || floatingPoint;
    const bool colourDepth = depth == 8 || depth == 16 || floatingPoint;
    if (shown == 0) return;
    if (channels < shown || (shown == 1 ? !singleDepth : !colourDepth))
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
}

// The palette of an indexed image, the grey ramp of a grey one, or none. A colour table
// longer than 768 bytes holds its three parts in its first 768 bytes.
TPalette TPSDGraphic::ReadColourModeData(TStream& stream) {
    std::array<uint8_t, 4> b;
    stream.ReadBuffer(b.data(), 4);
    const uint32_t length = ReadU32BE(b.data());
    if (Properties.Scheme != ColorScheme::Indexed) {
        stream.Seek(length, SeekOrigin::Current);
        if (Properties.Scheme != ColorScheme::Gray) return {};
        return Converter.BuildGrayPalette((Properties.ImageFlags & ZeroIsWhite) != 0);
    }
    const uint32_t used = std::min(length, ColourTableSize);
    std::array<uint8_t, ColourTableSize> table{};
    stream.ReadBuffer(table.data(), used);
    stream.Seek(length - used, SeekOrigin::Current);
    const uint32_t count = used / 3;
    if (count == 0) return {};
    const uint8_t* planes[3] = {table.data(), table.data() + count, table.data() + 2 * count};
    return Converter.BuildPalette(std::span<const uint8_t* const>(planes, 3), PaletteLayout::Planar8x3, count, false);
}

// `bytes` bytes at the stream's position, read through or taken in place when the stream is
// held in memory. A stream holding fewer raises the stream read error, before anything is
// allocated.
const uint8_t* TPSDGraphic::Acquire(TStream& stream, uint64_t bytes) {
    if (static_cast<uint64_t>(std::max<int64_t>(stream.Remaining(), 0)) < bytes) RaiseReadError();
    const int64_t position = stream.Position();
    if (const uint8_t* memory = StreamMemory(stream)) {
        stream.Seek(static_cast<int64_t>(bytes), SeekOrigin::Current);
        return memory + position;
    }
    FileBytes.resize(bytes);
    stream.ReadBuffer(FileBytes.data(), static_cast<int64_t>(bytes));
    return FileBytes.data();
}

// Only the channels shown are taken: they come first in the file, so a PackBits table is
// read for the file's every channel and the data of the others is left behind.
void TPSDGraphic::ReadChannelData(TStream& stream, uint32_t fileChannels, ChannelData& data) {
    const uint64_t height = static_cast<uint64_t>(Properties.Height);
    data.RowBytes = (static_cast<size_t>(Properties.Width) * Properties.BitsPerSample + 7) / 8;
    if (Properties.Compression != CompressionKind::PackBits) {
        data.Size = data.RowBytes * height * data.Channels;
        data.Data = Acquire(stream, data.Size);
        return;
    }
    ReadRowTable(stream, fileChannels, data);
    data.Data = Acquire(stream, data.Size);
}

// Row counts take 2 bytes, 4 in a large document.
void TPSDGraphic::ReadRowTable(TStream& stream, uint32_t fileChannels, ChannelData& data) {
    const uint64_t rows = static_cast<uint64_t>(Properties.Height) * fileChannels;
    const uint64_t used = static_cast<uint64_t>(Properties.Height) * data.Channels;
    const unsigned entry = data.WideRowCounts ? 4 : 2;
    const uint8_t* table = Acquire(stream, entry * rows);
    data.RowOffsets.resize(used);
    data.RowCounts.resize(used);
    uint64_t offset = 0;
    for (uint64_t k = 0; k < used; ++k) {
        data.RowOffsets[k] = offset;
        data.RowCounts[k] = data.WideRowCounts ? ReadU32BE(table + 4 * k) : ReadU16BE(table + 2 * k);
        offset += data.RowCounts[k];
    }
    data.Size = offset;
}

// Row `row` of channel `channel`: in place for raw data, unpacked into `buffer` (RowBytes
// bytes) for PackBits.
const uint8_t* TPSDGraphic::ChannelRow(const ChannelData& data, uint32_t channel, int32_t row, uint8_t* buffer) {
    const size_t height = static_cast<size_t>(Properties.Height);
    const size_t index = channel * height + static_cast<size_t>(row);
    if (data.RowOffsets.empty()) return data.Data + index * data.RowBytes;
    const uint8_t* packed = data.Data + data.RowOffsets[index];
    uint8_t* target = buffer;
    const uint32_t count = data.RowCounts[index];
    Decoder.Unpack(packed, count, target, data.RowBytes, ClampToInt32(count), static_cast<int32_t>(data.RowBytes));
    return buffer;
}

// Grey, bitmap and indexed rows of up to 8 bits go straight into the bitmap's rows; 16-bit
// and 32-bit samples are reduced through the colour manager.
void TPSDGraphic::TransferSingleChannel(const ChannelData& data) {
    const int32_t height = Properties.Height;
    const bool wide = Properties.BitsPerSample == 16 || Properties.BitsPerSample == 32;
    const auto width = static_cast<uint32_t>(Properties.Width);
    // Rows of a picture 0 pixels wide hold nothing, and its bitmap has no memory to take them.
    if (width == 0) return;
    std::vector<uint8_t> buffer(data.RowBytes);
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* line = ScanLine(r);
        if (wide) {
            Converter.TranslateRow(ChannelRow(data, 0, r, buffer.data()), line, width);
        } else if (data.RowOffsets.empty()) {
            std::memcpy(line, ChannelRow(data, 0, r, nullptr), data.RowBytes);
        } else {
            ChannelRow(data, 0, r, line);
        }
        ProgressRow(r, height);
    }
}

// CMYK is stored inverted (0 is full ink) and is turned around row by row before the
// conversion. Every byte of every row is written; the rows not reached are cleared on the
// way out.
void TPSDGraphic::TransferColour(const ChannelData& data) {
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const bool invert = Properties.Scheme == ColorScheme::CMYK;
    SetSizeForOverwrite(Properties.Width, Properties.Height);
    if (width == 0) return;
    const size_t stride = RowStride();
    const size_t written = size_t{width} * (Converter.TargetSampleCount() * Converter.TargetSampleBits() / 8u);
    int32_t r = 0;
    struct ClearRest {
        TPSDGraphic& Image;
        const int32_t& Row;
        ~ClearRest() {
            for (int32_t y = Row; y < Image.Height(); ++y) std::memset(Image.ScanLine(y), 0, Image.RowStride());
        }
    } clearRest{*this, r};
    const uint8_t* planes[4] = {};
    // Raw rows of a channel follow one another in the file, and scan lines without padding
    // in the bitmap: a run of rows then converts in one call, as one long row.
    if (data.RowOffsets.empty() && !invert && stride == written) {
        const int32_t block = static_cast<int32_t>(std::max<uint32_t>(1, PixelsPerCall / width));
        while (r < height) {
            const int32_t rows = std::min(block, height - r);
            for (uint32_t c = 0; c < data.Channels; ++c) planes[c] = ChannelRow(data, c, r, nullptr);
            Converter.TranslateRow(std::span<const uint8_t* const>(planes, data.Channels), ScanLine(r),
                                   width * static_cast<uint32_t>(rows), 0xFF);
            for (const int32_t end = r + rows; r < end; ++r) ProgressRow(r, height);
        }
        return;
    }
    std::vector<uint8_t> buffers(data.Channels * data.RowBytes);
    for (; r < height; ++r) {
        for (uint32_t c = 0; c < data.Channels; ++c) {
            uint8_t* buffer = buffers.data() + c * data.RowBytes;
            planes[c] = ChannelRow(data, c, r, buffer);
            if (!invert) continue;
            for (size_t i = 0; i < data.RowBytes; ++i) buffer[i] = static_cast<uint8_t>(~planes[c][i]);
            planes[c] = buffer;
        }
        uint8_t* line = ScanLine(r);
        Converter.TranslateRow(std::span<const uint8_t* const>(planes, data.Channels), line, width, 0xFF);
        std::memset(line + written, 0, stride - written);
        ProgressRow(r, height);
    }
}

}  // namespace kestrova
