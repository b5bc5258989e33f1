#pragma once
// Reference decodes written as PNG files (the corpus's .ref.png), read with libpng as 8-bit
// RGB and alpha.
#include <png.h>

#include <filesystem>
#include <optional>

#include "Platform/ReferencePicture.h"

namespace kestrova::test {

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

}  // namespace kestrova::test
