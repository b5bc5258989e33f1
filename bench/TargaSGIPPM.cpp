// Targa, SGI and portable map decoding from memory at 4096 x 4096 pixels, against
// stb_image (Targa, portable maps) and FreeImage (all three) on the same bytes, with a
// memcpy of the decoded picture's bytes as the floor:
//   Targa 24-bit plain and run-length, Targa 32-bit run-length, SGI run-length RGB, P6, P5.
// The files are made here: the Targa files by our own writer, the others by small encoders.
// The picture is rendered-looking: flat shaded bands (runs of 8 to 16 pixels) crossed by
// grain, so run-length data holds runs and literals alike.
// Ours: one object loaded again and again ("Reused"; a viewer keeps its picture object).
// After the runs each peer's time over ours, and ours over the memcpy floor, are printed.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#include <stb/stb_image.h>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GraphicFormats/PPMGraphic.h"
#include "GraphicFormats/SGIGraphic.h"
#include "GraphicFormats/TargaGraphic.h"
#include "BenchSupport.h"

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

constexpr int Side = 4096;

// Gives channel c of pixel (x, y) as one byte. Where (y / 32 + x / 512) % 3 is 0 the sample is
// hashed grain; elsewhere it is a ramp that steps every 8 + 4c pixels across and every 16 rows
// down, wrapping through the uint8_t cast. For example, x = 20, y = 32, c = 1 is outside the
// grain, since (1 + 0) % 3 is 1, and gives 1 * 5 + 2 * 3 + 60 = 71.
uint8_t Sample(int x, int y, int c) {
    uint32_t noise = static_cast<uint32_t>(x * 73856093u ^ y * 19349663u ^ c * 83492791u);
    noise = (noise ^ (noise >> 13)) * 1274126177u;
    if ((y / 32 + x / 512) % 3 == 0) return static_cast<uint8_t>(noise >> 24);  // grain
    return static_cast<uint8_t>((x / (8 + 4 * c)) * 5 + (y / 16) * 3 + c * 60);
}

// Paints the picture through our own Targa object, channels bytes per pixel in ScanLine order, and
// returns the bytes WriteTarga puts into a memory stream. Pass 3 for Rgb24 or 4 for Rgb32.
Bytes TargaFile(int channels, bool compressed) {
    TTargaGraphic image;
    image.SetPixelFormat(channels == 4 ? BitmapFormat::Rgb32 : BitmapFormat::Rgb24);
    image.SetSize(Side, Side);
    for (int y = 0; y < Side; ++y) {
        uint8_t* line = image.ScanLine(y);
        for (int x = 0; x < Side; ++x)
            for (int c = 0; c < channels; ++c) line[x * channels + c] = Sample(x, y, c);
    }
    TMemoryStream stream;
    image.WriteTarga(stream, compressed);
    return stream.Data();
}

Bytes PnmFile(bool colour) {
    // The header text spells 4096 itself, so it must change together with Side. It is "P6\n4096
    // 4096\n255\n", 17 bytes, followed by the samples top row first with no padding: 50,331,648
    // bytes for P6.
    const std::string header = std::string(colour ? "P6" : "P5") + "\n4096 4096\n255\n";
    Bytes file(header.begin(), header.end());
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            for (int c = 0; c < (colour ? 3 : 1); ++c) file.push_back(Sample(x, y, c));
    return file;
}

