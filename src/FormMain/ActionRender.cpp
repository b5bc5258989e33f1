/*
 * Turns one action's loop into decoded frames and a canvas size, and lays out canvas rows on
 * request. RenderAction drives a TFrmMain over a TRecordingView through the same handlers a user
 * triggers, then reads the chosen range from the form's state. It takes each number of the loop
 * from the unit's listing, or draws the placeholder instead. FrameOfBitmap flattens every bitmap
 * into unpadded bytes, and the row methods later place one magnified row per call, so they need a
 * render that RenderAction has filled.
 */
#include "ActionRender.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "ActionLoop.h"
#include "ActionTable.h"
#include "FrameLoading.h"
#include "FrmMain.h"
#include "PlaceholderDrawing.h"
#include "Platform/Format.h"
#include "QuotedText.h"

namespace kestrova {
namespace {

// The frames of one loop are all held at once; past this many bytes the export is refused.
constexpr uint64_t MaxFrameBytes = uint64_t{2} << 30;

bool IsIndexed(BitmapFormat format) {
    return format == BitmapFormat::Indexed1 || format == BitmapFormat::Indexed4 || format == BitmapFormat::Indexed8;
}

// Indexed formats become one index byte per pixel, unpacked from 1, 4 or 8 bits per pixel with the
// highest bits first; all other formats become red, green, blue triples.
TActionFrame FrameOfBitmap(const TBitmap& bitmap) {
    TActionFrame frame;
    frame.Width = bitmap.Width();
    frame.Height = bitmap.Height();
    const auto width = static_cast<size_t>(frame.Width);
    frame.Indexed = IsIndexed(bitmap.PixelFormat());
    frame.Pixels.resize(width * static_cast<size_t>(frame.Height) * (frame.Indexed ? 1 : 3));
    uint8_t* out = frame.Pixels.data();
    if (frame.Indexed) {
        // Indices past the palette show black, as they do in the window.
        frame.Palette = bitmap.Palette();
        // With 256 entries, CanvasRgbRow can look up any index byte without a bounds check.
        frame.Palette.resize(256, TPaletteEntry{});
        const unsigned bits = BitsPerPixelOf(bitmap.PixelFormat());
        // For 4 bits the mask is 0xF, for 1 bit it is 0x1.
        const unsigned mask = (1u << bits) - 1;
        for (int32_t y = 0; y < frame.Height; ++y) {
            const uint8_t* row = bitmap.ScanLine(y);
            for (size_t x = 0; x < width; ++x) {
                // With 4 bits and x = 3, bit is 12: byte 1, shifted by 8 - 4 - 4 = 0, so the low
                // nibble.
                const size_t bit = x * bits;
                *out++ = static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & mask);
            }
        }
        return frame;
    }
    for (int32_t y = 0; y < frame.Height; ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < frame.Width; ++x) {
            // Rgb24 rows are read directly, their three bytes taken in reverse order; other
            // formats go through Pixel.
            if (bitmap.PixelFormat() == BitmapFormat::Rgb24) {
                *out++ = row[3 * x + 2];
                *out++ = row[3 * x + 1];
                *out++ = row[3 * x];
                continue;
            }
            const TColor c = bitmap.Pixel(x, y);
            *out++ = RedOf(c);
            *out++ = GreenOf(c);
            *out++ = BlueOf(c);
        }
    }
    return frame;
}

// Drawn as Rgb24, so the placeholder is never an indexed frame.
TActionFrame PlaceholderFrame(TColor buttonFace) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(BitmapFormat::Rgb24);
    bitmap.SetSize(PlaceholderSize, PlaceholderSize);
    bitmap.Fill(buttonFace);
    DrawPlaceholderText(bitmap);
    return FrameOfBitmap(bitmap);
}

