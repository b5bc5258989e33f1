#include "PPMGraphic.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "GraphicColor/RowMoves.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "StreamMemory.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TPPMGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "PBM, PGM or PPM";
constexpr const char* ReadErrorName = "PPM";
constexpr int64_t ProbeSize = 10;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t NumberSign = '#';
// Binary grey rows are copied in blocks of about this many bytes: one copy of a 16 MiB
// picture runs at memcpy's speed where 4 KiB rows one by one, or two 8 MiB blocks, take a
// quarter longer; progress still moves on pictures of hundreds of megabytes.
constexpr size_t GreyBlockBytes = size_t{64} << 20;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The kind a magic line names: its second character as a number.
int KindOf(const std::string& line) {
    const std::string text = line.size() >= 2 ? line.substr(1, 1) : std::string();
    if (text.empty() || !IsDigit(static_cast<uint8_t>(text[0])))
        throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return text[0] - '0';
}

}  // namespace

void TPPMGraphic::RaiseReadError() { RaiseInvalidImageFmt(GraphicStrings::gesStreamReadError, {ReadErrorName}); }

void TPPMGraphic::ResetText() {
    TextCursor = TextBufferSize;
    TextLength = TextBufferSize;
}

uint8_t TPPMGraphic::NextChar() {
    if (TextCursor >= TextLength) {
        // A refill that brought fewer bytes than the buffer holds reached the stream's end.
        if (TextLength < TextBufferSize) RaiseReadError();
        const int64_t n = SourceStream->Read(TextBuffer.data(), TextBufferSize);
        if (n <= 0) RaiseReadError();
        TextLength = static_cast<int32_t>(n);
        TextCursor = 0;
    }
    return TextBuffer[static_cast<size_t>(TextCursor++)];
}

uint8_t TPPMGraphic::PeekChar() const {
    return TextCursor < TextLength ? TextBuffer[static_cast<size_t>(TextCursor)] : 0;
}

std::string TPPMGraphic::ReadHeaderLine() {
    std::string line;
    bool comment = false;
    for (;;) {
        const uint8_t c = NextChar();
        if (c == LineFeed) break;
        if (c == CarriageReturn) {
            if (PeekChar() == LineFeed) NextChar();
            break;
        }
        comment = comment || c == NumberSign;
        // Only the magic is ever looked at: a long line is not kept whole.
        if (!comment && line.size() < 16) line.push_back(static_cast<char>(c));
    }
    return line;
}

void TPPMGraphic::SkipComment() { ReadHeaderLine(); }

uint32_t TPPMGraphic::ReadDecimal() {
    uint8_t c = NextChar();
    while (!IsDigit(c)) {
        if (c == NumberSign) SkipComment();
        c = NextChar();
    }
    uint32_t value = 0;
    uint64_t magnitude = 0;
    NumberTooLarge = false;
    while (IsDigit(c)) {
        value = value * 10 + (c - '0');
        magnitude = std::min<uint64_t>(magnitude * 10 + (c - '0'), uint64_t{1} << 40);
        c = NextChar();
    }
    NumberTooLarge = magnitude > INT32_MAX;
    // "255#note": the number sign that ends a number starts a comment.
    if (c == NumberSign) SkipComment();
    return value;
}

uint8_t TPPMGraphic::ReadBit() {
    uint8_t c = NextChar();
    while (!IsDigit(c)) {
        if (c == NumberSign) SkipComment();
        c = NextChar();
    }
    // '0' and '1' are even and odd; another digit gives its lowest bit, as the number it
    // stands for would.
    return c & 1;
}

int32_t TPPMGraphic::ReadSide() {
    const uint32_t value = ReadDecimal();
    if (NumberTooLarge)
        throw EOutOfResources(Format(GraphicStrings::gesImageTooLarge, {ReadErrorName, INT32_MAX, INT32_MAX}));
    return static_cast<int32_t>(value);
}

void TPPMGraphic::ReadBytes(uint8_t* target, size_t count) {
    if (count == 0) return;  // rows of a picture 0 pixels wide have no memory
    const size_t buffered = std::min(count, static_cast<size_t>(std::max(TextLength - TextCursor, 0)));
    std::memcpy(target, TextBuffer.data() + TextCursor, buffered);
    TextCursor += static_cast<int32_t>(buffered);
    if (buffered == count) return;
    // What the stream no longer holds is left cleared.
    if (TextLength < TextBufferSize) {
        std::memset(target + buffered, 0, count - buffered);
        RaiseReadError();
    }
    const auto wanted = static_cast<int64_t>(count - buffered);
    const int64_t n = std::max<int64_t>(0, SourceStream->Read(target + buffered, wanted));
    // Reading on starts a new refill; after a short read the stream has ended.
    ResetText();
    if (n < wanted) {
        std::memset(target + buffered + n, 0, static_cast<size_t>(wanted - n));
        RaiseReadError();
    }
}

