#pragma once
// Loading one listed frame file as playback loads it, for the unit check and the action render.
#include <string>

#include "Platform/Picture.h"

namespace kestrova {

class TBitmap;

// The text given for a frame that its reader refuses without an error: the window shows an
// empty view for it.
inline constexpr const char* NoPictureText = "The frame holds no picture";

// Loads `path` into `picture` through the picture container. Answers the decoded bitmap, or
// nullptr with `error` set to the message the window's error box would show (or NoPictureText).
const TBitmap* LoadFramePicture(TPicture& picture, const std::string& path, std::string& error);

}  // namespace kestrova
