// Reading and writing Windows bitmap files. A BMP file is a 14-byte file header followed by
// a DIB: an info header, optional bit-field masks, a palette and the pixel rows. A DIB file
// holds the same without the file header. Read: core (OS/2 1.x), OS/2 2.x, Windows 3, V4 and
// V5 info headers; 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, with bit-field masks,
// RLE8 or RLE4; rows bottom-up or top-down. Written: an uncompressed BMP of the bitmap's format.
//
// Pixel data that ends early is read as far as it goes; the rest of the bitmap stays cleared.
// A width or height of 0 gives an empty (0 x 0) bitmap.
// After a load the stream stands after the last pixel byte used, which is where an icon keeps
// its transparency mask.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "ByteOrder.h"
#include "Exceptions.h"
#include "Format.h"
#include "Streams.h"

namespace kestrova {
namespace {

constexpr int64_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t Os2HeaderSize = 64;
constexpr uint32_t V4HeaderSize = 108;
constexpr uint32_t V5HeaderSize = 124;
constexpr uint32_t MaxReadHeaderSize = V5HeaderSize;  // fields of larger headers are skipped

enum Compression : uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitFields = 3,
    BiJpeg = 4,
    BiPng = 5,
    BiAlphaBitFields = 6,
};


struct Masks {
    uint32_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};

struct DibHeader {
    uint32_t Size = 0;
    int32_t Width = 0;
    int32_t Height = 0;  // row count, never negative
    bool TopDown = false;
    uint16_t BitCount = 0;
    uint32_t Compression = BiRgb;
    uint32_t ColorsUsed = 0;
    bool Core = false;  // palette entries of 3 bytes
    Masks Fields;
};

// Where the parts of the file lie, in bytes from the start of the bitmap in the stream.
struct DibLayout {
    int64_t MasksEnd = 0;  // the palette starts here
    uint32_t PaletteCount = 0;
    unsigned PaletteEntrySize = 4;
    int64_t PixelStart = 0;
};

// How the pixel rows of the file become the bitmap's rows.
enum class RowKind { Copy, Fields };
// What the fourth byte of a 32-bit pixel means: nothing (the picture is opaque) or alpha,
// except that a picture whose alpha is zero everywhere is taken as opaque, since many
// writers leave that byte at zero.
enum class AlphaRule { None, Opaque, FromData };

struct PixelPlan {
    BitmapFormat Target = BitmapFormat::Rgb24;
    RowKind Kind = RowKind::Copy;
    AlphaRule Alpha = AlphaRule::None;
};

void ReadHeaderBytes(TStream& stream, uint8_t* buffer, int64_t count) {
    if (stream.Read(buffer, count) != count) throw EInvalidGraphic("The bitmap file is too short for its header");
}

void ReadWindowsFields(const uint8_t* b, DibHeader& h) {
    int32_t width = ReadI32LE(b + 4), height = ReadI32LE(b + 8);
    if (width < 0 || height == INT32_MIN)
        throw EInvalidGraphic(Format("Invalid bitmap size %d x %d", {width, height}));
    h.Width = width;
    h.TopDown = height < 0;
    h.Height = height < 0 ? -height : height;
    h.BitCount = ReadU16LE(b + 14);
    h.Compression = ReadU32LE(b + 16);
    h.ColorsUsed = ReadU32LE(b + 32);
}

// Without a file header only the sizes of the known info headers mark a bitmap.
bool KnownHeaderSize(uint32_t size) {
    switch (size) {
        case CoreHeaderSize: case 16: case InfoHeaderSize: case 52: case 56: case Os2HeaderSize:
        case V4HeaderSize: case V5HeaderSize:
            return true;
        default:
            return false;
    }
}

// Reads the info header at the stream's position; `available` bytes remain in the file.
DibHeader ReadDibHeader(TStream& stream, int64_t available, bool afterFileHeader) {
    std::array<uint8_t, MaxReadHeaderSize> b{};
    const int64_t got = stream.Read(b.data(), 4);
    DibHeader h;
    h.Size = ReadU32LE(b.data());
    if (!afterFileHeader && (got != 4 || !KnownHeaderSize(h.Size))) throw EInvalidGraphic("Not a Windows bitmap file");
    if (got != 4) throw EInvalidGraphic("The bitmap file is too short for its header");
    if (h.Size < CoreHeaderSize) throw EInvalidGraphic(Format("Invalid bitmap header size %u", {h.Size}));
    if (h.Size > available)
        throw EInvalidGraphic(Format("The bitmap header of %u bytes runs past the end of the file", {h.Size}));
    uint32_t readSize = std::min(h.Size, MaxReadHeaderSize);
    ReadHeaderBytes(stream, b.data() + 4, readSize - 4);
    if (h.Size > readSize) stream.Seek(h.Size - readSize, SeekOrigin::Current);

    if (h.Size == CoreHeaderSize) {
        h.Core = true;
        h.Width = ReadU16LE(b.data() + 4);
        h.Height = ReadU16LE(b.data() + 6);
        h.BitCount = ReadU16LE(b.data() + 10);
        return h;
    }
    ReadWindowsFields(b.data(), h);
    bool os2 = h.Size < InfoHeaderSize || h.Size == Os2HeaderSize;
    if (os2 && h.Compression > BiRle4)
        throw EInvalidGraphic("OS/2 bitmaps with Huffman or RLE24 compression are not supported");
    if (!os2 && h.Size >= 52) h.Fields = {ReadU32LE(b.data() + 40), ReadU32LE(b.data() + 44), ReadU32LE(b.data() + 48), 0};
    if (!os2 && h.Size >= 56) h.Fields.Alpha = ReadU32LE(b.data() + 52);
    return h;
}

void CheckBitCountAndCompression(const DibHeader& h) {
    switch (h.Compression) {
        case BiRgb:
            if (h.BitCount == 1 || h.BitCount == 4 || h.BitCount == 8 || h.BitCount == 24 ||
                (!h.Core && (h.BitCount == 16 || h.BitCount == 32)))
                return;
            break;
        case BiRle8:
            if (h.BitCount == 8) return;
            break;
        case BiRle4:
            if (h.BitCount == 4) return;
            break;
        case BiBitFields:
        case BiAlphaBitFields:
            if (h.BitCount == 16 || h.BitCount == 32) return;
            break;
        case BiJpeg:
        case BiPng:
            throw EInvalidGraphic("Bitmaps holding JPEG or PNG data are not supported");
        default:
            throw EInvalidGraphic(Format("Unsupported bitmap compression %u", {h.Compression}));
    }
    throw EInvalidGraphic(
        Format("Unsupported bitmap bit count %u with compression %u", {unsigned{h.BitCount}, h.Compression}));
}

// Bit-field masks stored after a Windows 3 info header.
void ReadTrailingMasks(TStream& stream, DibHeader& h) {
    bool trailing = h.Size == InfoHeaderSize && (h.Compression == BiBitFields || h.Compression == BiAlphaBitFields);
    if (!trailing) return;
    std::array<uint8_t, 16> b{};
    int64_t count = h.Compression == BiAlphaBitFields ? 16 : 12;
    ReadHeaderBytes(stream, b.data(), count);
    h.Fields = {ReadU32LE(b.data()), ReadU32LE(b.data() + 4), ReadU32LE(b.data() + 8), ReadU32LE(b.data() + 12)};
}

// `dibStart` is where the info header begins, `pixelOffset` the file header's offset of the
// pixels (0 when absent), `fileSize` the bytes from the bitmap's start to the stream's end.
DibLayout LocateParts(const DibHeader& h, int64_t dibStart, uint32_t pixelOffset, int64_t fileSize) {
    DibLayout layout;
    layout.PaletteEntrySize = h.Core ? 3 : 4;
    int64_t maskBytes = 0;
    if (h.Size == InfoHeaderSize && h.Compression == BiBitFields) maskBytes = 12;
    if (h.Size == InfoHeaderSize && h.Compression == BiAlphaBitFields) maskBytes = 16;
    layout.MasksEnd = dibStart + h.Size + maskBytes;

    uint64_t count = h.ColorsUsed;
    if (h.BitCount <= 8) {
        if (count > 256) throw EInvalidGraphic(Format("Invalid bitmap palette size %u", {h.ColorsUsed}));
        if (count == 0 || h.Core) count = 1u << h.BitCount;
    }
    int64_t paletteEnd = layout.MasksEnd + static_cast<int64_t>(count * layout.PaletteEntrySize);

    if (pixelOffset != 0) {
        if (pixelOffset > fileSize)
            throw EInvalidGraphic(Format("The bitmap's pixel data offset %u lies outside the file", {pixelOffset}));
        if (pixelOffset < layout.MasksEnd)
            throw EInvalidGraphic(Format("The bitmap's pixel data offset %u lies inside its header", {pixelOffset}));
        // Writers that store fewer colours than the header promises are common.
        uint64_t room = (pixelOffset - layout.MasksEnd) / layout.PaletteEntrySize;
        layout.PaletteCount = h.BitCount <= 8 ? static_cast<uint32_t>(std::min(count, room)) : 0;
        layout.PixelStart = pixelOffset;
        return layout;
    }
    if (paletteEnd > fileSize) throw EInvalidGraphic("The bitmap's palette runs past the end of the file");
    layout.PaletteCount = h.BitCount <= 8 ? static_cast<uint32_t>(count) : 0;
    layout.PixelStart = paletteEnd;
    return layout;
}

TPalette ReadPalette(TStream& stream, const DibLayout& layout, unsigned bitCount) {
    std::vector<uint8_t> bytes(size_t{layout.PaletteCount} * layout.PaletteEntrySize);
    ReadHeaderBytes(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
    uint32_t kept = std::min(layout.PaletteCount, 1u << bitCount);
    TPalette palette(kept);
    for (uint32_t i = 0; i < kept; ++i) {
        const uint8_t* e = bytes.data() + size_t{i} * layout.PaletteEntrySize;
        palette[i] = {e[2], e[1], e[0], 0};
    }
    return palette;
}

bool MasksAre(const Masks& m, uint32_t red, uint32_t green, uint32_t blue) {
    return m.Red == red && m.Green == green && m.Blue == blue;
}

PixelPlan PlanPixels(const DibHeader& h) {
    switch (h.BitCount) {
        case 1: return {BitmapFormat::Indexed1};
        case 4: return {BitmapFormat::Indexed4};
        case 8: return {BitmapFormat::Indexed8};
        case 24: return {BitmapFormat::Rgb24};
        default: break;
    }
    const Masks& m = h.Fields;
    bool fields = h.Compression == BiBitFields || h.Compression == BiAlphaBitFields;
    if (h.BitCount == 16) {
        if (!fields || (m.Alpha == 0 && MasksAre(m, 0x7C00, 0x03E0, 0x001F))) return {BitmapFormat::Rgb15};
        if (m.Alpha == 0 && MasksAre(m, 0xF800, 0x07E0, 0x001F)) return {BitmapFormat::Rgb16};
        if (m.Alpha != 0) return {BitmapFormat::Rgb32, RowKind::Fields, AlphaRule::FromData};
        return {BitmapFormat::Rgb24, RowKind::Fields};
    }
    if (!fields) return {BitmapFormat::Rgb32, RowKind::Copy, AlphaRule::FromData};
    if (MasksAre(m, 0xFF0000, 0xFF00, 0xFF) && (m.Alpha == 0 || m.Alpha == 0xFF000000))
        return {BitmapFormat::Rgb32, RowKind::Copy, m.Alpha ? AlphaRule::FromData : AlphaRule::Opaque};
    return {BitmapFormat::Rgb32, RowKind::Fields, m.Alpha ? AlphaRule::FromData : AlphaRule::None};
}

// Bit-field masks with all colour masks zero mean the default layout.
void DefaultEmptyMasks(DibHeader& h) {
    if (h.Fields.Red | h.Fields.Green | h.Fields.Blue) return;
    if (h.BitCount == 16) h.Fields = {0x7C00, 0x03E0, 0x001F, h.Fields.Alpha};
    if (h.BitCount == 32) h.Fields = {0xFF0000, 0xFF00, 0xFF, h.Fields.Alpha};
}

// One colour channel of a bit-field pixel, scaled to 8 bits. Any mask is accepted: bits
// between the lowest and highest set bit count towards the channel's width. Narrow channels
// are widened by repeating their bits, as the bitmap widens its 5- and 6-bit channels.
class FieldChannel {
public:
    FieldChannel(uint32_t mask, uint8_t absent) : Mask(mask), Absent(absent) {
        if (!mask) return;
        Shift = static_cast<unsigned>(std::countr_zero(mask));
        Bits = static_cast<unsigned>(std::bit_width(mask >> Shift));
        for (unsigned v = 0; Bits < 8 && v < (1u << Bits); ++v) Widened[v] = Widen(v, Bits);
    }
    uint8_t Take(uint32_t v) const {
        if (!Mask) return Absent;
        uint32_t c = (v & Mask) >> Shift;
        return Bits >= 8 ? static_cast<uint8_t>(c >> (Bits - 8)) : Widened[c];
    }

private:
    static uint8_t Widen(unsigned v, unsigned bits) {
        unsigned result = 0;
        for (int shift = 8 - static_cast<int>(bits); shift > -static_cast<int>(bits); shift -= static_cast<int>(bits))
            result |= shift >= 0 ? v << shift : v >> -shift;
        return static_cast<uint8_t>(result);
    }

    uint32_t Mask;
    uint8_t Absent;
    unsigned Shift = 0;
    unsigned Bits = 0;
    std::array<uint8_t, 128> Widened{};
};

class FieldConverter {
public:
    FieldConverter(const Masks& m, unsigned sourceBits, BitmapFormat target)
        : Red(m.Red, 0), Green(m.Green, 0), Blue(m.Blue, 0), Alpha(m.Alpha, 255),
          SourceBytes(sourceBits / 8), TargetBytes(BitsPerPixelOf(target) / 8) {}

    void Convert(const uint8_t* source, uint8_t* target, int64_t pixels) const {
        for (int64_t x = 0; x < pixels; ++x, source += SourceBytes, target += TargetBytes) {
            uint32_t v = SourceBytes == 2 ? ReadU16LE(source) : ReadU32LE(source);
            target[0] = Blue.Take(v);
            target[1] = Green.Take(v);
            target[2] = Red.Take(v);
            if (TargetBytes == 4) target[3] = Alpha.Take(v);
        }
    }

private:
    FieldChannel Red, Green, Blue, Alpha;
    unsigned SourceBytes, TargetBytes;
};

// How far the pixel data reached: whole rows in file order, then pixels of one more row.
struct DecodedExtent {
    int32_t Rows = 0;
    int64_t PartialPixels = 0;
};

int32_t BitmapRow(const DibHeader& h, int32_t fileRow) { return h.TopDown ? fileRow : h.Height - 1 - fileRow; }

DecodedExtent ReadUncompressed(TStream& stream, const DibHeader& h, const PixelPlan& plan, TBitmap& bitmap) {
    int64_t rowBytes = (int64_t{h.Width} * h.BitCount + 31) / 32 * 4;
    std::vector<uint8_t> row(plan.Kind == RowKind::Fields ? static_cast<size_t>(rowBytes) : 0);
    FieldConverter converter(h.Fields, h.BitCount, plan.Target);
    DecodedExtent extent;
    for (int32_t y = 0; y < h.Height; ++y) {
        uint8_t* line = bitmap.ScanLine(BitmapRow(h, y));
        int64_t got = stream.Read(plan.Kind == RowKind::Copy ? line : row.data(), rowBytes);
        int64_t pixels = got == rowBytes ? h.Width : std::min<int64_t>(h.Width, got * 8 / h.BitCount);
        if (plan.Kind == RowKind::Fields) converter.Convert(row.data(), line, pixels);
        if (got < rowBytes) {
            // A pixel cut off by the end of the file stays cleared as a whole.
            int64_t whole = pixels * h.BitCount / 8;
            if (plan.Kind == RowKind::Copy && got > whole)
                std::memset(line + whole, 0, static_cast<size_t>(got - whole));
            extent.PartialPixels = pixels;
            break;
        }
        ++extent.Rows;
    }
    return extent;
}

template <typename Visit>
void ForDecodedPixels(TBitmap& bitmap, const DibHeader& h, const DecodedExtent& extent, Visit visit) {
    for (int32_t y = 0; y <= extent.Rows && y < h.Height; ++y) {
        int64_t pixels = y < extent.Rows ? h.Width : extent.PartialPixels;
        uint8_t* line = bitmap.ScanLine(BitmapRow(h, y));
        for (int64_t x = 0; x < pixels; ++x) visit(line + 4 * x);
    }
}

void SettleAlpha(TBitmap& bitmap, const DibHeader& h, const PixelPlan& plan, const DecodedExtent& extent) {
    if (plan.Alpha == AlphaRule::None) return;
    if (plan.Alpha == AlphaRule::FromData) {
        bool anyAlpha = false;
        ForDecodedPixels(bitmap, h, extent, [&](const uint8_t* p) { anyAlpha |= p[3] != 0; });
        if (anyAlpha) return;
    }
    ForDecodedPixels(bitmap, h, extent, [](uint8_t* p) { p[3] = 255; });
}

// Writes run-length pixels into an Indexed8 or Indexed4 bitmap, dropping whatever falls
// outside it.
class RlePainter {
public:
    RlePainter(TBitmap& bitmap, const DibHeader& h) : Bitmap(bitmap), Header(h), Nibbles(h.BitCount == 4) {}

    // Paints `count` pixels from x; pixel k takes value(k).
    template <typename Value>
    void Run(int64_t x, int64_t y, int64_t count, Value value) {
        if (y >= Header.Height || x >= Header.Width) return;
        uint8_t* line = Bitmap.ScanLine(BitmapRow(Header, static_cast<int32_t>(y)));
        int64_t end = std::min<int64_t>(x + count, Header.Width);
        for (int64_t i = x; i < end; ++i) {
            auto v = static_cast<uint8_t>(value(i - x));
            if (!Nibbles) {
                line[i] = v;
            } else if (i % 2 == 0) {
                line[i / 2] = static_cast<uint8_t>((line[i / 2] & 0x0F) | (v << 4));
            } else {
                line[i / 2] = static_cast<uint8_t>((line[i / 2] & 0xF0) | (v & 0x0F));
            }
        }
    }

private:
    TBitmap& Bitmap;
    const DibHeader& Header;
    bool Nibbles;
};

// Decodes RLE8 or RLE4 data; answers the bytes used, up to and including the end marker.
size_t DecodeRle(const std::vector<uint8_t>& data, const DibHeader& h, TBitmap& bitmap) {
    RlePainter painter(bitmap, h);
    bool rle4 = h.BitCount == 4;
    const size_t size = data.size();
    size_t i = 0;
    int64_t x = 0, y = 0;
    while (i + 2 <= size && y < h.Height) {
        uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            painter.Run(x, y, count, [&](int64_t k) { return rle4 ? (k % 2 ? value & 0x0F : value >> 4) : value; });
            x += count;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return i;
            case 2:  // delta: move right and up
                if (i + 2 > size) return size;
                x += data[i];
                y += data[i + 1];
                i += 2;
                break;
            default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
                size_t bytes = rle4 ? (value + 1u) / 2 : value;
                size_t present = std::min(bytes, size - i);
                int64_t pixels = rle4 ? std::min<int64_t>(value, int64_t(present) * 2) : int64_t(present);
                const uint8_t* run = data.data() + i;
                painter.Run(x, y, pixels, [&](int64_t k) {
                    return rle4 ? (k % 2 ? run[k / 2] & 0x0F : run[k / 2] >> 4) : run[k];
                });
                x += value;
                i += std::min(size - i, (bytes + 1) & ~size_t{1});
                break;
            }
        }
    }
    return i;
}

