#include "RLAGraphic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "GraphicCompression/RLADecoder.h"
#include "GraphicStrings/GraphicStrings.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TRLAGraphic, &TImageGraphic::Class())

namespace {

constexpr const char* FormatName = "RLA";
constexpr int64_t HeaderSize = 740;
constexpr uint16_t CurrentRevision = 0xFFFE;
// The reader decodes exactly these colour channels of every scanline: red, green, blue.
constexpr int16_t DecodedColorChannels = 3;

using HeaderBytes = std::array<uint8_t, HeaderSize>;

int16_t ReadI16BE(const uint8_t* p) { return static_cast<int16_t>(ReadU16BE(p)); }

// A zero-padded text field: its bytes up to the first zero.
std::string TextField(const HeaderBytes& b, size_t offset, size_t size) {
    const auto* first = reinterpret_cast<const char*>(&b[offset]);
    return std::string(first, std::find(first, first + size, '\0'));
}

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A decimal number with optional blanks around it and an optional sign; anything else
// (including "inf" and "nan") does not convert.
std::optional<float> DecimalNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t") + 1;
    const char* begin = text.data() + first;
    const char* const end = text.data() + last;
    if (*begin == '+') ++begin;
    const char* digits = begin + (begin != end && *begin == '-' ? 1 : 0);
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return std::nullopt;
    float value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The most packed bytes a channel of `planeBytes` decoded bytes can take: every packet but
// the last gives at least half the bytes it spends, and the last spends at most 129.
uint64_t MaxPackedChannelBytes(size_t planeBytes) { return 2 * uint64_t{planeBytes} + 129; }

}  // namespace

struct TRLAGraphic::Header {
    int16_t ActiveLeft = 0;
    int16_t ActiveRight = 0;
    int16_t ActiveBottom = 0;
    int16_t ActiveTop = 0;
    int16_t ColorChannels = 0;
    int16_t MatteChannels = 0;
    uint16_t Revision = 0;
    std::string Gamma;
    std::string ChannelKind;
    int16_t ChannelBits = 0;

    static Header Parse(const HeaderBytes& b) {
        Header h;
        h.ActiveLeft = ReadI16BE(&b[8]);
        h.ActiveRight = ReadI16BE(&b[10]);
        h.ActiveBottom = ReadI16BE(&b[12]);
        h.ActiveTop = ReadI16BE(&b[14]);
        h.ColorChannels = ReadI16BE(&b[20]);
        h.MatteChannels = ReadI16BE(&b[22]);
        h.Revision = ReadU16BE(&b[26]);
        h.Gamma = TextField(b, 28, 16);
        h.ChannelKind = LowerCase(TextField(b, 580, 32));
        h.ChannelBits = ReadI16BE(&b[658]);
        return h;
    }
};

bool TRLAGraphic::ProbeStream(TStream& stream) {
    const int64_t position = stream.Position();
    if (stream.Size() - position <= HeaderSize) return false;
    struct RestorePosition {
        TStream& Stream;
        int64_t Position;
        ~RestorePosition() { Stream.SetPosition(Position); }
    } restore{stream, position};
    HeaderBytes bytes;
    stream.ReadBuffer(bytes.data(), HeaderSize);
    const Header header = Header::Parse(bytes);
    return header.Revision == CurrentRevision && (header.ChannelKind == "rgb" || header.ChannelKind == "xyz");
}

bool TRLAGraphic::ReadProperties(TStream& stream, uint32_t imageIndex) {
    TImageGraphic::ReadProperties(stream, imageIndex);
    HeaderBytes bytes;
    stream.ReadBuffer(bytes.data(), HeaderSize);
    const Header header = Header::Parse(bytes);
    ColorChannels = header.ColorChannels;

    // Every matte channel after the first is skipped, so any number of them adds one sample.
    Properties.ImageFlags = BigEndianData;
    Properties.SamplesPerPixel =
        static_cast<uint8_t>((header.ColorChannels & 0xFF) + (header.MatteChannels > 0 ? 1 : 0));
    Properties.BitsPerSample = static_cast<uint8_t>(header.ChannelBits & 0xFF);
    Properties.BitsPerPixel = static_cast<uint8_t>(Properties.SamplesPerPixel * Properties.BitsPerSample);
    if (header.ChannelKind == "xyz") return false;

    if (header.ChannelKind == "rgb")
        Properties.Scheme = header.MatteChannels > 0 ? ColorScheme::RGBA : ColorScheme::RGB;
    if (const std::optional<float> gamma = DecimalNumber(header.Gamma)) Properties.Gamma = *gamma;
    Properties.Compression = CompressionKind::RunLength;
    Properties.Width = int32_t{header.ActiveRight} - int32_t{header.ActiveLeft} + 1;
    Properties.Height = std::abs(int32_t{header.ActiveBottom} - int32_t{header.ActiveTop}) + 1;
    Properties.IsBottomUp = header.ActiveBottom < header.ActiveTop;
    return true;
}

