#pragma once
// The message-box hook. Library code that must tell the user something calls ShowMessageBox;
// the program installs the hook (a dialog in the window, a printer in the command line).
#include <functional>
#include <string>

namespace kestrova {

enum class MessageBoxKind { Plain, Information, Warning, Error };

using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text, MessageBoxKind kind)>;

// Installs a hook and answers the one it replaces. Without a hook the message goes to stderr.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind = MessageBoxKind::Plain);

}  // namespace kestrova
