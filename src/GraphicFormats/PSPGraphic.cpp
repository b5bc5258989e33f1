#include "PSPGraphic.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <climits>
#include <memory>
#include <span>

#include "GraphicColor/RowMoves.h"
#include "GraphicCompression/LZ77Decoder.h"
#include "GraphicCompression/PSPRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "Platform/MessageBox.h"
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
constexpr uint16_t ChannelBlock = 5;
// Inside a composite image bank: the image of a composite other than JPEG, the bank itself,
// the attributes of each composite, and a JPEG composite. The k-th image block holds the
// composite of the k-th attributes block.
constexpr uint16_t CompositeImageBlock = 9;
constexpr uint16_t CompositeBankBlock = 16;
constexpr uint16_t CompositeAttributesBlock = 17;
constexpr uint16_t JpegBlock = 18;

// The attribute fields read, from the width up to the greyscale flag.
constexpr size_t AttributeBytes = 28;
constexpr size_t LayerNameBytes = 256;
constexpr size_t LayerInfoBytes = 115;
constexpr size_t ChannelInfoBytes = 12;
constexpr size_t CompositeAttributeBytes = 20;

// Layer information: the type, the layer's rectangle, the rectangle of its stored pixels
// within it, opacity, blend mode and flags.
constexpr size_t LayerImageRect = 1;
constexpr size_t LayerSavedRect = 17;
constexpr size_t LayerOpacity = 33;
constexpr size_t LayerBlendMode = 34;
constexpr size_t LayerFlags = 35;
constexpr uint8_t LayerVisible = 1;
constexpr uint8_t NormalBlend = 0;

// Channel bitmap types that hold a transparency mask: a layer's and the composite's.
constexpr uint16_t LayerTransparencyMask = 1;
constexpr uint16_t CompositeTransparencyMask = 9;
// A composite of this type is the whole picture; type 1 is a thumbnail.
constexpr uint16_t FullComposite = 0;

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

int32_t ClampToInt32(uint64_t size) { return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX)); }

// The most bytes `packed` bytes can unpack to: a run-length pair gives 127 bytes, deflate
// at most 1032 per byte.
uint64_t MostUnpacked(CompressionKind kind, uint64_t packed) {
    if (kind == CompressionKind::RunLength) return (packed / 2 + 1) * 127;
    if (kind == CompressionKind::Deflate) return (packed + 1) * 1032;
    return packed;
}

uint8_t SampleAt(const std::vector<uint8_t>& channel, size_t i) { return i < channel.size() ? channel[i] : 0; }

// Lays `colour` (n samples) with alpha `a` over the pixel `p`, whose alpha follows its n
// samples. Where nothing has been laid yet the layer's own colour is taken whatever its
// alpha, so that a single layer keeps its colours under its transparency.
void LayOver(uint8_t* p, const uint8_t* colour, unsigned n, unsigned a) {
    const unsigned below = p[n];
    if (below == 0 || a == 255) {
        std::copy_n(colour, n, p);
        p[n] = static_cast<uint8_t>(a);
        return;
    }
    if (a == 0) return;
    const unsigned weight = below * (255 - a);
    const unsigned total = a * 255 + weight;  // the resulting alpha x 255
    for (unsigned k = 0; k < n; ++k)
        p[k] = static_cast<uint8_t>((colour[k] * a * 255 + p[k] * weight + total / 2) / total);
    p[n] = static_cast<uint8_t>((total + 127) / 255);
}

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
    StoredCompression = ReadU16LE(&a[17]);
    Properties.Compression = CompressionOf(StoredCompression);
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
            Image.Canvas = {};
        }
    } endOfLoad{*this};
    PictureDone = false;
    LayerWithTransparency = false;
    BlendWarned = false;
    Canvas = {};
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
    Compositing = BitDepth == 24 || (BitDepth == 8 && Properties.Scheme == ColorScheme::Gray);

    DeclareLayouts();
    Converter.PrepareConversion();
    SetPixelFormat(Converter.BitmapFormatOf(1));
    // The bitmap takes its memory once the picture's data has been read without a refusal.
    CheckSize(PixelFormat(), Properties.Width, Properties.Height);
    Sized = false;
    ProgressEnd();
    // An empty picture has no rows to fill: its layers are not read.
    if (Properties.Width == 0 || Properties.Height == 0) return SizeBitmap();

    while (stream.Position() < StreamSize) {
        const BlockHeader block = ReadBlockHeader(stream);
        if (!block.HasMarker) break;
        if (block.ID == PaletteBlock) ReadPalette(stream);
        else if (block.ID == CompositeBankBlock && Properties.FormatVersion > 3 && !PictureDone)
            ReadCompositeBank(stream, block.End);
        else if (block.ID == LayerBankBlock && !PictureDone) ReadLayerBank(stream, block.End);
        stream.SetPosition(block.End);
    }
    if (!Canvas.empty()) TransferComposite();
    SizeBitmap();
}

