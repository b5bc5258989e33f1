/*
 * Finds the TIFF preview inside a binary EPS file and passes it to the TIFF reader. ProbeStream
 * checks the 30-byte header and leaves the stream where it was. ReadImage consumes the header,
 * seeks to the preview and calls the TIFF ReadImage from there.
 */
#include "EPSGraphic.h"

#include <array>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TEPSGraphic, &TTIFFGraphic::Class())

namespace {

constexpr const char* FormatName = "EPS";
constexpr int64_t HeaderSize = 30;
constexpr std::array<uint8_t, 4> Identifier = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr size_t TiffOffsetField = 20;
constexpr size_t TiffLengthField = 24;

using HeaderBytes = std::array<uint8_t, HeaderSize>;

bool HasIdentifier(const HeaderBytes& header) {
    return std::equal(Identifier.begin(), Identifier.end(), header.begin());
}

}  // namespace

bool TEPSGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    // Exactly 30 remaining bytes is refused too: at least one byte must follow the header.
    if (stream.Size() - position <= HeaderSize) return false;
    HeaderBytes header;
    const int64_t got = stream.Read(header.data(), HeaderSize);
    stream.SetPosition(position);
    if (got != HeaderSize || !HasIdentifier(header)) return false;
    // The offset counts from the header's first byte; a preview may follow the header at once.
    const int32_t offset = ReadI32LE(&header[TiffOffsetField]);
    const int32_t length = ReadI32LE(&header[TiffLengthField]);
    // The offset may not point back into the header. For example, offset 30 with length 1000
    // passes.
    return offset >= HeaderSize && length > 0;
}

void TEPSGraphic::ReadImage(TStream& stream) {
    HeaderBytes header;
    stream.ReadBuffer(header.data(), HeaderSize);
    if (!HasIdentifier(header)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
    // The 30 header bytes are already consumed, so subtracting them lands at the header's start
    // plus the stored offset.
    stream.Seek(int64_t{ReadU32LE(&header[TiffOffsetField])} - HeaderSize, SeekOrigin::Current);
    TTIFFGraphic::ReadImage(stream);
}

// Supplies "EPS" as this class's format name to the TIFF base.
const char* TEPSGraphic::EndsEarlyName() const { return FormatName; }

}  // namespace kestrova
