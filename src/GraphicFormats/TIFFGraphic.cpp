#include "TIFFGraphic.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "GraphicCompression/CCITTDecoder.h"
#include "GraphicCompression/CCITTFax3Decoder.h"
#include "GraphicCompression/CCITTFax3MRDecoder.h"
#include "GraphicCompression/CCITTFax4Decoder.h"
#include "GraphicCompression/CCITTMHDecoder.h"
#include "GraphicCompression/LZ77Decoder.h"
#include "GraphicCompression/LZWDecoder.h"
#include "GraphicCompression/PackbitsRLEDecoder.h"
#include "GraphicCompression/TIFFJPEGDecoder.h"
#include "GraphicCompression/ThunderDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "StreamMemory.h"
#include "TIFFPredictor.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TTIFFGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "TIF/TIFF";
constexpr int64_t HeaderSize = 8;
constexpr int64_t BigHeaderSize = 16;
constexpr uint16_t TiffVersion = 42;
constexpr uint16_t BigTiffVersion = 43;
constexpr uint32_t AllRowsInOneStrip = 0xFFFFFFFF;
constexpr uint32_t TwoDimensionalRows = 1;  // T4Options bit 0
constexpr uint32_t FloatingPointSamples = 3;  // SampleFormat
// The most colours a bitmap palette holds.
constexpr uint32_t PaletteColors = 256;

enum Tag : uint16_t {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSampleTag = 258,
    CompressionTag = 259,
    PhotometricInterpretation = 262,
    FillOrder = 266,
    StripOffsetsTag = 273,
    SamplesPerPixelTag = 277,
    RowsPerStrip = 278,
    StripByteCountsTag = 279,
    XResolutionTag = 282,
    YResolutionTag = 283,
    PlanarConfigurationTag = 284,
    T4Options = 292,
    T6Options = 293,
    ResolutionUnit = 296,
    PredictorTag = 317,
    ColorMap = 320,
    TileWidthTag = 322,
    TileLengthTag = 323,
    TileOffsetsTag = 324,
    TileByteCountsTag = 325,
    ExtraSamples = 338,
    SampleFormatTag = 339,
    JPEGTablesTag = 347,
    YCbCrCoefficients = 529,
    YCbCrSubSamplingTag = 530,
};

[[noreturn]] void RaiseInvalid() { RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName}); }

[[noreturn]] void RaiseUnsupportedCompression() {
    RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature, {GraphicStrings::gesCompressionScheme, FormatName});
}

[[noreturn]] void RaiseTooLarge(int32_t width, int32_t height) {
    throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge, {FormatName, width, height}));
}

CompressionKind CompressionOf(uint32_t code) {
    switch (code) {
        case 1: return CompressionKind::Uncompressed;
        case 2: return CompressionKind::FaxHuffmanRle;
        case 3: return CompressionKind::FaxGroup3;
        case 4: return CompressionKind::FaxGroup4;
        case 5: return CompressionKind::Lzw;
        case 6: return CompressionKind::JpegOldStyle;
        case 7: return CompressionKind::Jpeg;
        case 8:
        case 32946: return CompressionKind::Deflate;
        case 32766: return CompressionKind::NextTwoBit;
        case 32771: return CompressionKind::FaxHuffmanRleWord;
        case 32773: return CompressionKind::PackBits;
        case 32809: return CompressionKind::ThunderScan;
        case 32895: return CompressionKind::It8CtPadding;
        case 32896: return CompressionKind::It8LineworkRle;
        case 32897: return CompressionKind::It8Monochrome;
        case 32898: return CompressionKind::It8BinaryLinework;
        case 32908: return CompressionKind::PixarFilm;
        case 32909: return CompressionKind::PixarLog;
        case 32947: return CompressionKind::KodakDcs;
        case 34661: return CompressionKind::Jbig;
        default: return CompressionKind::Unspecified;
    }
}

ColorScheme SchemeOf(uint32_t photometric, uint32_t samples) {
    switch (photometric) {
        case 0:
        case 1: return ColorScheme::Gray;
        case 2: return samples < 4 ? ColorScheme::RGB : ColorScheme::RGBA;
        case 3: return ColorScheme::Indexed;
        case 5: return ColorScheme::CMYK;
        case 6: return ColorScheme::YCbCr;
        case 8: return ColorScheme::CIELab;
        default: return ColorScheme::Unknown;
    }
}

// The samples a pixel of the scheme needs at least, so that the converters never read past
// a row of (bits x samples x width) bits.
uint32_t SamplesNeeded(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::GrayAlpha: return 2;
        case ColorScheme::RGB:
        case ColorScheme::BGR:
        case ColorScheme::CMY:
        case ColorScheme::CIELab:
        case ColorScheme::YCbCr: return 3;
        case ColorScheme::RGBA:
        case ColorScheme::BGRA:
        case ColorScheme::CMYK: return 4;
        default: return 1;
    }
}

bool IsIndexLike(ColorScheme scheme) { return scheme == ColorScheme::Indexed || scheme == ColorScheme::Gray; }

constexpr std::array<uint8_t, 256> MakeBitReversal() {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i) table[b] |= static_cast<uint8_t>(((b >> i) & 1u) << (7 - i));
    return table;
}
constexpr std::array<uint8_t, 256> BitReversal = MakeBitReversal();

void ReverseBitOrder(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = BitReversal[data[i]];
}

uint8_t ClampToByte(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }

}  // namespace

bool TTIFFGraphic::ProbeStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t remaining = stream.Size() - start;
    if (remaining <= HeaderSize) return false;
    uint8_t header[BigHeaderSize];
    const int64_t got = stream.Read(header, std::min<int64_t>(remaining, BigHeaderSize));
    stream.SetPosition(start);
    if (got < HeaderSize) return false;
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    if (!bigEndian && !(header[0] == 'I' && header[1] == 'I')) return false;
    auto u16 = [&](const uint8_t* p) { return bigEndian ? ReadU16BE(p) : ReadU16LE(p); };
    auto u32 = [&](const uint8_t* p) { return bigEndian ? ReadU32BE(p) : ReadU32LE(p); };
    const uint16_t version = u16(header + 2);
    if (version == BigTiffVersion) {
        if (remaining <= BigHeaderSize || u16(header + 4) != 8 || u16(header + 6) != 0) return false;
        const uint64_t high = u32(header + (bigEndian ? 8 : 12)), low = u32(header + (bigEndian ? 12 : 8));
        return (high << 32 | low) < static_cast<uint64_t>(remaining);
    }
    const int32_t offset = static_cast<int32_t>(u32(header + 4));
    return version == TiffVersion && offset >= 0 && offset < remaining;
}

bool TTIFFGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    if (!ReadHeader(stream)) return false;
    if (!SeekDirectory(stream, imageIndex)) return false;
    Directory.ReadEntries();
    const uint32_t width = Directory.EntryValue(ImageWidth, 0);
    const uint32_t height = Directory.EntryValue(ImageLength, 0);
    const uint32_t most = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > most || height > most) return false;
    Properties.Width = static_cast<int32_t>(width);
    Properties.Height = static_cast<int32_t>(height);
    FillProperties();
    return true;
}

