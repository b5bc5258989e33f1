/*
 * Event handlers of the main form. Each handler runs its body through RunHandler, which turns
 * std::bad_alloc and any other std::exception into one error box. SetTimer and
 * SetActionSelectorEnabled update the view and also keep the form's own flags in step with it,
 * because other code reads those flags (LoadUnit tests TimerEnabled).
 */
#include "FrmMain.h"

#include <exception>
#include <new>
#include <vector>

#include "AnimatorStrings.h"
#include "Platform/Format.h"

namespace kestrova {

TFrmMain::TFrmMain(AnimatorView& view) : View(view) {}

void TFrmMain::RunHandler(const std::function<void()>& body) {
    // Exceptions that do not derive from std::exception are not caught here and leave the handler.
    try {
        body();
    } catch (const std::bad_alloc&) {
        View.ShowErrorBox(ErrorBoxText(AnimatorStrings::OutOfMemory));
    } catch (const std::exception& e) {
        View.ShowErrorBox(ErrorBoxText(e.what()));
    }
}

std::string TFrmMain::ErrorBoxText(const std::string& message) {
    // A full stop is added only when the last byte sorts above '.': "Out of memory" becomes "Out
    // of memory.", while "Done." and "Stop!" stay as they are. Digits and bytes from 0x80 up also
    // get the stop, since the byte is compared without sign.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void TFrmMain::FormCreate() {
    RunHandler([this] {
        std::vector<std::string> actions;
        for (const TActionEntry& entry : ActionTable) actions.emplace_back(entry.Caption);
        View.SetSelectorItems(SelectorId::Action, actions);
        View.SetSelectorItems(SelectorId::Magnification, {MagnificationItems.begin(), MagnificationItems.end()});
        // Until Art.ini and a unit are loaded, the selectors, "Load PCX" and the timer stay off.
        SetActionSelectorEnabled(false);
        FMagnificationEnabled = false;
        View.SetSelectorEnabled(SelectorId::Magnification, false);
        FLoadPcxEnabled = false;
        View.SetLoadPcxEnabled(false);
        SetTimer(false);
        View.SetStatusText(0, "Ready");
        View.SetStatusText(1, Format(AnimatorStrings::ImagesCount, {0}));
        View.SetImageBounds(Image1Left, Image1Top, Image1Width, Image1Height);

        FState.FramesLoaded = false;
        View.SetSelectorIndex(SelectorId::Action, 0);
        View.SetSelectorIndex(SelectorId::Magnification, 0);
    });
}

// The panels follow the window on their own and the next tick centres the frame again;
// a paused frame is centred at once.
void TFrmMain::FormResize() {
    RunHandler([this] { PlaceShownFrame(); });
}

void TFrmMain::Exit1Click() {
    RunHandler([this] { View.Close(); });
}

void TFrmMain::LoadIni1Click() {
    RunHandler([this] {
        std::string fileName;
        if (!View.ExecuteOpenDialog(std::string(ArtIniFilter), fileName)) return;
        FIniFile.LoadFromFile(fileName);
        FLoadPcxEnabled = true;
        View.SetLoadPcxEnabled(true);
    });
}

// While paused no tick follows, so the new range's first frame shows at once.
void TFrmMain::ComboBoxEx1Change() {
    RunHandler([this] {
        ChangeAction();
        if (FPaused) ShowCurrentFrame();
    });
}

void TFrmMain::frametimerTimer() {
    RunHandler([this] { AdvanceFrame(); });
}

void TFrmMain::SetTimer(bool enabled) {
    // Every start or stop of the timer also ends a pause.
    FPaused = false;
    FTimerEnabled = enabled;
    View.SetTimerEnabled(enabled);
}

void TFrmMain::SetActionSelectorEnabled(bool enabled) {
    FActionEnabled = enabled;
    View.SetSelectorEnabled(SelectorId::Action, enabled);
}

}  // namespace kestrova