// Places row y of a frame of `bytes`-byte pixels on a canvas row: each pixel repeated m times,
// the frame centred as the window centres its view, the rest in the top-left pixel's value.
void PlaceRow(const TActionFrame& frame, size_t bytes, int m, int32_t canvasWidth, int32_t canvasHeight, int32_t y,
              uint8_t* target) {
    // Integer halves centre the frame: a canvas 10 wide and a frame 3 wide at m = 2 give width 6
    // and left 5 - 3 = 2. The canvas is the widest frame times m, so left and top are never
    // negative.
    const int64_t width = int64_t{frame.Width} * m, height = int64_t{frame.Height} * m;
    const int64_t left = canvasWidth / 2 - width / 2, top = canvasHeight / 2 - height / 2;
    const uint8_t* fill = frame.Pixels.data();
    // The whole row is filled with the top-left pixel first; rows and columns outside the frame
    // keep that value.
    for (int32_t x = 0; x < canvasWidth; ++x) std::memcpy(target + static_cast<size_t>(x) * bytes, fill, bytes);
    if (y < top || y >= top + height) return;
    // Dividing by m repeats each source row m times: with m = 2, canvas rows top and top + 1 both
    // come from frame row 0.
    const uint8_t* source = frame.Pixels.data() + static_cast<size_t>((y - top) / m) * static_cast<size_t>(frame.Width) * bytes;
    uint8_t* out = target + static_cast<size_t>(left) * bytes;
    for (int32_t x = 0; x < frame.Width; ++x, source += bytes)
        for (int k = 0; k < m; ++k, out += bytes) std::memcpy(out, source, bytes);
}

// Replays the user's steps: the recording view is given each path for the next dialog. Any box
// after "Load Art.ini" means it failed. After "Load PCX" the boxes are either warnings or the
// reason it stopped.
void LoadUnit(TFrmMain& form, TRecordingView& view, const TRenderRequest& request, TActionRender& render) {
    form.FormCreate();
    view.AnswerNextDialog(request.ArtIni);
    form.LoadIni1Click();
    if (!view.Boxes().empty()) throw EFOpenError(view.Boxes().front().Text);
    view.AnswerNextDialog(request.FrameFile);
    form.Open1Click();
    for (const TRecordingView::TBox& box : view.Boxes()) {
        // Open1Click starts the timer only at its end, so a timer that is off means "Load PCX"
        // returned early or raised an error. An error box's text is passed on alone, any other box
        // with its caption.
        if (!form.TimerEnabled()) {
            if (box.Caption == TRecordingView::ErrorBoxCaption) throw Exception(box.Text);
            throw Exception(box.Caption + ": " + box.Text);
        }
        render.Warnings.push_back(box.Caption + " " + QuotedText(box.Text));
    }
}

}  // namespace

void TActionRender::CanvasIndexRow(size_t i, int32_t y, uint8_t* target) const {
    // Frames.at raises std::out_of_range for an index past the frames.
    PlaceRow(Frames.at(i), 1, Magnify, CanvasWidth, CanvasHeight, y, target);
}

void TActionRender::CanvasRgbRow(size_t i, int32_t y, uint8_t* target) const {
    const TActionFrame& frame = Frames.at(i);
    if (!frame.Indexed) {
        PlaceRow(frame, 3, Magnify, CanvasWidth, CanvasHeight, y, target);
        return;
    }
    // Indices first into the row's last third, then widened from the front: no overlap.
    uint8_t* indices = target + 2 * static_cast<size_t>(CanvasWidth);
    PlaceRow(frame, 1, Magnify, CanvasWidth, CanvasHeight, y, indices);
    for (int32_t x = 0; x < CanvasWidth; ++x) {
        const TPaletteEntry& e = frame.Palette[indices[x]];
        target[3 * x] = e.Red;
        target[3 * x + 1] = e.Green;
        target[3 * x + 2] = e.Blue;
    }
}

