#pragma once
// A view that records what TFrmMain asks of its window, answers the dialogs from queues,
// and lets a test pick items as a user would.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FormMain/AnimatorView.h"
#include "FormMain/FrmMain.h"
#include "Platform/Bitmap.h"
#include "Platform/Picture.h"

namespace kestrova::test {

struct FakeBox {
    std::string Caption;
    std::string Text;
    friend bool operator==(const FakeBox&, const FakeBox&) = default;
};

class FakeView : public AnimatorView {
public:
    // The form gets this as its button face colour. Tests compare the panel colour and the
    // placeholder's background pixels with it.
    static constexpr TColor ButtonFace = 0xC8D0D4;

    bool ExecuteOpenDialog(const std::string& filter, std::string& fileName) override {
        LastIniFilter = filter;
        // Only the Art.ini dialog keeps its filter, so a test can check the mask the form offers.
        return Answer(IniAnswers, fileName);
    }
    bool ExecuteOpenPictureDialog(const std::string&, std::string& fileName) override {
        return Answer(PictureAnswers, fileName);
    }
    void ShowMessageBox(const std::string& caption, const std::string& text) override {
        Boxes.push_back({caption, text});
    }
    void ShowErrorBox(const std::string& text) override { Errors.push_back(text); }
    void Close() override { Closed = true; }
    void SetLoadPcxEnabled(bool enabled) override { LoadPcxEnabled = enabled; }
    void SetStatusText(int panel, const std::string& text) override { Status.at(static_cast<size_t>(panel)) = text; }
    void SetTimerEnabled(bool enabled) override { TimerOn = enabled; }
    TColor ButtonFaceColor() const override { return ButtonFace; }
    void SetSelectorItems(SelectorId s, const std::vector<std::string>& items) override { Sel(s).Items = items; }
    int SelectorIndex(SelectorId s) const override { return Sel(s).Index; }
    void SetSelectorIndex(SelectorId s, int index) override { Sel(s).Index = index; }
    void SetSelectorEnabled(SelectorId s, bool enabled) override { Sel(s).Enabled = enabled; }
    // Only counts the changes. Tests read the picture itself back through Form.Picture().
    void SetImagePicture(const TPicture&) override { ++PictureChanges; }
    void SetImageBounds(int32_t left, int32_t top, int32_t width, int32_t height) override {
        Left = left;
        Top = top;
        Width = width;
        Height = height;
    }
    void SetImageVisible(bool visible) override { ImageVisible = visible; }
    void DrawPlaceholder(TBitmap& target) override {
        // One black pixel stands for the text; (0, 0) stays transparent.
        TBitmap& t = target;
        // Row 20 at byte offset 30 is pixel (10, 20) in a bitmap of 3 bytes per pixel, which
        // PlaybackTests reads back as clBlack.
        uint8_t* row = t.ScanLine(20);
        row[10 * 3] = row[10 * 3 + 1] = row[10 * 3 + 2] = 0;
        ++PlaceholdersDrawn;
    }
    int32_t PanelWidth() const override { return PanelW; }
    int32_t PanelHeight() const override { return PanelH; }
    void SetPanelColor(TColor color) override { PanelColor = color; }
    // Records the first and last frame of each range the form chooses.
    void RangeChosen(uint32_t first, uint32_t last) override { Ranges.push_back({first, last}); }

    // The user picks an item of the action selector.
    void PickAction(TFrmMain& form, int index) {
        // Sets the index before calling the change handler, in the same order as a real selector.
        Action.Index = index;
        form.ComboBoxEx1Change();
    }

    struct Selector {
        std::vector<std::string> Items;
        // Stays -1 until the form sets an index. A test may also set -1 to mean that nothing is
        // selected.
        int Index = -1;
        bool Enabled = true;
    };
    Selector Action, Magnification;
    std::deque<std::optional<std::string>> IniAnswers, PictureAnswers;  // nullopt: cancel
    std::string LastIniFilter;
    std::vector<FakeBox> Boxes;
    std::vector<std::string> Errors;
    std::vector<std::pair<uint32_t, uint32_t>> Ranges;
    std::vector<std::string> Status{"", ""};
    // LoadPcxEnabled and TimerOn start out true, so a test can see that FormCreate turned them
    // off.
    bool Closed = false, LoadPcxEnabled = true, TimerOn = true, ImageVisible = true;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    // This is the panel the form centres frames in: 390 x 191 puts the centre at (195, 95), the
    // origin of the tests' expected bounds.
    int32_t PanelW = 390, PanelH = 191;
    TColor PanelColor = 0;
    int PictureChanges = 0, PlaceholdersDrawn = 0;

private:
    static bool Answer(std::deque<std::optional<std::string>>& answers, std::string& fileName) {
        // An empty queue answers like a cancelled dialog, so a dialog the test did not expect
        // fails quietly instead of blocking.
        if (answers.empty()) return false;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        if (!a) return false;
        fileName = *a;
        return true;
    }
    // Any id other than Action selects Magnification.
    Selector& Sel(SelectorId s) { return s == SelectorId::Action ? Action : Magnification; }
    const Selector& Sel(SelectorId s) const { return s == SelectorId::Action ? Action : Magnification; }
};

}  // namespace kestrova::test
