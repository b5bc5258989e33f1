/*
 * Draws and erases a single self-overwriting line on a terminal. TProgressDisplay turns a
 * decoder's starting, running and ending notifications into a stage text and a percentage.
 * TBatchProgress shows a fixed-width bar of the files done. Each draw returns to the line's start
 * with a carriage return and erases the old tail with the ANSI erase-to-end-of-line sequence, so
 * it replaces the last draw. A Visible flag lets Clear write only when something is shown. Start
 * should come before a decode's notifications so that the delay counts from it.
 */
#include "Progress.h"

#include <algorithm>

namespace kestrova::cli {

TProgressDisplay::TProgressDisplay(std::ostream& stream, bool enabled, std::chrono::milliseconds delay)
    : Stream(stream), Enabled(enabled), Delay(delay), Started(std::chrono::steady_clock::now()) {}

TProgressEvent TProgressDisplay::Handler() {
    if (!Enabled) return {};
    // The lambda captures this, so the display must outlive whatever holds the handler.
    return [this](TGraphic&, TProgressStage stage, uint8_t percentDone, bool, const TRect&, const std::string& msg) {
        Notify(stage, percentDone, msg);
    };
}

void TProgressDisplay::Start() {
    Clear();
    Started = std::chrono::steady_clock::now();
    Stage.clear();
    Percent = 0;
}

void TProgressDisplay::Notify(TProgressStage stage, uint8_t percentDone, const std::string& message) {
    if (!Enabled) return;
    switch (stage) {
        case TProgressStage::ProgressStarting:
            Stage = message;
            Percent = 0;
            break;
        case TProgressStage::ProgressRunning: Percent = percentDone; break;
        case TProgressStage::ProgressEnding: Percent = 100; break;
    }
    // Repeated notifications, such as two at 42% in the same stage, draw nothing. ShownPercent
    // starts at -1, so the first draw is never skipped this way.
    if (Percent == ShownPercent && Stage == ShownStage) return;
    // Until something is shown, drawing waits for Delay to pass since Start or construction. Once
    // the line is visible, every change is drawn at once.
    if (!Visible && std::chrono::steady_clock::now() - Started < Delay) return;
    Draw();
}

void TProgressDisplay::Draw() {
    Stream << '\r' << (Stage.empty() ? std::string("Decoding...") : Stage) << ' ' << Percent << "%\x1b[K"
           << std::flush;
    Visible = true;
    ShownPercent = Percent;
    ShownStage = Stage;
}

void TProgressDisplay::Clear() {
    if (!Visible) return;
    Stream << "\r\x1b[K" << std::flush;
    Visible = false;
    // Resetting to -1 makes the next Notify redraw even when the stage and percentage have not
    // changed.
    ShownPercent = -1;
    ShownStage.clear();
}

TBatchProgress::TBatchProgress(std::ostream& stream, bool enabled, size_t total)
    : Stream(stream), Enabled(enabled), Total(total) {}

void TBatchProgress::Show(size_t done, size_t failed) {
    if (!Enabled) return;
    // Example: with Total 79 and done 12, 12 * 30 / 79 gives 4 marks. Clamping done keeps filled
    // at BarWidth or below. A zero Total shows a full bar instead of dividing by zero.
    size_t filled = Total ? std::min(done, Total) * BarWidth / Total : BarWidth;
    Stream << "\r[" << std::string(filled, '#') << std::string(BarWidth - filled, '-') << "] " << done << '/' << Total
           << " files";
    if (failed) Stream << ", " << failed << " failed";
    Stream << "\x1b[K" << std::flush;
    Visible = true;
}

void TBatchProgress::Clear() {
    if (!Visible) return;
    Stream << "\r\x1b[K" << std::flush;
    Visible = false;
}

}  // namespace kestrova::cli
