/*
 * Lays the rendered frames out as a grid of canvas-sized cells and writes the grid as one RGB PNG,
 * plus a JSON index of where each frame sits. Both writers call SheetLayout with the same columns,
 * so the JSON positions match the PNG. Each PNG row is assembled on demand from the frames' canvas
 * rows.
 */
#include "SpriteSheetWriter.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "PngWriter.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

// This matches the limits WritePngRows sets on libpng, and it keeps Width and Height within the
// int32_t passed there.
constexpr int64_t MaxPngSide = 0x7FFFFFFF;

}  // namespace

TSheetLayout SheetLayout(const TActionRender& render, int columns) {
    const auto count = static_cast<int64_t>(render.Frames.size());
    TSheetLayout layout;
    // Example: 10 frames with columns 4 give 4 columns and 3 rows, while columns 0 or 12 give 10
    // columns and 1 row.
    layout.Columns = static_cast<int>(columns <= 0 || columns > count ? count : columns);
    layout.Rows = static_cast<int>((count + layout.Columns - 1) / layout.Columns);
    layout.Width = int64_t{layout.Columns} * render.CanvasWidth;
    layout.Height = int64_t{layout.Rows} * render.CanvasHeight;
    // The last test checks the sheet's RGB row (3 bytes per pixel) against
    // TBitmap::MaxPixelBytes().
    if (layout.Width > MaxPngSide || layout.Height > MaxPngSide || static_cast<uint64_t>(layout.Width) * 3 > TBitmap::MaxPixelBytes())
        throw EWriteError(Format("A sprite sheet of %s x %s pixels is too large",
                                 {std::to_string(layout.Width), std::to_string(layout.Height)}));
    return layout;
}

void WriteSpriteSheet(const TActionRender& render, int columns, std::FILE* file) {
    const TSheetLayout layout = SheetLayout(render, columns);
    const size_t cellBytes = static_cast<size_t>(render.CanvasWidth) * 3;
    WritePngRows(file, static_cast<int32_t>(layout.Width), static_cast<int32_t>(layout.Height), false,
                 [&](int32_t y, uint8_t* row) {
                     const size_t cellRow = static_cast<size_t>(y / render.CanvasHeight);
                     for (size_t c = 0; c < static_cast<size_t>(layout.Columns); ++c) {
                         const size_t i = cellRow * static_cast<size_t>(layout.Columns) + c;
                         uint8_t* cell = row + c * cellBytes;
                         // Frame i sits in cell row i / Columns, column i % Columns; cells past
                         // the last frame are zero-filled.
                         if (i < render.Frames.size())
                             render.CanvasRgbRow(i, y % render.CanvasHeight, cell);
                         else
                             std::memset(cell, 0, cellBytes);
                     }
                 });
}

std::string SpriteSheetJson(const TActionRender& render, int columns, int delayMs) {
    // Recomputing the layout from the same columns gives the positions used by WriteSpriteSheet,
    // and it raises the same size error.
    const TSheetLayout layout = SheetLayout(render, columns);
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (size_t i = 0; i < render.Frames.size(); ++i) {
        const TActionFrame& frame = render.Frames[i];
        nlohmann::ordered_json cell;
        cell["frame"] = frame.Number;
        cell["file"] = frame.File.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(frame.File);
        // Example: with 4 columns, frame index 5 sits at x = 1 × CanvasWidth and y = 1 ×
        // CanvasHeight.
        cell["x"] = int64_t(i % static_cast<size_t>(layout.Columns)) * render.CanvasWidth;
        cell["y"] = int64_t(i / static_cast<size_t>(layout.Columns)) * render.CanvasHeight;
        frames.push_back(std::move(cell));
    }
    nlohmann::ordered_json sheet;
    sheet["action"] = render.Action;
    sheet["delay_ms"] = delayMs;
    sheet["cell_width"] = render.CanvasWidth;
    sheet["cell_height"] = render.CanvasHeight;
    sheet["frames"] = std::move(frames);
    // File names are single-byte text; bytes that are not UTF-8 show as U+FFFD.
    return sheet.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kestrova
