// TPSPGraphic decoding Paint Shop Pro files from memory: 4096 x 4096 8-bit RGB, one raster
// layer of three deflated channels, written here. No library we could set beside it reads
// Paint Shop Pro files, so the floors are inflating the same three channel streams with
// zlib alone (what any reader has to do) and memcpy of the decoded picture's bytes. The
// ratios use CPU time, which a machine shared with other work disturbs far less than
// wall-clock time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GraphicFormats/PSPGraphic.h"
#include "GraphicFormats/PSPBuilder.h"

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

constexpr int Size = 4096;

// The photo-like picture, or with `flat` its shading in coarse steps without grain, as in
// artwork, which deflate packs much tighter.
uint8_t Shade(int x, int y, int k, bool flat) {
    return flat ? static_cast<uint8_t>(bench::ClampSample(bench::Shading(x, y, k)) & 0xF0) : bench::Photo(x, y, k);
}

struct Case {
    const char* Name;
    Bytes File;
    std::vector<Bytes> Packed;  // the three deflated channels, for the zlib floor
};

Case Encode(const char* name, bool flat) {
    namespace psp = test::psp;
    psp::Attributes a;
    a.Width = Size;
    a.Height = Size;
    a.Compression = 2;
    a.BitDepth = 24;
    psp::Layer layer;
    layer.Type = 1;
    Case c{name, {}, {}};
    for (uint16_t k = 0; k < 3; ++k) {
        Bytes plane(size_t(Size) * Size);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) plane[size_t(y) * Size + x] = Shade(x, y, k, flat);
        c.Packed.push_back(psp::Deflate(plane));
        layer.Channels.push_back({.Type = uint16_t(k + 1), .Data = std::move(plane)});
    }
    c.File = psp::File(5, a, {psp::LayerBank(5, a, {layer})});
    return c;
}

void Ours(benchmark::State& state, const Case& c) {
    TPSPGraphic image;
    for (auto _ : state) {
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void ZlibFloor(benchmark::State& state, const Case& c) {
    Bytes plane(size_t(Size) * Size);
    for (auto _ : state) {
        for (const Bytes& packed : c.Packed) {
            uLongf size = plane.size();
            if (uncompress(plane.data(), &size, packed.data(), packed.size()) != Z_OK) state.SkipWithError("zlib");
            benchmark::DoNotOptimize(plane.data());
        }
    }
}

class RatioReporter : public bench::TimesReporter {
public:
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double floor = Time("PSP", "memcpy");
        std::printf("\nOur time over inflating the channels with zlib alone, and over memcpy of the output:\n");
        std::printf("  %-26s %12s %14s\n", "", "ours/zlib", "ours/memcpy");
        for (const std::string& name : Names) {
            const double ours = Time(name, "Ours");
            std::printf("  %-26s %11.2fx %13.2fx\n", name.c_str(), Ratio(ours, Time(name, "zlib")),
                        Ratio(ours, floor));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<Case> cases = {Encode("RGB8-Deflate", false), Encode("RGB8-Deflate-Artwork", true)};
    RatioReporter reporter;
    benchmark::RegisterBenchmark("PSP/memcpy", bench::MemcpyFloor, size_t(Size) * Size * 3)->Unit(benchmark::kMillisecond);
    for (const Case& c : cases) {
        const std::string name = std::string("PSP/") + c.Name;
        reporter.Names.push_back(name);
        benchmark::RegisterBenchmark((name + "/Ours").c_str(), Ours, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/zlib").c_str(), ZlibFloor, c)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
