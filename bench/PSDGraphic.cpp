// TPSDGraphic decoding Photoshop files from memory, side by side with stb_image and FreeImage
// on the same bytes, and with memcpy of the decoded picture's bytes as the floor. Pictures
// of 4096 x 4096 8-bit RGB, the composite stored raw and PackBits-compressed, written here.
//
// Ours: one object loaded again and again ("Reused", its pixel memory kept between loads) and
// a new object per load ("Fresh"). stb_image decodes to its own 3-component RGB rows,
// FreeImage to its 24-bit bitmap. After the runs the ratios are printed: our time over the
// fastest peer's and over memcpy. Every reader here runs on one thread, so the ratios use
// CPU time, which a machine shared with other work disturbs far less than wall-clock time.
#include "GraphicFormats/PSDGraphic.h"
#include "BenchSupport.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

constexpr int Size = 4096;

// The photo-like picture, or with `flat` its shading in coarse steps without grain, as in
// artwork, which PackBits packs in runs.
uint8_t Shade(int x, int y, int k, bool flat) {
    return flat ? static_cast<uint8_t>(bench::ClampSample(bench::Shading(x, y, k)) & 0xF0) : bench::Photo(x, y, k);
}

void Put16(Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(Bytes& out, uint32_t v) { Put16(out, v >> 16); Put16(out, v & 0xFFFF); }

// PackBits of one row: runs of three or more equal bytes, literals of up to 128 between.
Bytes PackRow(const uint8_t* row, size_t size) {
    Bytes out;
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            out.insert(out.end(), {uint8_t(257 - run), row[i]});
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < size && literal < 128 &&
               !(i + literal + 2 < size && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

Bytes Encode(bool packBits, bool flat) {
    Bytes out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Put16(out, 3);
    Put32(out, Size);
    Put32(out, Size);
    Put16(out, 8);
    Put16(out, 3);  // RGB
    Put32(out, 0);  // colour mode data
    Put32(out, 0);  // image resources
    Put32(out, 0);  // layer and mask information
    Put16(out, packBits ? 1 : 0);
    std::vector<Bytes> rows;
    Bytes row(Size);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) row[x] = Shade(x, y, k, flat);
            rows.push_back(packBits ? PackRow(row.data(), row.size()) : row);
        }
    if (packBits)
        for (const Bytes& r : rows) Put16(out, unsigned(r.size()));
    for (const Bytes& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct Case {
    const char* Name;
    Bytes File;
};

void OursReused(benchmark::State& state, const Case& c) {
    TPSDGraphic image;
    for (auto _ : state) {
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void OursFresh(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        TPSDGraphic image;
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void StbImage(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(c.File.data(), int(c.File.size()), &w, &h, &n, 0);
        if (!pixels) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void FreeImage(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c.File.data()), DWORD(c.File.size()));
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_PSD, memory, 0);
        if (!bitmap) state.SkipWithError("FreeImage failed");
        benchmark::DoNotOptimize(bitmap);
        FreeImage_Unload(bitmap);
        FreeImage_CloseMemory(memory);
    }
}

class RatioReporter : public bench::TimesReporter {
public:
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double floor = Time("PSD", "memcpy");
        std::printf("\nTheir time over ours (> 1: we are faster), and ours over memcpy of the output:\n");
        std::printf("  %-26s %12s %12s %12s %14s\n", "", "stb_image", "FreeImage", "fastest", "ours/memcpy");
        for (const std::string& name : Names) {
            auto t = [&](const char* what) { return Time(name, what); };
            const double stb = t("stb_image"), freeImage = t("FreeImage");
            double fastest = 0;
            for (double p : {stb, freeImage})
                if (p > 0 && (fastest == 0 || p < fastest)) fastest = p;
            const double ours = t("Reused");
            std::printf("  %-26s %11.2fx %11.2fx %11.2fx %13.2fx\n", name.c_str(), Ratio(stb, ours),
                        Ratio(freeImage, ours), Ratio(fastest, ours), Ratio(ours, floor));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    FreeImage_Initialise(FALSE);
    static const std::vector<Case> cases = {
        {"RGB8-Raw", Encode(false, false)},
        {"RGB8-PackBits", Encode(true, false)},
        {"RGB8-PackBits-Artwork", Encode(true, true)},
    };
    RatioReporter reporter;
    benchmark::RegisterBenchmark("PSD/memcpy", bench::MemcpyFloor, size_t(Size) * Size * 3)->Unit(benchmark::kMillisecond);
    for (const Case& c : cases) {
        const std::string name = std::string("PSD/") + c.Name;
        reporter.Names.push_back(name);
        benchmark::RegisterBenchmark((name + "/Reused").c_str(), OursReused, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/Fresh").c_str(), OursFresh, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/stb_image").c_str(), StbImage, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/FreeImage").c_str(), FreeImage, c)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
