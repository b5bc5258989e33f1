// Several threads decoding the same pictures at once, from the library's first use on: the
// format registry and every table the library works out once are set up while they race, one
// thread registering the formats itself as a program's start-up does. scripts/test.sh builds
// and runs this test with ThreadSanitizer, in a build of its own (build-tsan).
#include <gtest/gtest.h>
#include <kestrova/Kestrova.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "GraphicFormats/FileFormatList.h"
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
