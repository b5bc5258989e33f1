#include "FrameWarnings.h"

#include <exception>
#include <utility>
#include <vector>

#include "Platform/MessageBox.h"

namespace kestrova {
namespace {

struct TShownMessage {
    std::string Caption;
    std::string Text;
    MessageBoxKind Kind;
};

// Keeps the messages shown while it lives instead of showing them.
class TMessageCapture {
public:
    TMessageCapture()
        : Previous(SetMessageBoxHook([this](const std::string& caption, const std::string& text, MessageBoxKind kind) {
              Messages.push_back({caption, text, kind});
          })) {}
    ~TMessageCapture() { SetMessageBoxHook(std::move(Previous)); }
    TMessageCapture(const TMessageCapture&) = delete;
    TMessageCapture& operator=(const TMessageCapture&) = delete;

    std::vector<TShownMessage> Messages;

private:
    MessageBoxHook Previous;
};

}  // namespace

// The messages are passed on after the hook they were kept from is back in place, each marked
// as shown first: a box whose event loop runs further ticks meets no capture of this load and
// does not show the same message again.
void TFrameWarnings::Load(TPicture& picture, const std::string& path) {
    std::vector<TShownMessage> messages;
    std::exception_ptr failure;
    {
        TMessageCapture capture;
        try {
            picture.LoadFromFile(path);
        } catch (...) {
            failure = std::current_exception();
        }
        messages = std::move(capture.Messages);
    }
    for (const TShownMessage& m : messages)
        if (Shown.insert({path, m.Caption, m.Text}).second) ShowMessageBox(m.Caption, m.Text, m.Kind);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrova
