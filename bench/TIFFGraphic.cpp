// TTIFFGraphic decoding TIFF files from memory, side by side with libtiff and FreeImage on
// the same bytes. Pictures of 4096 x 4096 written here by libtiff in strips of 16 rows:
// 8-bit RGB uncompressed, PackBits, deflate with predictor 2 and LZW without and with
// predictor 2, 8-bit grey LZW, 16-bit RGB, 8-bit CMYK, a bilevel page in CCITT group 3
// (one-dimensional) and group 4; and 8-bit RGB deflate with predictor 2 in tiles of 256 x 256.
//
// Ours: a new TTIFFGraphic per load ("Fresh") and one object loaded again and again
// ("Reused"). The peers: libtiff through TIFFClientOpen on the bytes (mapped, so uncompressed
// strips are read in place), once with TIFFReadRGBAImage (every picture to 8-bit RGBA) and
// once with TIFFReadScanline (the stored samples, no conversion; TIFFReadTile into the rows of
// the picture for tiled files); FreeImage with
// FreeImage_OpenMemory and FreeImage_LoadFromMemory. After the runs the ratios are printed:
// our time over each peer's, in CPU time, which a machine shared with other work disturbs far
// less than wall-clock time; ours counts every thread of the process. Our reader inflates the
// deflate strips of a large picture on two threads, so for those pictures the wall-clock
// ratios are printed too, from the same runs.
#include "GraphicFormats/TIFFGraphic.h"
#include "BenchSupport.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t Size = 4096;
constexpr uint32_t RowsPerStrip = 16;

using bench::Photo;

// A page of black blocks and lines on white, like a scanned letter.
bool Ink(uint32_t x, uint32_t y) {
    const uint32_t line = y % 48, column = x % 600;
    const bool text = line > 8 && line < 30 && column > 40 && column < 560 && ((x / 7 + y / 5) % 5 != 0) &&
                      ((x * 31 + y * 17) % 13 < 6);
    return text || (y % 512 == 0) || (x % 1024 < 2);
}

struct Case {
    const char* Name;
    uint16_t Compression;
    uint16_t Photometric;
    uint16_t Samples;
    uint16_t Bits;
    uint16_t Predictor;
    uint32_t Tile;  // tile width and length; 0 for strips
    Bytes File;
};