TActionRender RenderAction(const TRenderRequest& request) {
    const int index = FindActionByCaption(request.Action);
    // FindActionByCaption answers -1 for a caption it does not know.
    if (index < 0) throw EActionRequest("unknown action: " + request.Action);
    if (request.Magnify != 1 && request.Magnify != 2 && request.Magnify != 4)
        throw EActionRequest(Format("the magnification must be 1, 2 or 4, not %d", {request.Magnify}));

    TActionRender render;
    render.Action = ActionTable[static_cast<size_t>(index)].Caption;
    render.Magnify = request.Magnify;
    TRecordingView view;
    TFrmMain form(view);
    LoadUnit(form, view, request, render);
    // With the action selector disabled, only Ready (index 0) is accepted.
    if (index != 0 && !form.ActionSelectorEnabled())
        throw Exception(Format("%s cannot be played: without its sequence the unit plays all frames as Ready",
                               {render.Action}));
    // SetSelectorIndex does not run the change handler, so it is called next, as a user's pick
    // would run it.
    view.SetSelectorIndex(SelectorId::Action, index);
    form.ComboBoxEx1Change();
    const uint32_t first = form.State().FirstFrame, last = form.State().LastFrame;
    // LoopLength can reach 2^32, so the limit is checked before any frame is enumerated.
    const uint64_t length = LoopLength(first, last);
    if (length > MaxLoopFrames)
        throw EActionRequest(Format("%s has %s frames in one loop (%u to %u); at most %d can be exported",
                                    {render.Action, std::to_string(length), first, last, int(MaxLoopFrames)}));

    // The wanted name is built exactly as playback asks for it and matched byte for byte, so a
    // listed name in another letter case is not found.
    const std::unordered_set<std::string> listed(form.PCXList().Items().begin(), form.PCXList().Items().end());
    uint64_t bytes = 0;
    int32_t widest = 0, tallest = 0;
    for (uint64_t k = 0; k < length; ++k) {
        // The addition wraps as playback does: first 4294967295 with k = 1 gives 0.
        const auto number = static_cast<uint32_t>(first + k);
        const std::string wanted = form.State().FrameBase + " " + TFrmMain::FrameNumberText(number) + ".pcx";
        TActionFrame frame;
        if (listed.contains(wanted)) {
            TPicture picture;
            std::string error;
            const TBitmap* bitmap = LoadFramePicture(picture, form.PCXList().Folder() + "/" + wanted, error);
            if (!bitmap) throw Exception(wanted + ": " + error);
            frame = FrameOfBitmap(*bitmap);
            frame.File = wanted;
        } else {
            frame = PlaceholderFrame(request.ButtonFace);
            render.Warnings.push_back(wanted + " is not listed: the Missing Frame placeholder takes its place");
        }
        frame.Number = number;
        // Checked after each frame, so loading stops as soon as the total of pixels and palettes
        // passes 2 GiB.
        bytes += frame.Pixels.size() + frame.Palette.size() * sizeof(TPaletteEntry);
        if (bytes > MaxFrameBytes) throw EOutOfResources("The action's frames need more than 2 GiB of memory");
        // The widest and tallest frames may be different frames.
        widest = std::max(widest, frame.Width);
        tallest = std::max(tallest, frame.Height);
        render.Frames.push_back(std::move(frame));
    }

    // The size is computed in 64 bits and counted as 3 bytes per pixel: widest 64, tallest 80 and
    // m = 4 give a 256 x 320 canvas of 245760 bytes.
    const int64_t width = int64_t{widest} * render.Magnify, height = int64_t{tallest} * render.Magnify;
    if (static_cast<uint64_t>(width * height * 3) > TBitmap::MaxPixelBytes())
        throw EOutOfResources(Format("A canvas of %s x %s pixels is too large",
                                     {std::to_string(width), std::to_string(height)}));
    render.CanvasWidth = static_cast<int32_t>(width);
    render.CanvasHeight = static_cast<int32_t>(height);
    return render;
}

}  // namespace kestrova
