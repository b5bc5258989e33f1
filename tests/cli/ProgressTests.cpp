/*
 * Checks the command line's progress display against a string stream. On a terminal it redraws a
 * single line as "\r<message> <percent>%" plus an erase-to-end-of-line sequence, only when what it
 * shows changes, and `Clear` erases that line. Off a terminal, or with a one-hour third argument
 * and a short run, it writes nothing at all.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Platform/Bitmap.h"
#include "cli/Progress.h"

using namespace kestrova;
using namespace std::chrono_literals;

namespace {

// The sender is a throwaway `TBitmap`; the flag and rectangle are fixed, because the display draws
// only the stage, percent and message.
void Feed(TProgressEvent& handler, TProgressStage stage, uint8_t percent, const std::string& message = "") {
    TBitmap sender;
    handler(sender, stage, percent, false, TRect{}, message);
}

}  // namespace

TEST(ProgressDisplay, ShowsStageAndPercentOnATerminalAndErasesItsLine) {
    std::ostringstream err;
    cli::TProgressDisplay display(err, true, 0ms);
    TProgressEvent handler = display.Handler();
    ASSERT_TRUE(handler);
    Feed(handler, TProgressStage::ProgressStarting, 0, "Loading data...");
    Feed(handler, TProgressStage::ProgressRunning, 50);
    Feed(handler, TProgressStage::ProgressRunning, 50);  // unchanged: not drawn again
    Feed(handler, TProgressStage::ProgressStarting, 0, "Transfering...");
    display.Clear();
    // The new Starting message replaces the old one and its percent restarts at 0; `Clear` leaves
    // just "\r" and the erase sequence.
    EXPECT_EQ(err.str(),
              "\rLoading data... 0%\x1b[K\rLoading data... 50%\x1b[K\rTransfering... 0%\x1b[K\r\x1b[K");
}

TEST(ProgressDisplay, PrintsNothingOffATerminalOrForShortDecodes) {
    std::ostringstream err;
    {
        cli::TProgressDisplay off(err, false, 0ms);
        // Off a terminal `Handler` returns an empty event, so a decoder gets no callback. `Notify`
        // may still be called and prints nothing.
        EXPECT_FALSE(off.Handler());
        off.Notify(TProgressStage::ProgressRunning, 10, "");
        cli::TProgressDisplay quick(err, true, 1h);
        TProgressEvent handler = quick.Handler();
        Feed(handler, TProgressStage::ProgressStarting, 0, "Preparing...");
        Feed(handler, TProgressStage::ProgressRunning, 99);
    }
    EXPECT_EQ(err.str(), "");
}