void TRLAGraphic::ReadImage(TStream& stream) {
    ReleaseImage();
    StartPosition = static_cast<uint32_t>(stream.Position());
    if (!ReadProperties(stream, 0)) return;

    ProgressStart(GraphicStrings::gesTransfering);
    CheckLayout();
    const bool withMatte = Properties.Scheme == ColorScheme::RGBA;
    DeclareLayouts(withMatte);
    SetPixelFormat(Converter.BitmapFormatOf(1));
    Converter.TargetFlags &= static_cast<ConversionFlags>(~UseGammaTable);
    if (Properties.Gamma != 1.0f) {
        Converter.ConfigureGamma(Properties.Gamma, 2.2f);
        Converter.TargetFlags |= UseGammaTable;
        Properties.ImageFlags |= GammaCorrected;
    }
    // Every refusal comes before the bitmap is sized: its size, the tables, data that the
    // file does not hold, a scheme without a converter.
    CheckSize(PixelFormat(), Properties.Width, Properties.Height);
    const std::vector<uint32_t> offsets = ReadScanlineOffsets(stream);
    TStreamWindow source(stream);
    const std::vector<uint16_t> lengths = ReadChannelLengths(source, offsets, withMatte ? 4 : 3);
    Converter.PrepareConversion();
    SetSize(Properties.Width, Properties.Height);
    TransferScanlines(source, offsets, lengths, withMatte);
    ProgressEnd();
}

// The scanlines are read as red, green and blue planes: other colour channel counts have
// no layout here, and an empty window has nothing to show.
void TRLAGraphic::CheckLayout() const {
    if (ColorChannels != DecodedColorChannels) RaiseInvalidImageFmt(GraphicStrings::gesInvalidColorFormat, {FormatName});
    if (Properties.Width <= 0) RaiseInvalidImageFmt(GraphicStrings::gesInvalidImage, {FormatName});
}

void TRLAGraphic::DeclareLayouts(bool withMatte) {
    const uint8_t samples = Properties.SamplesPerPixel;
    const uint8_t bits = Properties.BitsPerSample;
    Converter.SetSourceScheme(Properties.Scheme);
    Converter.SetSourceSampleBits(bits);
    Converter.SetSourceSampleCount(samples);
    Converter.SetTargetScheme(withMatte ? ColorScheme::BGRA : ColorScheme::BGR);
    Converter.SetTargetSampleBits(bits > 8 ? 8 : bits);
    Converter.SetTargetSampleCount(samples);
    // Wide samples are stored high byte first, as every number of the file.
    if (bits > 8) Converter.SourceFlags |= SwapSampleBytes;
    else Converter.SourceFlags &= static_cast<ConversionFlags>(~SwapSampleBytes);
}

std::vector<uint32_t> TRLAGraphic::ReadScanlineOffsets(TStream& stream) {
    std::vector<uint32_t> offsets(static_cast<size_t>(Properties.Height));
    stream.ReadBuffer(offsets.data(), static_cast<int64_t>(offsets.size() * sizeof(uint32_t)));
    for (uint32_t& offset : offsets) offset = ReadU32BE(reinterpret_cast<const uint8_t*>(&offset));
    return offsets;
}

// The stored length of every channel of every scanline, at index k x channels + c. A
// scanline whose channels the file does not hold whole raises the stream read error.
std::vector<uint16_t> TRLAGraphic::ReadChannelLengths(TStreamWindow& source, const std::vector<uint32_t>& offsets,
                                                      int channels) {
    std::vector<uint16_t> lengths(offsets.size() * static_cast<size_t>(channels));
    for (size_t k = 0; k < offsets.size(); ++k) {
        uint64_t position = uint64_t{StartPosition} + offsets[k];
        for (int c = 0; c < channels; ++c) {
            uint8_t length[2];
            if (source.ReadInto(position, length, 2) != 2) throw EReadError("Stream read error");
            const uint16_t count = ReadU16BE(length);
            position += 2;
            if (source.Existing(position, count) != count) throw EReadError("Stream read error");
            lengths[k * static_cast<size_t>(channels) + static_cast<size_t>(c)] = count;
            position += count;
        }
    }
    return lengths;
}

// Each channel is decoded from no more of its bytes than a plane can take; what its data
// does not reach is cleared, so that data ending early leaves zeros rather than the samples
// of the scanline before.
void TRLAGraphic::TransferScanlines(TStreamWindow& source, const std::vector<uint32_t>& offsets,
                                    const std::vector<uint16_t>& lengths, bool withMatte) {
    const int32_t width = Properties.Width;
    const int32_t height = Properties.Height;
    const int channels = withMatte ? 4 : 3;
    // Samples wider than a byte take two bytes each in a decoded plane.
    const size_t planeBytes = static_cast<size_t>(width) * (Properties.BitsPerSample > 8 ? 2 : 1);
    Planes planes;
    for (int c = 0; c < channels; ++c) planes.Channel[c].resize(planeBytes);
    const uint8_t* rows[4] = {planes.Channel[0].data(), planes.Channel[1].data(), planes.Channel[2].data(),
                              planes.Channel[3].data()};
    for (int32_t k = 0; k < height; ++k) {
        uint64_t position = uint64_t{StartPosition} + offsets[static_cast<size_t>(k)];
        for (int c = 0; c < channels; ++c) {
            const uint16_t count = lengths[static_cast<size_t>(k) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            const std::span<const uint8_t> packed =
                source.ReadRange(position + 2, std::min<uint64_t>(count, MaxPackedChannelBytes(planeBytes)));
            std::vector<uint8_t>& plane = planes.Channel[c];
            const size_t decoded = TRLADecoder::UnpackInBlocks(packed.data(), packed.size(), plane.data(), plane.size());
            std::fill(plane.begin() + static_cast<ptrdiff_t>(decoded), plane.end(), 0);
            position += 2 + uint64_t{count};
        }
        uint8_t* line = ScanLine(Properties.IsBottomUp ? height - 1 - k : k);
        Converter.TranslateRow(std::span<const uint8_t* const>(rows, static_cast<size_t>(channels)), line,
                               static_cast<uint32_t>(width), 0xFF);
        ProgressRow(k, height);
    }
}

}  // namespace kestrova