// Sizes the bitmap, cleared, the first time it is asked to.
void TPSPGraphic::SizeBitmap() {
    if (Sized) return;
    SetSize(Properties.Width, Properties.Height);
    Sized = true;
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

// The bank's information chunk (its length and the composite count), then the attributes
// of every composite and their images in the same order. The picture is a composite of the
// whole picture's size and depth stored in a way the reader decodes; thumbnails and JPEG
// composites are passed over.
void TPSPGraphic::ReadCompositeBank(TStream& stream, int64_t bankEnd) {
    const int64_t chunkStart = stream.Position();
    const uint32_t chunkLength = ReadU32(stream);
    ReadU32(stream);  // composite count
    SkipChunkRest(stream, chunkStart, chunkLength, 8);
    std::vector<uint16_t> usable;  // per attributes block: its compression, or 0xFFFF
    size_t images = 0;
    while (!PictureDone && stream.Position() < bankEnd) {
        const BlockHeader block = ReadBlockHeader(stream);
        if (!block.HasMarker) break;
        if (block.ID == CompositeAttributesBlock) {
            uint8_t a[CompositeAttributeBytes];
            ReadU32(stream);  // chunk length
            stream.ReadBuffer(a, CompositeAttributeBytes);
            const CompressionKind kind = CompressionOf(ReadU16LE(&a[10]));
            const bool whole = ReadI32LE(&a[0]) == Properties.Width && ReadI32LE(&a[4]) == Properties.Height &&
                               ReadU16LE(&a[8]) == BitDepth && ReadU16LE(&a[18]) == FullComposite &&
                               (kind == CompressionKind::Uncompressed || kind == CompressionKind::RunLength ||
                                kind == CompressionKind::Deflate);
            usable.push_back(whole ? ReadU16LE(&a[10]) : 0xFFFF);
        } else if (block.ID == CompositeImageBlock || block.ID == JpegBlock) {
            const size_t k = images++;
            if (block.ID == CompositeImageBlock && k < usable.size() && usable[k] != 0xFFFF) {
                ProgressStart(GraphicStrings::gesLoadingData);
                ReadComposite(stream, block.End, usable[k]);
            }
        }
        stream.SetPosition(block.End);
    }
}

void TPSPGraphic::ReadComposite(TStream& stream, int64_t end, uint16_t compression) {
    const auto width = static_cast<uint32_t>(Properties.Width);
    const auto height = static_cast<uint32_t>(Properties.Height);
    ChannelSet channels;
    if (Compositing) {
        ReadChannels(stream, end, compression, size_t{width} * height, false, channels);
        Composite(channels, Placement{0, 0, width, height, 255, NormalBlend});
    } else {
        ReadChannels(stream, end, compression, size_t{ChannelRowSize} * height, true, channels);
        TransferRows(channels);
    }
    PictureDone = true;
}

void TPSPGraphic::ReadLayerBank(TStream& stream, int64_t bankEnd) {
    while (!PictureDone && stream.Position() < bankEnd) {
        ProgressStart(GraphicStrings::gesLoadingData);
        const BlockHeader layer = ReadBlockHeader(stream);
        Placement placement;
        if (layer.ID == LayerBlock && ReadLayerHeader(stream, placement)) {
            ChannelSet channels;
            if (!Compositing) {
                ReadChannels(stream, layer.End, StoredCompression,
                             size_t{ChannelRowSize} * static_cast<uint32_t>(Properties.Height), true, channels);
                TransferRows(channels);
                PictureDone = true;
            } else {
                // The stored rows down to the picture's last row; rows below it are not needed.
                const int64_t rows = std::clamp<int64_t>(Properties.Height - placement.Top, 0, placement.Height);
                const bool shown = placement.Width > 0 && rows > 0 && placement.Left < Properties.Width &&
                                   placement.Left + placement.Width > 0 && placement.Top + placement.Height > 0;
                if (shown) {
                    const auto capacity = static_cast<size_t>(placement.Width) * static_cast<size_t>(rows);
                    ReadChannels(stream, layer.End, StoredCompression, capacity, false, channels);
                    Composite(channels, placement);
                }
            }
        }
        stream.SetPosition(layer.End);
    }
    if (!Canvas.empty()) PictureDone = true;
}

// Version 3 takes layers of type 0, later versions raster layers (types 0 and 1). A layer
// shows its stored pixels (the saved rectangle, within the layer's rectangle) unless hidden.
bool TPSPGraphic::ReadLayerHeader(TStream& stream, Placement& placement) {
    uint8_t info[LayerInfoBytes];
    bool raster;
    if (Properties.FormatVersion == 3) {
        stream.Seek(LayerNameBytes, SeekOrigin::Current);
        stream.ReadBuffer(info, LayerInfoBytes);
        raster = info[0] == 0;
    } else {
        const int64_t chunkStart = stream.Position();
        const uint32_t chunkLength = ReadU32(stream);
        const uint16_t nameLength = ReadU16(stream);
        stream.Seek(nameLength, SeekOrigin::Current);
        stream.ReadBuffer(info, LayerInfoBytes);
        SkipChunkRest(stream, chunkStart, chunkLength, stream.Position() - chunkStart);
        raster = info[0] < 2;
    }
    const int64_t savedLeft = ReadI32LE(&info[LayerSavedRect]);
    const int64_t savedTop = ReadI32LE(&info[LayerSavedRect + 4]);
    placement.Left = int64_t{ReadI32LE(&info[LayerImageRect])} + savedLeft;
    placement.Top = int64_t{ReadI32LE(&info[LayerImageRect + 4])} + savedTop;
    placement.Width = ReadI32LE(&info[LayerSavedRect + 8]) - savedLeft;
    placement.Height = ReadI32LE(&info[LayerSavedRect + 12]) - savedTop;
    placement.Opacity = info[LayerOpacity];
    placement.Blend = info[LayerBlendMode];
    return raster && (info[LayerFlags] & LayerVisible) != 0;
}

void TPSPGraphic::ReadChannels(TStream& stream, int64_t end, uint16_t compression, size_t capacity, bool whole,
                               ChannelSet& channels) {
    const int64_t bitmapInfoStart = stream.Position();
    const uint32_t bitmapInfoLength = Properties.FormatVersion > 3 ? ReadU32(stream) : 0;
    ReadU16(stream);  // bitmap count
    channels.Count = ReadU16(stream);
    if (Properties.FormatVersion > 3) SkipChunkRest(stream, bitmapInfoStart, bitmapInfoLength, 8);
    for (uint32_t c = 0; c < channels.Count && stream.Position() < end; ++c)
        ReadChannel(stream, compression, capacity, whole, channels);
}

// A later channel of a type already held is not kept. A grey picture's transparency mask is
// a second channel of type 0, told apart by its bitmap type; a colour picture's channel of
// type 0 is its transparency. A block that is not a channel block is passed over.
void TPSPGraphic::ReadChannel(TStream& stream, uint16_t compression, size_t capacity, bool whole,
                              ChannelSet& channels) {
    const BlockHeader block = ReadBlockHeader(stream);
    if (block.ID != ChannelBlock) {
        stream.SetPosition(block.End);
        return;
    }
    const int64_t chunkStart = stream.Position();
    const uint32_t chunkLength = Properties.FormatVersion > 3 ? ReadU32(stream) : 0;
    uint8_t info[ChannelInfoBytes];
    stream.ReadBuffer(info, ChannelInfoBytes);
    if (Properties.FormatVersion > 3) SkipChunkRest(stream, chunkStart, chunkLength, 4 + ChannelInfoBytes);
    const uint32_t packedSize = ReadU32LE(&info[0]);
    const uint32_t unpackedSize = ReadU32LE(&info[4]);
    const uint16_t bitmapType = ReadU16LE(&info[8]);
    const uint16_t channelType = ReadU16LE(&info[10]);
    const bool single = Properties.Scheme != ColorScheme::RGB;
    const bool greyMask = single && channelType == 0 &&
                          (bitmapType == LayerTransparencyMask || bitmapType == CompositeTransparencyMask);
    std::vector<uint8_t>* target = nullptr;
    if (greyMask && Compositing && !channels.HeldMask) {
        target = &channels.Mask;
        channels.HeldMask = true;
    } else if (!greyMask && channelType <= 3 && !channels.Held[channelType]) {
        target = &channels.Colour[channelType];
        channels.Held[channelType] = true;
    }
    if (target != nullptr) DecodeChannel(stream, compression, *target, capacity, whole, packedSize, unpackedSize);
    stream.SetPosition(block.End);
}

// A channel takes at most its stated uncompressed length and `capacity` bytes. With `whole`
// its buffer holds `capacity` bytes, cleared first, so that a short channel leaves the rest
// 0; otherwise it holds no more than the packed bytes can unpack to, and the reader takes
// what lies past it as 0.
void TPSPGraphic::DecodeChannel(TStream& stream, uint16_t compression, std::vector<uint8_t>& channel,
                                size_t capacity, bool whole, uint32_t packedSize, uint32_t unpackedSize) {
    const CompressionKind kind = CompressionOf(compression);
    const size_t target = std::min<size_t>(unpackedSize, capacity);
    const int64_t position = stream.Position();
    if (kind == CompressionKind::Uncompressed) {
        const size_t stored = std::min<size_t>(packedSize, target);
        if (!whole && static_cast<int64_t>(stored) > StreamSize - position) throw EReadError("Stream read error");
        channel.assign(whole ? capacity : stored, 0);
        stream.ReadBuffer(channel.data(), static_cast<int64_t>(stored));
        return;
    }
    if (packedSize > StreamSize - position) throw EReadError("Stream read error");
    const uint64_t size = whole ? capacity : std::min<uint64_t>(target, MostUnpacked(kind, packedSize));
    if (size > TBitmap::MaxPixelBytes())
        throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge, {FormatName, Properties.Width,
                                                                        Properties.Height}));
    channel.assign(static_cast<size_t>(size), 0);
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
    const size_t room = std::min<size_t>(target, channel.size());
    if (kind == CompressionKind::RunLength) {
        TPSPRLEDecoder decoder;
        decoder.Unpack(packed, packedSize, dest, room, ClampToInt32(packedSize), ClampToInt32(unpackedSize));
        return;
    }
    TLZ77Decoder decoder(Z_FINISH, true);
    decoder.BeginUnpack();
    decoder.Unpack(packed, packedSize, dest, room, ClampToInt32(packedSize), ClampToInt32(room));
    decoder.EndUnpack();
}