// SGI header fields and row tables are big-endian, so the high byte goes first; bits of v above
// 0xFFFF are dropped.
void PutU16BE(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutU32BE(Bytes& out, uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

// SGI run-length row: runs of 3 or more equal bytes, literals of up to 127 between them.
void SgiEncodeRow(const uint8_t* row, int n, Bytes& out) {
    // The count byte holds at most 127, in its low seven bits. A run packet is the count and then
    // the one value; a literal packet has 0x80 set and is followed by its bytes.
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < 127 && row[i + run] == row[i]) ++run;
        // A pair of equal bytes is left inside a literal, since a run packet for it would also
        // take two bytes. For example, 5,5,5,5,7 codes as 4,5 then 0x81,7 then the closing 0.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int literal = 0;
        while (i + literal < n && literal < 127) {
            const int k = i + literal;
            // A literal stops just before three equal bytes so that the next pass starts a run
            // there. Because the run test above already failed at i, every literal holds at least
            // one byte.
            if (k + 2 < n && row[k] == row[k + 1] && row[k] == row[k + 2]) break;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(0x80 | literal));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    // A zero count ends the row for the reader, and it is counted in that row's length.
    out.push_back(0);
}

Bytes SgiRleFile() {
    Bytes file;
    // The SGI header: magic 474, storage 1 for run-length data and one byte per channel.
    PutU16BE(file, 474);
    file.push_back(1);
    file.push_back(1);
    // Dimension 3, then width, height and three channels, followed by pixel minimum 0 and maximum
    // 255.
    for (unsigned v : {3u, unsigned(Side), unsigned(Side), 3u}) PutU16BE(file, v);
    PutU32BE(file, 0);
    PutU32BE(file, 255);
    // The header is padded with zeros to 512 bytes, and the offset table starts right after it.
    file.resize(512, 0);
    // There is one table entry per row of each channel, 3 * 4096 = 12,288 in all, with channel 0's
    // rows first.
    const size_t rows = size_t{Side} * 3;
    Bytes data;
    std::vector<uint32_t> offsets(rows), lengths(rows);
    std::vector<uint8_t> row(Side);
    // Row data follows both tables of 4-byte entries: 512 + 8 * 12,288 = 98,816.
    const uint32_t dataStart = static_cast<uint32_t>(512 + 8 * rows);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < Side; ++y) {
            // SGI stores the bottom row first, so file row y holds picture row Side - 1 - y.
            // SamePicture flips FreeImage's rows the same way.
            for (int x = 0; x < Side; ++x) row[x] = Sample(x, Side - 1 - y, c);
            const size_t k = static_cast<size_t>(y) + static_cast<size_t>(c) * Side;
            offsets[k] = dataStart + static_cast<uint32_t>(data.size());
            SgiEncodeRow(row.data(), Side, data);
            // This is the number of bytes the row took, closing zero included; dataStart cancels
            // out.
            lengths[k] = dataStart + static_cast<uint32_t>(data.size()) - offsets[k];
        }
    // Both tables are written only after every row is coded, since each offset depends on the data
    // coded before it.
    for (uint32_t o : offsets) PutU32BE(file, o);
    for (uint32_t l : lengths) PutU32BE(file, l);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// One test picture: its file bytes, the peers that read it and a factory for our matching reader,
// so that Ours and SamePicture work through TImageGraphic alone.
struct Case {
    std::string Name;
    Bytes File;
    size_t OutputBytes;       // bytes of the decoded picture, the memcpy floor
    FREE_IMAGE_FORMAT Format;
    // False only for SGI, which stb_image built with STBI_ONLY_TGA and STBI_ONLY_PNM does not
    // read. No stb_image run is registered for it, and SamePicture checks it against FreeImage
    // instead.
    bool Stb;
    std::unique_ptr<TImageGraphic> (*Make)();
};

template <class T>
std::unique_ptr<TImageGraphic> Make() {
    return std::make_unique<T>();
}

// OutputBytes is channels times 16,777,216 pixels: 50,331,648 for the RGB cases, 67,108,864 for
// Targa32 and 16,777,216 for P5.
std::vector<Case> MakeCases() {
    std::vector<Case> cases;
    const size_t pixels = size_t{Side} * Side;
    cases.push_back({"Targa24/raw", TargaFile(3, false), 3 * pixels, FIF_TARGA, true, Make<TTargaGraphic>});
    cases.push_back({"Targa24/rle", TargaFile(3, true), 3 * pixels, FIF_TARGA, true, Make<TTargaGraphic>});
    cases.push_back({"Targa32/rle", TargaFile(4, true), 4 * pixels, FIF_TARGA, true, Make<TTargaGraphic>});
    cases.push_back({"SGI/rle-rgb", SgiRleFile(), 3 * pixels, FIF_SGI, false, Make<TSGIGraphic>});
    cases.push_back({"PPM/P6", PnmFile(true), 3 * pixels, FIF_PPMRAW, true, Make<TPPMGraphic>});
    cases.push_back({"PPM/P5", PnmFile(false), pixels, FIF_PGMRAW, true, Make<TPPMGraphic>});
    return cases;
}

// One object serves every iteration, as a viewer keeps its picture. The stream is rebuilt each
// time so it starts at the first byte, and DoNotOptimize on ScanLine(0) keeps the load from being
// dropped.
void Ours(benchmark::State& state, const Case* c) {
    std::unique_ptr<TImageGraphic> image = c->Make();
    for (auto _ : state) {
        TReadOnlyMemoryStream stream(c->File.data(), static_cast<int64_t>(c->File.size()));
        image->LoadFromStream(stream);
        benchmark::DoNotOptimize(image->ScanLine(0));
    }
}

void Stb(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // Passing 0 keeps the file's own channel count in n; allocation and freeing fall inside
        // the timed loop.
        stbi_uc* pixels = stbi_load_from_memory(c->File.data(), static_cast<int>(c->File.size()), &w, &h, &n, 0);
        if (!pixels) state.SkipWithError("stb_image cannot read the file");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void FreeImage(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        // The const_cast only fits the API's non-const pointer; the benchmark only reads the
        // bytes. The format is given, so FreeImage does not detect it.
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c->File.data()), static_cast<DWORD>(c->File.size()));
        FIBITMAP* dib = FreeImage_LoadFromMemory(c->Format, memory, 0);
        if (!dib) state.SkipWithError("FreeImage cannot read the file");
        benchmark::DoNotOptimize(dib);
        FreeImage_Unload(dib);
        FreeImage_CloseMemory(memory);
    }
}

