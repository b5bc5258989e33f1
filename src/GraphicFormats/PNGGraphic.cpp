#include "PNGGraphic.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "GraphicStrings/GraphicStrings.h"
#include "PNGChunkCrc.h"
#include "PNGRowFilter.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "StreamMemory.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPNGGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "PNG";
constexpr std::array<uint8_t, 8> Signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t IhdrSize = 13;
constexpr float GammaScale = 100000.0f;
constexpr float MonitorGamma = 2.2f;

enum ColorType : uint8_t { Grey = 0, Truecolor = 2, IndexedColor = 3, GreyAlpha = 4, TruecolorAlpha = 6 };

// The Adam7 passes: where each starts, how far it steps, and which columns of each group of
// eight it fills (bit 7 = the group's first column).
struct Adam7Pass {
    uint32_t FirstRow, FirstColumn, RowStep, ColumnStep;
    uint8_t Mask;
};
constexpr Adam7Pass Adam7[7] = {
    {0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
    {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF},
};

// A colour from a 16-bit sample of a file of the given depth: 16-bit samples scaled to 8 bits,
// the others by their low byte.
uint8_t SampleByte(uint16_t value, uint8_t bitDepth) {
    return bitDepth == 16 ? static_cast<uint8_t>(uint32_t{value} * 255 / 65535) : static_cast<uint8_t>(value);
}

[[noreturn]] void RaiseTooLarge(int32_t width, int32_t height) {
    throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge, {FormatName, width, height}));
}

// Bytes of a stored row of `pixels` pixels, the filter-type byte included.
uint64_t StoredRowSize(uint64_t pixels, uint8_t bitDepth, size_t groupBytes) {
    return (pixels * bitDepth + 7) / 8 * groupBytes + 1;
}

constexpr uint32_t ChunkCaseMask = 0xDFDFDFDF;

// Chunk names compare with bit 5 of every letter ignored, so letter case does not matter.
bool SameChunkType(const uint8_t* type, const char* name) {
    const uint32_t wanted = ReadU32BE(reinterpret_cast<const uint8_t*>(name));
    return (ReadU32BE(type) & ChunkCaseMask) == (wanted & ChunkCaseMask);
}

// Deflate cannot expand its input by more than this factor (258-byte matches in codes of
// a few bits), so image data smaller than the rows it must give over this is cut short.
constexpr uint64_t MaxDeflateRatio = 1032;

}  // namespace

bool TPNGGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= static_cast<int64_t>(Signature.size())) return false;
    std::array<uint8_t, 8> bytes{};
    const int64_t read = stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(position);
    return read == static_cast<int64_t>(bytes.size()) && bytes == Signature;
}

bool TPNGGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    SourceStream = &stream;
    StreamMemory = kestrova::StreamMemory(stream);

    std::array<uint8_t, 8> signature{};
    stream.ReadBuffer(signature.data(), static_cast<int64_t>(signature.size()));
    if (signature != Signature) return false;
    FetchChunkHeader();
    if (!MatchChunkType("IHDR")) return false;
    Properties.ImageFlags |= BigEndianData;
    FetchChunkBody();
    if (!TakeIhdr()) return false;

    for (;;) {
        FetchChunkHeader();
        if (MatchChunkType("gAMA")) {
            FetchChunkBody();
            if (ChunkHeader.Length >= 4) Properties.Gamma = static_cast<float>(ReadU32BE(ChunkStart)) / GammaScale;
            return true;
        }
        const bool end = MatchChunkType("IEND");
        SkipChunk();
        if (end) return true;
    }
}