void ReadRle(TStream& stream, const DibHeader& h, int64_t available, TBitmap& bitmap) {
    int64_t start = stream.Position();
    std::vector<uint8_t> data(static_cast<size_t>(available));
    data.resize(static_cast<size_t>(stream.Read(data.data(), available)));
    size_t used = DecodeRle(data, h, bitmap);
    stream.SetPosition(start + static_cast<int64_t>(used));
}

// The file header, when the stream starts with one; answers the pixel offset it names.
bool ReadFileHeader(TStream& stream, int64_t start, uint32_t& pixelOffset) {
    std::array<uint8_t, FileHeaderSize> b{};
    int64_t got = stream.Read(b.data(), FileHeaderSize);
    if (got >= 2 && b[0] == 'B' && b[1] == 'M') {
        if (got < FileHeaderSize) throw EInvalidGraphic("The bitmap file is too short for its header");
        pixelOffset = ReadU32LE(b.data() + 10);
        return true;
    }
    if (got >= 2 && ((b[0] == 'B' && b[1] == 'A') || (b[0] == 'C' && (b[1] == 'I' || b[1] == 'P'))))
        throw EInvalidGraphic("OS/2 bitmap arrays, icons and pointers are not supported");
    stream.SetPosition(start);
    pixelOffset = 0;
    return false;
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t fileSize = stream.Size() - start;
    uint32_t pixelOffset = 0;
    const int64_t dibStart = ReadFileHeader(stream, start, pixelOffset) ? FileHeaderSize : 0;

    DibHeader h = ReadDibHeader(stream, fileSize - dibStart, dibStart != 0);
    CheckBitCountAndCompression(h);
    ReadTrailingMasks(stream, h);
    if (h.Compression == BiBitFields || h.Compression == BiAlphaBitFields) DefaultEmptyMasks(h);
    DibLayout layout = LocateParts(h, dibStart, pixelOffset, fileSize);
    stream.SetPosition(start + layout.MasksEnd);
    TPalette palette = h.BitCount <= 8 ? ReadPalette(stream, layout, h.BitCount) : TPalette{};
    PixelPlan plan = PlanPixels(h);

    ReleaseImage();
    SetPixelFormat(plan.Target);
    if (h.BitCount <= 8) SetPalette(std::move(palette));
    stream.SetPosition(start + layout.PixelStart);
    // A picture without pixels is empty whichever side is zero: no rows to walk.
    if (h.Width == 0 || h.Height == 0) return;
    SetSize(h.Width, h.Height);
    if (h.Compression == BiRle8 || h.Compression == BiRle4) {
        ReadRle(stream, h, fileSize - layout.PixelStart, *this);
        return;
    }
    DecodedExtent extent = ReadUncompressed(stream, h, plan, *this);
    SettleAlpha(*this, h, plan, extent);
}

