// Row conversion of TColorManager against memcpy of the same output bytes.
//
// Every benchmark walks a 4096 x 4096 image row by row, one TranslateRow per row, so that the
// source and target images (2 to 96 MiB each) stream through memory as they do when a reader
// fills a large bitmap. Each iteration then copies the same number of output bytes row by row
// with memcpy between two other buffers of that size; the two are timed back to back, so
// both meet the same load on the machine. The counter x_memcpy is conversion time over copy
// time; the reported time is the conversion's alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "GraphicColor/ColorManager.h"

namespace {

using namespace kestrova;

constexpr uint32_t Width = 4096;
constexpr uint32_t Height = 4096;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// One image of `planes` source planes of `sourceRow` bytes per row and a target of
// `targetRow` bytes per row, both touched before timing.
struct Image {
    Image(size_t planeCount, size_t sourceRow, size_t targetRow)
        : SourceRow(sourceRow), TargetRow(targetRow), Target(Pattern(targetRow * Height, 99)) {
        for (size_t p = 0; p < planeCount; ++p)
            Planes.push_back(Pattern(sourceRow * Height, static_cast<uint32_t>(p + 1)));
    }
    size_t SourceRow;
    size_t TargetRow;
    std::vector<std::vector<uint8_t>> Planes;
    std::vector<uint8_t> Target;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void RunRows(benchmark::State& state, TColorManager& m, Image& image) {
    std::vector<const uint8_t*> row(image.Planes.size());
    const std::vector<uint8_t> copySource = Pattern(image.Target.size(), 7);
    std::vector<uint8_t> copyTarget = Pattern(image.Target.size(), 8);
    double converting = 0;
    double copying = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t y = 0; y < Height; ++y) {
            for (size_t p = 0; p < row.size(); ++p) row[p] = image.Planes[p].data() + y * image.SourceRow;
            m.TranslateRow(row, image.Target.data() + y * image.TargetRow, Width, 0xFF);
        }
        benchmark::DoNotOptimize(image.Target.data());
        benchmark::ClobberMemory();
        const auto converted = std::chrono::steady_clock::now();
        for (uint32_t y = 0; y < Height; ++y)
            std::memcpy(copyTarget.data() + y * image.TargetRow, copySource.data() + y * image.TargetRow,
                        image.TargetRow);
        benchmark::DoNotOptimize(copyTarget.data());
        benchmark::ClobberMemory();
        const auto copied = std::chrono::steady_clock::now();
        converting += Seconds(start, converted);
        copying += Seconds(converted, copied);
        state.SetIterationTime(Seconds(start, converted));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image.TargetRow * Height);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Width * Height);
    state.counters["x_memcpy"] = copying > 0 ? converting / copying : 0;
}

void Declare(TColorManager& m, ColorScheme source, uint8_t s, ColorScheme target, uint8_t t) {
    m.SetSourceScheme(source);
    m.SetSourceSampleBits(s);
    m.SetTargetScheme(target);
    m.SetTargetSampleBits(t);
}

// 8-bit indexed rows of equal size: the block-copy path.
void ConvertPacked8(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::Indexed, 8, ColorScheme::Indexed, 8);
    Image image(1, Width, Width);
    RunRows(state, m, image);
}
BENCHMARK(ConvertPacked8)->Unit(benchmark::kMillisecond)->UseManualTime();

// 1-bit rows of equal size (PCX monochrome): block copy of 512 bytes per row.
void ConvertPacked1(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::Indexed, 1, ColorScheme::Indexed, 1);
    Image image(1, Width / 8, Width / 8);
    RunRows(state, m, image);
}
BENCHMARK(ConvertPacked1)->Unit(benchmark::kMillisecond)->UseManualTime();