// Reads the header at StartPosition: byte order, version and the first directory's offset
// (after the offset size and a reserved word in BigTIFF files). False for other versions.
bool TTIFFGraphic::ReadHeader(TStream& stream) {
    stream.SetPosition(StartPosition);
    uint8_t header[HeaderSize];
    stream.ReadBuffer(header, HeaderSize);
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    if (bigEndian) Properties.ImageFlags |= BigEndianData;
    Properties.FormatVersion = bigEndian ? ReadU16BE(header + 2) : ReadU16LE(header + 2);
    const bool bigTiff = Properties.FormatVersion == BigTiffVersion;
    Directory.Attach(&stream, StartPosition, bigEndian, bigTiff);
    if (bigTiff) {
        const uint16_t offsetSize = bigEndian ? ReadU16BE(header + 4) : ReadU16LE(header + 4);
        const uint16_t reserved = bigEndian ? ReadU16BE(header + 6) : ReadU16LE(header + 6);
        FirstDirectory = Directory.ReadOffset();
        Properties.FirstIFDOffset = static_cast<uint32_t>(std::min<uint64_t>(FirstDirectory, 0xFFFFFFFFu));
        return offsetSize == 8 && reserved == 0;
    }
    Properties.FirstIFDOffset = bigEndian ? ReadU32BE(header + 4) : ReadU32LE(header + 4);
    FirstDirectory = Properties.FirstIFDOffset;
    return Properties.FormatVersion == TiffVersion;
}

// The stream position of an offset of the file, or the stream's end for an offset beyond it.
int64_t TTIFFGraphic::PositionOf(TStream& stream, uint64_t offset) const {
    const int64_t size = stream.Size();
    const int64_t start = std::min<int64_t>(StartPosition, size);
    return offset < static_cast<uint64_t>(size - start) ? start + static_cast<int64_t>(offset) : size;
}

// Walks the chain of directories to the one with the given index and leaves the stream at
// it; false when the chain ends (or comes back on itself) before.
bool TTIFFGraphic::SeekDirectory(TStream& stream, uint32_t imageIndex) {
    uint64_t offset = FirstDirectory;
    std::unordered_set<uint64_t> visited{offset};
    for (; imageIndex > 0; --imageIndex) {
        stream.SetPosition(PositionOf(stream, offset));
        const uint64_t count = Directory.ReadEntryCount();
        const uint64_t entries = static_cast<uint64_t>(stream.Remaining()) / Directory.EntrySize();
        stream.Seek(count <= entries ? static_cast<int64_t>(count * Directory.EntrySize()) : stream.Remaining(),
                    SeekOrigin::Current);
        offset = Directory.ReadOffset();
        if (offset == 0 || !visited.insert(offset).second) return false;
    }
    stream.SetPosition(PositionOf(stream, offset));
    return true;
}

void TTIFFGraphic::FillProperties() {
    TImageProperties& p = Properties;
    const TTIFFDirectory& d = Directory;
    if (d.EntryValue(TileWidthTag, 0) != 0 && d.EntryValue(TileLengthTag, 0) != 0) p.ImageFlags |= TiledData;
    const uint32_t photometric = d.EntryValue(PhotometricInterpretation, 0);
    if (photometric == 0) p.ImageFlags |= ZeroIsWhite;
    if (d.EntryValue(FillOrder, 1) == 2) p.ImageFlags |= LsbFirstBits;

    p.StripRowCounts = d.EntryCardinals(RowsPerStrip);
    if (p.StripRowCounts.empty() || p.StripRowCounts[0] == AllRowsInOneStrip)
        p.StripRowCounts.assign(1, static_cast<uint32_t>(p.Height));
    p.SamplesPerPixel = ClampToByte(d.EntryValue(SamplesPerPixelTag, 1));
    const std::vector<uint32_t> bits = d.EntryCardinals(BitsPerSampleTag);
    p.BitsPerSample = bits.empty() ? 1 : ClampToByte(bits[0]);
    p.TileWidth = d.EntryValue(TileWidthTag, 0);
    p.TileLength = d.EntryValue(TileLengthTag, 0);
    const std::vector<uint32_t> extra = d.EntryCardinals(ExtraSamples);
    p.HasAlphaChannel = !extra.empty() && std::all_of(extra.begin(), extra.end(), [](uint32_t v) { return v <= 2; });
    p.BitsPerPixel = ClampToByte(uint32_t{p.BitsPerSample} * p.SamplesPerPixel);
    // Without a Compression tag the data is stored uncompressed (TIFF 6.0's default).
    p.Compression = CompressionOf(d.EntryValue(CompressionTag, 1));
    p.Scheme = SchemeOf(photometric, p.SamplesPerPixel);

    // An absent YCbCrSubSampling means its TIFF default of 2 by 2.
    p.YCbCrSubSampling = {2, 2};
    CoefficientList.clear();
    if (photometric == 6) {
        std::vector<uint8_t> subsampling = d.EntryBytes(YCbCrSubSamplingTag);
        if (!subsampling.empty()) p.YCbCrSubSampling = std::move(subsampling);
        CoefficientList = d.EntryFloats(YCbCrCoefficients);
        if (CoefficientList.empty()) CoefficientList = {0.299f, 0.587f, 0.114f};
    }
    p.JpegColorMode = 0;
    p.JpegTablesMode = 3;
    p.PlanarConfiguration = d.EntryValue(PlanarConfigurationTag, 1);
    p.XResolution = d.EntryFloat(XResolutionTag, 0);
    p.YResolution = d.EntryFloat(YResolutionTag, 0);
    if (d.EntryValue(ResolutionUnit, 2) == 3) {
        p.XResolution *= 2.54f;
        p.YResolution *= 2.54f;
    }
    p.Predictor = d.EntryValue(PredictorTag, 0);
}

void TTIFFGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    StartPosition = static_cast<uint32_t>(stream.Position());
    SourceStream = &stream;
    if (!ReadProperties(stream, 0)) RaiseInvalid();
    std::unique_ptr<TDecoder> decoder;
    EndedEarly = false;
    try {
        DecodeImage(stream, decoder);
    } catch (...) {
        FinishImage(decoder);
        throw;
    }
    FinishImage(decoder);
    if (EndedEarly) ReportDataEndsEarly(EndsEarlyName());
}

const char* TTIFFGraphic::EndsEarlyName() const { return FormatName; }

// The common ending of every way out of a load. The bitmap was sized without clearing, so
// the rows the decode did not reach are cleared here.
void TTIFFGraphic::FinishImage(std::unique_ptr<TDecoder>& decoder) {
    for (int32_t y = static_cast<int32_t>(Properties.RowCursor); y < Height(); ++y)
        std::memset(ScanLine(y), 0, RowStride());
    ProgressEnd();
    if (decoder) decoder->EndUnpack();
    decoder.reset();
    Window.reset();
}

void TTIFFGraphic::DecodeImage(TStream& stream, std::unique_ptr<TDecoder>& decoder) {
    const bool tiled = (Properties.ImageFlags & TiledData) != 0;
    ProgressArea = {0, 0, 0, 1};
    Progress(TProgressStage::ProgressStarting, 0, false, ProgressArea, GraphicStrings::gesPreparing);

    StripOffsets = Directory.EntryOffsets(tiled ? TileOffsetsTag : StripOffsetsTag);
    StripByteCounts = Directory.EntryOffsets(tiled ? TileByteCountsTag : StripByteCountsTag);
    CheckSamples();
    SetupConverter();
    const uint64_t rowBytes = (uint64_t{Properties.BitsPerSample} * Properties.SamplesPerPixel *
                                   static_cast<uint32_t>(Properties.Width) + 7) / 8;
    if (rowBytes > TBitmap::MaxPixelBytes()) RaiseTooLarge(Properties.Width, Properties.Height);
    Properties.RowBytes = static_cast<uint32_t>(rowBytes);
    PlaneRowBytes = static_cast<size_t>((uint64_t{Properties.BitsPerSample} * SamplesPerPlane *
                                             static_cast<uint32_t>(Properties.Width) + 7) / 8);
    CheckSize(PixelFormat(), Properties.Width, Properties.Height);
    ProgressArea.Right = Properties.Width;
    InstallPalette(stream);

    // Grey and palette rows that need no conversion and fill the scan lines exactly are
    // decoded straight into the bitmap, strip by strip.
    const uint8_t bits = Converter.SourceSampleBits();
    const size_t stride = (size_t{BitsPerPixelOf(PixelFormat())} * static_cast<uint32_t>(Properties.Width) + 31) / 32 * 4;
    DirectRows = PlaneCount == 1 && !ChromaBlocks && IsIndexLike(Converter.SourceScheme()) &&
                 Converter.SourceScheme() == Converter.TargetScheme() && bits == Converter.TargetSampleBits() &&
                 (bits == 1 || bits == 4 || bits == 8) && Converter.SourceSampleCount() == 1 &&
                 stride == PlaneRowBytes;
    decoder = CreateDecoder();
    if (RowsTooNarrow) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    // Rows go through the colour manager once there is a strip or tile to read.
    if (tiled || StripsPerPlane > 0) Converter.PrepareConversion();
    // Everything that can refuse the file is checked before the bitmap takes its memory.
    if (tiled) CheckTiles();
    else CheckStrips();
    // The converters write nothing for colour samples of other than 8 or 16 bits (1, 2 or 4
    // bits of RGB, CMYK, YCbCr or L*a*b*): those pictures start cleared, so that they show
    // black rather than whatever the memory held.
    if (bits == 8 || bits == 16 || IsIndexLike(Converter.SourceScheme()))
        SetSizeForOverwrite(Properties.Width, Properties.Height);
    else
        SetSize(Properties.Width, Properties.Height);
    Window = std::make_unique<TStreamWindow>(stream);
    if (decoder) decoder->BeginUnpack();
    ProgressEnd();
    Progress(TProgressStage::ProgressStarting, 0, false, ProgressArea, GraphicStrings::gesTransfering);
    if (tiled) DecodeTiles(stream, decoder.get());
    else DecodeStrips(stream, decoder.get());
}

