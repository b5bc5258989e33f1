/*
 * Routes user messages through one replaceable hook kept in a function-local static; when no hook
 * is installed, ShowMessageBox prints "caption: text" to stderr and ignores the kind.
 */
#include "MessageBox.h"

#include <cstdio>

namespace kestrova {
namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind) {
    if (Hook()) {
        Hook()(caption, text, kind);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace kestrova
