/*
 * Each open dialog uses up the one file name queued by AnswerNextDialog. Boxes, errors, status
 * texts and chosen ranges become lines on Out.
 */
#include "HeadlessView.h"

#include "FormMain/QuotedText.h"

namespace kestrova::cli {

std::string THeadlessView::Quoted(const std::string& text) { return QuotedText(text); }

bool THeadlessView::TakeAnswer(std::string& fileName) {
    // A queued name answers one dialog only. Once it is taken, the next dialog reports cancel
    // (false) until a new name is queued.
    if (!NextFile) return false;
    fileName = *NextFile;
    NextFile.reset();
    return true;
}

bool THeadlessView::ExecuteOpenDialog(const std::string&, std::string& fileName) { return TakeAnswer(fileName); }

bool THeadlessView::ExecuteOpenPictureDialog(const std::string&, std::string& fileName) {
    return TakeAnswer(fileName);
}

void THeadlessView::ShowMessageBox(const std::string& caption, const std::string& text) {
    Out << "box " << Quoted(caption) << " " << Quoted(text) << "\n";
}

void THeadlessView::ShowErrorBox(const std::string& text) { Out << "error " << Quoted(text) << "\n"; }

void THeadlessView::SetStatusText(int panel, const std::string& text) {
    // Panel 0 keeps slot 0, and every other panel number shares slot 1.
    Status[panel == 0 ? 0 : 1] = text;
    if (PrintStatus) Out << "status " << panel << " " << Quoted(text) << "\n";
}

void THeadlessView::RangeChosen(uint32_t firstFrame, uint32_t lastFrame) {
    Out << "range " << firstFrame << " " << lastFrame << "\n";
}

}  // namespace kestrova::cli
