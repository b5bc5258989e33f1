#pragma once
// The program's message boxes in Qt: the animator's plain boxes, the default error box and
// the hook through which library code shows its messages.
#include <QString>
#include <string>

namespace kestrova::app {

// The application title, also the caption of the default error box.
inline constexpr const char* ApplicationTitle = "Kestrova";
// Error boxes open at one time beyond which further errors go to stderr: a frame that fails
// on every tick would otherwise nest one more box loop every 100 ms until the stack ran out.
inline constexpr int MaxOpenErrorBoxes = 16;

// Text for a Qt label: CR LF and a lone CR each become one line break.
QString BoxText(const std::string& text);
// A box with an OK button, no icon and no owner window; returns when it is closed.
void ShowPlainBox(const std::string& caption, const std::string& text);
// A box with a warning icon and an OK button, no owner window; returns when it is closed.
void ShowWarningBox(const std::string& caption, const std::string& text);
// The default error box: caption "Kestrova", error icon, OK button. `text` is shown as given.
void ShowDefaultErrorBox(const std::string& text);
// Number of default error boxes open now.
int OpenErrorBoxes();
// Routes ShowMessageBox of the component layer to Qt boxes.
void InstallMessageBoxHook();

}  // namespace kestrova::app
