/*
 * Loads a file into a picture and turns each failure into EInvalidGraphic prefixed with the file
 * name. The progress overload starts the display first and clears it on success and on any
 * exception.
 */
#include "PictureLoading.h"

#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova::cli {

void RaiseForFile(const std::string& fileName, const std::string& message) {
    throw EInvalidGraphic(Format("%s: %s", {fileName, message}));
}

const TBitmap& PictureBitmap(const TGraphic& graphic, const std::string& fileName) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    // A graphic that is not a bitmap and an empty bitmap both count as no picture.
    if (!bitmap || bitmap->Empty()) RaiseForFile(fileName, "the file holds no picture");
    return *bitmap;
}

const TBitmap& LoadPicture(TPicture& picture, const std::string& fileName) {
    try {
        picture.LoadFromFile(fileName);
    } catch (const Exception& e) {
        // Only Exception is rewrapped; other exception types, such as std::bad_alloc, pass through
        // unchanged.
        RaiseForFile(fileName, e.Message);
    }
    return PictureBitmap(*picture.Graphic(), fileName);
}

const TBitmap& LoadPicture(TPicture& picture, const std::string& fileName, TProgressDisplay& progress) {
    picture.OnProgress = progress.Handler();
    progress.Start();
    try {
        const TBitmap& bitmap = LoadPicture(picture, fileName);
        progress.Clear();
        return bitmap;
    } catch (...) {
        progress.Clear();
        throw;
    }
}

}  // namespace kestrova::cli