// A missing channel reads as 0.
void TPSPGraphic::TransferRows(const ChannelSet& channels) {
    SizeBitmap();
    ProgressEnd();
    ProgressStart(GraphicStrings::gesTransfering);
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const std::vector<uint8_t> zeros(ChannelRowSize, 0);
    for (int32_t r = 0; r < height; ++r) {
        const size_t offset = size_t{ChannelRowSize} * static_cast<uint32_t>(r);
        const uint8_t* row = channels.Held[0] ? channels.Colour[0].data() + offset : zeros.data();
        Converter.TranslateRow(row, ScanLine(r), width, 0xFF);
        ProgressRow(r, height);
    }
    ProgressEnd();
}

// The layer's pixels inside the picture, laid over it with the layer's opacity times its
// transparency. A missing colour channel reads as 0, a missing transparency as opaque.
void TPSPGraphic::Composite(const ChannelSet& channels, const Placement& placement) {
    const int64_t width = Properties.Width;
    const int64_t height = Properties.Height;
    const int64_t x0 = std::max<int64_t>(placement.Left, 0);
    const int64_t x1 = std::min(placement.Left + placement.Width, width);
    const int64_t y0 = std::max<int64_t>(placement.Top, 0);
    const int64_t y1 = std::min(placement.Top + placement.Height, height);
    if (x0 >= x1 || y0 >= y1) return;
    if (placement.Blend != NormalBlend && !BlendWarned) {
        BlendWarned = true;
        ShowMessageBox(GraphicStrings::gesWarning, Format(GraphicStrings::gesPSPBlendModes, {FormatName}),
                       MessageBoxKind::Warning);
    }
    const bool colour = Properties.Scheme == ColorScheme::RGB;
    const unsigned n = colour ? 3 : 1;
    if (Canvas.empty()) Canvas.assign(static_cast<size_t>(width * height) * (n + 1), 0);
    if (colour && channels.Count > 3) LayerWithTransparency = true;

    const std::vector<uint8_t>* mask =
        colour ? (channels.Held[0] ? &channels.Colour[0] : nullptr) : (channels.HeldMask ? &channels.Mask : nullptr);
    const std::vector<uint8_t>* planes[3] = {&channels.Colour[colour ? 1 : 0], &channels.Colour[2],
                                             &channels.Colour[3]};
    const unsigned opacity = placement.Opacity;
    // A layer that covers every pixel it holds replaces them: its colour rows are woven
    // into the canvas with full alpha, as laying each pixel over would.
    const bool replaces = mask == nullptr && opacity == 255;
    const std::vector<uint8_t> opaque(replaces && colour ? static_cast<size_t>(x1 - x0) : 0, 255);
    // Rows far enough down the layer's data start past any buffer and read as 0.
    constexpr uint64_t beyond = uint64_t{1} << 62;
    const auto stride = static_cast<uint64_t>(placement.Width);
    for (int64_t y = y0; y < y1; ++y) {
        const auto r = static_cast<uint64_t>(y - placement.Top);
        const uint64_t rowStart = r > beyond / stride ? beyond : r * stride;
        uint8_t* p = Canvas.data() + static_cast<size_t>(y * width + x0) * (n + 1);
        const uint64_t first = rowStart + static_cast<uint64_t>(x0 - placement.Left);
        const auto count = static_cast<uint64_t>(x1 - x0);
        const auto holds = [&](const std::vector<uint8_t>* plane) {
            return first <= plane->size() && count <= plane->size() - first;
        };
        if (replaces && colour && holds(planes[0]) && holds(planes[1]) && holds(planes[2])) {
            InterleavePlanes4(planes[0]->data() + first, planes[1]->data() + first, planes[2]->data() + first,
                              opaque.data(), p, static_cast<uint32_t>(count));
            continue;
        }
        for (int64_t x = x0; x < x1; ++x, p += n + 1) {
            const auto i = static_cast<size_t>(std::min(rowStart + static_cast<uint64_t>(x - placement.Left), beyond));
            uint8_t sample[3];
            for (unsigned k = 0; k < n; ++k) sample[k] = SampleAt(*planes[k], i);
            const unsigned cover = mask ? SampleAt(*mask, i) : 255;
            LayOver(p, sample, n, (cover * opacity + 127) / 255);
        }
    }
}

