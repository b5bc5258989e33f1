#pragma once
// Sprite sheets: the rendered frames as cells of one PNG through libpng, left to right in rows,
// and the JSON that tells where each frame lies, through nlohmann-json.
#include <cstdio>
#include <string>

#include "FormMain/ActionRender.h"

namespace kestrova {

struct TSheetLayout {
    int Columns = 1;
    int Rows = 1;
    int64_t Width = 0;
    int64_t Height = 0;
};

// Cells of the canvas size in rows of `columns` (every frame in one row when 0 or more than
// the frames). Raises EWriteError when the sheet would pass what a PNG or a row in memory holds.
TSheetLayout SheetLayout(const TActionRender& render, int columns);

// 8-bit RGB; cells past the last frame are black.
void WriteSpriteSheet(const TActionRender& render, int columns, std::FILE* file);

// {"action": ..., "delay_ms": ..., "cell_width": ..., "cell_height": ..., "frames": [{"frame":
// 9, "file": "Soldier 0009.pcx", "x": 0, "y": 0}, ...]}, "file" null for the placeholder.
std::string SpriteSheetJson(const TActionRender& render, int columns, int delayMs);

}  // namespace kestrova
