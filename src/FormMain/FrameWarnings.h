#pragma once
// Warnings that loading frame files shows through the message-box hook ("... file ends early"),
// shown once for each frame file: playback loads a frame again on every pass through its
// range, and in the window a warning box runs its own event loop in which further ticks load
// further frames.
#include <array>
#include <set>
#include <string>

#include "Platform/Picture.h"

namespace kestrova {

class TFrameWarnings {
public:
    // Loads the file into the picture (as TPicture::LoadFromFile, errors passing on). Each
    // message the load shows goes on to the message-box hook once the load is over, unless
    // this file already gave the same message since the last Forget.
    void Load(TPicture& picture, const std::string& path);
    // Every file's messages are shown again from now on.
    void Forget() { Shown.clear(); }

private:
    // Path, caption and text.
    std::set<std::array<std::string, 3>> Shown;
};

}  // namespace kestrova
