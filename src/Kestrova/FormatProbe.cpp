#include "FormatProbe.h"

#include <algorithm>
#include <array>
#include <limits>

#include "GraphicFormats/AutodeskGraphic.h"
#include "GraphicFormats/EPSGraphic.h"
#include "GraphicFormats/PCDGraphic.h"
#include "GraphicFormats/PCXGraphic.h"
#include "GraphicFormats/PNGGraphic.h"
#include "GraphicFormats/PPMGraphic.h"
#include "GraphicFormats/PSDGraphic.h"
#include "GraphicFormats/PSPGraphic.h"
#include "GraphicFormats/RLAGraphic.h"
#include "GraphicFormats/SGIGraphic.h"
#include "GraphicFormats/TIFFGraphic.h"
#include "Platform/Bitmap.h"
#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"

namespace kestrova {
namespace {

// Reads the first bytes at the stream's position and puts the position back; false when the
// stream holds fewer.
template <size_t N>
bool PeekBytes(TStream& stream, std::array<uint8_t, N>& bytes) {
    const int64_t position = stream.Position();
    const int64_t got = stream.Read(bytes.data(), N);
    stream.SetPosition(position);
    return got == static_cast<int64_t>(N);
}

// The platform's own formats have no probe of their own.
bool ProbeJpeg(TStream& stream) {
    std::array<uint8_t, 3> b;
    return PeekBytes(stream, b) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// "BM", then an info header of one of the sizes Windows and OS/2 write.
bool ProbeBmp(TStream& stream) {
    std::array<uint8_t, 18> b;
    if (!PeekBytes(stream, b) || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t infoSize = ReadU32LE(&b[14]);
    return infoSize == 12 || infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
           infoSize == 64 || infoSize == 108 || infoSize == 124;
}

// Reserved 0, type 1, at least one image.
bool ProbeIcon(TStream& stream) {
    std::array<uint8_t, 6> b;
    return PeekBytes(stream, b) && ReadU16LE(&b[0]) == 0 && ReadU16LE(&b[2]) == 1 && ReadU16LE(&b[4]) > 0;
}

struct TSignature {
    const char* Extension;
    const TGraphicClass& (*GraphicClass)();
    bool (*Probe)(TStream&);
};

// Longer and rarer signatures first: a PCX file is told only by three small header values.
const std::array<TSignature, 14> Signatures = {{
    {"png", TPNGGraphic::Class, TPNGGraphic::ProbeStream},
    {"jpg", TJPEGImage::Class, ProbeJpeg},
    {"tiff", TTIFFGraphic::Class, TTIFFGraphic::ProbeStream},
    {"psd", TPSDGraphic::Class, TPSDGraphic::ProbeStream},
    {"psp", TPSPGraphic::Class, TPSPGraphic::ProbeStream},
    {"eps", TEPSGraphic::Class, TEPSGraphic::ProbeStream},
    {"pcd", TPCDGraphic::Class, TPCDGraphic::ProbeStream},
    {"sgi", TSGIGraphic::Class, TSGIGraphic::ProbeStream},
    {"rla", TRLAGraphic::Class, TRLAGraphic::ProbeStream},
    {"cel", TAutodeskGraphic::Class, TAutodeskGraphic::ProbeStream},
    {"bmp", TBitmap::Class, ProbeBmp},
    {"ico", TIcon::Class, ProbeIcon},
    {"ppm", TPPMGraphic::Class, TPPMGraphic::ProbeStream},
    {"pcx", TPCXGraphic::Class, TPCXGraphic::ProbeStream},
}};

// A portable map's extension by its magic number: P1 and P4 bitmaps, P2 and P5 grey maps.
std::string PortableMapExtension(TStream& stream) {
    std::array<uint8_t, 2> b;
    PeekBytes(stream, b);
    if (b[1] == '1' || b[1] == '4') return "pbm";
    if (b[1] == '2' || b[1] == '5') return "pgm";
    return "ppm";
}

}  // namespace

std::string ProbeStreamFormat(TStream& stream) {
    const int64_t position = stream.Position();
    for (const TSignature& signature : Signatures) {
        bool found = false;
        try {
            found = signature.Probe(stream);
        } catch (const EReadError&) {
            // A signature that reads past the bytes given is not there.
        }
        stream.SetPosition(position);
        if (!found) continue;
        if (&signature.GraphicClass() == &TPPMGraphic::Class()) return PortableMapExtension(stream);
        return signature.Extension;
    }
    return {};
}

bool HasSignature(const TGraphicClass& graphicClass) {
    return std::any_of(Signatures.begin(), Signatures.end(),
                       [&](const TSignature& s) { return &s.GraphicClass() == &graphicClass; });
}

TPrefixStream::TPrefixStream(const void* data, uint64_t available, uint64_t totalSize)
    : Bytes(data, static_cast<int64_t>(available)),
      Total(static_cast<int64_t>(std::min<uint64_t>(totalSize, std::numeric_limits<int64_t>::max()))) {}

int64_t TPrefixStream::Read(void* buffer, int64_t count) {
    Bytes.SetPosition(Pos);
    const int64_t got = Pos < Bytes.Size() ? Bytes.Read(buffer, count) : 0;
    Pos += got;
    return got;
}

int64_t TPrefixStream::Write(const void*, int64_t) { return 0; }

int64_t TPrefixStream::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? Pos : Total;
    Pos = std::clamp<int64_t>(base + offset, 0, Total);
    return Pos;
}

}  // namespace kestrova