bool TPPMGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= ProbeSize) return false;
    uint8_t bytes[ProbeSize];
    stream.ReadBuffer(bytes, ProbeSize);
    stream.SetPosition(position);
    return bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

bool TPPMGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    TStream* previous = SourceStream;
    SourceStream = &stream;
    struct Restore {
        TPPMGraphic& Image;
        TStream* Previous;
        ~Restore() { Image.SourceStream = Previous; }
    } restore{*this, previous};
    ResetText();
    const std::string line = ReadHeaderLine();
    Properties.Compression = CompressionKind::Uncompressed;
    if (line.empty() || line[0] != 'P') return false;
    const int kind = KindOf(line);
    if (kind < 1 || kind > 6) return true;
    Properties.Width = ReadSide();
    Properties.Height = ReadSide();
    const bool bitmap = kind == 1 || kind == 4;
    const bool pixmap = kind == 3 || kind == 6;
    if (!bitmap) ReadDecimal();
    Properties.Scheme = pixmap ? ColorScheme::RGB : ColorScheme::Indexed;
    Properties.BitsPerSample = bitmap ? 1 : 8;
    Properties.SamplesPerPixel = pixmap ? 3 : 1;
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.BitsPerSample * Properties.SamplesPerPixel);
    return true;
}

void TPPMGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    const int64_t start = stream.Position();
    StartPosition = static_cast<uint32_t>(start);
    SourceStream = &stream;
    struct EndOfLoad {
        TPPMGraphic& Image;
        ~EndOfLoad() { Image.SourceStream = nullptr; }
    } endOfLoad{*this};
    if (!ReadProperties(stream, 0)) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});

    stream.SetPosition(start);
    ProgressStart(GraphicStrings::gesTransfering);
    ResetText();
    switch (KindOf(ReadHeaderLine())) {
        case 1: ReadBitmap(true); break;
        case 4: ReadBitmap(false); break;
        case 2: ReadGreyMap(true); break;
        case 5: ReadGreyMap(false); break;
        case 3: ReadPixelMap(true); break;
        case 6: ReadPixelMap(false); break;
        default: break;
    }
    ProgressEnd();
}

void TPPMGraphic::SetLayout(BitmapFormat format, int32_t width, int32_t height, uint64_t leastRowBytes,
                            bool overwrite) {
    // A picture too large, or one whose pixels the rest of the file cannot hold, is refused
    // before the bitmap is sized: binary rows take exactly `leastRowBytes`, text rows at least.
    CheckSize(format, width, height);
    const uint64_t buffered = static_cast<uint64_t>(std::max(TextLength - TextCursor, 0));
    if (buffered + static_cast<uint64_t>(SourceStream->Remaining()) < leastRowBytes * static_cast<uint64_t>(height))
        RaiseReadError();
    SetPixelFormat(format);
    if (overwrite)
        SetSizeForOverwrite(width, height);
    else
        SetSize(width, height);
}

template <typename ReadRow>
void TPPMGraphic::ReadBinaryRows(size_t rowBytes, ReadRow readRow) {
    const size_t stride = RowStride();
    int32_t y = 0;
    try {
        for (; y < Height(); ++y) {
            uint8_t* line = ScanLine(y);
            std::memset(line + rowBytes, 0, stride - rowBytes);
            readRow(line);
            ProgressRow(y, Height());
        }
    } catch (...) {
        for (int32_t rest = y + 1; rest < Height(); ++rest) std::memset(ScanLine(rest), 0, stride);
        throw;
    }
}

void TPPMGraphic::ReadBitmap(bool text) {
    const int32_t width = ReadSide();
    const int32_t height = ReadSide();
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // A plain pixel is one digit.
    SetLayout(BitmapFormat::Indexed1, width, height, text ? static_cast<uint64_t>(width) : rowBytes);
    if (Empty()) return;  // no rows to read, however many a zero width claims
    Converter.SetTargetSampleCount(1);
    Converter.SetTargetSampleBits(1);
    // 1 is black: entry 0 white, entry 1 black.
    SetPalette(Converter.BuildGrayPalette(true));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = ScanLine(y);
        if (text) {
            unsigned bits = 0;
            for (int32_t x = 0; x < width; ++x) {
                bits = bits << 1 | ReadBit();
                if (x % 8 == 7) {
                    line[x / 8] = static_cast<uint8_t>(bits);
                    bits = 0;
                }
            }
            if (width % 8 != 0) line[width / 8] = static_cast<uint8_t>(bits << (8 - width % 8));
        } else {
            ReadBytes(line, rowBytes);
        }
        ProgressRow(y, height);
    }
}

