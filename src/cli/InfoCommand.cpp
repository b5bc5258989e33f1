// info: the properties of a decoded picture.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "GraphicFormats/ImageGraphic.h"
#include "PictureLoading.h"
#include "WarningCapture.h"

namespace kestrova::cli {
namespace {

using TInfoLines = std::vector<std::pair<const char*, std::string>>;

// The sample layout a plain bitmap's pixel format implies, used in place of the properties record
// that image graphics carry.
struct TSampleLayout {
    ColorScheme Scheme;
    unsigned BitsPerSample;
    unsigned SamplesPerPixel;
};

// The platform's own classes keep no properties record; their layout is read off the
// bitmap. Rgb16 samples are not of one size (5-6-5), so it reports 0 bits per sample.
TSampleLayout LayoutOfBitmap(BitmapFormat format) {
    // Each case gives scheme, bits per sample and samples per pixel. For example, Rgb15 is 3
    // samples of 5 bits and Rgb32 is 4 samples of 8 bits.
    switch (format) {
        case BitmapFormat::Indexed1: return {ColorScheme::Indexed, 1, 1};
        case BitmapFormat::Indexed4: return {ColorScheme::Indexed, 4, 1};
        case BitmapFormat::Indexed8: return {ColorScheme::Indexed, 8, 1};
        case BitmapFormat::Rgb15: return {ColorScheme::BGR, 5, 3};
        case BitmapFormat::Rgb16: return {ColorScheme::BGR, 0, 3};
        // DeviceDependent pixels are held like Rgb32, but their fourth byte is not alpha.
        case BitmapFormat::Rgb24:
        case BitmapFormat::DeviceDependent: return {ColorScheme::BGR, 8, 3};
        case BitmapFormat::Rgb32: return {ColorScheme::BGRA, 8, 4};
        // CustomFormat, and any value not listed, falls through to an Unknown layout of 0 bits and
        // 0 samples.
        case BitmapFormat::CustomFormat: break;
    }
    return {ColorScheme::Unknown, 0, 0};
}

std::string GammaText(float gamma) {
    char text[32];
    // %g prints the shortest form: 1.0 comes out as 1, and 0.45455 as 0.45455.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(gamma));
    return text;
}

// Copies the decoder's own properties record, in the same key order as BitmapLines, so both kinds
// of output line up.
TInfoLines PropertyLines(const TImageProperties& p) {
    return {{"width", std::to_string(p.Width)},
            {"height", std::to_string(p.Height)},
            {"scheme", ColorSchemeName(p.Scheme)},
            {"bits-per-sample", std::to_string(p.BitsPerSample)},
            {"samples-per-pixel", std::to_string(p.SamplesPerPixel)},
            {"bits-per-pixel", std::to_string(p.BitsPerPixel)},
            {"compression", CompressionKindName(p.Compression)},
            {"gamma", GammaText(p.Gamma)}};
}

// Plain bitmaps have no compression or gamma record, so those lines report Unspecified and 1. Bits
// per pixel still comes from the pixel format.
TInfoLines BitmapLines(const TBitmap& bitmap) {
    TSampleLayout layout = LayoutOfBitmap(bitmap.PixelFormat());
    return {{"width", std::to_string(bitmap.Width())},
            {"height", std::to_string(bitmap.Height())},
            {"scheme", ColorSchemeName(layout.Scheme)},
            {"bits-per-sample", std::to_string(layout.BitsPerSample)},
            {"samples-per-pixel", std::to_string(layout.SamplesPerPixel)},
            {"bits-per-pixel", std::to_string(BitsPerPixelOf(bitmap.PixelFormat()))},
            {"compression", CompressionKindName(CompressionKind::Unspecified)},
            {"gamma", GammaText(1.0f)}};
}

TInfoLines DescribePicture(const TBitmap& bitmap) {
    TInfoLines lines{{"class", std::string(bitmap.ClassType().Name)}};
    // Only TImageGraphic carries a properties record, so the cast chooses which description is
    // used.
    const auto* image = dynamic_cast<const TImageGraphic*>(&bitmap);
    TInfoLines properties = image ? PropertyLines(image->Properties) : BitmapLines(bitmap);
    lines.insert(lines.end(), properties.begin(), properties.end());
    // pixel-format and palette-entries come from the bitmap in both cases and follow the property
    // lines.
    lines.emplace_back("pixel-format", BitmapFormatName(bitmap.PixelFormat()));
    lines.emplace_back("palette-entries", std::to_string(bitmap.Palette().size()));
    return lines;
}

}  // namespace

void RunInfo(const std::string& fileName, TCommandContext& context) {
    TPicture picture;
    const TBitmap& bitmap = LoadPicture(picture, fileName, context.Progress);
    for (const auto& [key, value] : DescribePicture(bitmap)) context.Out << key << ": " << value << '\n';
}

int RunInfoFiles(const std::vector<std::string>& fileNames, TCommandContext& context) {
    int status = ExitSuccess;
    bool first = true;
    for (const std::string& fileName : fileNames) {
        // A new capture for each file holds the warnings raised while it decodes, so they are
        // printed afterward and tagged with its name.
        TWarningCapture warnings;
        TInfoLines lines;
        std::string failure;
        try {
            // The picture lives only inside the try. The lines are copied out as strings, so
            // nothing refers to the bitmap afterward.
            TPicture picture;
            lines = DescribePicture(LoadPicture(picture, fileName, context.Progress));
        } catch (const std::bad_alloc&) {
            failure = fileName + ": not enough memory";
        } catch (const std::exception& e) {
            failure = e.what();  // the loading's messages start with the file name
        }
        if (!warnings.Texts().empty() || !failure.empty()) context.Out.flush();  // keeps the order in `2>&1`
        for (const std::string& text : warnings.Texts()) context.Err << "warning: " << fileName << ": " << text << '\n';
        if (!failure.empty()) {
            context.Err << "error: " << failure << std::endl;
            status = ExitFailure;
            // A failed file prints no block and leaves first unchanged, so the next good block
            // gets no leading blank line.
            continue;
        }
        // A blank line goes before every printed block except the first. For a.png and b.png the
        // output is a.png's block, a blank line, then b.png's block.
        context.Out << (first ? "" : "\n") << "file: " << fileName << '\n';
        for (const auto& [key, value] : lines) context.Out << key << ": " << value << '\n';
        first = false;
    }
    // Answers 1 when any file failed, even if later files succeeded.
    return status;
}

}  // namespace kestrova::cli
