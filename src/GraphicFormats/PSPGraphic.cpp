#include "PSPGraphic.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <climits>
#include <memory>
#include <span>

#include "GraphicCompression/LZ77Decoder.h"
#include "GraphicCompression/PSPRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "StreamMemory.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPSPGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "PSP";
constexpr int64_t FileHeaderSize = 36;
constexpr char Signature[] = "Paint Shop Pro Image File";
constexpr size_t SignatureLength = sizeof(Signature) - 1;

constexpr uint16_t PaletteBlock = 2;
constexpr uint16_t LayerBankBlock = 3;
constexpr uint16_t LayerBlock = 4;

// The attribute fields read, from the width up to the greyscale flag.
constexpr size_t AttributeBytes = 28;
constexpr size_t LayerNameBytes = 256;
constexpr size_t LayerInfoBytes = 115;
constexpr size_t ChannelInfoBytes = 12;

enum StoredCompression : uint16_t { StoredNone = 0, StoredRunLength = 1, StoredDeflate = 2, StoredJpeg = 3 };

struct FileHeader {
    bool SignatureMatches = false;
    uint16_t Major = 0;

    static FileHeader Read(TStream& stream) {
        uint8_t b[FileHeaderSize];
        stream.ReadBuffer(b, FileHeaderSize);
        FileHeader h;
        h.SignatureMatches = std::equal(b, b + SignatureLength, Signature, [](uint8_t a, char s) {
            return std::tolower(a) == std::tolower(static_cast<unsigned char>(s));
        });
        h.Major = ReadU16LE(&b[32]);
        return h;
    }
};

uint32_t ReadU32(TStream& stream) {
    uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return ReadU32LE(b);
}

uint16_t ReadU16(TStream& stream) {
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return ReadU16LE(b);
}

CompressionKind CompressionOf(uint16_t stored) {
    switch (stored) {
        case StoredNone: return CompressionKind::Uncompressed;
        case StoredRunLength: return CompressionKind::RunLength;
        case StoredDeflate: return CompressionKind::Deflate;
        case StoredJpeg: return CompressionKind::Jpeg;
        default: return CompressionKind::Unspecified;
    }
}

bool IsIndexLike(ColorScheme scheme) { return scheme == ColorScheme::Indexed || scheme == ColorScheme::Gray; }

int32_t ClampToInt32(uint64_t size) { return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX)); }

}  // namespace

bool TPSPGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= FileHeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    const FileHeader h = FileHeader::Read(stream);
    return h.SignatureMatches && h.Major >= 3;
}

bool TPSPGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    if (stream.Size() - stream.Position() < FileHeaderSize) return false;
    return ReadHeaderAndAttributes(stream);
}

bool TPSPGraphic::ReadHeaderAndAttributes(TStream& stream) {
    const FileHeader h = FileHeader::Read(stream);
    if (!h.SignatureMatches || h.Major <= 2) return false;
    Properties.FormatVersion = h.Major;
    const BlockHeader block = ReadBlockHeader(stream);
    if (h.Major > 3) ReadU32(stream);  // the attribute chunk's length

    uint8_t a[AttributeBytes];
    stream.ReadBuffer(a, AttributeBytes);
    Properties.Width = ReadI32LE(&a[0]);
    Properties.Height = ReadI32LE(&a[4]);
    const double stored = std::bit_cast<double>(uint64_t{ReadU32LE(&a[8])} | uint64_t{ReadU32LE(&a[12])} << 32);
    // Out of a float's range the conversion would be undefined.
    const auto resolution = static_cast<float>(std::clamp(stored, -double{FLT_MAX}, double{FLT_MAX}));
    const float perInch = a[16] == 2 ? resolution * 2.54f : resolution;
    Properties.XResolution = perInch;
    Properties.YResolution = perInch;
    Properties.Compression = CompressionOf(ReadU16LE(&a[17]));
    BitDepth = ReadU16LE(&a[19]);
    if (BitDepth == 24) {
        Properties.BitsPerSample = 8;
        Properties.SamplesPerPixel = 3;
        Properties.Scheme = ColorScheme::RGB;
    } else {
        Properties.BitsPerSample = static_cast<uint8_t>(BitDepth);
        Properties.SamplesPerPixel = 1;
        Properties.Scheme = a[27] != 0 ? ColorScheme::Gray : ColorScheme::Indexed;
    }
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.BitsPerSample * Properties.SamplesPerPixel);
    stream.SetPosition(block.End);
    return true;
}

TPSPGraphic::BlockHeader TPSPGraphic::ReadBlockHeader(TStream& stream) const {
    // Version 3 headers carry an initial data length before the total length.
    const int64_t size = Properties.FormatVersion == 3 ? 14 : 10;
    uint8_t b[14];
    stream.ReadBuffer(b, size);
    BlockHeader h;
    h.HasMarker = b[0] == '~';
    h.ID = ReadU16LE(&b[4]);
    h.End = stream.Position() + ReadU32LE(&b[size - 4]);
    return h;
}

