#include "TargaGraphic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "GraphicCompression/TargaRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TTargaGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "Targa";
constexpr int64_t HeaderSize = 18;
constexpr uint8_t TopRowFirst = 0x20;
constexpr uint8_t AttributeBits = 0x0F;
constexpr uint16_t WrittenMapLength = 256;
constexpr uint8_t WrittenMapEntryBits = 24;
// Width and height are 16-bit fields.
constexpr int32_t LargestSide = 0xFFFF;

enum ImageType : uint8_t {
    ColorMapped = 1,
    TrueColor = 2,
    Gray = 3,
    ColorMappedRle = 9,
    TrueColorRle = 10,
    GrayRle = 11,
};

bool IsGrayType(uint8_t type) { return type == Gray || type == GrayRle; }
bool IsPlainType(uint8_t type) { return type == ColorMapped || type == TrueColor || type == Gray; }
bool IsEncodedType(uint8_t type) { return type == ColorMappedRle || type == TrueColorRle || type == GrayRle; }
bool IsKnownDepth(uint8_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

size_t BytesPerPixelOfDepth(uint8_t depth) { return (static_cast<size_t>(depth) + 7) / 8; }

// A colour map entry of 15 or 16 bits: x-5-5-5, red in the high bits. Each 5-bit value
// times 8.
TPaletteEntry EntryOfWord(uint16_t w) {
    TPaletteEntry entry;
    entry.Red = static_cast<uint8_t>(((w & 0x7C00) >> 10) * 8);
    entry.Green = static_cast<uint8_t>(((w & 0x03E0) >> 5) * 8);
    entry.Blue = static_cast<uint8_t>((w & 0x001F) * 8);
    return entry;
}

uint8_t Widen5(unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }
uint8_t Widen6(unsigned c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// Row conversions for bitmaps whose memory layout has no Targa pixel of its own: 5-6-5
// words become blue, green, red bytes the way the bitmap widens them when asked for a
// colour; the fourth byte of a device-dependent pixel is dropped.
void Rgb16RowToBgr(const uint8_t* row, uint8_t* target, int32_t width) {
    for (int32_t x = 0; x < width; ++x, row += 2, target += 3) {
        const unsigned v = ReadU16LE(row);
        target[0] = Widen5(v & 31);
        target[1] = Widen6((v >> 5) & 63);
        target[2] = Widen5((v >> 11) & 31);
    }
}

void Rgb32RowToBgr(const uint8_t* row, uint8_t* target, int32_t width) {
    for (int32_t x = 0; x < width; ++x, row += 4, target += 3) std::copy_n(row, 3, target);
}

void PutU16LE(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

struct TTargaGraphic::Header {
    uint8_t IdLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 0;
    uint16_t ColorMapStart = 0;
    uint16_t ColorMapLength = 0;
    uint8_t ColorMapEntryBits = 0;
    uint16_t XOrigin = 0;
    uint16_t YOrigin = 0;
    uint16_t ImageWidth = 0;
    uint16_t ImageHeight = 0;
    uint8_t PixelDepth = 0;
    uint8_t ImageDescriptor = 0;

    static Header Read(TStream& stream) {
        std::array<uint8_t, HeaderSize> b;
        stream.ReadBuffer(b.data(), HeaderSize);
        Header h;
        h.IdLength = b[0];
        h.ColorMapType = b[1];
        h.ImageType = b[2];
        h.ColorMapStart = ReadU16LE(&b[3]);
        h.ColorMapLength = ReadU16LE(&b[5]);
        h.ColorMapEntryBits = b[7];
        h.XOrigin = ReadU16LE(&b[8]);
        h.YOrigin = ReadU16LE(&b[10]);
        h.ImageWidth = ReadU16LE(&b[12]);
        h.ImageHeight = ReadU16LE(&b[14]);
        h.PixelDepth = b[16];
        h.ImageDescriptor = b[17];
        return h;
    }

    // A 15-bit entry takes two bytes in the file, as a 16-bit one does.
    size_t ColorMapBytes() const { return size_t{ColorMapLength} * ((ColorMapEntryBits + 7u) / 8); }
};

bool TTargaGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    const Header h = Header::Read(stream);
    const uint8_t entryBits = h.ColorMapEntryBits;
    return (h.ImageType < 4 || (h.ImageType >= 9 && h.ImageType <= 11)) && h.ColorMapType <= 1 &&
           (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32) && IsKnownDepth(h.PixelDepth);
}

bool TTargaGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    const Header h = Header::Read(stream);
    Properties.Width = h.ImageWidth;
    Properties.Height = h.ImageHeight;
    Properties.BitsPerSample = h.PixelDepth == 15 || h.PixelDepth == 16 ? 5 : 8;
    switch (h.PixelDepth) {
        case 8:
            Properties.Scheme = IsGrayType(h.ImageType) ? ColorScheme::Gray : ColorScheme::Indexed;
            Properties.SamplesPerPixel = 1;
            break;
        case 15:
        case 16:
        case 24:
            Properties.Scheme = ColorScheme::RGB;
            Properties.SamplesPerPixel = 3;
            break;
        case 32:
            Properties.Scheme = ColorScheme::RGBA;
            Properties.SamplesPerPixel = 4;
            break;
        default:
            Properties.Scheme = ColorScheme::Unknown;
            Properties.SamplesPerPixel = 0;
            break;
    }
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.SamplesPerPixel * Properties.BitsPerSample);
    Properties.Compression = IsEncodedType(h.ImageType) ? CompressionKind::RunLength : CompressionKind::Uncompressed;
    return true;
}

void TTargaGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    if (!ReadProperties(stream, 0)) return;

    stream.SetPosition(start);
    ProgressStart(GraphicStrings::gesPreparing);
    Header header = Header::Read(stream);
    const bool topRowFirst = (header.ImageDescriptor & TopRowFirst) != 0;
    header.ImageDescriptor &= AttributeBits;
    stream.Seek(header.IdLength, SeekOrigin::Current);

    DeclareLayouts();
    SetPixelFormat(Converter.BitmapFormatOf(1));
    if (IsGrayType(header.ImageType)) {
        SetPalette(Converter.BuildGrayPalette(false));
        // A map in a grey file is not used, but the pixels follow it.
        if (header.ColorMapType == 1) stream.Seek(static_cast<int64_t>(header.ColorMapBytes()), SeekOrigin::Current);
    } else if (header.ColorMapType == 1) {
        ReadColorMap(stream, header);
    }
    // Plain rows are read straight into every byte of the scan lines, so they skip the clear.
    // A file too short for them is refused before the bitmap is sized.
    if (IsPlainType(header.ImageType)) {
        CheckSize(PixelFormat(), header.ImageWidth, header.ImageHeight);
        const uint64_t rowBytes = uint64_t{header.ImageWidth} * BitsPerPixelOf(PixelFormat()) / 8;
        if (static_cast<uint64_t>(stream.Remaining()) < rowBytes * header.ImageHeight)
            throw EReadError("Stream read error");
        SetSizeForOverwrite(header.ImageWidth, header.ImageHeight);
    } else {
        SetSize(header.ImageWidth, header.ImageHeight);
    }

    ProgressEnd();
    ProgressStart(GraphicStrings::gesTransfering);
    if (IsPlainType(header.ImageType))
        ReadPlainRows(stream, topRowFirst);
    else if (IsEncodedType(header.ImageType))
        ReadEncodedRows(stream, header.PixelDepth, topRowFirst);
    ProgressEnd();
}

void TTargaGraphic::DeclareLayouts() {
    Converter.SetSourceSampleCount(Properties.SamplesPerPixel);
    Converter.SetTargetSampleCount(Properties.SamplesPerPixel);
    Converter.SetSourceScheme(Properties.Scheme);
    Converter.SourceFlags = 0;
    Converter.SetTargetScheme(ColorScheme::BGR);
    Converter.SetSourceSampleBits(Properties.BitsPerSample);
    Converter.SetTargetSampleBits(Properties.BitsPerSample);
}

