/*
 * Keeps a per-thread chain of live captures, linked through Outer, so that each warning reaches
 * the innermost capture of its own thread.
 */
#include "WarningCapture.h"

namespace kestrova::cli {
namespace {
thread_local TWarningCapture* Current = nullptr;
}  // namespace

TWarningCapture::TWarningCapture() : Outer(Current) { Current = this; }

TWarningCapture::~TWarningCapture() { Current = Outer; }

bool TWarningCapture::Take(const std::string& text) {
    if (!Current) return false;
    Current->Captured.push_back(text);
    return true;
}

}  // namespace kestrova::cli
