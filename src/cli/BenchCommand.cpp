// bench: decode a picture held in memory several times and report the timings.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Commands.h"
#include "PictureLoading.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "Platform/Streams.h"

namespace kestrova::cli {
namespace {

// Loads the file whole into memory once, so the timed rounds measure decoding and not disk reads.
// A load failure is passed to RaiseForFile with the file's name.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
    TMemoryStream file;
    try {
        file.LoadFromFile(fileName);
    } catch (const Exception& e) {
        RaiseForFile(fileName, e.Message);
    }
    return std::move(file.Data());
}

// Picks the picture class by the file's extension through the registry; a lookup failure is passed
// to RaiseForFile with the file's name.
const TGraphicClass& ClassFor(const std::string& fileName) {
    try {
        return PictureFormatRegistry::Instance().ClassForFileName(fileName);
    } catch (const Exception& e) {
        RaiseForFile(fileName, e.Message);
    }
}

// Milliseconds one decode of `bytes` into `graphic` takes.
double TimeDecode(TGraphic& graphic, const std::vector<uint8_t>& bytes, const std::string& fileName) {
    // The stream is made before the clock starts, so only LoadFromStream is timed; each round
    // starts reading from the first byte.
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    auto start = std::chrono::steady_clock::now();
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception& e) {
        RaiseForFile(fileName, e.Message);
    }
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Takes its vector by value so sorting leaves the caller's order alone. With {3, 1, 2}, middle is
// 1 and the answer is 2; with {4, 1, 3, 2}, it is (2 + 3) / 2 = 2.5. Needs at least one value,
// which repeat >= 1 ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintValue(std::ostream& out, const char* key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    out << key << ": " << text << '\n';
}

}  // namespace

void RunBench(const std::string& fileName, int repeat, TCommandContext& context) {
    if (repeat < 1) throw EConvertError("The repeat count must be at least 1");
    std::vector<uint8_t> bytes = ReadWholeFile(fileName);
    // One object decodes every round, as a viewer stepping through same-sized frames would.
    std::unique_ptr<TGraphic> graphic = ClassFor(fileName).Create();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(repeat));
    for (int i = 0; i < repeat; ++i) {
        times.push_back(TimeDecode(*graphic, bytes, fileName));
        // Only the first round calls PictureBitmap, and outside the timed span, so the later
        // rounds time the decode alone.
        if (i == 0) PictureBitmap(*graphic, fileName);
    }
    const TBitmap& bitmap = PictureBitmap(*graphic, fileName);
    double median = Median(times);
    // A 1920 x 1080 picture gives 2.0736 megapixels; with a median of 10 ms that is 2.0736 / 0.01
    // = 207.36 megapixels per second.
    double megapixels = static_cast<double>(bitmap.Width()) * bitmap.Height() / 1e6;
    PrintValue(context.Out, "decode-ms-median", median);
    PrintValue(context.Out, "decode-ms-min", *std::min_element(times.begin(), times.end()));
    PrintValue(context.Out, "megapixels-per-s", megapixels / (median / 1000));
}

}  // namespace kestrova::cli