// Takes the current chunk's data as IHDR and fills the properties; false for a record too
// short or a size that is zero or beyond the 31 bits the format allows.
bool TPNGGraphic::TakeIhdr() {
    if (ChunkHeader.Length < IhdrSize) return false;
    const uint8_t* data = ChunkStart;
    Ihdr.Width = ReadU32BE(data);
    Ihdr.Height = ReadU32BE(data + 4);
    Ihdr.BitDepth = data[8];
    Ihdr.ColorType = data[9];
    Ihdr.CompressionMethod = data[10];
    Ihdr.FilterMethod = data[11];
    Ihdr.InterlaceMethod = data[12];
    if (Ihdr.Width == 0 || Ihdr.Height == 0 || Ihdr.Width > INT32_MAX || Ihdr.Height > INT32_MAX) return false;

    Properties.Width = static_cast<int32_t>(Ihdr.Width);
    Properties.Height = static_cast<int32_t>(Ihdr.Height);
    Properties.Compression = Ihdr.CompressionMethod == 0 ? CompressionKind::Deflate : CompressionKind::Unspecified;
    Properties.BitsPerSample = Ihdr.BitDepth;
    switch (Ihdr.ColorType) {
        case Grey: Properties.Scheme = ColorScheme::Gray; break;
        case Truecolor: Properties.Scheme = ColorScheme::RGB; break;
        case IndexedColor: Properties.Scheme = ColorScheme::Indexed; break;
        case GreyAlpha: Properties.Scheme = ColorScheme::GrayAlpha; break;
        case TruecolorAlpha: Properties.Scheme = ColorScheme::RGBA; break;
        default: Properties.Scheme = ColorScheme::Unknown; break;
    }
    Properties.SamplesPerPixel = Properties.Scheme == ColorScheme::RGB    ? 3
                                 : Properties.Scheme == ColorScheme::RGBA ? 4
                                                                          : 1;
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.SamplesPerPixel * Properties.BitsPerSample);
    Properties.PngFilterMethod = Ihdr.FilterMethod;
    Properties.IsInterlaced = Ihdr.InterlaceMethod != 0;
    Properties.HasAlphaChannel = Properties.Scheme == ColorScheme::GrayAlpha ||
                                 Properties.Scheme == ColorScheme::RGBA || Properties.Scheme == ColorScheme::BGRA;
    return true;
}

void TPNGGraphic::FetchChunkHeader() {
    std::array<uint8_t, 8> bytes{};
    SourceStream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ChunkHeader.Length = ReadU32BE(bytes.data());
    std::copy_n(bytes.begin() + 4, 4, ChunkHeader.Type.begin());
    RunningCrc = static_cast<uint32_t>(crc32(0, ChunkHeader.Type.data(), 4));
}

// Reads the current chunk's data and its CRC. A length beyond the stream's end fails as the
// read would, before anything is allocated for it; one past 31 bits is no PNG chunk.
void TPNGGraphic::FetchChunkBody() {
    TStream& stream = *SourceStream;
    const uint32_t length = ChunkHeader.Length;
    if (length > INT32_MAX) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    if (int64_t{length} > stream.Remaining()) throw EReadError("Stream read error");
    if (StreamMemory) {
        ChunkStart = StreamMemory + stream.Position();
        stream.Seek(length, SeekOrigin::Current);
    } else {
        if (ChunkBuffer.size() < length) ChunkBuffer.resize(length);
        stream.ReadBuffer(ChunkBuffer.data(), length);
        ChunkStart = ChunkBuffer.data();
    }
    std::array<uint8_t, 4> stored{};
    stream.ReadBuffer(stored.data(), static_cast<int64_t>(stored.size()));
    RunningCrc = ChunkCrc32(RunningCrc, ChunkStart, length);
    if (RunningCrc != ReadU32BE(stored.data())) RaiseInvalidImageFmt(GraphicStrings::gesInvalidCRC, {FormatName});
}

bool TPNGGraphic::MatchChunkType(const char* name) const { return SameChunkType(ChunkHeader.Type.data(), name); }

void TPNGGraphic::SkipChunk() { SourceStream->Seek(int64_t{ChunkHeader.Length} + 4, SeekOrigin::Current); }

void TPNGGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    Inflater.reset();
    SourceStream = &stream;
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    stream.SetPosition(start + static_cast<int64_t>(Signature.size()));
    ProgressStart(GraphicStrings::gesPreparing);
    PaletteHandle.clear();
    HasPalette = false;
    KeyColor = clNone;
    FillColor = clWhite;
    LayoutDeclared = false;
    ImageDataSeen = false;
    DataEndedEarly = false;
    RowsComplete = false;
    try {
        FetchChunkHeader();
        // 16-bit samples arrive big-endian. Gamma applies only when this file asks for it.
        Converter.SourceFlags = SwapSampleBytes;
        Converter.TargetFlags &= static_cast<ConversionFlags>(~UseGammaTable);
        FetchChunkBody();
        TakeIhdr();
        if (Properties.Compression != CompressionKind::Deflate)
            RaiseInvalidImageFmt(GraphicStrings::gesUnsupportedFeature, {GraphicStrings::gesCompressionScheme, FormatName});
        Inflater = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
        Inflater->BeginUnpack();
        ReadChunks();
    } catch (...) {
        FinishLoad(false);
        throw;
    }
    FinishLoad(true);
    if (DataEndedEarly) ReportDataEndsEarly(FormatName);
}

// The common ending of every load: the inflater is ended and freed, the chunk buffer freed
// and the last stage closed. After a failure the inflater is ended without raising again.
void TPNGGraphic::FinishLoad(bool raiseErrors) {
    std::unique_ptr<TLZ77Decoder> inflater = std::move(Inflater);
    bool endFailed = false;
    if (inflater && raiseErrors) {
        try {
            inflater->EndUnpack();
        } catch (const EGraphicCompression&) {
            endFailed = true;
        }
    }
    inflater.reset();
    ChunkBuffer = std::vector<uint8_t>();
    ChunkStart = nullptr;
    IdatCursor = nullptr;
    IdatRemaining = 0;
    StreamMemory = nullptr;
    ProgressEnd();
    if (endFailed) throw EGraphicCompression(GraphicStrings::gesLZ77Error);
}

void TPNGGraphic::ReadChunks() {
    for (;;) {
        FetchChunkHeader();
        if (MatchChunkType("IDAT")) {
            ProgressEnd();
            DecodeImageData();
            ImageDataSeen = true;
            if (TreatOtherChunk()) break;
        } else if (MatchChunkType("PLTE")) {
            ReadPalette();
        } else if (MatchChunkType("gAMA")) {
            ReadGamma();
        } else if (MatchChunkType("bKGD")) {
            ReadFillColor();
        } else if (MatchChunkType("tRNS")) {
            ReadKeyColor();
        } else if (TreatOtherChunk()) {
            break;
        }
    }
    // A file without image data has no picture to show.
    if (!ImageDataSeen) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
}

// Skips the current chunk; true at IEND. Raises for a critical chunk this reader does not know.
bool TPNGGraphic::TreatOtherChunk() {
    SkipChunk();
    if (MatchChunkType("IEND")) return true;
    if (IsCriticalChunk()) RaiseInvalidImage(GraphicStrings::gesUnknownCriticalChunk);
    return false;
}

void TPNGGraphic::ReadPalette() {
    if (ChunkHeader.Length % 3 != 0) RaiseInvalidImageFmt(GraphicStrings::gesInvalidPalette, {FormatName});
    FetchChunkBody();
    // A palette after the image data would change the layout of a picture already decoded.
    if (Ihdr.ColorType != IndexedColor || ImageDataSeen) return;
    PixelStride = DeclareSampleLayout(Ihdr.ColorType, Ihdr.BitDepth);
    const uint8_t* table[1] = {ChunkStart};
    PaletteHandle = Converter.BuildPalette(table, PaletteLayout::Chunky8x3, ChunkHeader.Length / 3, false);
    HasPalette = true;
}

void TPNGGraphic::ReadGamma() {
    FetchChunkBody();
    if (ChunkHeader.Length < 4) return;
    ConfigureFullGammaTable(static_cast<float>(ReadU32BE(ChunkStart)) / GammaScale);
    Converter.TargetFlags |= UseGammaTable;
    Properties.ImageFlags |= GammaCorrected;
}

// Every use of the gamma table here indexes it with 8-bit values (palette entries, grey ramp
// levels, 8-bit and reduced 16-bit samples), so the table is built over all 256 of them,
// whatever sample sizes the colour manager holds at this moment.
void TPNGGraphic::ConfigureFullGammaTable(float sourceGamma) {
    const uint8_t sourceBits = Converter.SourceSampleBits();
    const uint8_t targetBits = Converter.TargetSampleBits();
    Converter.SetSourceSampleBits(8);
    Converter.SetTargetSampleBits(8);
    Converter.ConfigureGamma(sourceGamma, MonitorGamma);
    Converter.SetSourceSampleBits(sourceBits);
    Converter.SetTargetSampleBits(targetBits);
}

