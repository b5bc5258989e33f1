#pragma once
// Animated GIF through giflib.
#include <cstdio>

#include "FormMain/ActionRender.h"

namespace kestrova {

// Writes the rendered frames as an animated GIF that loops forever, every frame shown for
// `delayMs` milliseconds (stored in centiseconds, at least 1). Indexed frames keep their
// palette exactly, in a local colour table when it differs from the first frame's; other
// frames keep their colours exactly when they have 256 or fewer and are quantised through
// libimagequant when they have more. Raises EWriteError on failure.
void WriteAnimatedGif(const TActionRender& render, int delayMs, std::FILE* file);

}  // namespace kestrova
