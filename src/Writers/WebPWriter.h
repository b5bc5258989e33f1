#pragma once
// Animated lossless WebP through libwebp's animation encoder.
#include <cstdio>

#include "FormMain/ActionRender.h"

namespace kestrova {

// Writes the rendered frames as an animated lossless WebP that loops forever, every frame
// shown for `delayMs` milliseconds; every pixel keeps its colour. Raises EWriteError on failure.
void WriteAnimatedWebP(const TActionRender& render, int delayMs, std::FILE* file);

}  // namespace kestrova