// The map always fills the palette from entry 0, whatever ColorMapStart says. Entries of a
// size no palette is built from (8 bits, say) are skipped.
void TTargaGraphic::ReadColorMap(TStream& stream, const Header& header) {
    const size_t size = header.ColorMapBytes();
    if (static_cast<uint64_t>(stream.Remaining()) < size) throw EReadError("Stream read error");
    std::vector<uint8_t> map(size);
    stream.ReadBuffer(map.data(), static_cast<int64_t>(size));
    const uint8_t* table[1] = {map.data()};
    switch ((header.ColorMapEntryBits + 7) / 8) {
        case 2: {
            TPalette palette(std::min<size_t>(header.ColorMapLength, 256));
            for (size_t i = 0; i < palette.size(); ++i) palette[i] = EntryOfWord(ReadU16LE(&map[2 * i]));
            SetPalette(std::move(palette));
            break;
        }
        case 3:
            SetPalette(Converter.BuildPalette(table, PaletteLayout::Chunky8x3, header.ColorMapLength, true));
            break;
        case 4:
            SetPalette(Converter.BuildPalette(table, PaletteLayout::Chunky8x4, header.ColorMapLength, true));
            break;
        default:
            break;
    }
}

int32_t TTargaGraphic::DestinationRow(int32_t y, bool topRowFirst) const {
    return topRowFirst ? y : Height() - 1 - y;
}

// Targa pixels have the bitmap's own layouts (blue, green, red; 5-5-5 words), so the rows
// are read straight into the scan lines. The bitmap was sized without clearing: each row's
// padding and whatever a short file leaves out are cleared here, and a load that stops
// early clears the rows it did not reach.
void TTargaGraphic::ReadPlainRows(TStream& stream, bool topRowFirst) {
    const size_t rowBytes = static_cast<size_t>(Width()) * BitsPerPixelOf(PixelFormat()) / 8;
    const size_t stride = RowStride();
    if (rowBytes == 0) return;
    int32_t y = 0;
    try {
        for (; y < Height(); ++y) {
            uint8_t* line = ScanLine(DestinationRow(y, topRowFirst));
            const auto n = static_cast<size_t>(std::max<int64_t>(0, stream.Read(line, static_cast<int64_t>(rowBytes))));
            std::memset(line + n, 0, stride - n);
            if (n != rowBytes) throw EReadError("Stream read error");
            ProgressRow(y, Height());
        }
    } catch (...) {
        for (int32_t rest = y + 1; rest < Height(); ++rest)
            std::memset(ScanLine(DestinationRow(rest, topRowFirst)), 0, stride);
        throw;
    }
}

// Each row is decoded from at most twice its own size of packed bytes, the most a row of
// packets can take; the next row starts after the bytes consumed. A packet may cross the end
// of a row (writers do so, and older versions of the format allowed it): its other pixels
// go on in the next row. When the file ends before a row is complete, that row keeps what it
// got, the rows after it stay blank and the user is told.
void TTargaGraphic::ReadEncodedRows(TStream& stream, uint8_t pixelDepth, bool topRowFirst) {
    const size_t rowBytes = static_cast<size_t>(Width()) * BytesPerPixelOfDepth(pixelDepth);
    const size_t window = 2 * rowBytes;
    if (rowBytes == 0) return;
    const int32_t packedSize = static_cast<int32_t>(std::min<size_t>(window, INT32_MAX));
    TStreamWindow source(stream);
    TTargaRLEDecoder decoder(pixelDepth, true);
    for (int32_t y = 0; y < Height(); ++y) {
        const int64_t position = stream.Position();
        const std::span<const uint8_t> packed = source.ReadRange(static_cast<uint64_t>(position), window);
        const uint8_t* cursor = packed.data();
        uint8_t* line = ScanLine(DestinationRow(y, topRowFirst));
        decoder.Unpack(cursor, packed.size(), line, rowBytes, packedSize, Width());
        stream.SetPosition(position + (cursor - packed.data()));
        if (decoder.BytesWritten() < rowBytes && packed.size() < window) {
            ReportDataEndsEarly(FormatName);
            return;
        }
        ProgressRow(y, Height());
    }
}

void TTargaGraphic::WriteTarga(TStream& stream, bool compressed) {
    ProgressArea = {0, 0, Width(), 1};
    Progress(TProgressStage::ProgressStarting, 0, false, ProgressArea, GraphicStrings::gesPreparing);
    WidenToIndexed8();
    const unsigned bytesPerPixel = BytesPerPixelToWrite();
    if (Empty()) return;
    if (Width() > LargestSide || Height() > LargestSide)
        RaiseInvalidImageFmt(GraphicStrings::gesTargaTooLarge, {Width(), Height()});

    WriteHeader(stream, bytesPerPixel, compressed);
    if (bytesPerPixel == 1) WriteColorMap(stream);
    Progress(TProgressStage::ProgressEnding, 0, false, ProgressArea, "");
    Progress(TProgressStage::ProgressStarting, 0, false, ProgressArea, GraphicStrings::gesTransfering);
    WriteRows(stream, bytesPerPixel, compressed);
    Progress(TProgressStage::ProgressEnding, 0, false, ProgressArea, "");
}

