// Playback driven by hand: pause and resume, one step forward or back, back to the range's
// first frame. A step is the timer tick's own logic, so the wrap, the placeholder and the
// error of an unreadable frame behave as they do while playing.
#include "FrameStepping.h"
#include "FrmMain.h"

namespace kestrova {

void TFrmMain::PlayPauseClick() {
    RunHandler([this] {
        if (FPaused)
            SetTimer(true);
        else if (FTimerEnabled)
            Pause();
    });
}

void TFrmMain::StepForwardClick() {
    RunHandler([this] {
        if (!PlaybackActive()) return;
        Pause();
        StepFrame(true);
    });
}

void TFrmMain::StepBackClick() {
    RunHandler([this] {
        if (!PlaybackActive()) return;
        Pause();
        StepFrame(false);
    });
}

void TFrmMain::RestartRangeClick() {
    RunHandler([this] {
        if (!PlaybackActive()) return;
        FState.CurrentFrame = FState.FirstFrame;
        // Restarting the timer gives the first frame a whole interval.
        if (!FPaused) SetTimer(true);
        ShowCurrentFrame();
    });
}

void TFrmMain::MagnificationChange() {
    RunHandler([this] { PlaceShownFrame(); });
}

std::string TFrmMain::FrameIndicatorText() const {
    if (!PlaybackActive()) return {};
    return kestrova::FrameIndicatorText(FState.CurrentFrame, FState.FirstFrame, FState.LastFrame);
}

void TFrmMain::Pause() {
    SetTimer(false);
    FPaused = true;
}

// Sizes and centres the frame a paused view shows, as its tick did; nothing when that tick
// showed no frame.
void TFrmMain::PlaceShownFrame() {
    if (!FPaused || (FLastTick != TickOutcome::Found && FLastTick != TickOutcome::Missing)) return;
    PlaceImage();
}

}  // namespace kestrova
