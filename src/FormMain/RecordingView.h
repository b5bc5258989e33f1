#pragma once
// TRecordingView: the animator's window without a screen, for the unit check and the action
// render. Its dialogs answer the file names it is given; it keeps the boxes and error boxes
// TFrmMain shows, holds the selectors' state, and draws the placeholder as the window does.
#include <optional>
#include <string>
#include <vector>

#include "AnimatorView.h"

namespace kestrova {

class TRecordingView : public AnimatorView {
public:
    // The default error box's caption, the application's title.
    static constexpr const char* ErrorBoxCaption = "Kestrova";
    // The button face the placeholder is drawn on when no window gives its own.
    static constexpr TColor DefaultButtonFace = RGBColor(240, 240, 240);

    struct TBox {
        std::string Caption;
        std::string Text;
        friend bool operator==(const TBox&, const TBox&) = default;
    };

    // The file the next dialog "chooses"; without one, dialogs are cancelled.
    void AnswerNextDialog(const std::string& fileName) { NextFile = fileName; }
    // Message boxes and error boxes, in the order shown; error boxes under ErrorBoxCaption.
    const std::vector<TBox>& Boxes() const { return FBoxes; }
    void ClearBoxes() { FBoxes.clear(); }

    bool ExecuteOpenDialog(const std::string& filter, std::string& fileName) override;
    bool ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) override;
    void ShowMessageBox(const std::string& caption, const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void Close() override {}
    void SetLoadPcxEnabled(bool) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetTimerEnabled(bool) override {}
    TColor ButtonFaceColor() const override { return DefaultButtonFace; }
    void SetSelectorItems(SelectorId, const std::vector<std::string>&) override {}
    int SelectorIndex(SelectorId selector) const override { return Selected[Slot(selector)]; }
    void SetSelectorIndex(SelectorId selector, int index) override { Selected[Slot(selector)] = index; }
    void SetSelectorEnabled(SelectorId, bool) override {}
    void SetImagePicture(const TPicture&) override {}
    void SetImageBounds(int32_t, int32_t, int32_t, int32_t) override {}
    void SetImageVisible(bool) override {}
    void DrawPlaceholder(TBitmap& target) override;
    int32_t PanelWidth() const override { return 390; }
    int32_t PanelHeight() const override { return 191; }
    void SetPanelColor(TColor) override {}

private:
    static int Slot(SelectorId selector) { return selector == SelectorId::Action ? 0 : 1; }

    std::optional<std::string> NextFile;
    std::vector<TBox> FBoxes;
    int Selected[2] = {-1, -1};
};

}  // namespace kestrova
