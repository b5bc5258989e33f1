#include "CUTGraphic.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "GraphicCompression/CUTRLEDecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TCUTGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "CUT";
constexpr int64_t HeaderSize = 6;

// The palette file is read in blocks; an entry (three 16-bit words) never straddles two.
constexpr size_t PaletteBlockSize = 512;
constexpr size_t PaletteCountOffset = 12;
constexpr size_t FirstEntryOffset = 40;
constexpr size_t EntrySize = 6;
constexpr size_t LastEntryOffset = 506;
constexpr uint32_t MaxPaletteEntries = 256;

bool IsFile(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::is_regular_file(name, error);
}

// The palette file to read: the name as given, or, on file systems that tell letter case
// apart, the same name with its extension in capitals (IMAGE.PAL beside IMAGE.CUT). Empty
// when neither is there.
std::string ExistingPaletteFile(const std::string& name) {
    if (name.empty() || IsFile(name)) return name;
    std::filesystem::path capitals(name);
    std::string extension = capitals.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    capitals.replace_extension(extension);
    return IsFile(capitals.string()) ? capitals.string() : std::string();
}

TPalette ReadPaletteFile(const std::string& name) {
    TFileStream file(name);
    std::array<uint8_t, PaletteBlockSize> block;
    file.ReadBuffer(block.data(), PaletteBlockSize);
    const uint32_t count = std::min<uint32_t>(uint32_t{ReadU16LE(&block[PaletteCountOffset])} + 1, MaxPaletteEntries);
    TPalette palette(count);
    size_t offset = FirstEntryOffset;
    for (TPaletteEntry& entry : palette) {
        if (offset > LastEntryOffset) {
            file.ReadBuffer(block.data(), PaletteBlockSize);
            offset = 0;
        }
        // Each colour is a 16-bit word whose low byte holds the value.
        entry = {block[offset], block[offset + 2], block[offset + 4], 0};
        offset += EntrySize;
    }
    return palette;
}

TPalette GreyRamp() {
    TPalette palette(MaxPaletteEntries);
    for (uint32_t i = 0; i < MaxPaletteEntries; ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette[i] = {v, v, v, 0};
    }
    return palette;
}

}  // namespace

bool TCUTGraphic::ProbeStream(TStream&) { return false; }

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
    PaletteFileName = std::filesystem::path(fileName).replace_extension(".pal").string();
    TImageGraphic::LoadFromFile(fileName);
}

bool TCUTGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    SetPixelFormat(BitmapFormat::Indexed8);
    uint8_t size[4];
    stream.ReadBuffer(size, 4);
    Properties.Width = ReadU16LE(&size[0]);
    Properties.Height = ReadU16LE(&size[2]);
    Properties.Scheme = ColorScheme::Indexed;
    Properties.BitsPerSample = 8;
    Properties.SamplesPerPixel = 1;
    Properties.BitsPerPixel = 8;
    Properties.Compression = CompressionKind::RunLength;
    return true;
}

void TCUTGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    if (!ReadProperties(stream, 0)) return;

    stream.SetPosition(start + HeaderSize);
    ProgressStart(GraphicStrings::gesTransfering);
    // Everything that can refuse the file (the palette file, the size of the data) comes
    // before the bitmap is sized. The palette follows the pixel format, which resets it.
    SetPixelFormat(BitmapFormat::Indexed8);
    LoadCutPalette();
    // The rows run to the end of the stream; their packets, not the pixel count, say how long.
    const int64_t remaining = stream.Remaining();
    if (static_cast<uint64_t>(remaining) > TBitmap::MaxPixelBytes())
        throw EOutOfResources(
            Format(GraphicStrings::gesImageTooLarge, {FormatName, Properties.Width, Properties.Height}));
    SetSize(Properties.Width, Properties.Height);
    TStreamWindow source(stream);
    const std::span<const uint8_t> packed = source.ReadRange(static_cast<uint64_t>(start + HeaderSize),
                                                             static_cast<uint64_t>(remaining));
    if (DecodeRows(packed)) ReportDataEndsEarly(FormatName);
    ProgressEnd();
}

// Decodes the rows one after another; when the data ends before the last row's closing zero,
// the rows not reached stay blank. Answers whether the data ended early.
bool TCUTGraphic::DecodeRows(std::span<const uint8_t> packed) {
    TCUTRLEDecoder decoder;
    const uint8_t* cursor = packed.data();
    const uint8_t* const end = packed.data() + packed.size();
    const auto width = static_cast<size_t>(Properties.Width);
    for (int32_t y = 0; y < Properties.Height; ++y) {
        if (width > 0) {
            uint8_t* row = ScanLine(y);
            decoder.Unpack(cursor, static_cast<size_t>(end - cursor), row, width, 0, Properties.Width);
            if (!decoder.LineClosed()) return true;
        }
        ProgressRow(y, Properties.Height);
    }
    return false;
}

void TCUTGraphic::LoadCutPalette() {
    const std::string name = ExistingPaletteFile(PaletteFileName);
    SetPalette(name.empty() ? GreyRamp() : ReadPaletteFile(name));
}

}  // namespace kestrova
