#include "PCXGraphic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "GraphicCompression/PCXRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPCXGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "PCX";
constexpr int64_t HeaderSize = 128;
constexpr uint8_t PcxManufacturer = 10;
constexpr uint8_t ScreenCaptureManufacturer = 205;
// The probe's second accepted first byte (the value of the palette block's marker).
constexpr uint8_t ProbedManufacturer = 12;
constexpr uint8_t RunLengthEncoding = 1;
constexpr uint8_t NoPaletteVersion = 3;
constexpr uint16_t GreyPaletteInfo = 2;
// The 256-colour palette block at the end of an 8-bit file: a marker byte and 768 bytes.
constexpr uint8_t PaletteMarker = 12;
constexpr size_t PaletteBlockColors = 256;
constexpr int64_t PaletteBlockSize = 1 + 3 * PaletteBlockColors;

using HeaderBytes = std::array<uint8_t, HeaderSize>;

// Two, three or four 1-bit planes: 4, 8 or 16 colours, plane k giving bit k of the index.
bool IsBitPlanes(uint8_t planes, uint8_t bitsPerPlane) { return bitsPerPlane == 1 && planes >= 2 && planes <= 4; }

// Plane and bit combinations whose rows the transfer knows: 1, 2, 4 and 8 bits in one plane,
// 1-bit planes, and three or four 8-bit planes (true colour, with alpha in the fourth).
bool IsKnownLayout(uint8_t planes, uint8_t bitsPerPlane) {
    if (planes == 1) return bitsPerPlane == 1 || bitsPerPlane == 2 || bitsPerPlane == 4 || bitsPerPlane == 8;
    return IsBitPlanes(planes, bitsPerPlane) || ((planes == 3 || planes == 4) && bitsPerPlane == 8);
}

[[noreturn]] void RaiseTooLarge(int32_t width, int32_t height) {
    throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge, {FormatName, width, height}));
}

// For every plane byte, its eight bits spread to the lowest bit of eight 4-bit pixels, the
// first pixel in the top nibble of the 32-bit value.
constexpr std::array<uint32_t, 256> MakePlaneSpread() {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i) table[b] |= ((b >> (7 - i)) & 1u) << (28 - 4 * i);
    return table;
}
constexpr std::array<uint32_t, 256> PlaneSpread = MakePlaneSpread();

// Two to four 1-bit planes to 4-bit pixels: plane k gives bit k of each pixel's palette
// index; the bits of absent planes are 0.
void InterleaveBitPlanes(const uint8_t* row, size_t planes, size_t bytesPerLine, uint8_t* line, uint32_t width) {
    const size_t lineBytes = (static_cast<size_t>(width) * 4 + 7) / 8;
    for (size_t out = 0, in = 0; out < lineBytes; out += 4, ++in) {
        uint32_t pixels = 0;
        for (size_t k = 0; k < planes; ++k) pixels |= PlaneSpread[row[k * bytesPerLine + in]] << k;
        const size_t count = std::min<size_t>(4, lineBytes - out);
        for (size_t j = 0; j < count; ++j) line[out + j] = static_cast<uint8_t>(pixels >> (24 - 8 * j));
    }
}

// Packed bytes read from a stream at a time.
constexpr uint64_t PackedPieceSize = 64 * 1024;

}  // namespace

// The stored rows of the pixel data, between `start` and `end` of the stream, one at a time:
// each row is read or decoded once, and only from bytes that exist. A stream held in memory
// lends its plain rows in place.
class TPCXGraphic::StoredRows {
public:
    StoredRows(TStream& stream, uint64_t start, uint64_t end, size_t rowSize, bool encoded)
        : Window(stream), Position(start), End(end), RowSize(rowSize), Encoded(encoded), Row(rowSize) {}

    // The next row's RowSize bytes; `held` tells how many of them the data holds, the rest
    // being zero. Valid until the next call.
    const uint8_t* Next(size_t& held) { return Encoded ? NextDecoded(held) : NextPlain(held); }

private:
    const uint8_t* NextPlain(size_t& held) {
        const uint64_t left = Position < End ? End - Position : 0;
        const std::span<const uint8_t> bytes = Window.ReadRange(Position, std::min<uint64_t>(RowSize, left));
        Position += RowSize;
        held = std::min(bytes.size(), RowSize);
        if (held == RowSize) return bytes.data();
        std::copy_n(bytes.data(), held, Row.data());
        std::fill(Row.begin() + static_cast<ptrdiff_t>(held), Row.end(), uint8_t{0});
        return Row.data();
    }

