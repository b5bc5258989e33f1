/*
 * Supplies the behaviour shared by all image classes. The base probing and property reading refuse
 * every file, and ReadImage must be overridden. Progress reporting moves a one-row area down the
 * image as rows are decoded. Helpers throw format errors, warn of short files, swap byte order and
 * undo horizontal differencing.
 */
#include "ImageGraphic.h"

#include <cmath>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/Exceptions.h"
#include "Platform/MessageBox.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TImageGraphic, &TBitmap::Class())

const char* CompressionKindName(CompressionKind kind) {
    static constexpr const char* names[] = {
        "Unspecified",     "Uncompressed",      "RunLength", "PackBits",      "Lzw",
        "FaxGroup3",       "FaxHuffmanRle",     "FaxGroup4", "FaxHuffmanRleWord", "Deflate",
        "Jpeg",            "JpegOldStyle",      "ThunderScan", "NextTwoBit",  "It8CtPadding",
        "It8LineworkRle",  "It8Monochrome",     "It8BinaryLinework", "PixarFilm", "PixarLog",
        "KodakDcs",        "Jbig",              "PhotoCdHuffman"};
    // Indexes follow the enum values 0 to 22; for example, ThunderScan (12) gives "ThunderScan".
    // Any larger value gives "Unspecified".
    auto i = static_cast<size_t>(kind);
    return i < std::size(names) ? names[i] : "Unspecified";
}

void TImageGraphic::Assign(const TGraphic& source) {
    // Properties are copied only from another image class; the base copies the pixels from any
    // bitmap.
    if (const auto* image = dynamic_cast<const TImageGraphic*>(&source)) Properties = image->Properties;
    TBitmap::Assign(source);
}

bool TImageGraphic::ProbeStream(TStream&) { return false; }

bool TImageGraphic::ProbeFile(const std::string& fileName, bool (*Probe)(TStream&)) {
    TFileStream stream(fileName);
    return Probe(stream);
}

bool TImageGraphic::ReadProperties(TStream&, uint32_t) {
    // Clears every field, so an override that calls the base first starts from the defaults.
    Properties = TImageProperties{};
    return false;
}

// An image class must override this; calling the base throws.
void TImageGraphic::ReadImage(TStream&) { throw EAbstractError("Abstract Error"); }

void TImageGraphic::ProgressStart(const char* stageText) {
    // The area covers the first row at full width. ProgressRow then moves it down one row per
    // call.
    ProgressArea = {0, 0, Properties.Width, 1};
    Progress(TProgressStage::ProgressStarting, 0, false, ProgressArea, stageText);
}

void TImageGraphic::ProgressRow(int32_t y, int32_t height) {
    if (OnProgress) {
        // y * 100 / height, rounded to the nearest integer with ties away from zero.
        int64_t percent = height > 0 ? (int64_t{y} * 200 + height) / (int64_t{height} * 2) : 0;
        Progress(TProgressStage::ProgressRunning, static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 100)), true,
                 ProgressArea, "");
    }
    // The area moves even without a listener, so it stays in step with the rows decoded.
    ++ProgressArea.Top;
    ++ProgressArea.Bottom;
}

void TImageGraphic::ProgressEnd() { Progress(TProgressStage::ProgressEnding, 0, false, ProgressArea, ""); }

void RaiseInvalidImage(const std::string& message) { throw EInvalidGraphic(message); }

void RaiseInvalidImageFmt(std::string_view message, std::initializer_list<FormatArg> arguments) {
    throw EInvalidGraphic(Format(message, arguments));
}

void ReportDataEndsEarly(std::string_view formatName) {
    ShowMessageBox(GraphicStrings::gesWarning, Format(GraphicStrings::gesFileEndsEarly, {formatName}),
                   MessageBoxKind::Warning);
}

void SwapBytes16(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    // count is the number of 16-bit values, so the buffer needs 2 * count bytes.
    for (size_t i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
}

void SwapBytes32(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    // count is the number of 32-bit values; each has its four bytes reversed in place.
    for (size_t i = 0; i < count; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
uint32_t SwapValue32(uint32_t value) { return __builtin_bswap32(value); }

namespace {
// Adds to each byte the byte `distance` places before it, working left to right so that sums
// accumulate modulo 256. The row needs (count + 1) * distance bytes. Example with distance 1 and
// count 2: {10, 5, 3} becomes {10, 15, 18}.
void UndoDifference(uint8_t* row, size_t count, size_t distance) {
    for (size_t i = 0; i < count * distance; ++i) row[i + distance] = static_cast<uint8_t>(row[i + distance] + row[i]);
}
}  // namespace

void UndoHorizontalDifference1(uint8_t* row, size_t count) { UndoDifference(row, count, 1); }
// Distances 3 and 4 add each sample to the same sample of the pixel before, for pixels of three or
// four one-byte samples.
void UndoHorizontalDifference3(uint8_t* row, size_t count) { UndoDifference(row, count, 3); }
void UndoHorizontalDifference4(uint8_t* row, size_t count) { UndoDifference(row, count, 4); }

}  // namespace kestrova
