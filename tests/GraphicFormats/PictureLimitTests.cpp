// The picture memory limit at its edge, for every reader: a file whose declared picture needs
// one byte more than the limit is refused with the "too large" error before its data is read
// (the files here are mostly headers alone, so any read of the data would fail otherwise);
// at exactly the limit the size is no reason to refuse it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GraphicFormats/AutodeskGraphic.h"
#include "GraphicFormats/CUTGraphic.h"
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
#include "GraphicFormats/TargaGraphic.h"
#include "PNGBuilder.h"
#include "PSDBuilder.h"
#include "PSPBuilder.h"
#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"
#include "Platform/Streams.h"
#include "TIFFBuilder.h"
#include "support/MessageBoxRecorder.h"
#include "support/PcxBuilder.h"
#include "support/TestSupport.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ByteWriter;

// Most pictures here are 64 x 64: 4096 bytes as 8-bit indexes, 12288 as 24-bit colour.
constexpr uint16_t Side = 64;
constexpr uint64_t IndexedNeed = 64 * 64;
constexpr uint64_t ColourNeed = 64 * 3 * 64;

Bytes TargaHeader() {
    ByteWriter w;
    w.U8(0).U8(0).U8(2).Fill(5).U16LE(0).U16LE(0).U16LE(Side).U16LE(Side).U8(24).U8(0);
    return w.Data;
}

Bytes SgiHeader(uint8_t storage) {
    ByteWriter w;
    w.U16BE(474).U8(storage).U8(1).U16BE(3).U16BE(Side).U16BE(Side).U16BE(3);
    w.U32BE(0).U32BE(255).Fill(4).Text("limit").Fill(75).U32BE(0).Fill(404);
    return w.Data;
}

Bytes RlaHeader() {
    ByteWriter w;
    for (int window = 0; window < 2; ++window) w.U16BE(0).U16BE(Side - 1).U16BE(0).U16BE(Side - 1);
    w.U16BE(1).U16BE(0).U16BE(3).U16BE(0).U16BE(0).U16BE(0xFFFE);
    w.Text("2.2").Fill(13).Fill(96 + 4 + 436).Text("rgb").Fill(29).U16BE(0).Fill(44).U16BE(8).Fill(8 + 68 + 4);
    return w.Data;
}

Bytes AutodeskHeader() {
    ByteWriter w;
    w.U16LE(0x9119).U16LE(Side).U16LE(Side).U16LE(0).U16LE(0).U8(8).U8(0).U32LE(Side * Side).Fill(16);
    return w.Data;
}

Bytes GreyTiff() {
    return test::tiff::Build({.Width = Side, .Height = Side, .Strips = {Bytes(16, 0)}});
}

Bytes Eps(const Bytes& tiff) {
    ByteWriter w;
    w.Raw({0xC5, 0xD0, 0xD3, 0xC6}).U32LE(30).U32LE(0).U32LE(0).U32LE(0).U32LE(30);
    w.U32LE(static_cast<uint32_t>(tiff.size())).U16LE(0xFFFF);
    return w.Raw(tiff).Data;
}

Bytes Png() {
    namespace png = test::png;
    return png::File({png::Ihdr({.Width = Side, .Height = Side}), png::Idats(png::Zlib(Bytes(Side + 1, 0))),
                      png::Iend()});
}

// The image pack of a Photo-CD file, up to where the Base picture (768 x 512) would begin.
Bytes PhotoCdPack() {
    Bytes pack(96 * 2048, 0);
    const std::string signature = "PCD_IPI";
    std::copy(signature.begin(), signature.end(), pack.begin() + 2048);
    return pack;
}

struct Case {
    const char* Name;
    std::unique_ptr<TGraphic> (*Make)();
    Bytes File;
    uint64_t Need;  // bytes of the bitmap the file declares
};

template <typename T>
std::unique_ptr<TGraphic> Make() {
    return std::make_unique<T>();
}

// What loading the file under the limit raised: "" for nothing, the message of anything
// else, led by "refused: " for the out-of-resources refusal.
std::string LoadUnder(uint64_t limit, const Case& c) {
    TPictureLimitScope scope(limit);
    std::unique_ptr<TGraphic> graphic = c.Make();
    TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
    try {
        graphic->LoadFromStream(stream);
    } catch (const EOutOfResources& e) {
        return "refused: " + e.Message;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

Bytes Fixture(const std::string& name) { return test::ReadFile(test::FixturePath(name)); }

TEST(PictureLimit, EveryReaderRefusesAPictureOneBytePastTheLimitAndNotOneAtIt) {
    test::psd::File psd;
    psd.Rows = psd.Columns = Side;
    const Case cases[] = {
        {"PCX", Make<TPCXGraphic>, test::PcxHeader().Layout(1, 8, Side, Side).Build(), IndexedNeed},
        {"Targa", Make<TTargaGraphic>, TargaHeader(), ColourNeed},
        {"SGI", Make<TSGIGraphic>, SgiHeader(0), ColourNeed},
        {"SGI run-length", Make<TSGIGraphic>, SgiHeader(1), ColourNeed},
        {"PPM", Make<TPPMGraphic>, test::ByteWriter().Text("P6\n64 64\n255\n").Data, ColourNeed},
        {"CUT", Make<TCUTGraphic>, ByteWriter().U16LE(Side).U16LE(Side).U16LE(0).Data, IndexedNeed},
        {"RLA", Make<TRLAGraphic>, RlaHeader(), ColourNeed},
        {"Autodesk", Make<TAutodeskGraphic>, AutodeskHeader(), IndexedNeed},
        {"EPS", Make<TEPSGraphic>, Eps(GreyTiff()), IndexedNeed},
        {"PNG", Make<TPNGGraphic>, Png(), IndexedNeed},
        {"TIFF", Make<TTIFFGraphic>, GreyTiff(), IndexedNeed},
        {"PSD", Make<TPSDGraphic>, psd.Build(), ColourNeed},
        {"PSP", Make<TPSPGraphic>, test::psp::File(4, {.Width = Side, .Height = Side, .BitDepth = 24}, {}), ColourNeed},
        {"Photo-CD", Make<TPCDGraphic>, PhotoCdPack(), 768 * 3 * 512},
        // Whole files: 13 x 7 of 24 bits (rows of 40 bytes), 16 x 16 of 32, 24 x 40 of 24.
        {"BMP", Make<TBitmap>, Fixture("platform/bmp24.bmp"), 40 * 7},
        {"icon", Make<TIcon>, Fixture("platform/icon32.ico"), 16 * 4 * 16},
        {"JPEG", Make<TJPEGImage>, Fixture("platform/colour.jpg"), 24 * 3 * 40},
    };
    test::MessageBoxRecorder boxes;  // files that end early warn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string over = LoadUnder(c.Need - 1, c);
        EXPECT_EQ(over.rfind("refused: ", 0), 0u) << over;
        EXPECT_NE(over.find("too large"), std::string::npos) << over;
        const std::string at = LoadUnder(c.Need, c);
        EXPECT_EQ(at.find("too large"), std::string::npos) << at;
    }
}

}  // namespace
}  // namespace kestrova