    // Runs cross row boundaries: the decoder carries what a row cuts off into the next.
    const uint8_t* NextDecoded(size_t& held) {
        size_t filled = 0;
        for (;;) {
            const uint8_t* before = Cursor;
            filled += Decoder.UnpackPiece(Cursor, static_cast<size_t>(PieceEnd - Cursor), Row.data() + filled,
                                          RowSize - filled);
            Position += static_cast<uint64_t>(Cursor - before);
            if (filled == RowSize || Position >= End) break;
            const std::span<const uint8_t> piece =
                Window.ReadRange(Position, std::min(End - Position, PackedPieceSize));
            if (piece.empty()) break;
            Cursor = piece.data();
            PieceEnd = piece.data() + piece.size();
        }
        held = filled;
        std::fill(Row.begin() + static_cast<ptrdiff_t>(filled), Row.end(), uint8_t{0});
        return Row.data();
    }

    TStreamWindow Window;
    uint64_t Position;
    uint64_t End;
    size_t RowSize;
    bool Encoded;
    std::vector<uint8_t> Row;
    TPCXRLEDecoder Decoder;
    const uint8_t* Cursor = nullptr;
    const uint8_t* PieceEnd = nullptr;
};

namespace {

// Reads the 768 colour bytes of the palette block at the end of the stream when its marker
// is there. The stream position is restored.
bool ReadPaletteBlock(TStream& stream, std::array<uint8_t, 3 * PaletteBlockColors>& colors) {
    const int64_t position = stream.Position();
    stream.SetPosition(stream.Size() - PaletteBlockSize);
    uint8_t marker = 0;
    stream.ReadBuffer(&marker, 1);
    const bool present = marker == PaletteMarker;
    if (present) stream.ReadBuffer(colors.data(), static_cast<int64_t>(colors.size()));
    stream.SetPosition(position);
    return present;
}

}  // namespace

struct TPCXGraphic::Header {
    uint8_t Manufacturer = 0;
    uint8_t Version = 0;
    uint8_t Encoding = 0;
    uint8_t BitsPerPlane = 0;
    uint16_t XMin = 0;
    uint16_t YMin = 0;
    uint16_t XMax = 0;
    uint16_t YMax = 0;
    uint16_t HorizontalDpi = 0;
    uint16_t VerticalDpi = 0;
    std::array<uint8_t, 48> ColorMap{};
    uint8_t PlaneCount = 0;
    uint16_t BytesPerLine = 0;
    uint16_t PaletteInfo = 0;

    static Header Parse(const HeaderBytes& b) {
        Header h;
        h.Manufacturer = b[0];
        h.Version = b[1];
        h.Encoding = b[2];
        h.BitsPerPlane = b[3];
        h.XMin = ReadU16LE(&b[4]);
        h.YMin = ReadU16LE(&b[6]);
        h.XMax = ReadU16LE(&b[8]);
        h.YMax = ReadU16LE(&b[10]);
        h.HorizontalDpi = ReadU16LE(&b[12]);
        h.VerticalDpi = ReadU16LE(&b[14]);
        std::copy_n(&b[16], h.ColorMap.size(), h.ColorMap.begin());
        h.PlaneCount = b[65];
        h.BytesPerLine = ReadU16LE(&b[66]);
        h.PaletteInfo = ReadU16LE(&b[68]);
        return h;
    }

    static Header Read(TStream& stream) {
        HeaderBytes bytes;
        stream.ReadBuffer(bytes.data(), HeaderSize);
        return Parse(bytes);
    }
};

bool TPCXGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    HeaderBytes bytes;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    stream.ReadBuffer(bytes.data(), HeaderSize);
    const uint8_t manufacturer = bytes[0], version = bytes[1], encoding = bytes[2];
    return (manufacturer == PcxManufacturer || manufacturer == ProbedManufacturer) &&
           (version == 0 || version == 2 || version == 3 || version == 5) && (encoding == 0 || encoding == 1);
}

bool TPCXGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    const Header header = Header::Read(stream);
    if (header.Manufacturer != PcxManufacturer && header.Manufacturer != ScreenCaptureManufacturer) return false;

    Properties.Width = int32_t{header.XMax} - int32_t{header.XMin} + 1;
    Properties.Height = int32_t{header.YMax} - int32_t{header.YMin} + 1;
    Properties.SamplesPerPixel = header.PlaneCount;
    Properties.BitsPerSample = header.BitsPerPlane;
    Properties.BitsPerPixel = static_cast<uint8_t>(header.BitsPerPlane * header.PlaneCount);
    Properties.Scheme = Properties.BitsPerPixel <= 8 ? ColorScheme::Indexed
                        : header.PlaneCount == 4    ? ColorScheme::RGBA
                                                    : ColorScheme::RGB;
    Properties.Compression =
        header.Encoding == RunLengthEncoding ? CompressionKind::RunLength : CompressionKind::Uncompressed;
    Properties.XResolution = header.HorizontalDpi;
    Properties.YResolution = header.VerticalDpi;
    return true;
}

void TPCXGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    if (!ReadProperties(stream, 0)) return;

    stream.SetPosition(start);
    ProgressStart(GraphicStrings::gesPreparing);
    const Header header = Header::Read(stream);
    const int64_t dataStart = stream.Position();
    int64_t dataSize = stream.Size() - dataStart;

    // Every refusal comes before the bitmap is sized.
    DeclareLayouts();
    const BitmapFormat format = ChooseFormat();
    CheckGeometry(header);
    if (format == BitmapFormat::Indexed8) {
        // The palette block must lie after the header, never inside it.
        if (dataSize < PaletteBlockSize) throw EReadError("Stream read error");
        dataSize -= PaletteBlockSize;
    }
    const bool encoded = Properties.Compression == CompressionKind::RunLength;
    if (encoded && static_cast<uint64_t>(dataSize) > TBitmap::MaxPixelBytes())
        RaiseTooLarge(Properties.Width, Properties.Height);
    if (!IsBitPlanes(Properties.SamplesPerPixel, Properties.BitsPerSample)) Converter.PrepareConversion();
    SetPixelFormat(format);
    if (format != BitmapFormat::Rgb24 && format != BitmapFormat::Rgb32) InstallPalette(stream, header);

    // Run-length data up to the palette block or the end, plain data as far as the rows
    // need it, row by row.
    const uint64_t dataEnd = static_cast<uint64_t>(dataStart + dataSize);
    StoredRows rows(stream, static_cast<uint64_t>(dataStart), dataEnd,
                    size_t{Properties.SamplesPerPixel} * header.BytesPerLine, encoded);
    SetSizeForOverwrite(Properties.Width, Properties.Height);
    bool whole = false;
    {
        // The rows the data does not reach are cleared in one pass when the transfer stops,
        // on every way out.
        int32_t reached = 0;
        struct ClearUnreached {
            TPCXGraphic& Image;
            const int32_t& From;
            ~ClearUnreached() { Image.ClearRowsFrom(From); }
        } clear{*this, reached};
        ProgressEnd();
        ProgressStart(GraphicStrings::gesTransfering);
        whole = TransferRows(rows, header, reached);
    }
    stream.SetPosition(static_cast<int64_t>(dataEnd));
    ProgressEnd();
    if (!whole) ReportDataEndsEarly(FormatName);
}

void TPCXGraphic::DeclareLayouts() {
    const ColorScheme scheme = Properties.Scheme;
    Converter.SetSourceScheme(scheme);
    Converter.SetSourceSampleBits(Properties.BitsPerSample);
    Converter.SetSourceSampleCount(Properties.SamplesPerPixel);
    Converter.SetTargetScheme(scheme == ColorScheme::Indexed ? ColorScheme::Indexed
                              : scheme == ColorScheme::RGBA  ? ColorScheme::BGRA
                                                             : ColorScheme::BGR);
    // 2-bit indexes of one plane are widened to 4 bits: bitmaps have no 2-bit format. Bit
    // planes are interleaved by the reader itself.
    const bool twoBitPlane = Properties.SamplesPerPixel == 1 && Properties.BitsPerSample == 2;
    Converter.SetTargetSampleBits(twoBitPlane ? 4 : Properties.BitsPerSample);
    Converter.SetTargetSampleCount(Properties.SamplesPerPixel);
}

// Other layouts either have no bitmap format or would get one whose rows the transfer
// cannot fill (planar data taken as interleaved, 16-bit samples written into 8-bit pixels).
BitmapFormat TPCXGraphic::ChooseFormat() const {
    if (!IsKnownLayout(Properties.SamplesPerPixel, Properties.BitsPerSample))
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    if (IsBitPlanes(Properties.SamplesPerPixel, Properties.BitsPerSample)) return BitmapFormat::Indexed4;
    return Converter.BitmapFormatOf(1);
}

void TPCXGraphic::CheckGeometry(const Header& header) const {
    if (Properties.Width <= 0 || Properties.Height <= 0)
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    // Each plane of a row must hold the bits of every pixel.
    const uint64_t rowBits = uint64_t{static_cast<uint32_t>(Properties.Width)} * Properties.BitsPerSample;
    if (uint64_t{header.BytesPerLine} * 8 < rowBits)
        RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    const uint64_t imageBytes =
        uint64_t{static_cast<uint32_t>(Properties.Height)} * Properties.SamplesPerPixel * header.BytesPerLine;
    if (imageBytes > TBitmap::MaxPixelBytes()) RaiseTooLarge(Properties.Width, Properties.Height);
}

