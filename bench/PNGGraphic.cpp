// TPNGGraphic decoding PNG files from memory, side by side with libpng, libspng and stb_image
// on the same bytes, and with zlib's inflate of the same IDAT data (in one call into one
// buffer) as the floor no PNG reader can pass. Pictures of 4096 x 4096: 8-bit RGB, RGBA,
// palette and grey, 16-bit RGB, and Adam7-interlaced RGB; and 200 sprites of 120 x 90 RGBA
// (a unit's frames) timed as one run; all written here by libpng with its default (adaptive)
// filters and zlib level 6.
//
// Ours: a new TPNGGraphic per load ("Fresh") and one object loaded again and again ("Reused").
// The peers decode to their native sample layout (libpng without transforms, libspng to
// SPNG_FMT_PNG, stb_image with its own component count; stb reduces 16-bit samples to 8).
// After the runs the ratios are printed: our time over the fastest peer's and over the floor.
// Every reader here runs on one thread, so the ratios use CPU time, which a machine shared
// with other work disturbs far less than wall-clock time.
#include "GraphicFormats/PNGGraphic.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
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

using bench::Photo;

void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// colorType and depth as in IHDR; `interlace` writes Adam7.
Bytes Encode(int colorType, int depth, bool interlace, int width, int height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToBytes, nullptr);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, depth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(256);
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
        png_set_PLTE(png, info, palette.data(), 256);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    const size_t rowBytes = size_t(width) * channels * depth / 8;
    std::vector<Bytes> rows(height, Bytes(rowBytes));
    std::vector<png_bytep> pointers(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                const uint8_t v = k == 3 ? uint8_t(255 - (x + y) / 40) : Photo(x, y, k);
                if (depth == 16) {
                    rows[y][(x * channels + k) * 2] = v;
                    rows[y][(x * channels + k) * 2 + 1] = Photo(y, x, k);
                } else {
                    rows[y][x * channels + k] = v;
                }
            }
        pointers[y] = rows[y].data();
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Case {
    const char* Name;
    Bytes File;
    Bytes Idat;        // the zlib stream, the IDAT chunks' data joined
    size_t RawSize;    // bytes the zlib stream inflates to
    int Repeat;        // loads per iteration: many small pictures count as one run
};

Case MakeCase(const char* name, int colorType, int depth, bool interlace, int width = Size, int height = Size,
              int repeat = 1) {
    Case c{name, Encode(colorType, depth, interlace, width, height), {}, 0, repeat};
    for (size_t at = 8; at + 12 <= c.File.size();) {
        const uint32_t length = uint32_t(c.File[at]) << 24 | c.File[at + 1] << 16 | c.File[at + 2] << 8 | c.File[at + 3];
        if (std::memcmp(&c.File[at + 4], "IDAT", 4) == 0)
            c.Idat.insert(c.Idat.end(), c.File.begin() + ptrdiff_t(at + 8), c.File.begin() + ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    z_stream z{};
    inflateInit(&z);
    Bytes out(size_t(Size) * Size * 8 + Size * 2);
    z.next_in = c.Idat.data();
    z.avail_in = uInt(c.Idat.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    c.RawSize = z.total_out;
    inflateEnd(&z);
    return c;
}

void OursFresh(benchmark::State& state, const Case& c) {
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        TPNGGraphic image;
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void OursReused(benchmark::State& state, const Case& c) {
    TPNGGraphic image;
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

struct MemoryReader {
    const Bytes* File;
    size_t At;
};

void ReadFromBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (r->At + length > r->File->size()) png_error(png, "read past the end");
    std::memcpy(data, r->File->data() + r->At, length);
    r->At += length;
}

void Libpng(benchmark::State& state, const Case& c) {
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader{&c.File, 0};
        png_set_read_fn(png, &reader, ReadFromBytes);
        png_read_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        Bytes pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void Libspng(benchmark::State& state, const Case& c) {
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, c.File.data(), c.File.size());
        size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
        Bytes pixels(size);
        if (spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_PNG, 0) != 0) state.SkipWithError("libspng failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void StbImage(benchmark::State& state, const Case& c) {
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(c.File.data(), int(c.File.size()), &w, &h, &n, 0);
        if (!pixels) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void InflateFloor(benchmark::State& state, const Case& c) {
    Bytes out(c.RawSize);
    for (auto _ : state) for (int load = 0; load < c.Repeat; ++load) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(c.Idat.data());
        z.avail_in = uInt(c.Idat.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
}

// Prints, after the usual table, our time over the fastest peer's and over the floor.
class RatioReporter : public bench::TimesReporter {
public:
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nOur time over the fastest peer's (<= 1 is as fast or faster) and over inflate alone:\n");
        std::printf("  %-20s %12s %12s %12s %12s %14s %14s\n", "", "libpng", "libspng", "stb_image", "fastest",
                    "reused/peer", "reused/floor");
        for (const std::string& name : Names) {
            auto t = [&](const char* what) { return Time(name, what); };
            const double peers[3] = {t("libpng"), t("libspng"), t("stb_image")};
            double fastest = 0;
            for (double p : peers)
                if (p > 0 && (fastest == 0 || p < fastest)) fastest = p;
            const double ours = t("Reused");
            std::printf("  %-20s %11.2fx %11.2fx %11.2fx %11.2fx %13.2fx %13.2fx\n", name.c_str(),
                        peers[0] / ours, peers[1] / ours, peers[2] / ours, fastest / ours, ours / fastest,
                        ours / t("inflate"));
        }
        std::printf("  (the first four columns: their time / ours)\n");
    }

};

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<Case> cases = {
        MakeCase("RGB8", PNG_COLOR_TYPE_RGB, 8, false),
        MakeCase("RGBA8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false),
        MakeCase("Palette8", PNG_COLOR_TYPE_PALETTE, 8, false),
        MakeCase("Grey8", PNG_COLOR_TYPE_GRAY, 8, false),
        MakeCase("RGB16", PNG_COLOR_TYPE_RGB, 16, false),
        MakeCase("RGB8-Adam7", PNG_COLOR_TYPE_RGB, 8, true),
        // A unit's frames: 200 sprites of 120 x 90 with alpha.
        MakeCase("Sprites", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 120, 90, 200),
    };
    RatioReporter reporter;
    for (const Case& c : cases) {
        const std::string name = std::string("PNG/") + c.Name;
        reporter.Names.push_back(name);
        benchmark::RegisterBenchmark((name + "/Fresh").c_str(), OursFresh, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/Reused").c_str(), OursReused, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/libpng").c_str(), Libpng, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/libspng").c_str(), Libspng, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/stb_image").c_str(), StbImage, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/inflate").c_str(), InflateFloor, c)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