// Sample sizes and formats that no converter reads are refused with a message that names them.
void TTIFFGraphic::CheckSamples() const {
    const std::vector<uint32_t> formats = Directory.EntryCardinals(SampleFormatTag);
    if (std::find(formats.begin(), formats.end(), FloatingPointSamples) != formats.end())
        RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature, {GraphicStrings::gesFloatingPointSamples, FormatName});
    const uint8_t bits = Properties.BitsPerSample;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature,
                             {Format(GraphicStrings::gesSampleBits, {int{bits}}), FormatName});
}

void TTIFFGraphic::SetupConverter() {
    TImageProperties& p = Properties;
    Converter.SourceFlags = (p.ImageFlags & BigEndianData) != 0 ? SwapSampleBytes : 0;
    if (p.SamplesPerPixel > 4) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    const bool planar = p.PlanarConfiguration == 2 && p.SamplesPerPixel > 1;
    // libjpeg turns YCbCr data into blue, green and red; other JPEG data keeps its samples.
    const bool jpegColors = (p.Compression == CompressionKind::Jpeg && p.Scheme == ColorScheme::YCbCr && !planar) ||
                            p.Compression == CompressionKind::JpegOldStyle;
    ColorScheme source = jpegColors ? ColorScheme::BGR : p.Scheme;
    uint32_t sourceSamples = p.SamplesPerPixel;
    SamplesPerPlane = planar ? 1 : p.SamplesPerPixel;
    PlaneCount = planar ? p.SamplesPerPixel : 1;
    StripsPerPlane = static_cast<uint32_t>(planar ? StripOffsets.size() / p.SamplesPerPixel : StripOffsets.size());
    // Grey and palette images show their first sample; an alpha sample is dropped.
    if (planar && IsIndexLike(source)) {
        PlaneCount = 1;
        sourceSamples = 1;
    } else if (IsIndexLike(source) && p.HasAlphaChannel && sourceSamples == 2) {
        source = ColorScheme::GrayAlpha;
    }
    PredictorSamples = SamplesPerPlane;
    ChromaBlocks = false;
    // FillOrder 2 reverses the bits of every stored byte; the fax decoders do that themselves.
    const bool fax = p.Compression == CompressionKind::FaxGroup3 || p.Compression == CompressionKind::FaxGroup4 ||
                     p.Compression == CompressionKind::FaxHuffmanRle ||
                     p.Compression == CompressionKind::FaxHuffmanRleWord;
    ReverseFill = (p.ImageFlags & LsbFirstBits) != 0 && !fax;
    UndoPredictor = p.Compression != CompressionKind::Uncompressed && p.Predictor == 2;

    ColorScheme target = source;
    switch (source) {
        case ColorScheme::GrayAlpha: target = ColorScheme::Indexed; break;
        case ColorScheme::RGB: target = ColorScheme::BGR; break;
        case ColorScheme::RGBA: target = ColorScheme::BGRA; break;
        case ColorScheme::CMY:
        case ColorScheme::CMYK:
        case ColorScheme::CIELab:
        case ColorScheme::YCbCr: target = ColorScheme::BGR; break;
        default: break;
    }
    const uint8_t bits = p.BitsPerSample;
    // Bitmaps have no 2-bit format: 2-bit grey and palette samples are widened to 4 bits.
    uint8_t targetBits = bits == 16 ? 8 : bits;
    if (bits == 2 && IsIndexLike(source)) targetBits = 4;
    if (source == ColorScheme::GrayAlpha) targetBits = 8;
    uint32_t targetSamples = source == ColorScheme::CMYK ? 3 : sourceSamples;
    if (source == ColorScheme::GrayAlpha || IsIndexLike(source)) targetSamples = 1;
    // Checked once the compression is known to be readable.
    RowsTooNarrow = sourceSamples < SamplesNeeded(source);

    Converter.SetSourceSampleBits(bits);
    Converter.SetTargetSampleBits(targetBits);
    Converter.SetSourceScheme(source);
    Converter.SetTargetScheme(target);
    Converter.SetSourceSampleCount(ClampToByte(sourceSamples));
    Converter.SetTargetSampleCount(ClampToByte(targetSamples));
    if (source == ColorScheme::CIELab) Converter.SourceFlags |= LabLightnessByte;
    SetPixelFormat(source == ColorScheme::GrayAlpha ? BitmapFormat::Indexed8 : Converter.BitmapFormatOf(1));
}

void TTIFFGraphic::InstallPalette(TStream& stream) {
    const ColorScheme target = Converter.TargetScheme();
    if (target == ColorScheme::Indexed && Properties.Scheme == ColorScheme::Indexed) {
        InstallColorMap(stream);
    } else if (target == ColorScheme::Indexed || target == ColorScheme::Gray) {
        SetPalette(Converter.BuildGrayPalette((Properties.ImageFlags & ZeroIsWhite) != 0));
    } else if (Converter.SourceScheme() == ColorScheme::YCbCr) {
        const TByteArray& sub = Properties.YCbCrSubSampling;
        Converter.ConfigureYCbCr(CoefficientList, sub.empty() ? 2 : sub[0], sub.size() < 2 ? 2 : sub[1]);
        ChromaH = Converter.SubsamplingH;
        ChromaV = Converter.SubsamplingV;
        // The converter takes one Cb and Cr per pixel: subsampled 8-bit data is spread here.
        ChromaBlocks = (ChromaH > 1 || ChromaV > 1) && PlaneCount == 1 && Properties.BitsPerSample == 8 &&
                       Properties.SamplesPerPixel == 3;
        if (ChromaBlocks) {
            const uint32_t blocks = (static_cast<uint32_t>(Properties.Width) + ChromaH - 1) / ChromaH;
            PlaneRowBytes = size_t{blocks} * (ChromaH * ChromaV + 2);
            ChromaRows.assign(size_t{ChromaV} * Properties.RowBytes, 0);
            UndoPredictor = false;
        }
    }
}

