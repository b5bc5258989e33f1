// The Dr. Halo CUT, Wavefront RLA and Autodesk readers decoding 4096 x 4096 pictures from
// memory (and a 120 x 90 sprite frame for CUT). CUT runs side by side with FreeImage's CUT
// reader on the same bytes; no peer here reads RLA or Autodesk files, so those, and CUT
// too, are also set against the floor of a memcpy of the bitmap's bytes. The files are
// made here, with small encoders. Each load goes into one object loaded again and again,
// as a viewer stepping through frames does. After the runs the ratios are printed.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicFormats/AutodeskGraphic.h"
#include "GraphicFormats/CUTGraphic.h"
#include "GraphicFormats/RLAGraphic.h"
#include "BenchSupport.h"

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;
using Sample = std::function<uint8_t(int x, int y, int channel)>;

void PutU16LE(Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU16BE(Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void PutU32BE(Bytes& out, uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

using bench::Photo;

// A figure of a few flat colours on a plain background.
uint8_t Sprite(int x, int y, int) {
    int index = 0;
    if (y > 20 && y < 80 && x > 45 && x < 75) index = 6;
    if (y > 10 && y <= 24 && x > 50 && x < 70) index = 4;
    if (y > 55 && y < 58 && x > 45 && x < 75) index = 8;
    if (y > 76 && y < 82 && x > 44 && x < 78) index = 11;
    if (std::abs((y - 30) - (80 - x)) < 2 && x > 40) index = 12;
    return static_cast<uint8_t>(index);
}

// One CUT line: runs of 3 to 127 bytes as (128 + count, value), literals of up to 127.
void CutLine(const Bytes& row, Bytes& out) {
    Bytes packets;
    for (size_t i = 0; i < row.size();) {
        size_t run = 1;
        while (i + run < row.size() && run < 127 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            packets.insert(packets.end(), {uint8_t(0x80 | run), row[i]});
            i += run;
            continue;
        }
        size_t literal = run;
        while (i + literal < row.size() && literal < 127 &&
               !(i + literal + 2 < row.size() && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        packets.push_back(static_cast<uint8_t>(literal));
        packets.insert(packets.end(), row.begin() + i, row.begin() + i + literal);
        i += literal;
    }
    packets.push_back(0);
    PutU16LE(out, static_cast<unsigned>(packets.size()));
    out.insert(out.end(), packets.begin(), packets.end());
}

Bytes CutFile(int width, int height, const Sample& sample) {
    Bytes file;
    for (unsigned v : {unsigned(width), unsigned(height), 0u}) PutU16LE(file, v);
    Bytes row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = sample(x, y, 0);
        CutLine(row, file);
    }
    return file;
}

// RLA run length: runs of 2 to 128 as (count - 1, value), literals of up to 128 as -count.
void RlaChannel(const Bytes& data, Bytes& out) {
    Bytes packed;
    for (size_t i = 0; i < data.size();) {
        size_t run = 1;
        while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
        if (run >= 2) {
            packed.insert(packed.end(), {uint8_t(run - 1), data[i]});
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < data.size() && literal < 128 &&
               !(i + literal + 1 < data.size() && data[i + literal] == data[i + literal + 1]))
            ++literal;
        packed.push_back(static_cast<uint8_t>(-static_cast<int>(literal)));
        packed.insert(packed.end(), data.begin() + i, data.begin() + i + literal);
        i += literal;
    }
    PutU16BE(out, static_cast<unsigned>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

Bytes RlaFile(int width, int height, int mattes, const Sample& sample) {
    Bytes header(740, 0);
    Bytes fields;
    for (int i = 0; i < 2; ++i)
        for (unsigned v : {0u, unsigned(width - 1), 0u, unsigned(height - 1)}) PutU16BE(fields, v);
    for (unsigned v : {0u, 0u, 3u, unsigned(mattes), 0u, 0xFFFEu}) PutU16BE(fields, v);
    std::copy(fields.begin(), fields.end(), header.begin());
    std::memcpy(&header[28], "1.0", 3);
    std::memcpy(&header[580], "rgb", 3);
    header[659] = 8;
    Bytes body;
    std::vector<uint32_t> offsets;
    Bytes channel(static_cast<size_t>(width));
    for (int k = 0; k < height; ++k) {
        offsets.push_back(static_cast<uint32_t>(740 + 4 * height + body.size()));
        for (int c = 0; c < 3 + mattes; ++c) {
            for (int x = 0; x < width; ++x) channel[x] = sample(x, k, c);
            RlaChannel(channel, body);
        }
    }
    Bytes file = header;
    for (uint32_t offset : offsets) PutU32BE(file, offset);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes AutodeskFile(int width, int height, const Sample& sample) {
    Bytes file;
    for (unsigned v : {0x9119u, unsigned(width), unsigned(height), 0u, 0u}) PutU16LE(file, v);
    file.insert(file.end(), {8, 0});
    file.resize(32, 0);
    for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) file.push_back(sample(x, y, 0));
    return file;
}

struct Case {
    std::string Name;
    Bytes File;
    std::function<std::unique_ptr<TImageGraphic>()> Make;
    bool FreeImagePeer;
};

template <class T>
std::function<std::unique_ptr<TImageGraphic>()> Maker() {
    return [] { return std::make_unique<T>(); };
}

std::vector<Case> MakeCases() {
    std::vector<Case> cases;
    cases.push_back({"CUT/Photo4096", CutFile(4096, 4096, Photo), Maker<TCUTGraphic>(), true});
    cases.push_back({"CUT/Sprite120x90", CutFile(120, 90, Sprite), Maker<TCUTGraphic>(), true});
    cases.push_back({"RLA/Photo4096/rgb", RlaFile(4096, 4096, 0, Photo), Maker<TRLAGraphic>(), false});
    cases.push_back({"RLA/Photo4096/rgb+matte", RlaFile(4096, 4096, 1, Photo), Maker<TRLAGraphic>(), false});
    cases.push_back({"Autodesk/Photo4096", AutodeskFile(4096, 4096, Photo), Maker<TAutodeskGraphic>(), false});
    return cases;
}

void Load(TImageGraphic& image, const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image.LoadFromStream(stream);
}

void Ours(benchmark::State& state, const Case* c) {
    std::unique_ptr<TImageGraphic> image = c->Make();
    for (auto _ : state) {
        Load(*image, c->File);
        benchmark::DoNotOptimize(image->ScanLine(0));
    }
}

// The floor: copying as many bytes as the decoded bitmap holds.
void MemcpyFloor(benchmark::State& state, const Case* c) {
    std::unique_ptr<TImageGraphic> image = c->Make();
    Load(*image, c->File);
    const size_t size = image->RowStride() * static_cast<size_t>(image->Height());
    const Bytes source(size, 1);
    Bytes target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void FreeImageCut(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c->File.data()), static_cast<DWORD>(c->File.size()));
        FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_CUT, memory, 0);
        if (!dib) state.SkipWithError("FreeImage cannot read the file");
        benchmark::DoNotOptimize(dib);
        FreeImage_Unload(dib);
        FreeImage_CloseMemory(memory);
    }
}

// Both CUT readers must see the same palette indexes, or the comparison means nothing.
bool SameIndexes(const Case& c) {
    std::unique_ptr<TImageGraphic> image = c.Make();
    Load(*image, c.File);
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(c.File.data()), static_cast<DWORD>(c.File.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_CUT, memory, 0);
    const int width = image->Width(), height = image->Height();
    bool same = dib && int(FreeImage_GetWidth(dib)) == width && int(FreeImage_GetHeight(dib)) == height &&
                FreeImage_GetBPP(dib) == 8;
    for (int y = 0; same && y < height; ++y)
        same = std::memcmp(FreeImage_GetScanLine(dib, height - 1 - y), image->ScanLine(y), size_t(width)) == 0;
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(memory);
    return same;
}

// Prints, after the usual table, our time over the memcpy floor and FreeImage's over ours.
class RatioReporter : public bench::TimesReporter {
public:
    // CPU time: every reader here runs on one thread, and a machine shared with other work
    // disturbs it far less than wall-clock time.
    RatioReporter() : TimesReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n  %-26s %14s %22s\n", "", "ours / memcpy", "FreeImage / ours");
        for (const std::string& name : Names) {
            auto t = [&](const char* what) { return Time(name, what); };
            const double ours = t("Ours"), floor = t("memcpy"), peer = t("FreeImage");
            std::printf("  %-26s %13.2fx", name.c_str(), Ratio(ours, floor));
            if (peer > 0) std::printf(" %21.2fx", Ratio(peer, ours));
            std::printf("\n");
        }
    }

};

}  // namespace

int main(int argc, char** argv) {
    FreeImage_Initialise(FALSE);
    static const std::vector<Case> cases = MakeCases();
    RatioReporter reporter;
    for (const Case& c : cases) {
        if (c.FreeImagePeer && !SameIndexes(c)) {
            std::fprintf(stderr, "%s: our decode and FreeImage's differ\n", c.Name.c_str());
            return 1;
        }
        reporter.Names.push_back(c.Name);
        benchmark::RegisterBenchmark((c.Name + "/Ours").c_str(), Ours, &c);
        benchmark::RegisterBenchmark((c.Name + "/memcpy").c_str(), MemcpyFloor, &c);
        if (c.FreeImagePeer)
            benchmark::RegisterBenchmark((c.Name + "/FreeImage").c_str(), FreeImageCut, &c);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
