// TPCXGraphic decoding PCX files from memory, against FreeImage's PCX reader on the same
// bytes: a 4096 x 4096 photo-like picture and a 120 x 90 sprite frame, each stored with 8 bits
// in one plane (palette block at the end) and with three 8-bit planes, run-length encoded row
// by row as PCX writers store them. The files are made here, with a small encoder.
//
// Ours: a new TPCXGraphic per load ("fresh") and one object loaded again and again
// ("reused"). FreeImage: FreeImage_LoadFromMemory alone ("load") and followed by
// FreeImage_ConvertTo24Bits ("load+24"), the step that gives a viewer's 24-bit picture.
// After the runs the speed-ups over FreeImage are printed.
#include "GraphicFormats/PCXGraphic.h"
#include "BenchSupport.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Header(int width, int height, uint8_t planes, size_t bytesPerLine) {
    Bytes h = {10, 5, 1, 8};
    for (unsigned v : {0u, 0u, unsigned(width - 1), unsigned(height - 1), 72u, 72u}) PutU16(h, v);
    h.resize(64, 0);
    h.push_back(0);
    h.push_back(planes);
    PutU16(h, static_cast<unsigned>(bytesPerLine));
    PutU16(h, 1);
    h.resize(128, 0);
    return h;
}

// PCX run-length encoding of one plane row: runs of up to 63 equal bytes, and every byte
// of 192 or more, as (192 + count, value).
void EncodeRow(const uint8_t* row, size_t size, Bytes& out) {
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && run < 63 && row[i + run] == row[i]) ++run;
        if (run > 1 || row[i] >= 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(row[i]);
        } else {
            out.push_back(row[i]);
        }
        i += run;
    }
}

// A picture of `planes` 8-bit planes: plane(x, y, p) gives each sample.
template <typename Sample>
Bytes PcxFile(int width, int height, uint8_t planes, Sample sample) {
    const size_t bpl = static_cast<size_t>(width + width % 2);
    Bytes file = Header(width, height, planes, bpl);
    Bytes row(bpl, 0);
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p) {
            for (int x = 0; x < width; ++x) row[x] = sample(x, y, p);
            EncodeRow(row.data(), bpl, file);
        }
    if (planes == 1) {
        file.push_back(12);
        for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    }
    return file;
}

using bench::Photo;

// A figure of a few flat colours on a plain background.
uint8_t Sprite(int x, int y, int p) {
    int index = 0;
    if (y > 20 && y < 80 && x > 45 && x < 75) index = 6;          // body
    if (y > 10 && y <= 24 && x > 50 && x < 70) index = 4;         // head
    if (y > 55 && y < 58 && x > 45 && x < 75) index = 8;          // belt
    if (y > 76 && y < 82 && x > 44 && x < 78) index = 11;         // boots
    if (std::abs((y - 30) - (80 - x)) < 2 && x > 40) index = 12;  // rifle
    return p == 0 ? static_cast<uint8_t>(index) : static_cast<uint8_t>(index * 20 + p * 50);
}

struct Case {
    const char* Name;
    Bytes File;
};

std::vector<Case> MakeCases() {
    std::vector<Case> cases;
    cases.push_back({"Photo4096/8bit", PcxFile(4096, 4096, 1, Photo)});
    cases.push_back({"Photo4096/24bit", PcxFile(4096, 4096, 3, Photo)});
    cases.push_back({"Sprite120x90/8bit", PcxFile(120, 90, 1, Sprite)});
    cases.push_back(
        {"Sprite120x90/24bit", PcxFile(120, 90, 3, [](int x, int y, int p) { return Sprite(x, y, p + 1); })});
    return cases;
}

void LoadFresh(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        TPCXGraphic image;
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void LoadReused(benchmark::State& state, const Bytes& file) {
    TPCXGraphic image;
    for (auto _ : state) {
        TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void FreeImageLoad(benchmark::State& state, const Bytes& file, bool to24) {
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
        FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_PCX, memory, 0);
        if (!dib) state.SkipWithError("FreeImage cannot read the file");
        if (dib && to24) {
            FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
            benchmark::DoNotOptimize(FreeImage_GetBits(rgb));
            FreeImage_Unload(rgb);
        }
        benchmark::DoNotOptimize(dib);
        FreeImage_Unload(dib);
        FreeImage_CloseMemory(memory);
    }
}

// Both readers must see the same picture, or the comparison means nothing.
bool SamePicture(const Bytes& file) {
    TPCXGraphic image;
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    FIBITMAP* dib = FreeImage_ConvertTo24Bits(FreeImage_LoadFromMemory(FIF_PCX, memory, 0));
    bool same = dib && int(FreeImage_GetWidth(dib)) == image.Width() && int(FreeImage_GetHeight(dib)) == image.Height();
    for (int y = 0; same && y < image.Height(); y += 7)
        for (int x = 0; same && x < image.Width(); x += 5) {
            RGBQUAD c;
            FreeImage_GetPixelColor(dib, x, image.Height() - 1 - y, &c);
            same = RGBColor(c.rgbRed, c.rgbGreen, c.rgbBlue) == image.Pixel(x, y);
        }
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(memory);
    return same;
}

// Prints, after the usual table, FreeImage's time over ours for each picture.
class RatioReporter : public bench::TimesReporter {
public:
    // CPU time: every reader here runs on one thread, and a machine shared with other work
    // disturbs it far less than wall-clock time.
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSpeed-up over FreeImage (its time / ours):\n");
        std::printf("  %-22s %14s %14s %16s %16s\n", "", "load/fresh", "load/reused", "load+24/fresh",
                    "load+24/reused");
        for (const std::string& name : Names) {
            auto t = [&](const char* what) { return Time(name, what); };
            std::printf("  %-22s %13.2fx %13.2fx %15.2fx %15.2fx\n", name.c_str(), Ratio(t("FreeImage"), t("Fresh")),
                        Ratio(t("FreeImage"), t("Reused")), Ratio(t("FreeImage24"), t("Fresh")),
                        Ratio(t("FreeImage24"), t("Reused")));
        }
    }

};

}  // namespace

int main(int argc, char** argv) {
    FreeImage_Initialise(FALSE);
    static const std::vector<Case> cases = MakeCases();
    RatioReporter reporter;
    for (const Case& c : cases) {
        if (!SamePicture(c.File)) {
            std::fprintf(stderr, "%s: our decode and FreeImage's differ\n", c.Name);
            return 1;
        }
        const std::string name = std::string("PCX/") + c.Name;
        reporter.Names.push_back(name);
        const Bytes& file = c.File;
        benchmark::RegisterBenchmark((name + "/Fresh").c_str(), LoadFresh, file);
        benchmark::RegisterBenchmark((name + "/Reused").c_str(), LoadReused, file);
        benchmark::RegisterBenchmark((name + "/FreeImage").c_str(), FreeImageLoad, file, false);
        benchmark::RegisterBenchmark((name + "/FreeImage24").c_str(), FreeImageLoad, file, true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