// Declares the colour manager's layouts and the bitmap format for a colour type and bit
// depth; answers the bytes of one complete pixel (at least 1).
int32_t TPNGGraphic::DeclareSampleLayout(uint8_t colorType, uint8_t bitDepth) {
    const bool lowDepth = bitDepth == 1 || bitDepth == 2 || bitDepth == 4;
    const bool wideDepth = bitDepth == 8 || bitDepth == 16;
    ColorScheme source = ColorScheme::Unknown, target = ColorScheme::Unknown;
    uint8_t samples = 1;
    // Bitmaps have no 2-bit format: 2-bit samples are widened to 4 bits.
    uint8_t targetBits = bitDepth == 2 ? 4 : bitDepth;
    BitmapFormat format = BitmapFormat::DeviceDependent;  // the target layout's format
    bool greyPalette = false;
    int32_t stride = 1;
    switch (colorType) {
        case Grey:
            if (!lowDepth && !wideDepth) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
            source = target = ColorScheme::Gray;
            if (bitDepth == 16) targetBits = 8;
            greyPalette = true;
            stride = (bitDepth + 7) / 8;
            break;
        case Truecolor:
            if (!wideDepth) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
            source = ColorScheme::RGB, target = ColorScheme::BGR, samples = 3, targetBits = 8;
            format = BitmapFormat::Rgb24;
            stride = bitDepth * 3 / 8;
            break;
        case IndexedColor:
            if (!lowDepth && bitDepth != 8) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
            source = target = ColorScheme::Indexed;
            break;
        case GreyAlpha:
            if (!wideDepth) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
            source = ColorScheme::GrayAlpha, target = ColorScheme::Indexed, targetBits = 8;
            format = BitmapFormat::Indexed8;
            greyPalette = true;
            stride = bitDepth * 2 / 8;
            break;
        case TruecolorAlpha:
            if (!wideDepth) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
            source = ColorScheme::RGBA, target = ColorScheme::BGRA, samples = 4, targetBits = 8;
            format = BitmapFormat::Rgb32;
            stride = bitDepth * 4 / 8;
            break;
        default:
            RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    }
    Converter.SetSourceScheme(source);
    Converter.SetSourceSampleBits(bitDepth);
    Converter.SetSourceSampleCount(samples);
    Converter.SetTargetScheme(target);
    Converter.SetTargetSampleBits(targetBits);
    Converter.SetTargetSampleCount(samples);
    SetPixelFormat(format == BitmapFormat::DeviceDependent ? Converter.BitmapFormatOf(1) : format);
    if (greyPalette) {
        PaletteHandle = Converter.BuildGrayPalette(false);
        HasPalette = true;
    }
    LayoutDeclared = true;
    return stride;
}

void TPNGGraphic::DecodeImageData() {
    ProgressStart(GraphicStrings::gesTransfering);
    if (!LayoutDeclared) PixelStride = DeclareSampleLayout(Ihdr.ColorType, Ihdr.BitDepth);
    // Row sizes count sample groups of 8-bit units: half a pixel's bytes for 16-bit samples.
    const size_t groupBytes = static_cast<size_t>(Ihdr.BitDepth == 16 ? PixelStride / 2 : PixelStride);
    // The two row buffers are held to the bitmap's own limit, before anything is allocated.
    const uint64_t fullRowSize = StoredRowSize(Ihdr.Width, Ihdr.BitDepth, groupBytes);
    if (2 * fullRowSize > TBitmap::MaxPixelBytes()) RaiseTooLarge(Properties.Width, Properties.Height);
    // A second run of IDAT chunks (after other chunks) continues a stream that has ended.
    if (RowsComplete) RaiseInvalidImageFmt(GraphicStrings::gesCompressedDataEndsEarly, {FormatName});
    PrepareBitmap();
    if (StreamMemory && !ImageDataSeen && DecodeWholeImageData(groupBytes, fullRowSize)) {
        RowsComplete = true;
        return;
    }
    // Each row is inflated into the buffer the row above it does not hold.
    std::vector<uint8_t> rows(2 * fullRowSize);
    bool second = false;
    WalkStoredRows(groupBytes, fullRowSize, [&](size_t rowSize) -> uint8_t* {
        if (DataEndedEarly) return nullptr;
        uint8_t* row = rows.data() + (second ? fullRowSize : 0);
        second = !second;
        return InflateRowBytes(row, rowSize) ? row : nullptr;
    });
    RowsComplete = !DataEndedEarly;

    while (MatchChunkType("IDAT")) {
        FetchChunkBody();
        FetchChunkHeader();
    }
}

