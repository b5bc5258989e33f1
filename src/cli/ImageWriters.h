#pragma once
// Writing a decoded picture as a PNG, PAM or PPM file, chosen by the output's extension.
#include <cstdio>
#include <optional>
#include <string>

#include "Platform/Bitmap.h"

namespace kestrova::cli {

enum class OutputFormat { Png, Pam, Ppm };

// The format an output file name asks for by its extension, letter case ignored.
std::optional<OutputFormat> OutputFormatForFileName(const std::string& fileName);

// 8 bits per channel, RGB or, for bitmaps with alpha, RGBA.
void WritePng(const TBitmap& bitmap, std::FILE* file);
// P7 with MAXVAL 255 and TUPLTYPE RGB or RGB_ALPHA.
void WritePam(const TBitmap& bitmap, std::FILE* file);
// P6 with maxval 255; alpha is dropped.
void WritePpm(const TBitmap& bitmap, std::FILE* file);

// Writes the picture to `fileName` in `format`; on failure raises EWriteError and leaves no
// file behind.
void WriteImageFile(const TBitmap& bitmap, const std::string& fileName, OutputFormat format);

}  // namespace kestrova::cli
