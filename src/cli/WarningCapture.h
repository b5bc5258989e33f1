#pragma once
// TWarningCapture: gathers the library warnings raised on its own thread while it lives, so
// that a file of a batch prints them with its name. The command line's message-box hook hands
// each warning to the capture of the calling thread and prints only those that none takes.
#include <string>
#include <vector>

namespace kestrova::cli {

class TWarningCapture {
public:
    TWarningCapture();
    ~TWarningCapture();
    TWarningCapture(const TWarningCapture&) = delete;
    TWarningCapture& operator=(const TWarningCapture&) = delete;

    const std::vector<std::string>& Texts() const { return Captured; }

    // Keeps the text in the calling thread's innermost capture; answers false when the
    // thread has none.
    static bool Take(const std::string& text);

private:
    TWarningCapture* Outer;
    std::vector<std::string> Captured;
};

}  // namespace kestrova::cli