// A file in memory whose IDAT chunks are sound and hold one zlib stream of exactly the
// picture's rows, with nothing after it, is inflated in one call of libdeflate into one
// buffer, and the rows are unfiltered and converted from there. False leaves the stream
// where it was for the streamed path, which finds and names whatever is wrong (a bad CRC,
// data cut short, extra data), so both paths give the same pictures and the same messages.
// On success the header of the chunk after the image data is current, as after the
// streamed path.
bool TPNGGraphic::DecodeWholeImageData(size_t groupBytes, size_t fullRowSize) {
    TStream& stream = *SourceStream;
    const int64_t streamSize = stream.Size();
    const bool interlaced = Ihdr.InterlaceMethod == 1;
    uint64_t rawSize = 0;
    if (!interlaced) {
        rawSize = uint64_t{Ihdr.Height} * fullRowSize;
    } else {
        for (const Adam7Pass& p : Adam7) {
            if (p.FirstColumn >= Ihdr.Width || p.FirstRow >= Ihdr.Height) continue;
            const uint64_t pixels = (uint64_t{Ihdr.Width} + p.ColumnStep - p.FirstColumn - 1) / p.ColumnStep;
            const uint64_t rows = (uint64_t{Ihdr.Height} - p.FirstRow + p.RowStep - 1) / p.RowStep;
            rawSize += rows * StoredRowSize(pixels, Ihdr.BitDepth, groupBytes);
        }
    }

    // The IDAT chunks from the current one on, each checked as the streamed path checks it.
    std::vector<std::span<const uint8_t>> chunks;
    uint64_t packed = 0;
    int64_t position = stream.Position();
    uint32_t length = ChunkHeader.Length;
    std::array<uint8_t, 4> type = ChunkHeader.Type;
    for (;;) {
        if (length > INT32_MAX || int64_t{length} + 4 > streamSize - position) return false;
        const uint8_t* data = StreamMemory + position;
        const uint32_t crc = ChunkCrc32(static_cast<uint32_t>(crc32(0, type.data(), 4)), data, length);
        if (crc != ReadU32BE(data + length)) return false;
        chunks.emplace_back(data, length);
        packed += length;
        position += int64_t{length} + 4;
        if (streamSize - position < 8) return false;
        length = ReadU32BE(StreamMemory + position);
        std::copy_n(StreamMemory + position + 4, 4, type.begin());
        if (!SameChunkType(type.data(), "IDAT")) break;
        position += 8;
    }
    if (rawSize > packed * MaxDeflateRatio + 64 || rawSize > SIZE_MAX) return false;

    // Both buffers are pixel memory: large ones come in huge pages, where a fresh buffer of
    // 4 KiB pages would spend a good part of the decoding time in page faults.
    PixelBuffer joined;
    std::span<const uint8_t> input = chunks.front();
    if (chunks.size() > 1) {
        joined.Reset(static_cast<size_t>(packed), false);
        uint8_t* to = joined.Data();
        for (const std::span<const uint8_t> chunk : chunks) to = std::copy(chunk.begin(), chunk.end(), to);
        input = {joined.Data(), joined.Size()};
    }
    InflaterPtr inflater = NewInflater();
    if (!inflater) return false;
    // Not cleared: the call below either writes every byte or the buffer is not used.
    PixelBuffer raw;
    raw.Reset(static_cast<size_t>(rawSize), false);
    size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater.get(), input.data(), input.size(),
                                                                   raw.Data(), rawSize, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS || consumed != input.size() || produced != rawSize) return false;
    inflater.reset();
    joined.Free();

    // Rows are unfiltered in place: the row above is already reconstructed when its turn
    // comes.
    uint8_t* next = raw.Data();
    WalkStoredRows(groupBytes, fullRowSize, [&next](size_t rowSize) {
        uint8_t* row = next;
        next += rowSize;
        return row;
    });
    // The header after the image data becomes current, with the stream just past it.
    stream.SetPosition(position);
    FetchChunkHeader();
    return true;
}

