#pragma once
// Decoding an input picture the way the picture container does, for the commands.
#include <string>

#include "Platform/Bitmap.h"
#include "Platform/Picture.h"
#include "Progress.h"

namespace kestrova::cli {

// Loads the file into `picture` through the class its extension names, showing progress,
// and answers the decoded bitmap. Every failure, a file without a picture included, raises
// EInvalidGraphic with a message that starts with the file name.
const TBitmap& LoadPicture(TPicture& picture, const std::string& fileName, TProgressDisplay& progress);
// The same without progress, for jobs that run side by side.
const TBitmap& LoadPicture(TPicture& picture, const std::string& fileName);

// The bitmap a graphic decoded into; raises EInvalidGraphic when it holds no picture
// (not a bitmap, or width or height 0).
const TBitmap& PictureBitmap(const TGraphic& graphic, const std::string& fileName);

// Raises EInvalidGraphic "<fileName>: <message>".
[[noreturn]] void RaiseForFile(const std::string& fileName, const std::string& message);

}  // namespace kestrova::cli
