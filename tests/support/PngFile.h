#pragma once
// Reading a PNG file back with libpng, in its own channel layout, to check what a writer wrote.
#include <png.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/TestSupport.h"

namespace kestrova::test {

struct TPngImage {
    int Width = 0;
    int Height = 0;
    int Channels = 0;  // 3 for RGB, 4 for RGBA
    Bytes Pixels;
};

// Reads a PNG file with libpng, in its own channel layout (RGB or RGBA, 8 bits).
inline TPngImage ReadPng(const std::filesystem::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read PNG " + path.string() + ": " + image.message);
    TPngImage result;
    result.Channels = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 4 : 3;
    image.format = result.Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    result.Width = static_cast<int>(image.width);
    result.Height = static_cast<int>(image.height);
    result.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot decode PNG " + path.string() + ": " + image.message);
    return result;
}

}  // namespace kestrova::test
