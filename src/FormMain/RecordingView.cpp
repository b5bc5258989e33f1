/*
 * Implements the screenless view's dialogs and boxes. Each dialog takes the one queued file name,
 * boxes are appended to FBoxes in order, and the placeholder comes from the shared
 * DrawPlaceholderText.
 */
#include "RecordingView.h"

#include "PlaceholderDrawing.h"

namespace kestrova {
namespace {

bool TakeAnswer(std::optional<std::string>& next, std::string& fileName) {
    if (!next) return false;
    fileName = *next;
    // One answer serves one dialog; the next one is cancelled unless AnswerNextDialog is called
    // again.
    next.reset();
    return true;
}

}  // namespace

bool TRecordingView::ExecuteOpenDialog(const std::string&, std::string& fileName) {
    return TakeAnswer(NextFile, fileName);
}

bool TRecordingView::ExecuteOpenPictureDialog(const std::string&, std::string& fileName) {
    return TakeAnswer(NextFile, fileName);
}

void TRecordingView::ShowMessageBox(const std::string& caption, const std::string& text) {
    FBoxes.push_back({caption, text});
}

void TRecordingView::ShowErrorBox(const std::string& text) { FBoxes.push_back({ErrorBoxCaption, text}); }

void TRecordingView::DrawPlaceholder(TBitmap& target) { DrawPlaceholderText(target); }

}  // namespace kestrova
