#pragma once
// Shared by the TIFF and EPS tests: loading a file from memory, and reference decodes written
// as PNG files (the corpus's .ref.png), read with libpng as 8-bit RGB and alpha.
#include <png.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/ReferencePicture.h"
#include "Platform/Streams.h"
#include "support/TestSupport.h"

namespace kestrova::test {

template <typename Graphic>
std::unique_ptr<Graphic> LoadFrom(const Bytes& file) {
    auto image = std::make_unique<Graphic>();
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    image->LoadFromStream(stream);
    return image;
}

inline std::optional<ReferencePicture> ReadPngReference(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    ReferencePicture r;
    r.Width = int(image.width);
    r.Height = int(image.height);
    r.Depth = 4;
    r.Samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, r.Samples.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return r;
}

// The same picture without its alpha: for bitmaps that keep no alpha.
inline ReferencePicture Opaque(ReferencePicture r) {
    if (r.Depth != 4) return r;
    std::vector<uint8_t> rgb;
    rgb.reserve(r.Samples.size() / 4 * 3);
    for (size_t i = 0; i < r.Samples.size(); i += 4) rgb.insert(rgb.end(), &r.Samples[i], &r.Samples[i] + 3);
    r.Samples = std::move(rgb);
    r.Depth = 3;
    return r;
}

}  // namespace kestrova::test
