#include "FrameLoading.h"

#include <exception>
#include <new>

#include "AnimatorStrings.h"
#include "FrmMain.h"
#include "Platform/Bitmap.h"

namespace kestrova {

const TBitmap* LoadFramePicture(TPicture& picture, const std::string& path, std::string& error) {
    // The same texts as the default error box that a tick's failed load opens.
    try {
        picture.LoadFromFile(path);
    } catch (const std::bad_alloc&) {
        error = TFrmMain::ErrorBoxText(AnimatorStrings::OutOfMemory);
        return nullptr;
    } catch (const std::exception& e) {
        error = TFrmMain::ErrorBoxText(e.what());
        return nullptr;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic());
    if (!bitmap || bitmap->Empty()) {
        error = NoPictureText;
        return nullptr;
    }
    return bitmap;
}

}  // namespace kestrova
