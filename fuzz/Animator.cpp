// Random Art.ini texts and unit names through sequence resolution, action picks and timer
// ticks. The unit's frames lie in a scratch folder made once: two good frames, a truncated
// one, one in upper case and one that is not a PCX file at all. Any outcome passes except
// a crash, a hang or a sanitizer report; refusals reach the (silent) error box.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FormMain/FrmMain.h"
#include "GraphicFormats/FileFormatList.h"

namespace {

using namespace kestrova;

class TSilentView : public AnimatorView {
public:
    bool ExecuteOpenDialog(const std::string&, std::string&) override { return false; }
    bool ExecuteOpenPictureDialog(const std::string&, std::string& fileName) override {
        fileName = Chosen;
        return true;
    }
    void ShowMessageBox(const std::string&, const std::string&) override {}
    void ShowErrorBox(const std::string&) override {}
    void Close() override {}
    void SetLoadPcxEnabled(bool) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetTimerEnabled(bool) override {}
    TColor ButtonFaceColor() const override { return 0xF0F0F0; }
    void SetSelectorItems(SelectorId, const std::vector<std::string>&) override {}
    int SelectorIndex(SelectorId s) const override { return s == SelectorId::Action ? Action : Magnify; }
    void SetSelectorIndex(SelectorId s, int index) override { (s == SelectorId::Action ? Action : Magnify) = index; }
    void SetSelectorEnabled(SelectorId, bool) override {}
    void SetImagePicture(const TPicture&) override {}
    void SetImageBounds(int32_t, int32_t, int32_t, int32_t) override {}
    void SetImageVisible(bool) override {}
    void DrawPlaceholder(TBitmap&) override {}
    int32_t PanelWidth() const override { return 390; }
    int32_t PanelHeight() const override { return 191; }
    void SetPanelColor(TColor) override {}

    std::string Chosen;
    int Action = -1;
    int Magnify = -1;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 2 x 2 run-length PCX frame with its palette block.
std::string SmallPcx() {
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h[8] = 1, h[10] = 1;  // XMax, YMax
    h[65] = 1, h[66] = 2;  // one plane, two bytes per line
    std::string data = h + std::string("\xC4\x01", 2) + '\x0C' + std::string(768, '\x40');
    return data;
}

// Made on first use and removed when the program ends.
class TFrameFolder {
public:
    TFrameFolder() {
        char pattern[] = "/tmp/kestrova-fuzz-animator-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Path = pattern;
        const std::string pcx = SmallPcx();
        WriteBytes(Path / "Soldier 0000.pcx", pcx);
        WriteBytes(Path / "Soldier 0001.pcx", pcx);
        WriteBytes(Path / "Soldier 0002.pcx", pcx.substr(0, 60));
        WriteBytes(Path / "Soldier 0003.PCX", pcx);
        WriteBytes(Path / "Soldier 0004.pcx", "not a picture");
        WriteBytes(Path / "S 0005.pcx", pcx);
    }
    ~TFrameFolder() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    std::filesystem::path Path;
};

const std::string& FrameFolder() {
    static const TFrameFolder folder;
    static const std::string path = folder.Path.string();
    return path;
}

std::string Sanitised(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\0') c = '_';
    return out;
}

}  // namespace

// Input: one byte n, a unit name of n % 16 characters, one byte of action picks, one of
// tick count and magnification, then the Art.ini text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TImageFormatsScope formats;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 3) return 0;
    const size_t nameLength = static_cast<uint8_t>(input[0]) % 16;
    if (input.size() < 3 + nameLength) return 0;
    const std::string name = Sanitised(input.substr(1, nameLength));
    const auto picks = static_cast<uint8_t>(input[1 + nameLength]);
    const auto ticks = static_cast<uint8_t>(input[2 + nameLength]);
    const std::string_view text = input.substr(3 + nameLength);

    TSilentView view;
    TFrmMain form(view);
    form.FormCreate();
    form.IniFile().SetText(std::string(text));

    // The text store's pieces on their own, at a few positions of the text.
    const TTextStore& store = form.IniFile();
    for (int64_t p : {int64_t{0}, store.TextLength() / 2, store.TextLength() - 1}) {
        const std::string line = store.LineText(store.LineAtPosition(p));
        std::string_view rest = line;
        while (!rest.empty()) TTextStore::NextToken(rest, rest);
        store.FindSectionEnd(p);
    }
    form.ResolveSequenceName(name);

    view.Chosen = FrameFolder() + "/" + name + (picks & 1 ? " 0000.pcx" : ".pcx");
    form.Open1Click();
    view.Magnify = ticks >> 6;
    for (int i = 0; i < (ticks & 15); ++i) {
        if (i == 3) {
            view.Action = (picks >> 1) % (ActionCount + 1) - 1;
            form.ComboBoxEx1Change();
        }
        if (form.TimerEnabled()) form.frametimerTimer();
    }
    return 0;
}
