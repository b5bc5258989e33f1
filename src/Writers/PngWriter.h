#pragma once
// PNG files through libpng: 8 bits per channel, RGB or RGBA, written row by row.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "Platform/Bitmap.h"

namespace kestrova {

// Fills `row` with row y of the picture: width pixels of 3 (RGB) or 4 (RGBA) bytes.
using TPngRowSource = std::function<void(int32_t y, uint8_t* row)>;

// Writes a PNG of the size, asking `source` for each row from the top; raises EWriteError
// when libpng fails and EOutOfResources when it cannot start.
void WritePngRows(std::FILE* file, int32_t width, int32_t height, bool withAlpha, const TPngRowSource& source);

// 8 bits per channel, RGB or, for bitmaps with alpha, RGBA.
void WritePng(const TBitmap& bitmap, std::FILE* file);

}  // namespace kestrova
