#pragma once
// FrmMain: the main window. It lays out the components of the animator (menu, frame view in
// Panel1, the selectors in Panel2, the two-panel status bar, the 100 ms frametimer) and is
// the AnimatorView of the TFrmMain it owns, which handles every event. Above Panel1 sits the
// playback toolbar; files dropped on the window run the load commands; the folders of the
// open dialogs and the latest Art.ini files are remembered per user. Once a unit is loaded,
// File exports its current action and checks it, through the code kestrova-cli runs.
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "ExportDialog.h"
#include "FormMain/FrmMain.h"
#include "UserSettings.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;

namespace kestrova::app {

class FrameView;
class PlaybackToolBar;

class MainWindow : public QMainWindow, public AnimatorView {
public:
    // Sizes of the component layout, in pixels.
    static constexpr int ClientWidth = 390;      // a 398 x 282 window less its frame
    static constexpr int Panel1Height = 191;
    static constexpr int Panel2Height = 26;
    static constexpr int StatusBarHeight = 19;
    static constexpr int FrameInterval = 100;  // ms

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    TFrmMain& Form() { return Frm; }

    // Runs "Load Art.ini" with `artIni` and then, if that enabled it, "Load PCX" with
    // `frameFile`, each in place of its dialog. An empty name skips that command.
    void RunCommands(const std::string& artIni, const std::string& frameFile);
    // "Load Art.ini" or "Load PCX"; with a file name, in place of the dialog.
    void LoadArtIni(const std::optional<std::string>& fileName = std::nullopt);
    void LoadPcx(const std::optional<std::string>& fileName = std::nullopt);
    // "Export action...": the export dialog, then the save dialog, then the export of the
    // current action of the loaded unit. "Check unit...": the unit check of the loaded unit in
    // its report dialog. Both do nothing until a "Load PCX" has completed.
    void ExportCurrentAction();
    void CheckLoadedUnit();
    // The next file dialog (open, picture or save) answers `fileName` without being shown.
    void AnswerNextDialog(std::string fileName) { NextAnswer = std::move(fileName); }

    // The components, for the tests.
    QAction* Open1() const { return Open1Action; }
    QAction* LoadIni1() const { return LoadIni1Action; }
    QAction* ExportAction1() const { return ExportAction1Action; }
    QAction* CheckUnit1() const { return CheckUnit1Action; }
    QAction* Exit1() const { return Exit1Action; }
    QMenu* File1() const { return File1Menu; }
    QMenu* RecentArtIni() const { return RecentArtIniMenu; }
    PlaybackToolBar* Playback() const { return PlaybackBar; }
    QComboBox* Magnification() const { return MagnificationBox; }
    QComboBox* ComboBoxEx1() const { return ActionBox; }
    QFrame* Panel1() const { return Panel1Frame; }
    QWidget* Panel2() const { return Panel2Widget; }
    FrameView* Image1() const { return Image1View; }
    QLabel* StatusPanel(int panel) const { return panel == 0 ? Status0 : Status1; }
    QTimer& FrameTimer() { return frametimer; }

    // No context menu offers to hide the toolbar.
    QMenu* createPopupMenu() override { return nullptr; }

    // --- AnimatorView ---
    bool ExecuteOpenDialog(const std::string& filter, std::string& fileName) override;
    bool ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) override;
    void ShowMessageBox(const std::string& caption, const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void Close() override;
    void SetLoadPcxEnabled(bool enabled) override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetTimerEnabled(bool enabled) override;
    TColor ButtonFaceColor() const override;
    void SetSelectorItems(SelectorId selector, const std::vector<std::string>& items) override;
    int SelectorIndex(SelectorId selector) const override;
    void SetSelectorIndex(SelectorId selector, int index) override;
    void SetSelectorEnabled(SelectorId selector, bool enabled) override;
    void SetImagePicture(const TPicture& picture) override;
    void SetImageBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void SetImageVisible(bool visible) override;
    void DrawPlaceholder(TBitmap& target) override;
    int32_t PanelWidth() const override;
    int32_t PanelHeight() const override;
    void SetPanelColor(TColor color) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a completed "Load PCX" loaded: the Art.ini in force, the frame file chosen and
    // the unit's base name.
    struct LoadedUnit {
        std::string ArtIni;
        std::string FrameFile;
        std::string Base;
    };

    void BuildMenu();
    void ShowUnitCommands();
    std::optional<std::string> ExecuteSaveDialog(ExportFormat format, const QString& suggestedName);
    // Runs long work under a busy cursor. An error that leaves it goes to the default error
    // box, as an event handler's would; answers whether the work completed.
    bool RunBusy(const std::function<void()>& work);
    void BuildPlayback();
    void ShowRecentArtIni();
    void AnswerDrag(QDragMoveEvent* event);
    // Runs a handler of the form, then shows the playback state it left.
    void Handle(const std::function<void()>& handler);
    void ShowPlaybackState();
    QWidget* BuildPanel2();
    void BuildStatusBar();
    QComboBox* Selector(SelectorId selector) const;
    std::optional<std::string> TakeAnswer();
    void QueueTick();

    QAction* Open1Action = nullptr;
    QAction* LoadIni1Action = nullptr;
    QAction* ExportAction1Action = nullptr;
    QAction* CheckUnit1Action = nullptr;
    QAction* Exit1Action = nullptr;
    QMenu* File1Menu = nullptr;
    QMenu* RecentArtIniMenu = nullptr;
    PlaybackToolBar* PlaybackBar = nullptr;
    QFrame* Panel1Frame = nullptr;
    QWidget* Panel2Widget = nullptr;
    FrameView* Image1View = nullptr;
    QComboBox* MagnificationBox = nullptr;
    QComboBox* ActionBox = nullptr;
    QLabel* Status0 = nullptr;
    QLabel* Status1 = nullptr;
    QTimer frametimer;
    uint64_t TimerGeneration = 0;
    std::optional<std::string> NextAnswer;
    UserSettings Settings;
    std::optional<std::string> ChosenArtIni;     // by the running "Load Art.ini"
    bool ArtIniLoaded = false;                   // it completed
    std::optional<std::string> LoadedArtIni;     // by the last "Load Art.ini" that completed
    std::optional<std::string> ChosenFrameFile;  // by the running "Load PCX"
    std::optional<LoadedUnit> Unit;
    ExportChoices LastExport;  // its format and columns are offered again
    TFrmMain Frm;
};

}  // namespace kestrova::app
