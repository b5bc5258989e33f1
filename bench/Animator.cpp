// The animator's hot paths: SearchText over a 4 MB Art.ini against glibc's strcasestr on the
// same text, resolving one unit in that text, and one timer tick in a folder of 10,000
// files with a 120 x 90 frame (against loading that frame alone).
#include <benchmark/benchmark.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "FormMain/FrmMain.h"
#include "GraphicFormats/FileFormatList.h"

namespace {

using namespace kestrova;

class TBenchView : public AnimatorView {
public:
    bool ExecuteOpenDialog(const std::string&, std::string&) override { return false; }
    // This always accepts and hands over whatever path Chosen holds, which is why RunTicks sets
    // Chosen before calling Open1Click.
    bool ExecuteOpenPictureDialog(const std::string&, std::string& fileName) override {
        fileName = Chosen;
        return true;
    }
    void ShowMessageBox(const std::string&, const std::string&) override {}
    // Keeping the text lets RunTicks skip the benchmark with the form's own error message.
    void ShowErrorBox(const std::string& text) override { LastError = text; }
    void Close() override {}
    void SetLoadPcxEnabled(bool) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetTimerEnabled(bool) override {}
    TColor ButtonFaceColor() const override { return 0xF0F0F0; }
    void SetSelectorItems(SelectorId, const std::vector<std::string>&) override {}
    // Any selector other than Action is read from and written to Magnify. Both start at -1 until
    // the form sets them.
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

    std::string Chosen, LastError;
    int Action = -1, Magnify = -1;
};

const std::string& ArtIni() { return bench::ArtIniText(); }

// The [SoldierSequence] section is appended after the roughly 4 MB of generated units, so each
// search walks nearly the whole text. The bytes processed therefore count the full length per
// iteration.
void BM_SearchText(benchmark::State& state) {
    TTextStore store;
    store.SetText(ArtIni());
    for (auto _ : state) benchmark::DoNotOptimize(store.SearchText("[soldiersequence]", 0, store.TextLength()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * store.TextLength());
}
BENCHMARK(BM_SearchText);

void BM_strcasestr(benchmark::State& state) {
    const std::string& text = ArtIni();
    // The baseline is glibc's case-insensitive search with the same pattern over the same
    // std::string.
    for (auto _ : state) benchmark::DoNotOptimize(strcasestr(text.c_str(), "[soldiersequence]"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_strcasestr);

void BM_ResolveUnit(benchmark::State& state) {
    TBenchView view;
    TFrmMain form(view);
    // The text is loaded once, outside the loop, so each iteration times only ReadActionTable.
    form.IniFile().SetText(ArtIni());
    for (auto _ : state) {
        form.ReadActionTable("Soldier");
        // Reading a slot after each call keeps the resolve from being optimised away.
        benchmark::DoNotOptimize(form.State().Slots[5]);
    }
}
BENCHMARK(BM_ResolveUnit)->Unit(benchmark::kMillisecond);

// A 120 x 90 8-bit run-length PCX frame with a palette block.
std::string Frame120x90() {
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h[8] = 119, h[10] = 89;
    h[65] = 1, h[66] = 120;
    std::string rows;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; x += 8) {
            // Each row is 15 two-byte packets, one per step of 8 in x, so 15 x 8 gives the 120
            // pixels. The value (x + y) & 0x3F keeps every index in 0..63.
            rows += '\xC8';
            rows += static_cast<char>((x + y) & 0x3F);
        }
    // The 768 bytes after the marker are a 256-entry, three-byte palette.
    return h + rows + '\x0C' + std::string(768, '\x55');
}

class TFrameFolder {
public:
    TFrameFolder() {
        char pattern[] = "/tmp/kestrova-bench-animator-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place. There is no folder to benchmark without it, so
        // failure aborts.
        if (!mkdtemp(pattern)) std::abort();
        Path = pattern;
        // These are 10,000 one-byte files, alternating between the Other and Soldier prefixes, so
        // the form's folder listing always has 10,000 entries to walk.
        for (int i = 0; i < 10000; ++i) {
            const std::string name = (i % 2 ? "Other " : "Soldier ") + TFrmMain::FrameNumberText(i) + ".pcx";
            std::ofstream(Path / name) << "x";
        }
        // This writes the only decodable frame, truncating anything already at that name.
        std::ofstream(Path / "Soldier 0005.pcx", std::ios::binary | std::ios::trunc) << Frame120x90();
    }
    ~TFrameFolder() { std::filesystem::remove_all(Path); }
    std::filesystem::path Path;
};

const TFrameFolder& Folder() {
    // The formats scope is built before the folder and both live until exit, shared by the tick
    // and load-only benchmarks. The folder is removed when its static is destroyed.
    static const TImageFormatsScope formats;
    static const TFrameFolder folder;
    return folder;
}

// The order matters: FormCreate, then an Art.ini with a single unit whose ready entry is `ready`,
// then Chosen, and only then Open1Click. The open reads Chosen through the stub dialog.
void RunTicks(benchmark::State& state, const char* ready) {
    const TFrameFolder& folder = Folder();
    TBenchView view;
    TFrmMain form(view);
    form.FormCreate();
    form.IniFile().SetText(std::string("[Soldier]\nSequence=S\n[S]\nready=") + ready + "\n");
    view.Chosen = (folder.Path / "Soldier 0005.pcx").string();
    form.Open1Click();
    // An enabled timer is the only sign here that the open succeeded.
    if (!form.TimerEnabled()) state.SkipWithError("Load PCX failed");
    for (auto _ : state) form.frametimerTimer();
    // Errors raised during the ticks reach ShowErrorBox and are checked only after the loop.
    if (!view.LastError.empty()) state.SkipWithError(view.LastError.c_str());
}

// Frame 5 every tick: the listing walk and the load of the 120 x 90 frame.
void BM_TickFound(benchmark::State& state) { RunTicks(state, "5,1,1"); }
BENCHMARK(BM_TickFound)->Unit(benchmark::kMicrosecond);

// Frame 5001 every tick: not listed, so the walk and the placeholder.
void BM_TickMissing(benchmark::State& state) { RunTicks(state, "5001,1,1"); }
BENCHMARK(BM_TickMissing)->Unit(benchmark::kMicrosecond);

// The frame's load alone, for the tick's overhead.
void BM_LoadFrameOnly(benchmark::State& state) {
    const std::string path = (Folder().Path / "Soldier 0005.pcx").string();
    TPicture picture;
    // One TPicture is reloaded each iteration, matching how the tick benchmarks reuse their form.
    for (auto _ : state) picture.LoadFromFile(path);
}
BENCHMARK(BM_LoadFrameOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