// The ColorMap holds three tables of 2^BitsPerSample 16-bit values. A bitmap palette takes
// 256 colours: larger maps (16-bit indices) give the colours at the indices that the colour
// manager reduces to each 8-bit index, every 257th.
void TTIFFGraphic::InstallColorMap(TStream& stream) {
    uint32_t count = 0;
    Directory.EntryValueAndCount(ColorMap, 0, count);
    const int64_t start = PositionOf(stream, Directory.EntryOffset(ColorMap));
    const uint32_t tableSize = count / 3;
    if (count == 0 || tableSize == 0) return;
    const uint32_t colors = std::min(tableSize, PaletteColors);
    const uint32_t step = tableSize > PaletteColors && Properties.BitsPerSample == 16 ? 257 : 1;
    ColorMapWords.assign(size_t{3} * colors, 0);
    for (uint32_t table = 0; table < 3; ++table) {
        for (uint32_t i = 0; i < colors; ++i) {
            const uint64_t index = uint64_t{table} * tableSize + uint64_t{i} * step;
            if (index >= count) break;
            uint8_t word[2] = {0, 0};
            stream.SetPosition(start + static_cast<int64_t>(index * 2));
            if (stream.Read(word, 2) != 2) break;
            // Kept in file byte order; SwapSampleBytes makes the palette builder convert them.
            std::memcpy(&ColorMapWords[size_t{table} * colors + i], word, 2);
        }
    }
    const uint8_t* tables[3] = {reinterpret_cast<const uint8_t*>(ColorMapWords.data()),
                                reinterpret_cast<const uint8_t*>(ColorMapWords.data() + colors),
                                reinterpret_cast<const uint8_t*>(ColorMapWords.data() + 2 * colors)};
    SetPalette(Converter.BuildPalette(tables, PaletteLayout::Planar16x3, colors, false));
}

// The decoder of the image's compression, the same for strips and tiles: the fax and
// ThunderScan decoders take the width of a strip or tile, which for tiles is TileWidth.
std::unique_ptr<TDecoder> TTIFFGraphic::CreateDecoder() {
    const bool reverse = (Properties.ImageFlags & LsbFirstBits) != 0;
    const bool tiled = (Properties.ImageFlags & TiledData) != 0;
    const uint32_t width = tiled ? Properties.TileWidth : static_cast<uint32_t>(Properties.Width);
    switch (Properties.Compression) {
        case CompressionKind::Uncompressed: return nullptr;
        case CompressionKind::PackBits: return std::make_unique<TPackbitsRLEDecoder>();
        case CompressionKind::FaxGroup3: {
            // Bit 0 announces rows that may be coded two-dimensionally.
            const uint32_t options = Directory.EntryValue(T4Options, 0);
            if ((options & TwoDimensionalRows) != 0)
                return std::make_unique<TCCITTFax3MRDecoder>(options, reverse, false, width);
            return std::make_unique<TCCITTFax3Decoder>(options, reverse, false, width);
        }
        case CompressionKind::FaxGroup4:
            return std::make_unique<TCCITTFax4Decoder>(Directory.EntryValue(T6Options, 0), reverse, false, width);
        case CompressionKind::FaxHuffmanRle:
        case CompressionKind::FaxHuffmanRleWord:
            return std::make_unique<TCCITTMHDecoder>(Directory.EntryValue(T4Options, 0), reverse,
                                                     Properties.Compression == CompressionKind::FaxHuffmanRleWord,
                                                     width);
        case CompressionKind::Deflate: return std::make_unique<TLZ77Decoder>(1, true);
        case CompressionKind::Lzw: return std::make_unique<TLZWDecoder>();
        case CompressionKind::Jpeg:
            Properties.JPEGTables = Directory.EntryBytes(JPEGTablesTag);
            SetupJpegParameters();
            return std::make_unique<TTIFFJPEGDecoder>(JpegParameters);
        case CompressionKind::ThunderScan:
            return std::make_unique<TThunderDecoder>(static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)));
        case CompressionKind::JpegOldStyle:
            RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature, {GraphicStrings::gesOldStyleJPEG, FormatName});
        default: RaiseUnsupportedCompression();
    }
}

// What the JPEG decoder is told of the image; the geometry follows each strip or tile.
void TTIFFGraphic::SetupJpegParameters() {
    const TImageProperties& p = Properties;
    using TColors = TTIFFJPEGParameters::TColors;
    switch (p.Scheme) {
        case ColorScheme::Gray: JpegParameters.Photometric = TColors::Gray; break;
        case ColorScheme::RGB:
        case ColorScheme::RGBA: JpegParameters.Photometric = TColors::RGB; break;
        case ColorScheme::CMYK: JpegParameters.Photometric = TColors::Separated; break;
        case ColorScheme::YCbCr: JpegParameters.Photometric = TColors::YCbCr; break;
        default: JpegParameters.Photometric = TColors::Other; break;
    }
    JpegParameters.SamplesPerPixel = p.SamplesPerPixel;
    JpegParameters.BitsPerSample = p.BitsPerSample;
    JpegParameters.Planar = p.PlanarConfiguration != 1;
    const TByteArray& sub = p.YCbCrSubSampling;
    JpegParameters.SubsamplingH = sub.empty() ? 2 : sub[0];
    JpegParameters.SubsamplingV = sub.size() < 2 ? 2 : sub[1];
    JpegParameters.Tables = p.JPEGTables;
}

// The strip or tile about to be decoded: its width in pixels, the rows its data holds and
// the bytes of one of its unpacked rows.
void TTIFFGraphic::SetSegment(uint32_t width, uint32_t rows, size_t rowBytes) {
    SegmentWidth = width;
    SegmentRowBytes = rowBytes;
    JpegParameters.SegmentWidth = width;
    JpegParameters.SegmentRows = rows;
    JpegParameters.LineBytes = static_cast<uint32_t>(std::min<size_t>(rowBytes, UINT32_MAX));
}

// The rows of strip `strip` (of the first plane) for a strip table that gives `listed` rows
// per strip, where `cursor` rows are done: never more than remain in the picture.
static uint32_t RowsOfStrip(const TCardinalArray& listed, size_t strip, uint32_t cursor, uint32_t height) {
    const uint32_t stripRows = listed[std::min<size_t>(strip, listed.size() - 1)];
    return stripRows == 0 ? height - cursor : std::min(stripRows, height - cursor);
}

// Subsampled YCbCr rows come in groups of ChromaV, PlaneRowBytes bytes per group: a unit.
uint32_t TTIFFGraphic::UnitRows() const { return ChromaBlocks ? ChromaV : 1; }

// Refuses strips whose unpacked data would pass the bitmap limit.
void TTIFFGraphic::CheckStrips() const {
    const TImageProperties& p = Properties;
    const uint32_t height = static_cast<uint32_t>(p.Height);
    uint32_t cursor = 0, most = 0;
    for (size_t strip = 0; strip < StripsPerPlane && cursor < height; ++strip) {
        const uint32_t rows = RowsOfStrip(p.StripRowCounts, strip, cursor, height);
        most = std::max(most, rows);
        cursor += rows;
    }
    if (uint64_t{(most + UnitRows() - 1) / UnitRows()} * PlaneRowBytes > TBitmap::MaxPixelBytes())
        RaiseTooLarge(p.Width, p.Height);
}

void TTIFFGraphic::DecodeStrips(TStream& stream, TDecoder* decoder) {
    TImageProperties& p = Properties;
    p.RowCursor = 0;
    p.StripCursor = 0;
    p.StripTotal = static_cast<uint32_t>(StripOffsets.size());
    // Where it stops early, the strips from the cursors on are decoded one by one.
    if (DecodeStripsConcurrently(stream, decoder)) return;
    std::vector<std::vector<uint8_t>> buffers(PlaneCount);
    const uint32_t height = static_cast<uint32_t>(p.Height);
    for (; p.StripCursor < StripsPerPlane && p.RowCursor < height; ++p.StripCursor) {
        const uint32_t rows = RowsOfStrip(p.StripRowCounts, p.StripCursor, p.RowCursor, height);
        SetSegment(static_cast<uint32_t>(p.Width), rows, PlaneRowBytes);
        if (decoder == nullptr) DecodePlainStrip(stream, rows, buffers);
        else DecodePackedStrip(stream, decoder, rows, buffers);
    }
}