// Chunk lengths count their own four bytes. A chunk shorter than the fields read from it
// ends where those fields end.
void TPSPGraphic::SkipChunkRest(TStream& stream, int64_t chunkStart, uint32_t chunkLength, int64_t used) const {
    if (chunkLength > used) stream.SetPosition(chunkStart + chunkLength);
}

void TPSPGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    SourceStream = &stream;
    StartPosition = static_cast<uint32_t>(stream.Position());
    struct EndOfLoad {
        TPSPGraphic& Image;
        ~EndOfLoad() {
            Image.SourceStream = nullptr;
            for (auto& channel : Image.Channels) channel = {};
        }
    } endOfLoad{*this};
    Held = {};
    LayerDone = false;
    StreamSize = stream.Size();
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    ProgressStart(GraphicStrings::gesPreparing);
    if (Properties.Width < 0 || Properties.Height < 0)
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    switch (BitDepth) {
        case 1: ChannelRowSize = (static_cast<uint32_t>(Properties.Width) + 7) / 8; break;
        case 4: ChannelRowSize = static_cast<uint32_t>(Properties.Width) / 2 + 1; break;
        case 8:
        case 24: ChannelRowSize = static_cast<uint32_t>(Properties.Width); break;
        default: RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    }
    if (Properties.Compression != CompressionKind::Uncompressed &&
        Properties.Compression != CompressionKind::RunLength && Properties.Compression != CompressionKind::Deflate)
        RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature, {GraphicStrings::gesCompressionScheme, FormatName});

    DeclareLayouts();
    SetPixelFormat(Converter.BitmapFormatOf(1));
    SetSize(Properties.Width, Properties.Height);
    ProgressEnd();
    // An empty picture has no rows to fill: its layers are not read.
    if (Properties.Width == 0 || Properties.Height == 0) return;

    while (stream.Position() < StreamSize) {
        const BlockHeader block = ReadBlockHeader(stream);
        if (!block.HasMarker) break;
        if (block.ID == PaletteBlock) ReadPalette(stream);
        else if (block.ID == LayerBankBlock && !LayerDone) ReadLayerBank(stream, block.End);
        stream.SetPosition(block.End);
    }
}

void TPSPGraphic::DeclareLayouts() {
    Converter.SourceFlags = 0;
    Converter.SetSourceSampleBits(Properties.BitsPerSample);
    Converter.SetTargetSampleBits(Properties.BitsPerSample);
    Converter.SetSourceSampleCount(Properties.SamplesPerPixel);
    Converter.SetTargetSampleCount(Properties.SamplesPerPixel);
    Converter.SetSourceScheme(Properties.Scheme);
    Converter.SetTargetScheme(Properties.Scheme == ColorScheme::RGB ? ColorScheme::BGR : Properties.Scheme);
}

// The entry count is a 4-byte number; entries are blue, green, red and a reserved byte.
// Only the first 256 entries can be shown; the rest are passed over with the block.
void TPSPGraphic::ReadPalette(TStream& stream) {
    const int64_t chunkStart = stream.Position();
    const uint32_t chunkLength = Properties.FormatVersion > 3 ? ReadU32(stream) : 0;
    const uint32_t count = std::min<uint32_t>(ReadU32(stream), 256);
    if (Properties.FormatVersion > 3) SkipChunkRest(stream, chunkStart, chunkLength, 8);
    uint8_t entries[256 * 4];
    stream.ReadBuffer(entries, int64_t{count} * 4);
    const uint8_t* table[1] = {entries};
    SetPalette(Converter.BuildPalette(std::span<const uint8_t* const>(table, 1), PaletteLayout::Chunky8x4, count,
                                      true));
}

void TPSPGraphic::ReadLayerBank(TStream& stream, int64_t bankEnd) {
    while (!LayerDone && stream.Position() < bankEnd) {
        ProgressStart(GraphicStrings::gesLoadingData);
        const BlockHeader layer = ReadBlockHeader(stream);
        if (layer.ID == LayerBlock && ReadLayerHeader(stream)) {
            ReadLayerChannels(stream, layer.End);
            TransferRows();
            LayerDone = true;
        }
        stream.SetPosition(layer.End);
    }
}

bool TPSPGraphic::ReadLayerHeader(TStream& stream) {
    uint8_t info[LayerInfoBytes];
    if (Properties.FormatVersion == 3) {
        stream.Seek(LayerNameBytes, SeekOrigin::Current);
        stream.ReadBuffer(info, LayerInfoBytes);
        return info[0] == 0;
    }
    const int64_t chunkStart = stream.Position();
    const uint32_t chunkLength = ReadU32(stream);
    const uint16_t nameLength = ReadU16(stream);
    stream.Seek(nameLength, SeekOrigin::Current);
    stream.ReadBuffer(info, LayerInfoBytes);
    SkipChunkRest(stream, chunkStart, chunkLength, stream.Position() - chunkStart);
    return info[0] < 2;
}