// 1- and 4-bit bitmaps become 8-bit ones; 5-6-5 and device-dependent pixels are written as
// 24-bit pixels, so that loading the file again gives the same colours.
unsigned TTargaGraphic::BytesPerPixelToWrite() const {
    switch (PixelFormat()) {
        case BitmapFormat::Indexed1:
        case BitmapFormat::Indexed4:
        case BitmapFormat::Indexed8: return 1;
        case BitmapFormat::Rgb15: return 2;
        case BitmapFormat::Rgb32: return 4;
        default: return 3;
    }
}

void TTargaGraphic::WidenToIndexed8() {
    const BitmapFormat format = PixelFormat();
    if (format != BitmapFormat::Indexed1 && format != BitmapFormat::Indexed4) return;
    const TBitmap original(*this);
    const TPalette palette = Palette();
    SetPixelFormat(BitmapFormat::Indexed8);
    for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t* row = original.ScanLine(y);
        uint8_t* line = ScanLine(y);
        for (int32_t x = 0; x < Width(); ++x)
            line[x] = format == BitmapFormat::Indexed1 ? (row[x / 8] >> (7 - x % 8)) & 1
                                                       : (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    }
    SetPalette(palette);
}

void TTargaGraphic::WriteHeader(TStream& stream, unsigned bytesPerPixel, bool compressed) {
    std::array<uint8_t, HeaderSize> b{};
    const bool mapped = bytesPerPixel == 1;
    b[1] = mapped ? 1 : 0;
    b[2] = compressed ? (mapped ? ColorMappedRle : TrueColorRle) : (mapped ? ColorMapped : TrueColor);
    PutU16LE(&b[5], WrittenMapLength);
    b[7] = WrittenMapEntryBits;
    PutU16LE(&b[12], static_cast<unsigned>(Width()));
    PutU16LE(&b[14], static_cast<unsigned>(Height()));
    b[16] = static_cast<uint8_t>(8 * bytesPerPixel);
    // Our rows lie top to bottom and are written in that order.
    b[17] = TopRowFirst;
    stream.WriteBuffer(b.data(), HeaderSize);
}

void TTargaGraphic::WriteColorMap(TStream& stream) {
    std::array<uint8_t, 3 * WrittenMapLength> map{};
    const TPalette& palette = Palette();
    for (size_t i = 0; i < std::min<size_t>(palette.size(), WrittenMapLength); ++i) {
        map[3 * i] = palette[i].Blue;
        map[3 * i + 1] = palette[i].Green;
        map[3 * i + 2] = palette[i].Red;
    }
    stream.WriteBuffer(map.data(), static_cast<int64_t>(map.size()));
}

void TTargaGraphic::WriteRows(TStream& stream, unsigned bytesPerPixel, bool compressed) {
    const size_t rowBytes = static_cast<size_t>(Width()) * bytesPerPixel;
    const BitmapFormat format = PixelFormat();
    const bool convertRows = format == BitmapFormat::Rgb16 || format == BitmapFormat::DeviceDependent;
    std::vector<uint8_t> converted(convertRows ? rowBytes : 0);
    std::vector<uint8_t> packed(compressed ? 2 * rowBytes : 0);
    TTargaRLEDecoder encoder(8 * bytesPerPixel);
    for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t* row = ScanLine(y);
        if (format == BitmapFormat::Rgb16) Rgb16RowToBgr(row, converted.data(), Width());
        if (format == BitmapFormat::DeviceDependent) Rgb32RowToBgr(row, converted.data(), Width());
        if (convertRows) row = converted.data();
        if (compressed) {
            uint32_t stored = 0;
            encoder.Pack(row, packed.data(), packed.size(), static_cast<uint32_t>(Width()), stored);
            stream.WriteBuffer(packed.data(), stored);
        } else {
            stream.WriteBuffer(row, static_cast<int64_t>(rowBytes));
        }
        Progress(TProgressStage::ProgressRunning, 0, false, ProgressArea, "");
        ++ProgressArea.Top;
        ++ProgressArea.Bottom;
    }
}

}  // namespace kestrova
