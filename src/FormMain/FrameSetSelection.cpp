// "Load PCX": the unit's base name, its frame listing, its actions, and the start of playback.
#include <string>

#include "AnimatorStrings.h"
#include "FrmMain.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

// The length of " 0000.pcx": what follows the base name in a frame file's name.
constexpr size_t FrameSuffixLength = 9;

// "units/Soldier 0000.pcx" gives "units", "/Soldier 0000.pcx" gives "/" and a bare name gives ".".
std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

}  // namespace

std::string TFrmMain::BaseNameOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // The last nine characters are dropped whatever they are: "Soldier 0012.pcx" gives "Soldier",
    // and a name of nine characters or fewer gives an empty base.
    return name.size() <= FrameSuffixLength ? std::string() : name.substr(0, name.size() - FrameSuffixLength);
}

void TFrmMain::Open1Click() {
    RunHandler([this] {
        std::string fileName;
        if (!View.ExecuteOpenPictureDialog(PictureFormatRegistry::Instance().FilterString(), fileName)) return;
        // Playback stops before the listing is read, so every early return below leaves the timer
        // off.
        SetTimer(false);
        FFrameWarnings.Forget();
        const std::string baseName = BaseNameOf(fileName);
        // The pattern matches every .pcx file whose name starts with the base.
        FPCXList.Update(FolderOf(fileName), baseName + "*.pcx");
        if (FPCXList.Count() == 0) {
            View.ShowMessageBox(AnimatorStrings::FileErrorCaption, AnimatorStrings::MissingFiles);
            return;
        }
        View.SetStatusText(1, Format(AnimatorStrings::ImagesCount, {FPCXList.Count()}));
        SetActionSelectorEnabled(true);
        ReadActionTable(baseName);
        FState.FrameBase = baseName;
        FState.FramesLoaded = true;
        FMagnificationEnabled = true;
        View.SetSelectorEnabled(SelectorId::Magnification, true);
        // Ready is selected first, and the index is then read back from the view rather than
        // assumed.
        View.SetSelectorIndex(SelectorId::Action, 0);
        FState.ActionIndex = View.SelectorIndex(SelectorId::Action);
        SelectActionRange(FState.Slots[0], 0);
        SetTimer(true);
    });
}

}  // namespace kestrova
