// Frame playback: the range of the chosen action and one timer tick.
#include <algorithm>
#include <memory>
#include <string>

#include "FrameStepping.h"
#include "FrmMain.h"
#include "Platform/Bitmap.h"

namespace kestrova {

std::string TFrmMain::FrameNumberText(uint32_t frame) {
    std::string digits = std::to_string(frame);
    // Pads to four digits and never truncates: 7 gives "0007", and 12345 stays "12345".
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

void TFrmMain::SelectActionRange(const SequenceSlot& slot, int actionIndex) {
    if (!FState.FramesLoaded) return;
    // Only the action the selector currently shows may set the range.
    if (actionIndex != View.SelectorIndex(SelectorId::Action)) return;
    FState.FirstFrame = static_cast<uint32_t>(slot.StartFrame);
    FState.CurrentFrame = FState.FirstFrame;
    const auto count = static_cast<uint32_t>(slot.FrameCount);
    // ThirdValue 0 or 1 means consecutive frames; any other value spaces frames count + 3 apart.
    // Start 8, count 4, third 2 gives stride 7 and last frame 29.
    const uint32_t stride = slot.ThirdValue == 0 || slot.ThirdValue == 1 ? 1u : count + 3u;
    FState.LastFrame = FState.FirstFrame + (count - 1u) * stride;
    View.RangeChosen(FState.FirstFrame, FState.LastFrame);
}

void TFrmMain::ChangeAction() {
    const int index = View.SelectorIndex(SelectorId::Action);
    // Stored before the range check, so an index of ActionCount or more still matches in StepFrame
    // and is not read again on each tick.
    FState.ActionIndex = index;
    if (index < 0 || index >= ActionCount) return;
    SelectActionRange(FState.Slots[static_cast<size_t>(index)], index);
}

void TFrmMain::AdvanceFrame() { StepFrame(true); }

// The tick's own logic, stepping forward or back.
void TFrmMain::StepFrame(bool forward) {
    // Set first, so an exception from ChangeAction leaves the outcome as Failed.
    FLastTick = TickOutcome::Failed;
    const int selected = View.SelectorIndex(SelectorId::Action);
    // A changed or empty selection re-reads the range (when frames are loaded), so the step moves
    // from the new range's first frame.
    if (selected < 0 || selected != FState.ActionIndex) ChangeAction();

    const AnimatorState& s = FState;
    FState.CurrentFrame = forward ? NextFrame(s.CurrentFrame, s.FirstFrame, s.LastFrame)
                                  : PreviousFrame(s.CurrentFrame, s.FirstFrame, s.LastFrame);
    ShowCurrentFrame();
}

void TFrmMain::ShowCurrentFrame() {
    FLastTick = TickOutcome::Failed;
    // Base "Soldier" and frame 7 give "Soldier 0007", which is looked up as "Soldier 0007.pcx" and
    // shown in status pane 0.
    const std::string frameName = FState.FrameBase + " " + FrameNumberText(FState.CurrentFrame);

    View.SetImageVisible(false);
    const bool found = LoadListedFrame(frameName + ".pcx");
    if (!found) ShowPlaceholder();
    PlaceImage();
    View.SetImageVisible(true);
    View.SetStatusText(0, frameName);
    FLastTick = found ? TickOutcome::Found : TickOutcome::Missing;
}

// Exact names only: a listed "Soldier 0007.PCX" is not the wanted "Soldier 0007.pcx". A
// frame file's warnings are shown the first time it gives them, not on every pass.
bool TFrmMain::LoadListedFrame(const std::string& wanted) {
    bool found = false;
    for (const std::string& item : FPCXList.Items()) {
        // The loop does not stop at a match, so each equal item is loaded and the last one stays
        // in FPicture.
        if (item != wanted) continue;
        found = true;
        FFrameWarnings.Load(FPicture, FPCXList.Folder() + "/" + item);
        View.SetImagePicture(FPicture);
    }
    return found;
}

void TFrmMain::ShowPlaceholder() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(BitmapFormat::Rgb24);
    bitmap->SetSize(PlaceholderSize, PlaceholderSize);
    // The button face is the background; the view then draws the black text over it.
    bitmap->Fill(View.ButtonFaceColor());
    View.DrawPlaceholder(*bitmap);
    FPicture.SetGraphic(std::move(bitmap));
    View.SetImagePicture(FPicture);
}

int TFrmMain::MagnificationFactor() const {
    const int index = View.SelectorIndex(SelectorId::Magnification);
    if (index < 0 || index >= static_cast<int>(MagnificationItems.size())) return 1;
    // The item's first character is the factor: "4x" gives 4, and no selection gives 1.
    return MagnificationItems[static_cast<size_t>(index)].front() - '0';
}

void TFrmMain::PlaceImage() {
    // 64-bit products: a very wide frame magnified 4 times would pass the 32-bit range.
    const int64_t m = MagnificationFactor();
    const int64_t width = std::min<int64_t>(m * FPicture.Width(), INT32_MAX);
    const int64_t height = std::min<int64_t>(m * FPicture.Height(), INT32_MAX);
    FImageWidth = static_cast<int32_t>(width);
    FImageHeight = static_cast<int32_t>(height);
    // Centred in the panel: a 100-pixel frame at 2x in a 390-wide panel gets width 200 and left
    // 95. A frame wider than the panel gets a negative left.
    FImageLeft = static_cast<int32_t>(View.PanelWidth() / 2 - width / 2);
    FImageTop = static_cast<int32_t>(View.PanelHeight() / 2 - height / 2);
    View.SetImageBounds(FImageLeft, FImageTop, FImageWidth, FImageHeight);

    const auto* bitmap = dynamic_cast<const TBitmap*>(FPicture.Graphic());
    // The panel takes the frame's top-left pixel, or black when the graphic is not a TBitmap.
    View.SetPanelColor(bitmap ? bitmap->Pixel(0, 0) : clBlack);
}

}  // namespace kestrova
