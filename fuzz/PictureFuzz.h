#pragma once
// Shared by the fuzz targets that load whole pictures.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/MessageBox.h"
#include "Platform/Streams.h"

namespace kestrova::fuzz {

// Reads every pixel's colour of a picture of at most a megapixel, so that a row shorter
// than the bitmap claims, or an index beyond the palette, would show.
inline void TouchEveryPixel(const TBitmap& picture) {
    if (int64_t{picture.Width()} * picture.Height() > (int64_t{1} << 20)) return;
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) (void)picture.Pixel(x, y);
}

// The name of a file that holds `size` bytes at `data`: one file in memory for the whole run,
// rewritten for every input, opened by name through /proc so that a file stream reads it like
// any file on disk. A file in /tmp, already unlinked, serves where memory files are missing.
inline const std::string& ScratchFile(const uint8_t* data, size_t size) {
    static const int descriptor = [] {
        int fd = memfd_create("kestrova-fuzz", 0);
        if (fd < 0) {
            char name[] = "/tmp/kestrova-fuzz-XXXXXX";
            fd = mkstemp(name);
            if (fd >= 0) unlink(name);
        }
        if (fd < 0) {
            std::perror("kestrova-fuzz scratch file");
            std::abort();
        }
        return fd;
    }();
    static const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    if (ftruncate(descriptor, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    return name;
}

// What a load gave, to compare two loads of the same bytes: its failure, or the picture's size,
// pixel format, pixels and palette. The bits of a row after its last pixel hold no picture and
// are left out.
inline std::string Failed(const Exception& e) { return "failed: " + e.Message; }
inline std::string Loaded(const TBitmap& picture) {
    std::string outcome = std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + " " +
                          BitmapFormatName(picture.PixelFormat()) + ":";
    const uint64_t bits = uint64_t{BitsPerPixelOf(picture.PixelFormat())} * static_cast<uint32_t>(picture.Width());
    const auto used = static_cast<size_t>(std::min<uint64_t>((bits + 7) / 8, picture.RowStride()));
    const auto lastBits = static_cast<unsigned>(bits % 8);
    if (!picture.Empty() && used > 0)
        for (int32_t y = 0; y < picture.Height(); ++y) {
            const size_t at = outcome.size();
            outcome.append(reinterpret_cast<const char*>(picture.ScanLine(y)), used);
            // Pixels fill a byte from its top bit down.
            if (lastBits != 0) outcome[at + used - 1] = static_cast<char>(outcome[at + used - 1] & (0xFF00 >> lastBits));
        }
    for (const TPaletteEntry& entry : picture.Palette())
        outcome.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return outcome;
}

// Traps when the load from memory and the load through a file stream gave different outcomes:
// a reader's paths for pictures held in memory must give what its other paths give.
inline void RequireSameLoads(const char* target, const std::vector<std::string>& outcomes) {
    if (outcomes.size() != 2 || outcomes[0] == outcomes[1]) return;
    const auto [m, f] = std::mismatch(outcomes[0].begin(), outcomes[0].end(), outcomes[1].begin(), outcomes[1].end());
    std::fprintf(stderr, "%s: the loads from memory and from a file differ from byte %zu on: %.60s | %.60s\n", target,
                 static_cast<size_t>(m - outcomes[0].begin()), outcomes[0].c_str(), outcomes[1].c_str());
    __builtin_trap();
}

// Runs `load` on the same input twice: over a stream of the fuzzer's memory, then over a file
// stream of a copy of it, so that the branches readers take for streams not held in memory
// are fuzzed too. Warnings of the readers (files that end early) go nowhere.
template <class Load>
void LoadFromMemoryAndFile(const uint8_t* data, size_t size, Load load) {
    static const bool silenced = [] {
        SetMessageBoxHook([](const std::string&, const std::string&, MessageBoxKind) {});
        return true;
    }();
    (void)silenced;
    {
        TReadOnlyMemoryStream memory(data, static_cast<int64_t>(size));
        load(static_cast<TStream&>(memory));
    }
    TFileStream file(ScratchFile(data, size));
    load(static_cast<TStream&>(file));
}

// The whole of a plain picture target: the reader's probe, then its load, from memory and
// through a file stream, and every pixel of what it loaded read. Refusals are exceptions of
// the library; any outcome passes except a crash, a hang, a sanitizer report, or the two
// loads disagreeing.
template <class Graphic>
void ProbeAndLoad(const char* target, const uint8_t* data, size_t size) {
    std::vector<std::string> outcomes;
    outcomes.reserve(2);
    LoadFromMemoryAndFile(data, size, [&outcomes](TStream& stream) {
        std::string& outcome = outcomes.emplace_back("not loaded");
        try {
            Graphic::ProbeStream(stream);
        } catch (const Exception&) {
        }
        Graphic image;
        try {
            // Pictures of many megapixels, or with a huge side and nothing across it, only cost
            // time here: their refusals and limits are covered by the tests.
            stream.SetPosition(0);
            if (image.ReadProperties(stream, 0) &&
                (int64_t{image.Properties.Width} * image.Properties.Height > (int64_t{1} << 18) ||
                 image.Properties.Width > (1 << 18) || image.Properties.Height > (1 << 18)))
                return;
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const Exception& e) {
            outcome = Failed(e);
            return;
        }
        // A picture 0 pixels wide may claim billions of rows: there is nothing in them to touch.
        if (!image.Empty()) TouchEveryPixel(image);
        outcome = Loaded(image);
    });
    RequireSameLoads(target, outcomes);
}

}  // namespace kestrova::fuzz
