#pragma once
// Records the message boxes shown while it lives, as "caption|text|warning" (or "|other" for
// the other kinds), and puts the previous hook back at its end.
#include <string>
#include <vector>

#include "Platform/MessageBox.h"

namespace kestrova::test {

struct MessageBoxRecorder {
    std::vector<std::string> Shown;
    MessageBoxHook Previous;
    MessageBoxRecorder() {
        Previous = SetMessageBoxHook([this](const std::string& caption, const std::string& text, MessageBoxKind kind) {
            Shown.push_back(caption + "|" + text + (kind == MessageBoxKind::Warning ? "|warning" : "|other"));
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook(Previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
};

}  // namespace kestrova::test