// The fill writes every byte of the picture, so the bitmap is not cleared before it: rows
// that the image data does not reach show the fill colour.
void TPNGGraphic::PrepareBitmap() {
    if (HasPalette) SetPalette(PaletteHandle);
    SetSizeForOverwrite(Properties.Width, Properties.Height);
    Fill(FillColor);
    if (KeyColor != clNone) {
        TransparentColor = KeyColor;
        Transparent = true;
    }
}

// Walks the stored rows in the file's order (Adam7's passes one after another), each given
// by `nextRow(rowSize)`, unfiltered against the row above it (zeros above a pass's first
// row) and converted into the bitmap; stops at the first row `nextRow` does not give
// (nullptr). The row above must stay as it is until the next row has been unfiltered.
void TPNGGraphic::WalkStoredRows(size_t groupBytes, size_t fullRowSize,
                                 const std::function<uint8_t*(size_t)>& nextRow) {
    const std::vector<uint8_t> zeros(fullRowSize, 0);
    const uint32_t width = Ihdr.Width, height = Ihdr.Height;
    if (Ihdr.InterlaceMethod != 1) {
        const uint8_t* previous = zeros.data();
        for (int32_t y = 0; y < Properties.Height; ++y) {
            uint8_t* row = nextRow(fullRowSize);
            if (row == nullptr) return;
            UnfilterRow(row, previous, fullRowSize);
            Converter.TranslateRow(row + 1, ScanLine(y), width, 0xFF);
            previous = row;
            ProgressRow(y, Properties.Height);
        }
        return;
    }
    for (size_t pass = 0; pass < std::size(Adam7); ++pass) {
        const Adam7Pass& p = Adam7[pass];
        if (p.FirstColumn >= width) continue;
        const uint64_t pixels = (uint64_t{width} + p.ColumnStep - p.FirstColumn - 1) / p.ColumnStep;
        const auto rowSize = static_cast<size_t>(StoredRowSize(pixels, Ihdr.BitDepth, groupBytes));
        const uint8_t* previous = zeros.data();
        for (uint64_t r = p.FirstRow; r < height; r += p.RowStep) {
            uint8_t* row = nextRow(rowSize);
            if (row == nullptr) return;
            UnfilterRow(row, previous, rowSize);
            Converter.TranslateRow(row + 1, ScanLine(static_cast<int32_t>(r)), width, p.Mask);
            previous = row;
            if (pass == std::size(Adam7) - 1)
                ProgressRow(static_cast<int32_t>(std::min<uint64_t>(r + p.RowStep, INT32_MAX)), Properties.Height);
        }
    }
}

void TPNGGraphic::UnfilterRow(uint8_t* row, const uint8_t* previous, size_t rowSize) const {
    UnfilterPngRow(row[0], row + 1, previous + 1, rowSize - 1, static_cast<size_t>(PixelStride));
}