namespace {

// Pictures of fewer unpacked bytes than this are decoded on one thread: starting a second
// costs more than it saves. Fuzzing builds take every picture of two strips or more there.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint64_t ConcurrentStripBytes = 0;
#else
constexpr uint64_t ConcurrentStripBytes = uint64_t{1} << 20;
#endif

struct DeflateStrip {
    std::span<const uint8_t> Packed;
    uint32_t FirstRow = 0;
    uint32_t Rows = 0;
};

}  // namespace

// Deflate strips are independent of one another. Those of a large chunky picture held in
// memory are inflated whole by libdeflate, unpredicted and converted on two threads, each
// thread taking the next strip not yet taken. Only clean strips are decoded here: present in
// full and inflating to exactly their rows. At the first that is not, both threads stop, and
// false leaves the strip-by-strip path to go on from the first strip not decoded; it finds
// and names what is wrong, so both paths give the same pictures, warnings and messages.
// Progress is reported on the calling thread, once per row as on the other path.
bool TTIFFGraphic::DecodeStripsConcurrently(TStream& stream, TDecoder* decoder) {
    TImageProperties& p = Properties;
    const uint8_t* memory = StreamMemory(stream);
    if (memory == nullptr || Properties.Compression != CompressionKind::Deflate ||
        dynamic_cast<TLZ77Decoder*>(decoder) == nullptr || PlaneCount != 1 || ChromaBlocks || ReverseFill ||
        std::thread::hardware_concurrency() < 2)
        return false;
    const uint32_t height = static_cast<uint32_t>(p.Height);
    if (uint64_t{height} * PlaneRowBytes < ConcurrentStripBytes) return false;

    std::vector<DeflateStrip> strips;
    uint32_t most = 0;
    for (uint32_t cursor = 0, strip = 0; strip < StripsPerPlane && cursor < height; ++strip) {
        const uint32_t rows = RowsOfStrip(p.StripRowCounts, strip, cursor, height);
        if (strip >= StripOffsets.size()) return false;
        const uint64_t stripBytes = uint64_t{rows} * PlaneRowBytes;
        const auto position = static_cast<uint64_t>(SegmentPosition(stream, strip));
        const uint64_t claimed = ClaimedStripSize(strip);
        if (claimed != UINT64_MAX && Window->Existing(position, claimed) < claimed) return false;
        const uint64_t packed = PackedStripSize(stream, strip, stripBytes, rows);
        if (packed == 0 || MostUnitsFrom(packed, PlaneRowBytes) < rows) return false;
        strips.push_back({{memory + position, static_cast<size_t>(packed)}, cursor, rows});
        most = std::max(most, rows);
        cursor += rows;
    }
    if (strips.size() < 2 || strips.back().FirstRow + strips.back().Rows != height) return false;

    SetSegment(static_cast<uint32_t>(p.Width), most, PlaneRowBytes);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Per strip: 0 not done, 1 decoded, 2 not clean.
    std::vector<std::atomic<uint8_t>> state(strips.size());

    // One strip into the bitmap; false when its data is not clean.
    auto decodeStrip = [&](const DeflateStrip& strip, libdeflate_decompressor* inflater, uint8_t* buffer) {
        const size_t size = size_t{strip.Rows} * PlaneRowBytes;
        uint8_t* target = DirectRows ? ScanLine(static_cast<int32_t>(strip.FirstRow)) : buffer;
        size_t consumed = 0, produced = 0;
        if (libdeflate_zlib_decompress_ex(inflater, strip.Packed.data(), strip.Packed.size(), target, size, &consumed,
                                          &produced) != LIBDEFLATE_SUCCESS ||
            produced != size)
            return false;
        if (UndoPredictor) UndoPredictorRows(target, size);
        if (DirectRows) return true;
        for (uint32_t row = 0; row < strip.Rows; ++row) {
            const uint8_t* planes[1] = {target + size_t{row} * PlaneRowBytes};
            ConvertLine(planes, ScanLine(static_cast<int32_t>(strip.FirstRow + row)));
        }
        return true;
    };
    // Takes strips until none is left or one was not clean, calling `afterStrip` after each.
    // A strip taken is always finished, so when one fails every strip before it is decoded.
    auto work = [&](auto&& afterStrip) {
        const InflaterPtr inflater = NewInflater();
        std::vector<uint8_t> buffer;
        for (size_t i = 0; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < strips.size();) {
            bool clean = inflater != nullptr;
            try {
                if (clean && !DirectRows && buffer.empty()) buffer.resize(size_t{most} * PlaneRowBytes);
                clean = clean && decodeStrip(strips[i], inflater.get(), buffer.data());
            } catch (...) {
                clean = false;
            }
            state[i].store(clean ? 1 : 2);
            if (!clean) return failed.store(true);
            afterStrip();
        }
    };

    // Progress counts the rows of the strips decoded from the top without a gap.
    size_t prefix = 0;
    uint32_t reported = 0;
    auto reportProgress = [&] {
        while (prefix < strips.size() && state[prefix].load() == 1) ++prefix;
        const uint32_t rows = prefix == strips.size() ? height : strips[prefix].FirstRow;
        for (; reported < rows; ++reported) ProgressRow(static_cast<int32_t>(reported + 1), p.Height);
    };
    {
        std::jthread helper;
        try {
            helper = std::jthread([&] { work([] {}); });
        } catch (const std::system_error&) {
            // No thread to be had: the calling thread takes every strip.
        }
        // The helper is stopped and joined on every way out, also when a progress handler throws.
        struct Joiner {
            std::atomic<bool>& Failed;
            std::jthread& Helper;
            ~Joiner() {
                if (!Helper.joinable()) return;
                Failed.store(true);
                Helper.join();
            }
        } joiner{failed, helper};
        work(reportProgress);
        if (helper.joinable()) helper.join();
    }
    reportProgress();
    // The strip-by-strip path goes on from the first strip that is not decoded.
    p.StripCursor = static_cast<uint32_t>(prefix);
    p.RowCursor = reported;
    return prefix == strips.size();
}

// Uncompressed strips are read in pieces of about PieceBytes, or straight into the scan lines,
// each only as far as the file holds it. Once a strip's data is exhausted, its remaining rows
// are blank.
void TTIFFGraphic::DecodePlainStrip(TStream& stream, uint32_t rows, std::vector<std::vector<uint8_t>>& buffers) {
    TImageProperties& p = Properties;
    const size_t units = (rows + UnitRows() - 1) / UnitRows();
    if (DirectRows) {
        uint8_t* target = ScanLine(static_cast<int32_t>(p.RowCursor));
        const size_t size = units * PlaneRowBytes;
        size_t got = 0;
        if (p.StripCursor < StripOffsets.size())
            got = Window->ReadInto(SegmentPosition(stream, p.StripCursor), target, size);
        if (got < size && p.StripCursor < StripOffsets.size()) EndedEarly = true;
        if (ReverseFill) ReverseBitOrder(target, got);
        std::fill(target + got, target + size, uint8_t{0});
        AdvanceRows(rows);
        return;
    }
    const uint8_t* memory = StreamMemory(stream);
    const size_t pieceUnits = std::clamp<size_t>(PieceBytes / std::max<size_t>(PlaneRowBytes, 1), 1, units);
    const uint8_t* planes[4] = {};
    for (size_t done = 0; done < units; done += pieceUnits) {
        const size_t count = std::min(pieceUnits, units - done);
        const size_t size = count * PlaneRowBytes;
        bool any = false;
        for (uint32_t plane = 0; plane < PlaneCount; ++plane) {
            std::vector<uint8_t>& buffer = buffers[plane];
            const size_t strip = size_t{plane} * StripsPerPlane + p.StripCursor;
            if (strip >= StripOffsets.size()) {
                buffer.assign(size, 0);
                planes[plane] = buffer.data();
                continue;
            }
            const uint64_t position = static_cast<uint64_t>(SegmentPosition(stream, strip)) + done * PlaneRowBytes;
            if (memory != nullptr && !ReverseFill && Window->Existing(position, size) == size) {
                planes[plane] = Window->ReadRange(position, size).data();
                any = true;
                continue;
            }
            if (buffer.size() < size) buffer.resize(size);
            const size_t got = Window->ReadInto(position, buffer.data(), size);
            if (got < size) EndedEarly = true;
            if (ReverseFill) ReverseBitOrder(buffer.data(), got);
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin() + static_cast<std::ptrdiff_t>(size), uint8_t{0});
            any |= got > 0;
            planes[plane] = buffer.data();
        }
        const uint32_t doneRows = static_cast<uint32_t>(done * UnitRows());
        if (!any) {
            BlankRows(rows - doneRows);
            return;
        }
        TransferUnits(planes, std::min(static_cast<uint32_t>(count * UnitRows()), rows - doneRows));
    }
}

