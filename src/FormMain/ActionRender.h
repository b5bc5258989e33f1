#pragma once
// Rendering one loop of an action as the window shows it: "Load Art.ini" and "Load PCX" run
// through TFrmMain, the action is picked as the user picks it, and each frame of its loop, in
// playback order from FirstFrame, is loaded once (or drawn as the Missing Frame placeholder
// when it is not listed). Every frame is placed on a canvas as large as the loop's largest
// frame, magnified with crisp m x m blocks and centred as the window centres it, the canvas
// filled with the frame's top-left colour. The export of an action calls RenderAction.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "RecordingView.h"

namespace kestrova {

// A request that cannot be rendered as asked (an unknown action, a magnification other than
// 1, 2 or 4, a loop of more than MaxLoopFrames frames): wrong usage rather than a failure.
class EActionRequest : public Exception {
    using Exception::Exception;
};

struct TActionFrame {
    uint32_t Number = 0;
    std::string File;  // the listed file shown; empty for the placeholder
    int32_t Width = 0;
    int32_t Height = 0;
    bool Indexed = false;  // Pixels are indices into Palette (256 entries); otherwise RGB triples
    TPalette Palette;
    std::vector<uint8_t> Pixels;  // rows top to bottom, unpadded
};

struct TActionRender {
    std::string Action;  // the action table's caption
    int Magnify = 1;
    int32_t CanvasWidth = 0;
    int32_t CanvasHeight = 0;
    std::vector<TActionFrame> Frames;
    // One line per frame that is not listed (shown as the placeholder), and the text of an
    // "Ini Error" box that "Load PCX" showed.
    std::vector<std::string> Warnings;

    // Row y of frame i's canvas as palette indices, CanvasWidth bytes (indexed frames only).
    void CanvasIndexRow(size_t i, int32_t y, uint8_t* target) const;
    // Row y of frame i's canvas as RGB triples, CanvasWidth x 3 bytes.
    void CanvasRgbRow(size_t i, int32_t y, uint8_t* target) const;
};

struct TRenderRequest {
    std::string ArtIni;
    std::string FrameFile;  // any frame file of the unit, as "Load PCX" is given it
    std::string Action;     // a caption of the action table, any letter case
    int Magnify = 1;
    // The colour the window paints the placeholder's transparent pixels in.
    TColor ButtonFace = TRecordingView::DefaultButtonFace;
};

// Raises EActionRequest for a request to refuse, EFOpenError when "Load Art.ini" fails, and
// Exception with the window's message when "Load PCX" stops or a frame fails to decode.
TActionRender RenderAction(const TRenderRequest& request);

}  // namespace kestrova
