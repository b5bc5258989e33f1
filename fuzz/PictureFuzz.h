#pragma once
// Shared by the fuzz targets that load whole pictures.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
// through a file stream, and every pixel of what it loaded read. Any outcome passes except a
// crash, a hang or a sanitizer report: refusals are exceptions of the library.
template <class Graphic>
void ProbeAndLoad(const uint8_t* data, size_t size) {
    LoadFromMemoryAndFile(data, size, [](TStream& stream) {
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
        } catch (const Exception&) {
            return;
        }
        // A picture 0 pixels wide may claim billions of rows: there is nothing in them to touch.
        if (!image.Empty()) TouchEveryPixel(image);
    });
}

}  // namespace kestrova::fuzz