// A compressed strip is decoded whole, into the scan lines where its rows need no conversion,
// otherwise into buffers no larger than its packed data can fill; the rows beyond are blank.
void TTIFFGraphic::DecodePackedStrip(TStream& stream, TDecoder* decoder, uint32_t rows,
                                     std::vector<std::vector<uint8_t>>& buffers) {
    TImageProperties& p = Properties;
    const size_t units = (rows + UnitRows() - 1) / UnitRows();
    const size_t stripBytes = units * PlaneRowBytes;
    if (DirectRows) {
        UnpackStrip(stream, decoder, p.StripCursor, ScanLine(static_cast<int32_t>(p.RowCursor)), stripBytes,
                    stripBytes, rows);
        AdvanceRows(rows);
        return;
    }
    uint64_t packed = 0;
    for (uint32_t plane = 0; plane < PlaneCount; ++plane)
        packed = std::max(packed, PackedStripSize(stream, size_t{plane} * StripsPerPlane + p.StripCursor, stripBytes, rows));
    const size_t filled = static_cast<size_t>(std::min<uint64_t>(units, MostUnitsFrom(packed, PlaneRowBytes)));
    if (filled < units && !WarnsItself(decoder)) EndedEarly = true;
    const uint8_t* planes[4] = {};
    for (uint32_t plane = 0; plane < PlaneCount; ++plane) {
        const size_t strip = size_t{plane} * StripsPerPlane + p.StripCursor;
        std::vector<uint8_t>& buffer = buffers[plane];
        const size_t size = filled * PlaneRowBytes;
        if (buffer.size() < size) buffer.resize(size);
        if (strip < StripOffsets.size()) UnpackStrip(stream, decoder, strip, buffer.data(), size, stripBytes, rows);
        else std::fill_n(buffer.data(), size, uint8_t{0});
        planes[plane] = buffer.data();
    }
    const uint32_t filledRows = std::min(static_cast<uint32_t>(filled * UnitRows()), rows);
    if (filledRows > 0) TransferUnits(planes, filledRows);
    BlankRows(rows - filledRows);
}

void TTIFFGraphic::TransferUnits(const uint8_t* const* planes, uint32_t rows) {
    if (ChromaBlocks) TransferChromaBlocks(planes[0], rows);
    else TransferRows(planes, rows);
}

// Rows whose data the file does not hold show what zero samples convert to: one such row is
// converted, and copied to the others.
void TTIFFGraphic::BlankRows(uint32_t rows) {
    if (rows == 0) return;
    const size_t size = std::max<size_t>(PlaneRowBytes, Properties.RowBytes);
    if (ZeroRow.size() < size) ZeroRow.assign(size, 0);
    const uint8_t* planes[4] = {ZeroRow.data(), ZeroRow.data(), ZeroRow.data(), ZeroRow.data()};
    const auto first = static_cast<int32_t>(Properties.RowCursor);
    if (ChromaBlocks) {
        // Zero blocks spread to zero samples.
        const uint8_t* rowPlanes[1] = {ZeroRow.data()};
        TransferRows(rowPlanes, 1);
    } else {
        TransferRows(planes, 1);
    }
    for (uint32_t row = 1; row < rows; ++row) {
        std::memcpy(ScanLine(static_cast<int32_t>(Properties.RowCursor)), ScanLine(first), RowStride());
        ++Properties.RowCursor;
        ProgressRow(static_cast<int32_t>(Properties.RowCursor), Properties.Height);
    }
}

void TTIFFGraphic::AdvanceRows(uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row) {
        ++Properties.RowCursor;
        ProgressRow(static_cast<int32_t>(Properties.RowCursor), Properties.Height);
    }
}

// The LZW and JPEG decoders say themselves when their data ends early.
bool TTIFFGraphic::WarnsItself(TDecoder* decoder) {
    return dynamic_cast<TLZWDecoder*>(decoder) != nullptr || dynamic_cast<TTIFFJPEGDecoder*>(decoder) != nullptr;
}

// The most packed bytes the image's decoder takes for a strip or tile of `unpackedSize`
// bytes in `rows` rows, with room to spare over what any writer produces; a strip whose byte
// count claims more is read only that far.
uint64_t TTIFFGraphic::MostPackedBytes(uint64_t unpackedSize, uint32_t rows) const {
    switch (Properties.Compression) {
        case CompressionKind::PackBits: return unpackedSize + unpackedSize / 64 + 2 * uint64_t{rows} + 256;
        case CompressionKind::Deflate: return unpackedSize + unpackedSize / 64 + 1024;
        case CompressionKind::Lzw: return 2 * unpackedSize + 1024;
        case CompressionKind::ThunderScan: return 4 * unpackedSize + 1024;
        case CompressionKind::FaxGroup3:
        case CompressionKind::FaxGroup4:
        case CompressionKind::FaxHuffmanRle:
        case CompressionKind::FaxHuffmanRleWord: return 16 * unpackedSize + 8 * uint64_t{rows} + 4096;
        // Whole 16-row blocks of up to 8 bytes a sample after byte stuffing, and the tables.
        case CompressionKind::Jpeg: return 8 * (unpackedSize + 16 * (uint64_t{SegmentRowBytes} + 64)) + 16384;
        default: return unpackedSize;
    }
}

// The most units (rows, or block rows) of `unitBytes` that `packed` bytes can decode to.
uint64_t TTIFFGraphic::MostUnitsFrom(uint64_t packed, size_t unitBytes) const {
    const auto units = [&](uint64_t bytes) { return bytes / std::max<size_t>(unitBytes, 1) + 1; };
    switch (Properties.Compression) {
        // A run of 128 bytes from two.
        case CompressionKind::PackBits: return units(64 * packed + 128);
        // Deflate reaches at most 1032 to 1.
        case CompressionKind::Deflate: return units(1032 * packed + 1024);
        // Each code of nine or more bits gives a string of at most 4096 bytes.
        case CompressionKind::Lzw: return units(4096 * (packed + 1));
        // A run code gives at most 63 four-bit pixels.
        case CompressionKind::ThunderScan: return units(32 * packed + 64);
        // A row takes at least one bit.
        case CompressionKind::FaxGroup3:
        case CompressionKind::FaxGroup4:
        case CompressionKind::FaxHuffmanRle:
        case CompressionKind::FaxHuffmanRleWord: return 8 * packed + 1;
        default: return UINT64_MAX;
    }
}