void TPPMGraphic::ReadGreyMap(bool text) {
    const int32_t width = ReadSide();
    const int32_t height = ReadSide();
    ReadDecimal();  // the maximum value is not applied
    // A plain sample is at least one digit and the character that ends it.
    SetLayout(BitmapFormat::Indexed8, width, height, uint64_t{static_cast<uint32_t>(width)} * (text ? 2 : 1), !text);
    if (Empty()) return;  // no rows to read, however many a zero width claims
    Converter.SetTargetSampleCount(1);
    Converter.SetTargetSampleBits(8);
    SetPalette(Converter.BuildGrayPalette(false));
    if (!text && RowStride() == static_cast<size_t>(width)) {
        // Rows that fill their scan lines exactly lie in the file as in the bitmap: they are
        // read in blocks of many rows, which copy faster than a row at a time. SetLayout saw
        // that the stream holds them all; should a read still come short, the block's missing
        // bytes are cleared by ReadBytes and the rows after it here.
        const int32_t blockRows = static_cast<int32_t>(std::max<size_t>(1, GreyBlockBytes / static_cast<size_t>(width)));
        for (int32_t y = 0; y < height; y += blockRows) {
            const int32_t rows = std::min(blockRows, height - y);
            try {
                ReadBytes(ScanLine(y), static_cast<size_t>(width) * static_cast<size_t>(rows));
            } catch (...) {
                for (int32_t rest = y + rows; rest < height; ++rest) std::memset(ScanLine(rest), 0, RowStride());
                throw;
            }
            for (int32_t row = y; row < y + rows; ++row) ProgressRow(row, height);
        }
        return;
    }
    if (!text) {
        ReadBinaryRows(static_cast<size_t>(width), [&](uint8_t* line) { ReadBytes(line, static_cast<size_t>(width)); });
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = ScanLine(y);
        for (int32_t x = 0; x < width; ++x) line[x] = static_cast<uint8_t>(ReadDecimal());
        ProgressRow(y, height);
    }
}

// Red, green, blue bytes arrive in the scratch row and go to the scan line as the bitmap's
// blue, green, red in one pass. A row cut short by the end of the stream stays, its pixels
// in the bitmap's order too (ReadBytes leaves the missing bytes zero).
// With nothing left in the text buffer, a row held in memory goes to the scan line straight
// from the stream's bytes.
void TPPMGraphic::ReadBinaryPixelRow(uint8_t* line, uint8_t* scratch, uint32_t width, const uint8_t* memory) {
    const auto rowBytes = static_cast<int64_t>(width) * 3;
    if (memory && TextCursor >= TextLength && TextLength == TextBufferSize && SourceStream->Remaining() >= rowBytes) {
        const int64_t position = SourceStream->Position();
        ReverseTriples(memory + position, line, width);
        SourceStream->SetPosition(position + rowBytes);
        return;
    }
    try {
        ReadBytes(scratch, size_t{width} * 3);
    } catch (const EInvalidGraphic&) {
        ReverseTriples(scratch, line, width);
        throw;
    }
    ReverseTriples(scratch, line, width);
}

void TPPMGraphic::ReadPixelMap(bool text) {
    const int32_t width = ReadSide();
    const int32_t height = ReadSide();
    ReadDecimal();  // the maximum value is not applied
    SetLayout(BitmapFormat::Rgb24, width, height, uint64_t{static_cast<uint32_t>(width)} * (text ? 6 : 3), !text);
    if (Empty()) return;  // no rows to read, however many a zero width claims
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (!text) {
        std::vector<uint8_t> scratch(rowBytes);
        const uint8_t* memory = StreamMemory(*SourceStream);
        ReadBinaryRows(rowBytes, [&](uint8_t* line) {
            ReadBinaryPixelRow(line, scratch.data(), static_cast<uint32_t>(width), memory);
        });
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = ScanLine(y);
        for (size_t i = 0; i < rowBytes; i += 3)
            for (size_t sample = 3; sample-- > 0;) line[i + sample] = static_cast<uint8_t>(ReadDecimal());
        ProgressRow(y, height);
    }
}

}  // namespace kestrova
