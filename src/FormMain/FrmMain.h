#pragma once
// TFrmMain: the animator's main window logic. It owns the animator state, the Art.ini text,
// the frame listing and the frame picture, and speaks to its window only through an
// AnimatorView. Every public handler is an event handler: an error that leaves it goes to
// the view's default error box and the program goes on; nothing is rolled back.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ActionTable.h"
#include "AnimatorView.h"
#include "FrameWarnings.h"
#include "Platform/FolderListing.h"
#include "Platform/Picture.h"
#include "TextStore.h"

namespace kestrova {

struct AnimatorState {
    std::array<SequenceSlot, ActionCount> Slots{};
    uint32_t CurrentFrame = 0;
    uint32_t FirstFrame = 0;
    uint32_t LastFrame = 0;  // compared without sign
    int32_t ActionIndex = 0;
    std::string FrameBase;
    bool FramesLoaded = false;
};

// What the last tick did with its frame.
enum class TickOutcome { None, Found, Missing, Failed };

// The sequence name ResolveSequenceName answers when it finds none.
inline constexpr std::string_view NotFoundName = "ERROR!!!!!!!";
inline constexpr std::string_view ArtIniFilter = "Art.ini|art*.ini";
inline constexpr std::array<std::string_view, 3> MagnificationItems{"1x", "2x", "4x"};

// The component table's starting geometry of the frame view and the placeholder's size.
inline constexpr int32_t Image1Left = 1;
inline constexpr int32_t Image1Top = 1;
inline constexpr int32_t Image1Width = 363;
inline constexpr int32_t Image1Height = 189;
inline constexpr int32_t PlaceholderSize = 64;

class TFrmMain {
public:
    explicit TFrmMain(AnimatorView& view);
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // --- event handlers ---

    // Puts the view into its starting state (items, disabled controls, timer off, status
    // texts), then selects "Ready" and "1x".
    void FormCreate();
    void FormResize();
    void Exit1Click();
    // "Load Art.ini".
    void LoadIni1Click();
    // "Load PCX".
    void Open1Click();
    // The user picked an item in the action selector.
    void ComboBoxEx1Change();
    // One frametimer event: one AdvanceFrame step.
    void frametimerTimer();

    // --- playback control: pause, resume and step by hand ---

    // Pauses or resumes; acts only while playback runs or is paused.
    void PlayPauseClick();
    // The tick's step forward, or its exact inverse, shown at once; a step while playing
    // pauses first.
    void StepForwardClick();
    void StepBackClick();
    // Shows the range's first frame at once; playing goes on from there a whole interval later.
    void RestartRangeClick();
    // The user picked a magnification: a paused frame is sized and centred again at once.
    void MagnificationChange();
    bool Paused() const { return FPaused; }
    // A completed "Load PCX" started playback and no later one has stopped it: playing or paused.
    bool PlaybackActive() const { return FTimerEnabled || FPaused; }
    // "12  [8-15]" (the current frame and the range) while playback is active, else empty.
    std::string FrameIndicatorText() const;

    // --- operations (they raise; the handlers above catch) ---

    std::string ResolveSequenceName(std::string_view baseName) const;
    void ReadActionTable(std::string_view baseName);
    void ReadActionKey(int64_t start, int64_t end, std::string_view key, SequenceSlot& slot) const;
    void SelectActionRange(const SequenceSlot& slot, int actionIndex);

    // --- state, for the view and for observers ---

    const AnimatorState& State() const { return FState; }
    AnimatorState& State() { return FState; }
    const TTextStore& IniFile() const { return FIniFile; }
    TTextStore& IniFile() { return FIniFile; }
    const TFolderListing& PCXList() const { return FPCXList; }
    const TPicture& Picture() const { return FPicture; }

    bool TimerEnabled() const { return FTimerEnabled; }
    bool LoadPcxEnabled() const { return FLoadPcxEnabled; }
    bool ActionSelectorEnabled() const { return FActionEnabled; }
    bool MagnificationEnabled() const { return FMagnificationEnabled; }
    TickOutcome LastTickOutcome() const { return FLastTick; }
    int32_t ImageLeft() const { return FImageLeft; }
    int32_t ImageTop() const { return FImageTop; }
    int32_t ImageWidth() const { return FImageWidth; }
    int32_t ImageHeight() const { return FImageHeight; }

    // "0007", "0123", "12345".
    static std::string FrameNumberText(uint32_t frame);
    // The chosen file's name (without folder) less its last 9 characters.
    static std::string BaseNameOf(const std::string& fileName);
    // The default error box's text: a full stop appended when the last character sorts
    // after ".".
    static std::string ErrorBoxText(const std::string& message);

private:
    // Runs a handler's body; an error that leaves it goes to the default error box.
    void RunHandler(const std::function<void()>& body);
    void ChangeAction();
    void AdvanceFrame();
    void StepFrame(bool forward);
    void ShowCurrentFrame();
    void PlaceShownFrame();
    void Pause();
    bool LoadListedFrame(const std::string& wanted);
    void ShowPlaceholder();
    int MagnificationFactor() const;
    void PlaceImage();
    void SetTimer(bool enabled);
    void SetActionSelectorEnabled(bool enabled);
    void MissingSequence(std::string_view baseName, std::string_view sequence);

    AnimatorView& View;
    AnimatorState FState;
    TTextStore FIniFile;
    TFolderListing FPCXList;
    TPicture FPicture;
    // The warnings of frame files shown since the last "Load PCX".
    TFrameWarnings FFrameWarnings;

    bool FTimerEnabled = false;
    bool FLoadPcxEnabled = false;
    bool FActionEnabled = false;
    bool FMagnificationEnabled = false;
    bool FPaused = false;  // the timer is off only because the user paused
    TickOutcome FLastTick = TickOutcome::None;
    int32_t FImageLeft = Image1Left;
    int32_t FImageTop = Image1Top;
    int32_t FImageWidth = Image1Width;
    int32_t FImageHeight = Image1Height;
};

}  // namespace kestrova