// Tiles are decoded one row of tiles (a band) at a time, each tile through the decoder the
// strips use. Each row of a tile goes through the colour manager straight into its place in
// the scan line, cut where the picture ends. Subsampled YCbCr blocks are first laid side by
// side into block rows of the picture's width, which are then spread like a strip's. A tile
// must start on a whole byte of the stored rows and of the scan lines (and on a whole block
// of subsampled YCbCr data), which holds for every tile width the format allows (multiples of
// 16); other tile sizes are read where it holds too.
void TTIFFGraphic::CheckTiles() {
    const TImageProperties& p = Properties;
    const uint32_t height = static_cast<uint32_t>(p.Height);
    const uint32_t tileWidth = p.TileWidth, tileLength = p.TileLength;
    // Bits of one pixel of one plane, or of one block of subsampled YCbCr data.
    const uint64_t unitBits = ChromaBlocks ? uint64_t{8} * (ChromaH * ChromaV + 2)
                                           : uint64_t{p.BitsPerSample} * SamplesPerPlane;
    const uint32_t unitWidth = ChromaBlocks ? ChromaH : 1;
    const uint64_t unitsAcross = uint64_t{tileWidth} / unitWidth;
    if (tileWidth % unitWidth != 0 || tileLength % UnitRows() != 0 || unitsAcross * unitBits % 8 != 0 ||
        uint64_t{tileWidth} * BitsPerPixelOf(PixelFormat()) % 8 != 0)
        RaiseInvalid();
    TileRowBytes = unitsAcross * unitBits / 8;
    const uint64_t bandUnits = (uint64_t{std::min(tileLength, height)} + UnitRows() - 1) / UnitRows();
    const uint64_t limit = TBitmap::MaxPixelBytes();
    if (TileRowBytes * bandUnits > limit || (ChromaBlocks && PlaneRowBytes * bandUnits > limit))
        RaiseTooLarge(p.Width, p.Height);
}

void TTIFFGraphic::DecodeTiles(TStream& stream, TDecoder* decoder) {
    TImageProperties& p = Properties;
    const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
    const uint32_t tileWidth = p.TileWidth, tileLength = p.TileLength;
    const uint32_t unitRows = UnitRows();
    const uint64_t tileRowBytes = TileRowBytes;
    const uint64_t across = (uint64_t{width} + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t{height} + tileLength - 1) / tileLength;
    const uint64_t tilesPerPlane = across * down;

    p.RowCursor = 0;
    p.StripCursor = 0;
    p.StripTotal = static_cast<uint32_t>(StripOffsets.size());
    std::vector<std::vector<uint8_t>> tileBuffers(PlaneCount);
    std::vector<uint8_t> blockRows;
    const uint8_t* planes[4] = {};
    size_t filled[4] = {};
    if (ZeroRow.size() < tileRowBytes) ZeroRow.assign(static_cast<size_t>(tileRowBytes), 0);
    for (uint64_t band = 0; band < down; ++band) {
        const uint32_t rows = std::min(tileLength, height - p.RowCursor);
        const size_t units = (rows + unitRows - 1) / unitRows;
        SetSegment(tileWidth, tileLength, static_cast<size_t>(tileRowBytes));
        if (ChromaBlocks) blockRows.assign(units * PlaneRowBytes, 0);
        for (uint64_t column = 0; column < across; ++column) {
            for (uint32_t plane = 0; plane < PlaneCount; ++plane) {
                const uint64_t tile = plane * tilesPerPlane + band * across + column;
                planes[plane] = LoadTile(stream, decoder, static_cast<size_t>(std::min<uint64_t>(tile, SIZE_MAX)),
                                         units, static_cast<size_t>(tileRowBytes), tileBuffers[plane], filled[plane]);
                if (tile < StripOffsets.size()) ++p.StripCursor;
            }
            if (!ChromaBlocks) {
                const uint32_t left = static_cast<uint32_t>(column * tileWidth);
                TranslateTile(planes, filled, static_cast<size_t>(tileRowBytes), rows, left,
                              std::min(tileWidth, width - left));
                continue;
            }
            const size_t offset = static_cast<size_t>(column * tileRowBytes);
            const size_t length = std::min(static_cast<size_t>(tileRowBytes), PlaneRowBytes - offset);
            for (size_t unit = 0; unit < filled[0]; ++unit)
                std::memcpy(blockRows.data() + unit * PlaneRowBytes + offset, planes[0] + unit * tileRowBytes, length);
        }
        if (ChromaBlocks) TransferChromaBlocks(blockRows.data(), rows);
        else FinishRows(rows);
    }
}

// The rows of one tile, `count` pixels each, into the scan lines of the band that starts at
// RowCursor, from pixel `left` on (which starts on a whole byte of the scan line).
void TTIFFGraphic::TranslateTile(const uint8_t* const* planes, const size_t* filled, size_t rowBytes, uint32_t rows,
                                 uint32_t left, uint32_t count) {
    const size_t offset = size_t{left} * BitsPerPixelOf(PixelFormat()) / 8;
    const uint8_t* rowPlanes[4] = {};
    for (uint32_t row = 0; row < rows; ++row) {
        // Rows beyond a tile's data are zero samples.
        for (uint32_t plane = 0; plane < PlaneCount; ++plane)
            rowPlanes[plane] = row < filled[plane] ? planes[plane] + row * rowBytes : ZeroRow.data();
        Converter.TranslateRow(std::span<const uint8_t* const>(rowPlanes, PlaneCount),
                               ScanLine(static_cast<int32_t>(Properties.RowCursor + row)) + offset, count, 0xFF);
    }
}

// Rows that the tiles have filled: their padding cleared, the cursor and progress moved on.
void TTIFFGraphic::FinishRows(uint32_t rows) {
    const size_t used = (size_t{BitsPerPixelOf(PixelFormat())} * static_cast<uint32_t>(Width()) + 7) / 8;
    const size_t padding = RowStride() - std::min(used, RowStride());
    for (uint32_t row = 0; row < rows; ++row) {
        if (padding > 0) std::memset(ScanLine(static_cast<int32_t>(Properties.RowCursor)) + used, 0, padding);
        ++Properties.RowCursor;
        ProgressRow(static_cast<int32_t>(Properties.RowCursor), Properties.Height);
    }
}

// The stream position of a strip's or tile's data, or the stream's end for an offset beyond it.
int64_t TTIFFGraphic::SegmentPosition(TStream&, size_t strip) const {
    const int64_t size = Window->Size();
    const int64_t start = std::min<int64_t>(StartPosition, size);
    const uint64_t offset = StripOffsets[strip];
    return offset < static_cast<uint64_t>(size - start) ? start + static_cast<int64_t>(offset) : size;
}

// The bytes a strip claims: its StripByteCounts value or, where the list has none for it, up
// to the next strip's offset or else (UINT64_MAX) to the end of the stream.
uint64_t TTIFFGraphic::ClaimedStripSize(size_t strip) const {
    if (strip < StripByteCounts.size()) return StripByteCounts[strip];
    if (strip + 1 < StripOffsets.size() && StripOffsets[strip + 1] > StripOffsets[strip])
        return StripOffsets[strip + 1] - StripOffsets[strip];
    return UINT64_MAX;
}

// The bytes of a strip that its decoder is given: what it claims, as far as the stream holds
// it and the decoder can take for `unpackedSize` bytes in `rows` rows.
uint64_t TTIFFGraphic::PackedStripSize(TStream& stream, size_t strip, uint64_t unpackedSize, uint32_t rows) const {
    if (strip >= StripOffsets.size()) return 0;
    const uint64_t count = std::min(ClaimedStripSize(strip), MostPackedBytes(unpackedSize, rows));
    return Window->Existing(static_cast<uint64_t>(SegmentPosition(stream, strip)), count);
}

