#pragma once
// THeadlessView: the animator's window without a screen, for `kestrova-cli sequences`. The
// dialogs answer the file names given on the command line; boxes, errors, status texts and
// chosen ranges are printed as lines, each quoted text with C escapes.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FormMain/AnimatorView.h"

namespace kestrova::cli {

class THeadlessView : public AnimatorView {
public:
    static constexpr int32_t Panel1Width = 390;
    static constexpr int32_t Panel1Height = 191;

    explicit THeadlessView(std::ostream& out) : Out(out) {}

    // The file the next dialog "chooses".
    void AnswerNextDialog(const std::string& fileName) { NextFile = fileName; }
    // Status texts are printed only while this is set (during commands, not ticks).
    bool PrintStatus = false;

    bool ExecuteOpenDialog(const std::string& filter, std::string& fileName) override;
    bool ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) override;
    void ShowMessageBox(const std::string& caption, const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void Close() override {}
    void SetLoadPcxEnabled(bool) override {}
    void SetStatusText(int panel, const std::string& text) override;
    void SetTimerEnabled(bool) override {}
    TColor ButtonFaceColor() const override { return RGBColor(240, 240, 240); }
    void SetSelectorItems(SelectorId, const std::vector<std::string>&) override {}
    int SelectorIndex(SelectorId selector) const override { return Selected[Slot(selector)]; }
    void SetSelectorIndex(SelectorId selector, int index) override { Selected[Slot(selector)] = index; }
    void SetSelectorEnabled(SelectorId, bool) override {}
    void SetImagePicture(const TPicture&) override {}
    void SetImageBounds(int32_t, int32_t, int32_t, int32_t) override {}
    void SetImageVisible(bool) override {}
    // Nothing of the placeholder is printed, so its text is not drawn.
    void DrawPlaceholder(TBitmap&) override {}
    int32_t PanelWidth() const override { return Panel1Width; }
    int32_t PanelHeight() const override { return Panel1Height; }
    void SetPanelColor(TColor) override {}
    void RangeChosen(uint32_t firstFrame, uint32_t lastFrame) override;

    const std::string& StatusText(int panel) const { return Status[panel == 0 ? 0 : 1]; }

    // "text" with \r, \n, \" and \\ escaped.
    static std::string Quoted(const std::string& text);

private:
    static int Slot(SelectorId selector) { return selector == SelectorId::Action ? 0 : 1; }
    bool TakeAnswer(std::string& fileName);

    std::ostream& Out;
    std::optional<std::string> NextFile;
    std::string Status[2];
    int Selected[2] = {-1, -1};
};

}  // namespace kestrova::cli
