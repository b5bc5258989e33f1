// The unit check over a folder of 10,000 frames with a 4 MB Art.ini: one unit of 10,000
// frames, and 100 units of 100 frames each (the listing walked once per unit), against the
// floor of decoding the same 10,000 frame files and nothing else.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "FormMain/FrmMain.h"
#include "FormMain/UnitCheck.h"
#include "GraphicFormats/FileFormatList.h"

namespace {

using namespace kestrova;

constexpr int FrameCount = 10000;

// A 120 x 90 8-bit run-length PCX frame with a palette block, its pixels shifted by `seed`.
std::string Frame120x90(int seed) {
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h[8] = 119, h[10] = 89;
    h[65] = 1, h[66] = 120;
    std::string rows;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; x += 8) {
            rows += '\xC8';
            rows += static_cast<char>((x + y + seed) & 0x3F);
        }
    return h + rows + '\x0C' + std::string(768, '\x55');
}

// Two folders of 10,000 frames: "Trooper 0000.pcx" to "Trooper 9999.pcx", and 100 frames
// each of Unit0 to Unit99; the Art.ini is the 4 MB text with the Trooper's sequence added.
class TLintFolders {
public:
    TLintFolders() {
        char pattern[] = "/tmp/kestrova-bench-lint-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Root = pattern;
        std::filesystem::create_directories(Root / "one");
        std::filesystem::create_directories(Root / "many");
        for (int i = 0; i < FrameCount; ++i) {
            const std::string frame = Frame120x90(i);
            Write(Root / "one" / ("Trooper " + TFrmMain::FrameNumberText(uint32_t(i)) + ".pcx"), frame);
            Write(Root / "many" / ("Unit" + std::to_string(i / 100) + " " + TFrmMain::FrameNumberText(uint32_t(i % 100)) + ".pcx"),
                  frame);
        }
        Write(Root / "Art.ini", bench::ArtIniText() +
                                    "[Trooper]\r\nSequence=TrooperSequence\r\n[TrooperSequence]\r\nReady=0,2000,1\r\n"
                                    "Walk=2000,3000,1\r\nDie1=5000,4000,1\r\nCheer=9000,1000,1\r\n");
    }
    ~TLintFolders() { std::filesystem::remove_all(Root); }
    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::filesystem::path Root;
};

const TLintFolders& Folders() {
    static const TImageFormatsScope formats;
    static const TLintFolders folders;
    return folders;
}

void CheckFolder(benchmark::State& state, const char* folder) {
    const TLintFolders& folders = Folders();
    size_t units = 0;
    for (auto _ : state) {
        const TLintReport report = CheckUnits((folders.Root / "Art.ini").string(), (folders.Root / folder).string());
        units = report.Units.size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["units"] = double(units);
}

void BM_LintOneUnit(benchmark::State& state) { CheckFolder(state, "one"); }
BENCHMARK(BM_LintOneUnit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

void BM_LintHundredUnits(benchmark::State& state) { CheckFolder(state, "many"); }
BENCHMARK(BM_LintHundredUnits)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

// The floor: the same 10,000 files loaded through the picture container, nothing else.
void BM_DecodeFramesOnly(benchmark::State& state) {
    const TLintFolders& folders = Folders();
    for (auto _ : state)
        for (const auto& entry : std::filesystem::directory_iterator(folders.Root / "one")) {
            TPicture picture;
            picture.LoadFromFile(entry.path().string());
            benchmark::DoNotOptimize(picture.Graphic());
        }
}
BENCHMARK(BM_DecodeFramesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

class RatioReporter : public bench::TimesReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double floor = Time("BM_DecodeFramesOnly", "iterations:3/repeats:3");
        std::printf("\nThe check of 10,000 frames with a 4 MB Art.ini (median wall time), over decoding the frames alone:\n");
        for (const char* name : {"BM_LintOneUnit", "BM_LintHundredUnits"}) {
            const double ours = Time(name, "iterations:3/repeats:3");
            std::printf("  %-22s %9.0f ms %9.2fx\n", name, ours, Ratio(ours, floor));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
