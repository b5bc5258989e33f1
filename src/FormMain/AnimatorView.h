#pragma once
// AnimatorView: everything TFrmMain asks of its window. The Qt window implements it for the
// desktop program, kestrova-cli a headless one, and the tests a fake that records the calls.
// TFrmMain calls these from its event handlers on the one thread; a view that runs a modal
// loop inside a dialog or box may deliver timer ticks to TFrmMain meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Colors.h"

namespace kestrova {

class TBitmap;
class TPicture;

// The two drop-down selectors of the bottom strip.
enum class SelectorId { Action, Magnification };

class AnimatorView {
public:
    virtual ~AnimatorView() = default;

    // --- dialogs and boxes (modal) ---

    // The file-open dialog for Art.ini. `filter` is "Art.ini|art*.ini" (label|pattern pairs).
    // Answers false when the user cancels; otherwise stores the chosen path.
    virtual bool ExecuteOpenDialog(const std::string& filter, std::string& fileName) = 0;
    // The picture-open dialog with its preview. `filter` is the picture registry's filter
    // string. Answers false when the user cancels; otherwise stores the chosen path.
    virtual bool ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) = 0;
    // A plain message box: caption, text (may hold carriage returns), OK button, no icon,
    // no owner window. Returns when the box is closed.
    virtual void ShowMessageBox(const std::string& caption, const std::string& text) = 0;
    // The default error box (caption "Kestrova", error icon, OK button) for an error that
    // left an event handler. `text` is ready to show: the full-stop rule is already applied.
    virtual void ShowErrorBox(const std::string& text) = 0;

    // --- main window ---

    // Closes the main window, which ends the program.
    virtual void Close() = 0;
    // Enables or disables the "Load PCX" menu item (Open1).
    virtual void SetLoadPcxEnabled(bool enabled) = 0;
    // Status bar panel 0 (frame name) or 1 (image count).
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    // Turns the 100 ms frametimer on or off.
    virtual void SetTimerEnabled(bool enabled) = 0;
    // The platform's button-face colour.
    virtual TColor ButtonFaceColor() const = 0;

    // --- selectors ---

    virtual void SetSelectorItems(SelectorId selector, const std::vector<std::string>& items) = 0;
    // The selected item's index, -1 when none is selected.
    virtual int SelectorIndex(SelectorId selector) const = 0;
    // Selects an item programmatically; this does not run the change handler.
    virtual void SetSelectorIndex(SelectorId selector, int index) = 0;
    virtual void SetSelectorEnabled(SelectorId selector, bool enabled) = 0;

    // --- Image1, the frame view inside Panel1 ---

    // The picture Image1 shows has changed (a frame was loaded or the placeholder drawn).
    // The view stretches it to its bounds: each picture pixel becomes an m x m block, never
    // smoothed.
    virtual void SetImagePicture(const TPicture& picture) = 0;
    // Image1's position inside Panel1 and its size; left and top may be negative.
    virtual void SetImageBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual void SetImageVisible(bool visible) = 0;
    // Draws ImageList1's picture 0 (the 64 x 64 Missing Frame placeholder) into `target`
    // at (0, 0): its opaque (text) pixels in black, its transparent pixels left as they are.
    // `target` is 64 x 64 and already filled with the button-face colour.
    virtual void DrawPlaceholder(TBitmap& target) = 0;

    // --- Panel1 ---

    // Panel1's client size, the area Image1 is centred in.
    virtual int32_t PanelWidth() const = 0;
    virtual int32_t PanelHeight() const = 0;
    virtual void SetPanelColor(TColor color) = 0;

    // --- observation (no part of the window; the command line prints these) ---

    // A frame range was chosen (FirstFrame, LastFrame).
    virtual void RangeChosen(uint32_t firstFrame, uint32_t lastFrame) { (void)firstFrame; (void)lastFrame; }
};

}  // namespace kestrova