// Fills `count` bytes at `target` from the image data. When the IDAT chunks run out first,
// the rest of the target is cleared and DataEndedEarly is set: a row that got some of its
// bytes is shown as far as they go, and the answer is false for one that got none, which
// keeps the fill like the rows after it. A zlib stream that ends before the row is full has
// no more rows to give and is refused; one that ends with input left over has extra data.
bool TPNGGraphic::InflateRowBytes(uint8_t* target, size_t count) {
    const size_t wanted = count;
    for (;;) {
        if (Inflater->InflateResult() == Z_STREAM_END)
            RaiseInvalidImageFmt(GraphicStrings::gesCompressedDataEndsEarly, {FormatName});
        if (Inflater->AvailableInput() == 0 && !RefillImageData()) {
            std::fill_n(target, count, uint8_t{0});
            DataEndedEarly = true;
            return count < wanted;
        }
        const uint8_t* source = IdatCursor;
        const size_t packed = static_cast<size_t>(IdatRemaining) - static_cast<size_t>(IdatCursor - IdatChunk);
        const auto packedSize = static_cast<int32_t>(std::min<size_t>(packed, INT32_MAX));
        const auto unpackedSize = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
        Inflater->Unpack(source, packed, target, count, packedSize, unpackedSize);
        IdatCursor = source;
        const size_t filled = std::min<size_t>(unpackedSize, count) - Inflater->AvailableOutput();
        target += filled;
        count -= filled;
        if (Inflater->InflateResult() == Z_STREAM_END) {
            if (count > 0) RaiseInvalidImageFmt(GraphicStrings::gesCompressedDataEndsEarly, {FormatName});
            if (Inflater->AvailableInput() == 0) return true;
            RaiseInvalidImageFmt(GraphicStrings::gesExtraCompressedData, {FormatName});
        }
        if (Inflater->InflateResult() != Z_OK) RaiseInvalidImageFmt(GraphicStrings::gesCompression, {FormatName});
        if (count == 0) return true;
    }
}

// Moves to the next IDAT chunk with data, passing over empty ones; false when the image data
// has ended. The header after the chunk read becomes current at once.
bool TPNGGraphic::RefillImageData() {
    IdatRemaining = 0;
    while (IdatRemaining == 0) {
        if (!MatchChunkType("IDAT")) return false;
        FetchChunkBody();
        IdatChunk = ChunkStart;
        IdatCursor = ChunkStart;
        IdatRemaining = static_cast<int32_t>(ChunkHeader.Length);
        FetchChunkHeader();
    }
    return true;
}

void TPNGGraphic::ReadFillColor() {
    FetchChunkBody();
    const std::span<const uint8_t> data = ChunkData();
    switch (Ihdr.ColorType) {
        case Grey:
        case GreyAlpha:
            if (data.size() >= 2) {
                const uint8_t level = GreyLevel(ReadU16BE(data.data()));
                FillColor = RGBColor(level, level, level);
            }
            break;
        case Truecolor:
        case TruecolorAlpha:
            if (data.size() >= 6) FillColor = RgbSampleColor(data);
            break;
        case IndexedColor:
            // The colour of that palette entry as the bitmap shows it. 2-bit indexes are
            // widened to 4 bits, so index v lands on entry 5 v of the spread palette.
            if (!data.empty() && HasPalette) {
                const size_t entry = Ihdr.BitDepth == 2 ? size_t{data[0]} * 5 : data[0];
                if (entry < PaletteHandle.size()) {
                    const TPaletteEntry& e = PaletteHandle[entry];
                    FillColor = RGBColor(e.Red, e.Green, e.Blue);
                }
            }
            break;
        default:
            break;
    }
}

void TPNGGraphic::ReadKeyColor() {
    FetchChunkBody();
    const std::span<const uint8_t> data = ChunkData();
    if (Ihdr.ColorType == Grey && data.size() >= 2) {
        const uint8_t level = GreyLevel(ReadU16BE(data.data()));
        KeyColor = RGBColor(level, level, level);
    } else if (Ihdr.ColorType == Truecolor && data.size() >= 6) {
        KeyColor = RgbSampleColor(data);
    }
    // The alpha values of an indexed image's tRNS are not applied.
}

// A grey sample as an 8-bit level: samples below 8 bits spread over the full range, 16-bit
// samples scaled, 8-bit samples by their low byte.
uint8_t TPNGGraphic::GreyLevel(uint16_t value) const {
    const uint8_t depth = Ihdr.BitDepth;
    if (depth == 1 || depth == 2 || depth == 4) {
        const unsigned top = (1u << depth) - 1;
        return static_cast<uint8_t>((value & top) * 255 / top);
    }
    return SampleByte(value, depth);
}

TColor TPNGGraphic::RgbSampleColor(std::span<const uint8_t> data) const {
    return RGBColor(SampleByte(ReadU16BE(data.data()), Ihdr.BitDepth),
                    SampleByte(ReadU16BE(data.data() + 2), Ihdr.BitDepth),
                    SampleByte(ReadU16BE(data.data() + 4), Ihdr.BitDepth));
}

}  // namespace kestrova
