// Random Art.ini texts through the unit check and the export of an action: every unit of a
// scratch folder checked (the text and JSON reports made), then one action rendered and, when
// its loop is short, written as GIF, WebP and sprite sheet to /dev/null. The folder, made once,
// holds frames of two sizes and palettes, a truncated one, one in upper case, one that is not
// a PCX file and one of 24 bits with many colours. Any outcome passes except a crash, a hang
// or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FormMain/ActionRender.h"
#include "FormMain/UnitCheck.h"
#include "GraphicFormats/FileFormatList.h"
#include "Platform/MessageBox.h"
#include "Writers/GifWriter.h"
#include "Writers/LintJson.h"
#include "Writers/SpriteSheetWriter.h"
#include "Writers/WebPWriter.h"

namespace {

using namespace kestrova;

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string PcxHeader(int width, int height, int planes) {
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h[8] = static_cast<char>(width - 1), h[10] = static_cast<char>(height - 1);
    h[65] = static_cast<char>(planes), h[66] = static_cast<char>(width);
    return h;
}

// An 8-bit frame (width even) whose palette is `shade` everywhere.
std::string IndexedPcx(int width, int height, char shade) {
    std::string rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows += static_cast<char>((x ^ y) & 0x3F);
    return PcxHeader(width, height, 1) + rows + '\x0C' + std::string(768, shade);
}

// A 24-bit frame of 32 x 16 pixels, every pixel its own colour.
std::string TrueColourPcx() {
    std::string rows;
    for (int y = 0; y < 16; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < 32; ++x) rows += static_cast<char>(plane == 0 ? x * 8 : plane == 1 ? y * 16 : (x + y) & 0x3F);
    return PcxHeader(32, 16, 3) + rows;
}

class TFrameFolder {
public:
    TFrameFolder() {
        char pattern[] = "/tmp/kestrova-fuzz-lint-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Path = pattern;
        const std::string small = IndexedPcx(4, 3, '\x40');
        WriteBytes(Path / "Soldier 0000.pcx", small);
        WriteBytes(Path / "Soldier 0001.pcx", IndexedPcx(6, 5, '\x41'));
        WriteBytes(Path / "Soldier 0002.pcx", small.substr(0, 60));
        WriteBytes(Path / "Soldier 0003.PCX", small);
        WriteBytes(Path / "Soldier 0004.pcx", "not a picture");
        WriteBytes(Path / "Soldier 0005.pcx", TrueColourPcx());
        WriteBytes(Path / "Soldier 00006.pcx", small);
        WriteBytes(Path / "S 0007.pcx", small);
        WriteBytes(Path / "soldier 0008.pcx", small);
    }
    ~TFrameFolder() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    std::filesystem::path Path;
};

const TFrameFolder& Folder() {
    static const TFrameFolder folder;
    return folder;
}

void WriteExports(const TActionRender& render, int delay, int columns) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return;
    try {
        WriteAnimatedGif(render, delay, sink);
        WriteAnimatedWebP(render, delay, sink);
        WriteSpriteSheet(render, columns, sink);
        SpriteSheetJson(render, columns, delay);
    } catch (const Exception&) {
    }
    std::fclose(sink);
}

}  // namespace

// Input: one byte choosing the action (low five bits), the magnification and the columns,
// then the Art.ini text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TImageFormatsScope formats;
    static const bool silenced = (SetMessageBoxHook([](const std::string&, const std::string&, MessageBoxKind) {}), true);
    (void)silenced;
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path& folder = Folder().Path;
    const std::string ini = (folder / ("Art-" + std::to_string(getpid()) + ".ini")).string();
    WriteBytes(ini, text);

    try {
        const TLintReport report = CheckUnits(ini, folder.string());
        LintReportText(report);
        LintReportJson(report);
    } catch (const Exception&) {
    }

    TRenderRequest request;
    request.ArtIni = ini;
    request.FrameFile = (folder / "Soldier 0000.pcx").string();
    request.Action = std::string(ActionTable[(choice & 31) % ActionCount].Caption);
    request.Magnify = 1 << ((choice >> 5) % 3);
    try {
        const TActionRender render = RenderAction(request);
        if (render.Frames.size() <= 24) WriteExports(render, 100, choice >> 7 ? 3 : 0);
    } catch (const Exception&) {
    }
    std::remove(ini.c_str());
    return 0;
}
