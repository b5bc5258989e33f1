#pragma once
// Exporting one loop of an action: the command line's `export` and the window's "Export
// action..." both call ExportAction.
#include <optional>
#include <string>
#include <vector>

#include "FormMain/ActionRender.h"

namespace kestrova {

enum class ExportFormat { Gif, WebP, Sheet };

// The format an output name asks for by its extension, letter case ignored: .gif, .webp, or
// .png for a sprite sheet.
std::optional<ExportFormat> ExportFormatForFileName(const std::string& fileName);

// The JSON file beside a sprite sheet: the name with .json in place of its extension.
std::string SheetJsonFileName(const std::string& sheetName);

inline constexpr int MinExportDelay = 1;
inline constexpr int MaxExportDelay = 655350;  // what a GIF's centiseconds hold

struct TExportRequest {
    std::string ArtIni;
    std::string FrameFile;  // any frame file of the unit
    std::string Action;     // a caption of the action table, any letter case
    int Magnify = 1;        // 1, 2 or 4
    int DelayMs = 100;
    int Columns = 0;  // sprite sheets: cells per row; 0 puts every frame in one row
    std::string Output;
    TColor ButtonFace = TRecordingView::DefaultButtonFace;  // under the placeholder's text
};

// Renders the action's loop as the window shows it (RenderAction), writes it to Output in the
// format its extension names, through a temporary file renamed into place when complete (a
// sprite sheet's JSON beside it), and answers the warnings met: each frame shown as the
// Missing Frame placeholder, and an "Ini Error" box of "Load PCX". Raises EActionRequest for
// a request to refuse (unknown action or extension, a loop of more than 10000 frames, a delay
// or magnification out of range) and Exception with a clear message for every failure; nothing
// is written then.
std::vector<std::string> ExportAction(const TExportRequest& request);

}  // namespace kestrova