// Answers the unpacked rows of one tile of `units` rows (block rows for subsampled YCbCr
// data) of `unitBytes`: straight from the stream's memory where no decoder and no copy is
// needed, otherwise in `buffer`. `filled` gives how many of the units the tile's data can
// reach: only those are held, the part of them that the data does not reach being zero.
const uint8_t* TTIFFGraphic::LoadTile(TStream& stream, TDecoder* decoder, size_t tile, size_t units,
                                      size_t unitBytes, std::vector<uint8_t>& buffer, size_t& filled) {
    filled = 0;
    if (tile >= StripOffsets.size() || unitBytes == 0) return ZeroRow.data();
    const size_t size = units * unitBytes;
    const auto position = static_cast<uint64_t>(SegmentPosition(stream, tile));
    if (decoder == nullptr) {
        const auto existing = static_cast<size_t>(Window->Existing(position, size));
        if (existing < size) EndedEarly = true;
        filled = (existing + unitBytes - 1) / unitBytes;
        if (StreamMemory(stream) != nullptr && !ReverseFill && existing == size)
            return Window->ReadRange(position, size).data();
        const size_t held = filled * unitBytes;
        if (buffer.size() < held) buffer.resize(held);
        const size_t got = Window->ReadInto(position, buffer.data(), existing);
        if (ReverseFill) ReverseBitOrder(buffer.data(), got);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin() + static_cast<std::ptrdiff_t>(held),
                  uint8_t{0});
        return buffer.data();
    }
    const uint32_t rows = JpegParameters.SegmentRows;
    filled = static_cast<size_t>(std::min<uint64_t>(units, MostUnitsFrom(PackedStripSize(stream, tile, size, rows), unitBytes)));
    if (filled < units && !WarnsItself(decoder)) EndedEarly = true;
    const size_t held = filled * unitBytes;
    // The buffer is kept from tile to tile.
    if (buffer.size() < std::max<size_t>(held, 1)) buffer.resize(std::max<size_t>(held, 1));
    UnpackStrip(stream, decoder, tile, buffer.data(), held, size, rows);
    return buffer.data();
}

// Decodes one strip or tile of `stripBytes` unpacked bytes in `rows` rows into `target`,
// which has room for `unpackedSize` of them. Only the part the decoder leaves unwritten is
// cleared, so that data ending early shows zero there. Data cut short by the end of the file
// is noted in EndedEarly, where the decoder does not say so itself.
void TTIFFGraphic::UnpackStrip(TStream& stream, TDecoder* decoder, size_t strip, uint8_t* target,
                               size_t unpackedSize, uint64_t stripBytes, uint32_t rows) {
    const auto position = static_cast<uint64_t>(SegmentPosition(stream, strip));
    const uint64_t claimed = ClaimedStripSize(strip);
    const bool cut = claimed != UINT64_MAX && Window->Existing(position, claimed) < claimed;
    std::span<const uint8_t> packed = Window->ReadRange(position, PackedStripSize(stream, strip, stripBytes, rows));
    static constexpr uint8_t None = 0;
    const uint8_t* source = packed.empty() ? &None : packed.data();
    if (ReverseFill) {
        PackedBuffer.assign(packed.begin(), packed.end());
        ReverseBitOrder(PackedBuffer.data(), PackedBuffer.size());
        source = PackedBuffer.empty() ? &None : PackedBuffer.data();
    }
    const size_t sourceBytes = packed.size();
    auto* inflater = dynamic_cast<TLZ77Decoder*>(decoder);
    auto* packBits = dynamic_cast<TPackbitsRLEDecoder*>(decoder);
    // The fax and LZW decoders clear their whole target themselves.
    const bool clearsItself =
        dynamic_cast<TCCITTDecoder*>(decoder) != nullptr || dynamic_cast<TLZWDecoder*>(decoder) != nullptr;
    if (inflater == nullptr && packBits == nullptr && !clearsItself) std::fill_n(target, unpackedSize, uint8_t{0});
    const auto packedCount = static_cast<int32_t>(std::min<size_t>(sourceBytes, std::numeric_limits<int32_t>::max()));
    decoder->Unpack(source, sourceBytes, target, unpackedSize, packedCount, static_cast<int32_t>(unpackedSize));
    size_t written = unpackedSize;
    if (inflater != nullptr) written = unpackedSize - std::min(inflater->AvailableOutput(), unpackedSize);
    if (packBits != nullptr) written = std::min(packBits->BytesWritten(), unpackedSize);
    // Deflate data that stops before its end without an error has run out.
    const bool starved = inflater != nullptr && inflater->InflateResult() == 0 && inflater->AvailableInput() == 0;
    // A failed inflate leaves its output count unknown: clear all of it.
    if (inflater != nullptr && inflater->InflateResult() < 0) written = 0;
    std::fill(target + written, target + unpackedSize, uint8_t{0});
    if (UndoPredictor) UndoPredictorRows(target, unpackedSize);
    if (WarnsItself(decoder)) return;
    if (inflater != nullptr || packBits != nullptr) {
        if (written < unpackedSize && (cut || starved || packBits != nullptr)) EndedEarly = true;
    } else if (cut) {
        EndedEarly = true;
    }
}

void TTIFFGraphic::UndoPredictorRows(uint8_t* data, size_t size) const {
    const bool bigEndian = (Properties.ImageFlags & BigEndianData) != 0;
    for (size_t at = 0; at + SegmentRowBytes <= size; at += SegmentRowBytes)
        UndoHorizontalPredictor(data + at, SegmentRowBytes, SegmentWidth, PredictorSamples, Properties.BitsPerSample,
                                bigEndian);
}

void TTIFFGraphic::TransferRows(const uint8_t* const* planes, uint32_t rows) {
    const uint8_t* rowPlanes[4] = {};
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t plane = 0; plane < PlaneCount; ++plane) rowPlanes[plane] = planes[plane] + row * PlaneRowBytes;
        ConvertLine(rowPlanes, ScanLine(static_cast<int32_t>(Properties.RowCursor)));
        ++Properties.RowCursor;
        ProgressRow(static_cast<int32_t>(Properties.RowCursor), Properties.Height);
    }
}

// One row of samples, a pointer per plane, into a scan line. The bytes after the last pixel are
// cleared first: a converter may leave pixels (or padding) it does not write.
void TTIFFGraphic::ConvertLine(const uint8_t* const* planes, uint8_t* line) {
    const size_t used = (size_t{BitsPerPixelOf(PixelFormat())} * static_cast<uint32_t>(Width()) + 7) / 8;
    if (used < RowStride()) std::memset(line + used, 0, RowStride() - used);
    Converter.TranslateRow(std::span<const uint8_t* const>(planes, PlaneCount), line,
                           static_cast<uint32_t>(Properties.Width), 0xFF);
}

void TTIFFGraphic::TransferChromaBlocks(const uint8_t* data, uint32_t rows) {
    const uint32_t width = static_cast<uint32_t>(Properties.Width);
    const uint32_t blockSize = ChromaH * ChromaV + 2;
    const size_t rowBytes = Properties.RowBytes;
    for (uint32_t first = 0; first < rows; first += ChromaV, data += PlaneRowBytes) {
        const uint8_t* block = data;
        for (uint32_t x0 = 0; x0 < width; x0 += ChromaH, block += blockSize) {
            const uint8_t cb = block[blockSize - 2], cr = block[blockSize - 1];
            for (uint32_t dy = 0; dy < ChromaV; ++dy)
                for (uint32_t dx = 0; dx < ChromaH && x0 + dx < width; ++dx) {
                    uint8_t* pixel = ChromaRows.data() + dy * rowBytes + size_t{x0 + dx} * 3;
                    pixel[0] = block[dy * ChromaH + dx];
                    pixel[1] = cb;
                    pixel[2] = cr;
                }
        }
        const uint8_t* rowPlanes[1] = {};
        for (uint32_t dy = 0; dy < ChromaV && first + dy < rows; ++dy) {
            rowPlanes[0] = ChromaRows.data() + dy * rowBytes;
            TransferRows(rowPlanes, 1);
        }
    }
}

}  // namespace kestrova