void TPSPGraphic::ReadLayerChannels(TStream& stream, int64_t layerEnd) {
    const int64_t bitmapInfoStart = stream.Position();
    const uint32_t bitmapInfoLength = Properties.FormatVersion > 3 ? ReadU32(stream) : 0;
    ReadU16(stream);  // bitmap count
    const uint16_t channelCount = ReadU16(stream);
    // A fourth channel of a colour layer is its transparency: it arrives as the alpha of a
    // 32-bit bitmap only when the source is declared with alpha.
    if (channelCount > 3 && Properties.Scheme == ColorScheme::RGB) {
        Converter.SetSourceScheme(ColorScheme::RGBA);
        Converter.SetSourceSampleCount(4);
        Converter.SetTargetScheme(ColorScheme::BGRA);
        Converter.SetTargetSampleCount(4);
        SetPixelFormat(BitmapFormat::Rgb32);
    }
    if (Properties.FormatVersion > 3) SkipChunkRest(stream, bitmapInfoStart, bitmapInfoLength, 8);
    for (uint32_t c = 0; c < channelCount && stream.Position() < layerEnd; ++c) ReadChannel(stream);
}

// Every channel buffer holds Height rows of ChannelRowSize bytes, cleared first, whatever
// length the file gives: a short channel leaves its last rows 0, a long one is cut. A later
// channel of a type already held (a grey layer's transparency mask after its image) is not
// kept.
void TPSPGraphic::ReadChannel(TStream& stream) {
    const BlockHeader block = ReadBlockHeader(stream);
    const int64_t chunkStart = stream.Position();
    const uint32_t chunkLength = Properties.FormatVersion > 3 ? ReadU32(stream) : 0;
    uint8_t info[ChannelInfoBytes];
    stream.ReadBuffer(info, ChannelInfoBytes);
    if (Properties.FormatVersion > 3) SkipChunkRest(stream, chunkStart, chunkLength, 4 + ChannelInfoBytes);
    const uint32_t packedSize = ReadU32LE(&info[0]);
    const uint32_t unpackedSize = ReadU32LE(&info[4]);
    const uint16_t channelType = ReadU16LE(&info[10]);
    if (channelType <= 3 && !Held[channelType]) {
        std::vector<uint8_t>& channel = Channels[channelType];
        channel.assign(size_t{ChannelRowSize} * static_cast<uint32_t>(Properties.Height), 0);
        Held[channelType] = true;
        DecodeChannel(stream, channel, packedSize, unpackedSize);
    }
    stream.SetPosition(block.End);
}

void TPSPGraphic::DecodeChannel(TStream& stream, std::vector<uint8_t>& channel, uint32_t packedSize,
                                uint32_t unpackedSize) {
    const size_t target = std::min<size_t>(unpackedSize, channel.size());
    if (Properties.Compression == CompressionKind::Uncompressed) {
        stream.ReadBuffer(channel.data(), static_cast<int64_t>(std::min<size_t>(packedSize, target)));
        return;
    }
    const int64_t position = stream.Position();
    if (packedSize > StreamSize - position) throw EReadError("Stream read error");
    std::vector<uint8_t> copy;
    const uint8_t* packed = StreamMemory(stream);
    if (packed) {
        packed += position;
    } else {
        copy.resize(packedSize);
        stream.ReadBuffer(copy.data(), packedSize);
        packed = copy.data();
    }
    uint8_t* dest = channel.data();
    if (Properties.Compression == CompressionKind::RunLength) {
        TPSPRLEDecoder decoder;
        decoder.Unpack(packed, packedSize, dest, target, ClampToInt32(packedSize), ClampToInt32(unpackedSize));
        return;
    }
    TLZ77Decoder decoder(Z_FINISH, false);
    decoder.BeginUnpack();
    decoder.Unpack(packed, packedSize, dest, target, ClampToInt32(packedSize), ClampToInt32(target));
    decoder.EndUnpack();
}

// A channel the layer lacks reads as 0, except a missing alpha, which reads as opaque.
void TPSPGraphic::TransferRows() {
    ProgressEnd();
    ProgressStart(GraphicStrings::gesTransfering);
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const bool single = IsIndexLike(Converter.TargetScheme());
    const size_t planeCount = single ? 1 : Converter.TargetScheme() == ColorScheme::BGRA ? 4 : 3;
    const std::vector<uint8_t> zeros(ChannelRowSize, 0);
    const std::vector<uint8_t> opaque(ChannelRowSize, 0xFF);
    // Channel types in the order of the source planes.
    const uint16_t order[4] = {uint16_t(single ? 0 : 1), 2, 3, 0};
    for (int32_t r = 0; r < height; ++r) {
        const size_t offset = size_t{ChannelRowSize} * static_cast<uint32_t>(r);
        const uint8_t* planes[4] = {};
        for (size_t p = 0; p < planeCount; ++p) {
            const uint16_t type = order[p];
            planes[p] = Held[type] ? Channels[type].data() + offset : p == 3 ? opaque.data() : zeros.data();
        }
        Converter.TranslateRow(std::span<const uint8_t* const>(planes, planeCount), ScanLine(r), width, 0xFF);
        ProgressRow(r, height);
    }
    ProgressEnd();
}

}  // namespace kestrova
