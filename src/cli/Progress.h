#pragma once
// TProgressDisplay: one line on a terminal showing a long decode's stage and percentage,
// fed by the picture's progress notifications.
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "Platform/Graphic.h"

namespace kestrova::cli {

class TProgressDisplay {
public:
    // Shows nothing unless `enabled` (the stream is a terminal), and nothing for decodes
    // that end within `delay` of Start.
    TProgressDisplay(std::ostream& stream, bool enabled,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(300));
    ~TProgressDisplay() { Clear(); }
    TProgressDisplay(const TProgressDisplay&) = delete;
    TProgressDisplay& operator=(const TProgressDisplay&) = delete;

    // A handler for OnProgress, or an empty one when the display is disabled.
    TProgressEvent Handler();
    // Begins timing a new decode.
    void Start();
    void Notify(TProgressStage stage, uint8_t percentDone, const std::string& message);
    // Erases the line if one is shown.
    void Clear();

private:
    void Draw();

    std::ostream& Stream;
    bool Enabled;
    std::chrono::milliseconds Delay;
    std::chrono::steady_clock::time_point Started;
    std::string Stage;
    int Percent = 0;
    int ShownPercent = -1;
    std::string ShownStage;
    bool Visible = false;
};

// TBatchProgress: one line on a terminal with a bar of the files of a batch that are done,
// as in "[#####-----] 12/79 files, 1 failed". Its caller serialises it with the lines it
// prints between updates.
class TBatchProgress {
public:
    static constexpr int BarWidth = 30;

    // Shows nothing unless `enabled` (the stream is a terminal).
    TBatchProgress(std::ostream& stream, bool enabled, size_t total);
    ~TBatchProgress() { Clear(); }
    TBatchProgress(const TBatchProgress&) = delete;
    TBatchProgress& operator=(const TBatchProgress&) = delete;

    // Draws the line for `done` files of which `failed` failed.
    void Show(size_t done, size_t failed);
    // Erases the line if one is shown.
    void Clear();

private:
    std::ostream& Stream;
    bool Enabled;
    size_t Total;
    bool Visible = false;
};

}  // namespace kestrova::cli