Bytes ReadBack(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Encode(Case& c) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(getpid()) + "-" + c.Name + ".tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, Size);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, Size);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.Samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.Bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.Photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.Compression);
    if (c.Tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.Tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, c.Tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    }
    if (c.Predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, c.Predictor);
    if (c.Compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    const size_t rowBytes = (size_t(Size) * c.Samples * c.Bits + 7) / 8;
    Bytes picture(rowBytes * Size);
    for (uint32_t y = 0; y < Size; ++y) {
        uint8_t* row = &picture[y * rowBytes];
        for (uint32_t x = 0; x < Size; ++x) {
            if (c.Bits == 1) {
                if (Ink(x, y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                continue;
            }
            for (uint32_t k = 0; k < c.Samples; ++k) {
                const uint8_t v = Photo(x, y, k);
                if (c.Bits == 16) {
                    const uint16_t w = uint16_t(v << 8 | Photo(y, x, k));
                    std::memcpy(&row[(size_t(x) * c.Samples + k) * 2], &w, 2);
                } else {
                    row[size_t(x) * c.Samples + k] = v;
                }
            }
        }
    }
    if (c.Tile) {
        const size_t tileRow = rowBytes / Size * c.Tile;
        Bytes tile(tileRow * c.Tile);
        for (uint32_t y0 = 0; y0 < Size; y0 += c.Tile)
            for (uint32_t x0 = 0; x0 < Size; x0 += c.Tile) {
                for (uint32_t dy = 0; dy < c.Tile; ++dy)
                    std::memcpy(&tile[dy * tileRow], &picture[(y0 + dy) * rowBytes + x0 * rowBytes / Size], tileRow);
                TIFFWriteTile(tif, tile.data(), x0, y0, 0, 0);
            }
    } else {
        for (uint32_t y = 0; y < Size; ++y) TIFFWriteScanline(tif, &picture[y * rowBytes], y, 0);
    }
    TIFFClose(tif);
    c.File = ReadBack(path);
    std::filesystem::remove(path);
}

// libtiff reading the bytes in memory.
struct MemoryFile {
    const Bytes* File;
    toff_t At;
};

tsize_t MemRead(thandle_t h, tdata_t data, tsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    const toff_t left = m->File->size() - std::min<toff_t>(m->At, m->File->size());
    const toff_t n = std::min<toff_t>(left, toff_t(size));
    std::memcpy(data, m->File->data() + m->At, n);
    m->At += n;
    return tsize_t(n);
}
tsize_t MemWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    m->At = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->At + offset : m->File->size() + offset;
    return m->At;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->File->size(); }
int MemMap(thandle_t h, tdata_t* base, toff_t* size) {
    auto* m = static_cast<MemoryFile*>(h);
    *base = const_cast<uint8_t*>(m->File->data());
    *size = m->File->size();
    return 1;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* OpenInMemory(MemoryFile& m) {
    return TIFFClientOpen("memory", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

void OursFresh(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        TTIFFGraphic image;
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void OursReused(benchmark::State& state, const Case& c) {
    TTIFFGraphic image;
    for (auto _ : state) {
        TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.ScanLine(0));
    }
}

void LibtiffRgba(benchmark::State& state, const Case& c) {
    std::vector<uint32_t> raster(size_t(Size) * Size);
    for (auto _ : state) {
        MemoryFile m{&c.File, 0};
        TIFF* tif = OpenInMemory(m);
        if (!tif || !TIFFReadRGBAImageOriented(tif, Size, Size, raster.data(), ORIENTATION_TOPLEFT, 0))
            state.SkipWithError("TIFFReadRGBAImage failed");
        if (tif) TIFFClose(tif);
        benchmark::DoNotOptimize(raster.data());
    }
}

void LibtiffScanlines(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        MemoryFile m{&c.File, 0};
        TIFF* tif = OpenInMemory(m);
        if (!tif) {
            state.SkipWithError("TIFFClientOpen failed");
            break;
        }
        Bytes pixels(size_t(TIFFScanlineSize(tif)) * Size);
        const size_t rowBytes = size_t(TIFFScanlineSize(tif));
        if (c.Tile) {
            // Each tile decoded and its rows copied into the picture's, as a tiled reader must.
            const size_t tileRow = rowBytes / Size * c.Tile;
            Bytes tile(size_t(TIFFTileSize(tif)));
            for (uint32_t y0 = 0; y0 < Size; y0 += c.Tile)
                for (uint32_t x0 = 0; x0 < Size; x0 += c.Tile) {
                    if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) state.SkipWithError("tile failed");
                    for (uint32_t dy = 0; dy < c.Tile; ++dy)
                        std::memcpy(&pixels[(y0 + dy) * rowBytes + x0 * rowBytes / Size], &tile[dy * tileRow], tileRow);
                }
        } else {
            for (uint32_t y = 0; y < Size; ++y)
                if (TIFFReadScanline(tif, pixels.data() + y * rowBytes, y, 0) < 0) state.SkipWithError("scanline failed");
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void FreeImage(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c.File.data()), DWORD(c.File.size()));
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_TIFF, memory, 0);
        if (!bitmap) state.SkipWithError("FreeImage failed");
        benchmark::DoNotOptimize(bitmap);
        if (bitmap) FreeImage_Unload(bitmap);
        FreeImage_CloseMemory(memory);
    }
}

class RatioReporter : public bench::TimesReporter {
public:
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nOur time (reused object) over each peer's (<= 1 is as fast or faster):\n");
        std::printf("  %-22s %14s %16s %12s %12s\n", "", "libtiff RGBA", "libtiff scanline", "FreeImage", "fastest");
        for (const std::string& name : Names)
            PrintRatios(name, [&](const char* what) { return Time(name, what); });
        std::printf("\nWall-clock time, where ours uses two threads (deflate strips):\n");
        for (const std::string& name : Names)
            if (name.find("deflate") != std::string::npos && name.find("tiles") == std::string::npos)
                PrintRatios(name, [&](const char* what) { return WallTime(name, what); });
    }

private:
    // Our time over each peer's and over the fastest peer's, `time` giving the times.
    template <class Time>
    static void PrintRatios(const std::string& name, Time time) {
        const double ours = time("Reused");
        const double peers[3] = {time("libtiff-RGBA"), time("libtiff-scanline"), time("FreeImage")};
        double fastest = 0;
        for (double p : peers)
            if (p > 0 && (fastest == 0 || p < fastest)) fastest = p;
        std::printf("  %-22s %13.2fx %15.2fx %11.2fx %11.2fx\n", name.c_str(), Ratio(ours, peers[0]),
                    Ratio(ours, peers[1]), Ratio(ours, peers[2]), Ratio(ours, fastest));
    }
};

}  // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    FreeImage_Initialise();
    static std::vector<Case> cases = {
        {"RGB8-none", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 8, 0, 0, {}},
        {"RGB8-PackBits", COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 3, 8, 0, 0, {}},
        {"RGB8-deflate-pred2", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8, 2, 0, {}},
        {"RGB8-LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8, 0, 0, {}},
        {"RGB8-LZW-pred2", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8, 2, 0, {}},
        {"Grey8-LZW", COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 1, 8, 0, 0, {}},
        {"RGB16-none", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 16, 0, 0, {}},
        {"CMYK8-none", COMPRESSION_NONE, PHOTOMETRIC_SEPARATED, 4, 8, 0, 0, {}},
        {"Bilevel-G3", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1, 0, 0, {}},
        {"Bilevel-G4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, 0, 0, {}},
        {"RGB8-deflate-pred2-tiles", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8, 2, 256, {}},
    };
    RatioReporter reporter;
    for (Case& c : cases) {
        Encode(c);
        const std::string name = std::string("TIFF/") + c.Name;
        reporter.Names.push_back(name);
        auto add = [&](const char* what, void (*run)(benchmark::State&, const Case&)) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), run, c)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        };
        add("Fresh", OursFresh);
        add("Reused", OursReused);
        add("libtiff-RGBA", LibtiffRgba);
        add("libtiff-scanline", LibtiffScanlines);
        add("FreeImage", FreeImage);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