namespace {

class HeaderWriter {
public:
    void U16(unsigned v) {
        Bytes.push_back(static_cast<uint8_t>(v));
        Bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Zeros(size_t n) { Bytes.insert(Bytes.end(), n, 0); }
    std::vector<uint8_t> Bytes;
};

constexpr uint32_t PixelsPerMetre = 2835;  // 72 dots per inch
constexpr uint32_t SrgbColorSpace = 0x73524742;  // 'sRGB'

// A 32-bit bitmap whose fourth bytes are all zero holds no alpha: its pixels are opaque.
bool HasAlpha(const TBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* line = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (line[4 * x + 3]) return true;
    }
    return false;
}

}  // namespace

void TBitmap::SaveToStream(TStream& stream) {
    const BitmapFormat format = FPixelFormat == BitmapFormat::DeviceDependent ? BitmapFormat::Rgb32 : FPixelFormat;
    const unsigned bits = BitsPerPixelOf(format);
    const bool indexed = bits <= 8;
    // 5-6-5 words need their masks; 32-bit pixels carry alpha, which a V4 header can name.
    const uint32_t infoSize = format == BitmapFormat::Rgb32 ? V4HeaderSize : InfoHeaderSize;
    const uint32_t maskBytes = format == BitmapFormat::Rgb16 ? 12 : 0;
    const uint32_t paletteBytes = indexed ? 4u << bits : 0;
    const uint32_t pixelOffset = FileHeaderSize + infoSize + maskBytes + paletteBytes;
    const auto imageSize = static_cast<uint32_t>(Stride * static_cast<size_t>(FHeight));
    const uint32_t compression = format == BitmapFormat::Rgb16 || format == BitmapFormat::Rgb32 ? BiBitFields : BiRgb;

    HeaderWriter w;
    w.U16('B' | 'M' << 8);
    w.U32(pixelOffset + imageSize);
    w.U32(0);
    w.U32(pixelOffset);
    w.U32(infoSize);
    w.U32(static_cast<uint32_t>(FWidth));
    w.U32(static_cast<uint32_t>(FHeight));
    w.U16(1);
    w.U16(bits);
    w.U32(compression);
    w.U32(imageSize);
    w.U32(PixelsPerMetre);
    w.U32(PixelsPerMetre);
    w.U32(0);
    w.U32(0);
    if (format == BitmapFormat::Rgb16) {
        w.U32(0xF800);
        w.U32(0x07E0);
        w.U32(0x001F);
    }
    if (format == BitmapFormat::Rgb32) {
        w.U32(0x00FF0000);
        w.U32(0x0000FF00);
        w.U32(0x000000FF);
        w.U32(HasAlpha(*this) ? 0xFF000000 : 0);
        w.U32(SrgbColorSpace);
        w.Zeros(36 + 12);  // colour end points and gamma, unused for sRGB
    }
    for (uint32_t i = 0; indexed && i < (1u << bits); ++i) {
        TPaletteEntry e = i < FPalette.size() ? FPalette[i] : TPaletteEntry{};
        w.Bytes.insert(w.Bytes.end(), {e.Blue, e.Green, e.Red, 0});
    }
    stream.WriteBuffer(w.Bytes.data(), static_cast<int64_t>(w.Bytes.size()));
    for (int32_t y = FHeight - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), static_cast<int64_t>(Stride));
}

}  // namespace kestrova
