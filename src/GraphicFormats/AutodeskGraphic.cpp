#include "AutodeskGraphic.h"

#include <array>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TAutodeskGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "Autodesk";
constexpr uint16_t FileIdentifier = 0x9119;
constexpr int64_t HeaderSize = 32;
constexpr size_t HeaderRest = 30;
constexpr uint8_t ProbedBitsPerPixel = 8;
constexpr uint8_t ProbedCompression = 0;
constexpr size_t PaletteEntries = 256;

// The header after the identifier: width, height, position, bits per pixel, compression
// and unused bytes. A plain read that ends early leaves zeros.
struct HeaderRestFields {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t BitsPerPixel = 0;
    uint8_t Compression = 0;

    static HeaderRestFields Parse(const std::array<uint8_t, HeaderRest>& b) {
        return {ReadU16LE(&b[0]), ReadU16LE(&b[2]), b[8], b[9]};
    }
};

// Plain reads of the identifier and the rest of the header; false when the identifier is
// not there (the rest is then not read).
bool ReadHeader(TStream& stream, HeaderRestFields& fields) {
    uint8_t identifier[2] = {};
    stream.Read(identifier, 2);
    if (ReadU16LE(identifier) != FileIdentifier) return false;
    std::array<uint8_t, HeaderRest> rest{};
    stream.Read(rest.data(), HeaderRest);
    fields = HeaderRestFields::Parse(rest);
    return true;
}

}  // namespace

bool TAutodeskGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    HeaderRestFields fields;
    const bool identified = ReadHeader(stream, fields);
    stream.SetPosition(position);
    return identified && fields.BitsPerPixel == ProbedBitsPerPixel && fields.Compression == ProbedCompression;
}

bool TAutodeskGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    HeaderRestFields fields;
    if (!ReadHeader(stream, fields)) return false;
    Properties.Scheme = ColorScheme::Indexed;
    Properties.Width = fields.Width;
    Properties.Height = fields.Height;
    Properties.BitsPerSample = 8;
    Properties.SamplesPerPixel = 1;
    Properties.BitsPerPixel = 8;
    Properties.Compression = CompressionKind::Uncompressed;
    return true;
}

void TAutodeskGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    // Bits per pixel and compression are not checked: every file is read as 8-bit and plain.
    stream.SetPosition(start + HeaderSize);
    ProgressStart(GraphicStrings::gesTransfering);
    const bool paletteWhole = ReadPalette(stream);
    SetSize(Properties.Width, Properties.Height);
    const bool rowsWhole = ReadRows(stream);
    ProgressEnd();
    if (!paletteWhole || !rowsWhole) ReportDataEndsEarly(FormatName);
}

// Colour values of 0 to 63, times 4 in 8 bits (64 wraps to 0). Entries a short file does
// not reach stay black; answers whether the file held them all.
bool TAutodeskGraphic::ReadPalette(TStream& stream) {
    std::array<uint8_t, 3 * PaletteEntries> colors{};
    const int64_t got = stream.Read(colors.data(), static_cast<int64_t>(colors.size()));
    TPalette palette(PaletteEntries);
    for (size_t i = 0; i < PaletteEntries; ++i)
        palette[i] = {static_cast<uint8_t>(colors[3 * i] * 4), static_cast<uint8_t>(colors[3 * i + 1] * 4),
                      static_cast<uint8_t>(colors[3 * i + 2] * 4), 0};
    SetPixelFormat(BitmapFormat::Indexed8);
    SetPalette(std::move(palette));
    return got == static_cast<int64_t>(colors.size());
}

// Rows a short file does not reach stay as cleared (index 0): the loop ends with the data.
// Answers whether the file held every row.
bool TAutodeskGraphic::ReadRows(TStream& stream) {
    const int32_t height = Properties.Height;
    const int64_t width = Properties.Width;
    for (int32_t y = 0; y < height; ++y) {
        if (width > 0 && stream.Read(ScanLine(y), width) < width) return false;
        ProgressRow(y, height);
    }
    return true;
}

}  // namespace kestrova