void Memcpy(benchmark::State& state, const Case* c) {
    // The source is filled with 1 so its pages are touched before timing. ClobberMemory makes the
    // copied bytes count as observed, so the copy is not removed.
    std::vector<uint8_t> source(c->OutputBytes, 1), target(c->OutputBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// Our decode and stb_image's (or, for SGI, FreeImage's) must agree, or the times mean nothing.
bool SamePicture(const Case& c) {
    std::unique_ptr<TImageGraphic> image = c.Make();
    TReadOnlyMemoryStream stream(c.File.data(), static_cast<int64_t>(c.File.size()));
    image->LoadFromStream(stream);
    if (c.Stb) {
        int w = 0, h = 0, n = 0;
        // The unique_ptr frees stb's buffer on every return path.
        std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
            stbi_load_from_memory(c.File.data(), static_cast<int>(c.File.size()), &w, &h, &n, 0), stbi_image_free);
        if (!pixels || w != image->Width() || h != image->Height()) return false;
        // Every 7th row and every 5th column is checked, about 586 * 820 pixels instead of all
        // 16.7 million.
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 5) {
                const stbi_uc* p = pixels.get() + (size_t(y) * w + x) * n;
                // One-channel P5 samples are compared as equal red, green and blue. A fourth
                // Targa32 sample is not compared.
                const TColor want = n >= 3 ? RGBColor(p[0], p[1], p[2]) : RGBColor(p[0], p[0], p[0]);
                if (image->Pixel(x, y) != want) return false;
            }
        return true;
    }
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c.File.data()), static_cast<DWORD>(c.File.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(c.Format, memory, 0);
    // A failed load or a different size makes same false, and the loops below then stop at once.
    bool same = dib && int(FreeImage_GetWidth(dib)) == image->Width() && int(FreeImage_GetHeight(dib)) == image->Height();
    for (int y = 0; same && y < image->Height(); y += 7)
        for (int x = 0; same && x < image->Width(); x += 5) {
            RGBQUAD q;
            // FreeImage rows run bottom-up, so our row y is its row Height - 1 - y.
            FreeImage_GetPixelColor(dib, x, image->Height() - 1 - y, &q);
            same = RGBColor(q.rgbRed, q.rgbGreen, q.rgbBlue) == image->Pixel(x, y);
        }
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(memory);
    return same;
}

class RatioReporter : public bench::TimesReporter {
public:
    // CPU time: every reader here runs on one thread, and a machine shared with other work
    // disturbs it far less than wall-clock time.
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    // Prints the usual console table first, then one line per name in Names, which main fills in
    // registration order.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nPeer's time / ours (above 1: we are faster); ours / memcpy of the output bytes:\n");
        std::printf("  %-18s %10s %10s %12s\n", "", "stb_image", "FreeImage", "x_memcpy");
        for (const std::string& name : Names) {
            auto t = [&](const char* what) { return Time(name, what); };
            // Peer over ours, so above 1 means our decoder is faster. The last column is ours over
            // memcpy: 2.50x means one decode costs two and a half copies of the output.
            std::printf("  %-18s %9.2fx %9.2fx %11.2fx\n", name.c_str(), Ratio(t("stb_image"), t("Ours")),
                        Ratio(t("FreeImage"), t("Ours")), Ratio(t("Ours"), t("memcpy")));
        }
    }

};

}  // namespace

int main(int argc, char** argv) {
    FreeImage_Initialise(FALSE);
    // Static so that the Case addresses given to RegisterBenchmark stay valid for the whole run.
    static const std::vector<Case> cases = MakeCases();
    RatioReporter reporter;
    for (const Case& c : cases) {
        // Each case is checked before any benchmark is registered, so one disagreement exits with
        // 1 and nothing runs.
        if (!SamePicture(c)) {
            std::fprintf(stderr, "%s: our decode and the peer's differ\n", c.Name.c_str());
            return 1;
        }
        reporter.Names.push_back(c.Name);
        // The name suffixes match the strings Finalize asks Time for.
        benchmark::RegisterBenchmark((c.Name + "/Ours").c_str(), Ours, &c);
        if (c.Stb) benchmark::RegisterBenchmark((c.Name + "/stb_image").c_str(), Stb, &c);
        benchmark::RegisterBenchmark((c.Name + "/FreeImage").c_str(), FreeImage, &c);
        benchmark::RegisterBenchmark((c.Name + "/memcpy").c_str(), Memcpy, &c);
    }
    // Initialize runs after registration and takes the benchmark flags; any argument left over
    // makes the program exit with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
