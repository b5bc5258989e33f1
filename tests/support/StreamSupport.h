#pragma once
// Test streams and hooks around the component layer's streams and message boxes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/MessageBox.h"
#include "Platform/Streams.h"

namespace kestrova::test {

// A stream over bytes that readers cannot see as memory (StreamMemory answers nullptr), so
// they take the way they take for files; it counts the bytes they read from it.
class TCountingStream : public TStream {
public:
    explicit TCountingStream(std::vector<uint8_t> bytes) : Inner(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = Inner.Read(buffer, count);
        BytesRead += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return Inner.Seek(offset, origin); }
    int64_t Size() override { return Inner.Size(); }

    int64_t BytesRead = 0;

private:
    TMemoryStream Inner;
};

// Records the texts of the message boxes shown while it lives, each as "caption|text".
class TMessageRecorder {
public:
    TMessageRecorder()
        : Previous(SetMessageBoxHook([this](const std::string& caption, const std::string& text, MessageBoxKind) {
              Shown.push_back(caption + "|" + text);
          })) {}
    ~TMessageRecorder() { SetMessageBoxHook(std::move(Previous)); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<std::string> Shown;

private:
    MessageBoxHook Previous;
};

// The warning a reader shows once when it keeps a picture whose file ended early.
inline std::string EndsEarlyWarning(const std::string& formatName) {
    return "Warning|" + formatName + " file ends early; the rest of the picture is blank.";
}

}  // namespace kestrova::test