// Colour pictures become 32-bit where any pixel is transparent or a layer laid on them
// carried a transparency channel, else 24-bit. Grey pictures stay grey while opaque; a
// transparent one becomes 32-bit in the colours of its palette.
void TPSPGraphic::TransferComposite() {
    SizeBitmap();
    ProgressEnd();
    ProgressStart(GraphicStrings::gesTransfering);
    const int32_t height = Properties.Height;
    const auto width = static_cast<uint32_t>(Properties.Width);
    const bool colour = Properties.Scheme == ColorScheme::RGB;
    const size_t step = colour ? 4 : 2;
    bool transparent = false;
    for (size_t i = step - 1; i < Canvas.size() && !transparent; i += step) transparent = Canvas[i] != 255;
    const bool withAlpha = transparent || (colour && LayerWithTransparency);
    const TPalette palette = Palette();
    Converter.SourceFlags = 0;
    Converter.SetSourceSampleBits(8);
    Converter.SetTargetSampleBits(8);
    Converter.SetSourceScheme(colour ? ColorScheme::RGBA : ColorScheme::GrayAlpha);
    Converter.SetSourceSampleCount(static_cast<uint8_t>(step));
    Converter.SetTargetScheme(colour ? (withAlpha ? ColorScheme::BGRA : ColorScheme::BGR) : ColorScheme::Gray);
    Converter.SetTargetSampleCount(colour ? (withAlpha ? 4 : 3) : 1);
    if (withAlpha) SetPixelFormat(BitmapFormat::Rgb32);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = Canvas.data() + size_t{width} * step * static_cast<uint32_t>(r);
        uint8_t* line = ScanLine(r);
        if (colour || !withAlpha) {
            Converter.TranslateRow(row, line, width, 0xFF);
        } else {
            for (uint32_t x = 0; x < width; ++x, row += 2, line += 4) {
                const uint8_t v = row[0];
                const TPaletteEntry e = v < palette.size() ? palette[v] : TPaletteEntry{v, v, v, 0};
                line[0] = e.Blue;
                line[1] = e.Green;
                line[2] = e.Red;
                line[3] = row[1];
            }
        }
        ProgressRow(r, height);
    }
    ProgressEnd();
}

}  // namespace kestrova
