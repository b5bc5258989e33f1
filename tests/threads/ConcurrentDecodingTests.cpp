// Several threads decoding the same pictures at once, from the library's first use on: the
// format registry and every table the library works out once are set up while they race, one
// thread registering the formats itself as a program's start-up does. scripts/test.sh builds
// and runs this test with ThreadSanitizer, in a build of its own (build-tsan).
//
// GCC 12 at -O2 takes the TIFF builder's byte inserts for writes past a buffer of size 0, a
// false warning; the memmove it names is inlined from the standard headers, so it is turned
// off before them. This optimised build is the only one that compiles the builder.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

#include <gtest/gtest.h>
#include <kestrova/Kestrova.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/TIFFBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The corpus's sample pictures, or the project's fixtures when the corpus is absent.
std::vector<fs::path> SamplePictures() {
    const fs::path root = kestrova::test::CorpusAvailable() ? kestrova::test::CorpusPath("") : kestrova::test::FixturePath("");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.ends_with(".ref.png") && !name.ends_with(".md")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// FNV-1a over what a decode gave: the format, size and pixels, or the error's message.
uint64_t Digest(const std::string& text, const std::vector<uint8_t>& bytes = {}) {
    uint64_t hash = 1469598103934665603u;
    auto add = [&](uint8_t b) { hash = (hash ^ b) * 1099511628211u; };
    for (char c : text) add(static_cast<uint8_t>(c));
    for (uint8_t b : bytes) add(b);
    return hash;
}

uint64_t DecodeDigest(const fs::path& file) {
    try {
        const kestrova::Image image = kestrova::Image::LoadFromFile(file);
        const std::string shape = image.Format() + " " + std::to_string(image.Width()) + "x" + std::to_string(image.Height());
        return Digest(shape + " " + kestrova::ProbeFile(file), image.Rgba());
    } catch (const kestrova::Error& e) {
        return Digest(e.what());
    }
}

}  // namespace

TEST(ConcurrentDecoding, ThreadsDecodingTheSamePicturesAtOnceGetTheSameResults) {
    const std::vector<fs::path> files = SamplePictures();
    ASSERT_FALSE(files.empty());
    constexpr int ThreadCount = 4;
    std::vector<std::vector<uint64_t>> digests(ThreadCount, std::vector<uint64_t>(files.size()));
    std::latch start(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            if (t == 0) kestrova::RegisterImageFormats();
            for (size_t i = 0; i < files.size(); ++i) digests[t][i] = DecodeDigest(files[i]);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < ThreadCount; ++t)
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(digests[t][i], digests[0][i]) << files[i];
    // And the same as a decode on its own, after the races.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(DecodeDigest(files[i]), digests[0][i]) << files[i];
}

// The picture limit changed while other threads decode: each load reads it without a race.
// Both limits set hold every picture here, so the pictures come out as they do alone.
TEST(ConcurrentDecoding, TheLimitChangedWhileOthersDecodeIsReadWithoutARace) {
    std::vector<fs::path> files;
    for (const char* name : {"pcx/pil_RGB.pcx", "png/pil_rgb.png", "tiff/lt_rgb_none_le.tif", "platform/colour.jpg"})
        files.push_back(kestrova::test::FixturePath(name));
    std::vector<uint64_t> alone;
    for (const fs::path& file : files) alone.push_back(DecodeDigest(file));
    constexpr uint64_t Default = uint64_t{1} << 30;
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (uint64_t k = 0; !done.load(); ++k) {
            kestrova::SetMaxPixelBytes(k % 2 ? Default : Default / 2);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> decoders;
    std::vector<std::vector<uint64_t>> digests(2);
    for (std::vector<uint64_t>& mine : digests)
        decoders.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                for (const fs::path& file : files) mine.push_back(DecodeDigest(file));
        });
    for (std::thread& thread : decoders) thread.join();
    done = true;
    setter.join();
    kestrova::SetMaxPixelBytes(Default);
    for (const std::vector<uint64_t>& mine : digests)
        for (size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(mine[i], alone[i % files.size()]) << files[i % files.size()];
}

// A large TIFF of deflated strips is decoded on two threads inside each load; two loads at
// once give the picture the strips hold.
TEST(ConcurrentDecoding, ADeflatedTiffDecodedOnTwoThreadsAtOnceIsWhole) {
    constexpr uint32_t Width = 1024, Height = 512, RowsPerStrip = 16;
    auto sample = [](uint32_t x, uint32_t y, uint32_t k) { return uint8_t(x * 7 + y * 13 + k * 50 + (x * y >> 6)); };
    std::vector<kestrova::test::Bytes> strips;
    for (uint32_t first = 0; first < Height; first += RowsPerStrip) {
        kestrova::test::Bytes raw(size_t{RowsPerStrip} * Width * 3);
        size_t at = 0;
        for (uint32_t y = first; y < first + RowsPerStrip; ++y)
            for (uint32_t x = 0; x < Width; ++x)
                for (uint32_t k = 0; k < 3; ++k) raw[at++] = sample(x, y, k);
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        kestrova::test::Bytes packed(size);
        ASSERT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
        packed.resize(size);
        strips.push_back(packed);
    }
    namespace tiff = kestrova::test::tiff;
    const kestrova::test::Bytes file = tiff::Build({.Width = Width, .Height = Height, .SamplesPerPixel = 3,
                                                    .Photometric = 2, .Compression = 8, .Strips = strips,
                                                    .RowsPerStrip = {RowsPerStrip}});
    std::vector<std::vector<uint8_t>> pixels(2);
    std::vector<std::thread> threads;
    for (std::vector<uint8_t>& mine : pixels)
        threads.emplace_back([&] { mine = kestrova::Image::LoadFromMemory(file.data(), file.size()).Rgba(); });
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<uint8_t>& mine : pixels) {
        ASSERT_EQ(mine.size(), size_t{Width} * Height * 4);
        for (uint32_t y = 0; y < Height; ++y)
            for (uint32_t x = 0; x < Width; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    ASSERT_EQ(mine[(size_t{y} * Width + x) * 4 + k], sample(x, y, k)) << x << "," << y << "," << k;
    }
}
