#pragma once
// Writing a decoded picture as a PNG, PAM, PPM or Targa file, chosen by the output's extension.
#include <cstdio>
#include <optional>
#include <string>

#include "Platform/Bitmap.h"
#include "PngWriter.h"

namespace kestrova {

enum class OutputFormat { Png, Pam, Ppm, Tga };

// The format an output file name asks for by its extension, letter case ignored.
std::optional<OutputFormat> OutputFormatForFileName(const std::string& fileName);
// The extension, without its dot, of the format's files: "png", "pam", "ppm" or "tga".
const char* OutputFormatExtension(OutputFormat format);

// P7 with MAXVAL 255 and TUPLTYPE RGB or RGB_ALPHA.
void WritePam(const TBitmap& bitmap, std::FILE* file);
// P6 with maxval 255; alpha is dropped.
void WritePpm(const TBitmap& bitmap, std::FILE* file);
// Run-length encoded Targa through TTargaGraphic::WriteTarga, top row first: 8 bits with a
// colour map for indexed bitmaps, else 16, 24 or 32 bits as the bitmap holds its pixels.
void WriteTga(const TBitmap& bitmap, std::FILE* file);

// Writes the picture to `fileName` in `format`; on failure raises EWriteError and leaves no
// file behind.
void WriteImageFile(const TBitmap& bitmap, const std::string& fileName, OutputFormat format);

}  // namespace kestrova
