#include "PCXGraphic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>

#include "GraphicCompression/PCXRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "StreamMemory.h"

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

// The most bytes a PCX run-length stream of `packed` bytes can produce: 63 per two bytes.
uint64_t MostUnpackedBytes(uint64_t packed) { return packed / 2 * 63 + packed % 2; }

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

// Row bytes at `offset` of the stored data; a row the data holds only in part (a short
// file) is completed with zeros in `padded`.
const uint8_t* StoredRow(std::span<const uint8_t> data, size_t offset, size_t rowSize, std::vector<uint8_t>& padded) {
    if (offset <= data.size() && rowSize <= data.size() - offset) return data.data() + offset;
    padded.assign(rowSize, 0);
    if (offset < data.size()) std::copy(data.begin() + static_cast<ptrdiff_t>(offset), data.end(), padded.begin());
    return padded.data();
}

// The next bytes of a stream: memory streams lend their own bytes, other streams are read
// into a buffer. Raises the stream-read error when fewer bytes are there.
class StoredBytes {
public:
    StoredBytes(TStream& stream, uint64_t count) {
        const int64_t position = stream.Position();
        const int64_t available = stream.Size() - position;
        const uint8_t* memory = StreamMemory(stream);
        if (memory && position >= 0 && available >= 0 && static_cast<uint64_t>(available) >= count) {
            View = {memory + position, static_cast<size_t>(count)};
            stream.Seek(static_cast<int64_t>(count), SeekOrigin::Current);
            return;
        }
        Copy.resize(count);
        stream.ReadBuffer(Copy.data(), static_cast<int64_t>(count));
        View = Copy;
    }
    StoredBytes(const StoredBytes&) = delete;
    StoredBytes& operator=(const StoredBytes&) = delete;

    std::span<const uint8_t> Bytes() const { return View; }

private:
    std::vector<uint8_t> Copy;
    std::span<const uint8_t> View;
};

// Decodes the whole run-length stream in one call. The buffer is never larger than the
// packed bytes can fill; what they do not reach stays zero.
std::vector<uint8_t> DecodeRunLength(std::span<const uint8_t> packed, size_t imageBytes) {
    std::vector<uint8_t> pixels(std::min<uint64_t>(MostUnpackedBytes(packed.size()), imageBytes));
    TPCXRLEDecoder decoder;
    const uint8_t* source = packed.data();
    uint8_t* target = pixels.data();
    decoder.Unpack(source, packed.size(), target, pixels.size(),
                   static_cast<int32_t>(std::min<size_t>(packed.size(), INT32_MAX)),
                   static_cast<int32_t>(pixels.size()));
    return pixels;
}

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
    int64_t dataSize = stream.Size() - stream.Position();

    DeclareLayouts();
    const BitmapFormat format = ChooseFormat();
    CheckGeometry(header);
    SetPixelFormat(format);
    if (format == BitmapFormat::Indexed8) {
        // The palette block must lie after the header, never inside it.
        if (dataSize < PaletteBlockSize) throw EReadError("Stream read error");
        dataSize -= PaletteBlockSize;
    }
    if (format != BitmapFormat::Rgb24 && format != BitmapFormat::Rgb32) InstallPalette(stream, header);
    SetSize(Properties.Width, Properties.Height);

    // The whole pixel data in one read: run-length data up to the palette block or the end,
    // plain data as far as the rows need it.
    const size_t imageBytes = static_cast<size_t>(Properties.Height) * Properties.SamplesPerPixel * header.BytesPerLine;
    const bool encoded = Properties.Compression == CompressionKind::RunLength;
    if (encoded && static_cast<uint64_t>(dataSize) > TBitmap::MaxPixelBytes)
        RaiseTooLarge(Properties.Width, Properties.Height);
    const int64_t dataStart = stream.Position();
    const StoredBytes stored(stream, encoded ? static_cast<uint64_t>(dataSize)
                                             : std::min<uint64_t>(static_cast<uint64_t>(dataSize), imageBytes));
    stream.SetPosition(dataStart + dataSize);
    std::vector<uint8_t> decoded;
    std::span<const uint8_t> data = stored.Bytes();
    if (encoded) {
        decoded = DecodeRunLength(data, imageBytes);
        data = decoded;
    }

    ProgressEnd();
    ProgressStart(GraphicStrings::gesTransfering);
    TransferRows(data, header);
    ProgressEnd();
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
    if (imageBytes > TBitmap::MaxPixelBytes) RaiseTooLarge(Properties.Width, Properties.Height);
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

void TPCXGraphic::TransferRows(std::span<const uint8_t> data, const Header& header) {
    Transfer transfer = Transfer::SinglePlane;
    if (IsBitPlanes(Properties.SamplesPerPixel, Properties.BitsPerSample))
        transfer = Transfer::BitPlanes;
    else if (PixelFormat() == BitmapFormat::Rgb24 || PixelFormat() == BitmapFormat::Rgb32)
        transfer = Transfer::ColourPlanes;
    const size_t planes = Properties.SamplesPerPixel;
    const size_t bytesPerLine = header.BytesPerLine;
    const size_t rowSize = planes * bytesPerLine;
    const auto width = static_cast<uint32_t>(Properties.Width);
    std::vector<uint8_t> padded;
    for (int32_t y = 0; y < Properties.Height; ++y) {
        const uint8_t* row = StoredRow(data, static_cast<size_t>(y) * rowSize, rowSize, padded);
        uint8_t* line = ScanLine(y);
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
        ProgressRow(y, Properties.Height);
    }
}

}  // namespace kestrova