// 2-bit indexes widened into a 4-bit bitmap (PCX 2-bit frames): the per-pixel path.
void ConvertPacked2To4(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::Indexed, 2, ColorScheme::Indexed, 4);
    Image image(1, Width / 4, Width / 2);
    RunRows(state, m, image);
}
BENCHMARK(ConvertPacked2To4)->Unit(benchmark::kMillisecond)->UseManualTime();

// Three 8-bit planes into BGR (PCX 24-bit frames).
void ConvertRgbToBgrPlanar(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::RGB, 8, ColorScheme::BGR, 8);
    Image image(3, Width, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertRgbToBgrPlanar)->Unit(benchmark::kMillisecond)->UseManualTime();

// Interleaved 8-bit RGB into BGR.
void ConvertRgbToBgrInterleaved(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::RGB, 8, ColorScheme::BGR, 8);
    Image image(1, Width * 3, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertRgbToBgrInterleaved)->Unit(benchmark::kMillisecond)->UseManualTime();

// Interleaved 8-bit RGB into BGR through the gamma table.
void ConvertRgbToBgrGamma(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::RGB, 8, ColorScheme::BGR, 8);
    m.TargetFlags = UseGammaTable;
    Image image(1, Width * 3, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertRgbToBgrGamma)->Unit(benchmark::kMillisecond)->UseManualTime();

// 8-bit YCbCr and Photo YCC into BGR: three table lookups and three saturations per pixel.
// Items are pixels, so items_per_second compares directly with the RGB-to-BGR cases above.
void ConvertYCbCrToBgrInterleaved(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::YCbCr, 8, ColorScheme::BGR, 8);
    Image image(1, Width * 3, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertYCbCrToBgrInterleaved)->Unit(benchmark::kMillisecond)->UseManualTime();

void ConvertYCbCrToBgrPlanar(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::YCbCr, 8, ColorScheme::BGR, 8);
    Image image(3, Width, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertYCbCrToBgrPlanar)->Unit(benchmark::kMillisecond)->UseManualTime();

// Photo-CD planes after upsampling, with the Photo-CD luma weights.
void ConvertPhotoYccToBgrPlanar(benchmark::State& state) {
    TColorManager m;
    const float weights[] = {0.2125f, 0.7154f, 0.0721f};
    m.ConfigureYCbCr(weights, 2, 2);
    Declare(m, ColorScheme::PhotoYCC, 8, ColorScheme::BGR, 8);
    Image image(3, Width, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertPhotoYccToBgrPlanar)->Unit(benchmark::kMillisecond)->UseManualTime();

// Big-endian 16-bit RGB reduced to 8-bit BGR (16-bit PNG and TIFF rows).
void ConvertRgb16ToBgr8(benchmark::State& state) {
    TColorManager m;
    Declare(m, ColorScheme::RGB, 16, ColorScheme::BGR, 8);
    m.SourceFlags = SwapSampleBytes;
    Image image(1, Width * 6, Width * 3);
    RunRows(state, m, image);
}
BENCHMARK(ConvertRgb16ToBgr8)->Unit(benchmark::kMillisecond)->UseManualTime();

// Big-endian 32-bit floating-point RGB planes (32-bit Photoshop documents) into 8-bit BGR
// through the display curve; the samples spread over 0..1 with a few out of range.
void ConvertRgbFloatToBgrPlanar(benchmark::State& state) {
    TColorManager m;
    m.SourceFlags = static_cast<ConversionFlags>(SwapSampleBytes | FloatSamples);
    Declare(m, ColorScheme::RGB, 32, ColorScheme::BGR, 8);
    Image image(3, Width * 4, Width * 3);
    for (auto& plane : image.Planes)
        for (size_t i = 0; i + 4 <= plane.size(); i += 4) {
            const float v = static_cast<float>(plane[i] * 256 + plane[i + 1]) / 60000.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) plane[i + k] = static_cast<uint8_t>(bits >> (24 - 8 * k));
        }
    RunRows(state, m, image);
}
BENCHMARK(ConvertRgbFloatToBgrPlanar)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