void TPCXGraphic::InstallPalette(TStream& stream, const Header& header) {
    const BitmapFormat format = PixelFormat();
    if (header.Version == NoPaletteVersion && format != BitmapFormat::Indexed1) {
        SetPalette(TPalette(std::begin(StandardPalette16), std::end(StandardPalette16)));
        return;
    }
    switch (format) {
        case BitmapFormat::Indexed1:
            SetPalette(Converter.BuildGrayPalette(false));
            break;
        case BitmapFormat::Indexed4:
            if (header.PaletteInfo == GreyPaletteInfo) {
                SetPalette(Converter.BuildGrayPalette(false));
            } else {
                const uint8_t* table[1] = {header.ColorMap.data()};
                SetPalette(Converter.BuildPalette(table, PaletteLayout::Chunky8x3, 16, false));
            }
            break;
        case BitmapFormat::Indexed8: {
            std::array<uint8_t, 3 * PaletteBlockColors> colors;
            if (ReadPaletteBlock(stream, colors)) {
                const uint8_t* table[1] = {colors.data()};
                SetPalette(Converter.BuildPalette(table, PaletteLayout::Chunky8x3, PaletteBlockColors, false));
            } else if (header.PaletteInfo == GreyPaletteInfo) {
                SetPalette(Converter.BuildGrayPalette(false));
            }
            break;
        }
        default:
            break;
    }
}

// Each row that the data reaches is filled, its padding cleared; the loop stops at the first
// row the data holds only in part. Answers whether the data held every byte of every pixel;
// `reached` is the first row not written.
bool TPCXGraphic::TransferRows(StoredRows& rows, const Header& header, int32_t& reached) {
    Transfer transfer = Transfer::SinglePlane;
    if (IsBitPlanes(Properties.SamplesPerPixel, Properties.BitsPerSample))
        transfer = Transfer::BitPlanes;
    else if (PixelFormat() == BitmapFormat::Rgb24 || PixelFormat() == BitmapFormat::Rgb32)
        transfer = Transfer::ColourPlanes;
    const size_t planes = Properties.SamplesPerPixel;
    const size_t bytesPerLine = header.BytesPerLine;
    const size_t rowSize = planes * bytesPerLine;
    // A row is whole once its last plane holds the bits of every pixel: padding after them
    // may be missing from the last row.
    const size_t planeBytes = (size_t{static_cast<uint32_t>(Properties.Width)} * Properties.BitsPerSample + 7) / 8;
    const size_t usedRowBytes = (planes - 1) * bytesPerLine + planeBytes;
    const auto width = static_cast<uint32_t>(Properties.Width);
    // The bitmap was sized without clearing. Byte-sized pixels are written whole; rows of
    // packed pixels are cleared first, since their last byte keeps the bits it had.
    const unsigned pixelBits = BitsPerPixelOf(PixelFormat());
    const size_t written = pixelBits % 8 == 0 ? size_t{width} * pixelBits / 8 : 0;
    const size_t stride = RowStride();
    for (int32_t y = 0; y < Properties.Height; ++y) {
        size_t held = 0;
        const uint8_t* row = rows.Next(held);
        if (held == 0) return false;
        uint8_t* line = ScanLine(y);
        std::memset(line + written, 0, stride - written);
        switch (transfer) {
            case Transfer::BitPlanes:
                InterleaveBitPlanes(row, planes, bytesPerLine, line, width);
                break;
            case Transfer::ColourPlanes: {
                // Red, green, blue and, in a fourth plane, alpha.
                const uint8_t* colourPlanes[4] = {};
                for (size_t k = 0; k < planes; ++k) colourPlanes[k] = row + k * bytesPerLine;
                Converter.TranslateRow(std::span<const uint8_t* const>(colourPlanes, planes), line, width, 0xFF);
                break;
            }
            case Transfer::SinglePlane:
                Converter.TranslateRow(row, line, width, 0xFF);
                break;
        }
        reached = y + 1;
        ProgressRow(y, Properties.Height);
        if (held < rowSize) return held >= usedRowBytes && reached == Properties.Height;
    }
    return true;
}

void TPCXGraphic::ClearRowsFrom(int32_t y) {
    if (y < Height()) std::memset(ScanLine(y), 0, static_cast<size_t>(Height() - y) * RowStride());
}

}  // namespace kestrova
