// The real window on the offscreen platform: its starting state, the demo unit played for a
// few ticks, the boxes of the failing commands, and the timer behind a modal box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <filesystem>

#include "AppTestSupport.h"
#include "BitmapImage.h"
#include "FrameView.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "Platform/Picture.h"
#include "support/TestSupport.h"

namespace kestrova::app {
namespace {

using test::BoxWatcher;
using test::DemoPath;
using test::DemoWindow;
using test::TempFolder;

// Collects the item texts in index order, so the comparisons below check both the entries and
// their order.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Reads the Window role of Panel1's palette, which is the colour seen around the frame inside the
// panel.
QColor PanelColor(const MainWindow& window) { return window.Panel1()->palette().color(QPalette::Window); }

// Decodes a demo file through TPicture apart from the window, giving a reference image to compare
// with what the view shows.
QImage DecodedFrame(const std::string& name) {
    TPicture picture;
    picture.LoadFromFile(DemoPath(name).string());
    return ImageOfGraphic(picture.Graphic());
}

// The state before anything is loaded: layout, menus, combo boxes, status panels and an idle
// timer.
TEST(MainWindowTest, StartsWithTheComponentsOfTheLayout) {
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Kestrova");

    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);  // File, and Playback after it
    EXPECT_EQ(menus[0]->text(), "File");
    QStringList entries;
    // A separator is recorded as "-", so the comparison also pins where the separator sits among
    // the entries.
    for (QAction* a : menus[0]->menu()->actions()) entries << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(entries, (QStringList{"Load PCX", "Load Art.ini", "Recent Art.ini", "Export action...", "Check unit...",
                                    "-", "Exit"}));
    // Before loading, only LoadIni1 is usable; the demo test below sees Open1 enabled once the
    // demo is in.
    EXPECT_FALSE(window.Open1()->isEnabled());
    EXPECT_TRUE(window.LoadIni1()->isEnabled());

    // The layout is pinned to exact pixels, so any change to sizes or margins fails here.
    EXPECT_EQ(window.Panel1()->size(), QSize(390, 191));
    EXPECT_EQ(window.Panel2()->height(), 26);
    EXPECT_EQ(window.statusBar()->height(), 19);
    EXPECT_EQ(window.Image1()->geometry(), QRect(1, 1, 363, 189));
    // No picture is held until a frame has been shown.
    EXPECT_TRUE(window.Image1()->Image().isNull());

    QComboBox* magnify = window.Magnification();
    QComboBox* action = window.ComboBoxEx1();
    EXPECT_EQ(magnify->geometry().topLeft(), QPoint(0, 3));
    EXPECT_EQ(magnify->width(), 49);
    // The action box starts at x 48 while the magnify box spans 0 to 49, so the two overlap by one
    // pixel.
    EXPECT_EQ(action->geometry().topLeft(), QPoint(48, 3));
    EXPECT_EQ(action->width(), 145);
    EXPECT_EQ(action->maxVisibleItems(), 8);
    EXPECT_EQ(Items(magnify), (QStringList{"1x", "2x", "4x"}));
    EXPECT_EQ(Items(action), (QStringList{"Ready", "Guard", "Prone", "Down", "Crawl", "Walk", "Up", "Idle1",
                                          "Idle2", "Die1", "Die2", "Die3", "Die4", "Die5", "FireUp", "FireProne",
                                          "Paradrop", "Cheer", "Panic", "Deployed", "DeployedFire", "Undeploy"}));
    // The prompts are set even though the current texts show real items, as the next comment
    // explains.
    EXPECT_EQ(magnify->placeholderText(), "Magnify");
    EXPECT_EQ(action->placeholderText(), "Action");
    // Disabled, but showing the items FormCreate selected instead of the prompts.
    EXPECT_FALSE(magnify->isEnabled());
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(magnify->currentText(), "1x");
    EXPECT_EQ(action->currentText(), "Ready");

    EXPECT_EQ(window.StatusPanel(0)->text(), "Ready");
    // Only panel 0 has a fixed width; panel 1 is held to a minimum.
    EXPECT_EQ(window.StatusPanel(0)->width(), 150);
    EXPECT_EQ(window.StatusPanel(1)->text(), "Images: 0");
    EXPECT_GE(window.StatusPanel(1)->width(), 50);
    // Playback is idle at start, with a 100 ms tick ready for when a unit loads.
    EXPECT_FALSE(window.FrameTimer().isActive());
    EXPECT_EQ(window.FrameTimer().interval(), 100);
}

TEST(MainWindowTest, PlaysTheDemoUnitCentredOnItsBackground) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    EXPECT_TRUE(window.Open1()->isEnabled());
    EXPECT_TRUE(window.FrameTimer().isActive());
    EXPECT_TRUE(window.Magnification()->isEnabled());
    EXPECT_TRUE(window.ComboBoxEx1()->isEnabled());
    // 79 is the same total that DemoSequenceNamesTheDrawnFrames adds up from the sequence slots.
    EXPECT_EQ(window.StatusPanel(1)->text(), "Images: 79");

    // Ready=0,4,1 plays 1, 2, 3, 0.
    for (const char* expected : {"Soldier 0001", "Soldier 0002", "Soldier 0003", "Soldier 0000"}) {
        // Calling the timer's slot directly advances exactly one frame per call; no events run
        // between calls, so the active timer cannot add ticks of its own.
        window.Form().frametimerTimer();
        EXPECT_EQ(window.StatusPanel(0)->text(), expected);
    }
    EXPECT_TRUE(window.Image1()->isVisible());
    // A 64 x 48 frame centred in the 390 x 191 panel: 390/2 - 32 = 163 and 191/2 - 24 = 95 - 24 =
    // 71.
    EXPECT_EQ(window.Image1()->geometry(), QRect(163, 71, 64, 48));
    // Once a real frame plays, the panel shows this colour rather than the button face used for
    // the placeholder.
    EXPECT_EQ(PanelColor(window), QColor(196, 180, 136));
    // After the four ticks the cycle is back at frame 0, and the view holds exactly the
    // independently decoded picture.
    EXPECT_EQ(window.Image1()->Image(), DecodedFrame("Soldier 0000.pcx"));

    // A larger window: the next tick centres the frame in the larger panel.
    window.resize(600, 400);
    // Processing events lets the resize and the relayout take effect before the next tick measures
    // the panel.
    test::RunEvents(20);
    window.Form().frametimerTimer();
    const QSize panel = window.Panel1()->size();
    EXPECT_GT(panel.width(), 390);
    // Centring uses integer halves of the new panel size minus half the frame: 32 across and 24
    // down.
    EXPECT_EQ(window.Image1()->geometry(), QRect(panel.width() / 2 - 32, panel.height() / 2 - 24, 64, 48));

    // Walk=8,8,1: the next frame shown is 9.
    demo.Pick(window.ComboBoxEx1(), 5);
    window.Form().frametimerTimer();
    EXPECT_EQ(window.StatusPanel(0)->text(), "Soldier 0009");
}

// Every frame the demo's sequence names was drawn, and the unit has enough distinct actions.
TEST(MainWindowTest, DemoSequenceNamesTheDrawnFrames) {
    DemoWindow demo;
    int actions = 0, frames = 0;
    // Walks every slot the form parsed from the demo's sequence section.
    for (const SequenceSlot& slot : demo.window.Form().State().Slots) {
        if (slot == SequenceSlot{0, 1, 1}) continue;  // no key in the section
        ++actions;
        // Every action the demo defines uses 1 as its third value.
        EXPECT_EQ(slot.ThirdValue, 1);
        for (int i = 0; i < slot.FrameCount; ++i, ++frames) {
            // Builds the file name in the same pattern the status bar shows, e.g. start 8 plus i 1
            // gives frame 9.
            const std::string name = "Soldier " + TFrmMain::FrameNumberText(slot.StartFrame + i) + ".pcx";
            EXPECT_TRUE(std::filesystem::exists(DemoPath(name))) << name;
        }
    }
    EXPECT_GE(actions, 6);
    // The frame counts of all actions add up to the 79 images the demo loads.
    EXPECT_EQ(frames, 79);
}

TEST(MainWindowTest, MagnifiedFramesShowCrispBlocks) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    // Index 2 of the magnify box is 4x.
    window.Magnification()->setCurrentIndex(2);  // 4x
    window.Form().frametimerTimer();
    // 4 x 64 = 256 and 4 x 48 = 192, centred on (195, 95); the top is 95 - 96 = -1, one pixel
    // above the panel.
    EXPECT_EQ(window.Image1()->geometry(), QRect(195 - 128, 95 - 96, 256, 192));

    const QImage frame = DecodedFrame("Soldier 0001.pcx");
    // Grabbing renders the widget as it appears on screen; converting to RGB32 makes its pixels
    // comparable with the decoded frame.
    const QImage shown = window.Image1()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(256, 192));
    int wrong = 0;
    // Each shown pixel must equal the source pixel at (x/4, y/4), which rules out any smoothing;
    // shown (7, 5) must match source (1, 1).
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) wrong += shown.pixel(x, y) != frame.pixel(x / 4, y / 4);
    EXPECT_EQ(wrong, 0);
}

TEST(MainWindowTest, UnlistedFrameShowsThePlaceholderOnTheButtonFace) {
    TempFolder folder;
    // Only frame 0 is present, so the first tick asks for frame 1, which does not exist.
    std::filesystem::copy_file(DemoPath("Soldier 0000.pcx"), folder / "Soldier 0000.pcx");
    std::filesystem::copy_file(DemoPath("Art.ini"), folder / "Art.ini");
    MainWindow window;
    window.show();
    window.RunCommands(folder / "Art.ini", folder / "Soldier 0000.pcx");
    window.Form().frametimerTimer();  // frame 1 is not there
    EXPECT_EQ(window.StatusPanel(0)->text(), "Soldier 0001");
    // The placeholder is 64 x 64, centred as 195 - 32 = 163 and 95 - 32 = 63.
    EXPECT_EQ(window.Image1()->geometry(), QRect(163, 63, 64, 64));
    const QColor face = window.palette().color(QPalette::Button);
    // Without a real frame, the panel keeps the window's button face colour.
    EXPECT_EQ(PanelColor(window), face);
    const QImage shown = window.Image1()->Image();
    int black = 0, other = 0;
    // Sorts every placeholder pixel into black, face colour, or anything else.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c == Qt::black)
                ++black;
            else if (c != face)
                ++other;
        }
    // The exact black count pins the placeholder's drawing; every other pixel must be the face
    // colour.
    EXPECT_EQ(black, 363);
    EXPECT_EQ(other, 0);
}

// One failing command: the files it starts from, the paths it is given, and the single box it must
// raise.
struct BoxCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;  // name in the folder, demo file to copy ("" = garbage)
    std::string ArtIni;                                      // in the folder
    std::string FrameFile;                                   // in the folder
    std::string Caption;
    std::string Text;  // "%F" stands for the folder
    QMessageBox::Icon Icon;
};

// Replaces only the first "%F"; a text without it comes back unchanged.
std::string Replace(std::string text, const std::string& folder) {
    const size_t at = text.find("%F");
    if (at != std::string::npos) text.replace(at, 2, folder);
    return text;
}

TEST(MainWindowTest, CommandsThatFailShowTheirBoxes) {
    const std::vector<BoxCase> cases{
        {"unreadable Art.ini", {}, "Art.ini", "", "Kestrova", "Cannot open file %F/Art.ini.", QMessageBox::Critical},
        {"no frames", {{"Art.ini", "Art.ini"}}, "Art.ini", "Nobody 0000.bmp", "File Error", "Error: Missing Files",
         QMessageBox::NoIcon},
        {"sequence section missing", {{"Art.ini", "Art.ini"}, {"Rocketeer 0000.pcx", "Soldier 0000.pcx"}}, "Art.ini",
         "Rocketeer 0000.pcx", "Ini Error", "Error: Sequence [RocketeerSequence] Missing\n\nPlaying All Frames",
         QMessageBox::NoIcon},
        {"unit missing", {{"Art.ini", "Art.ini"}, {"Grenadier 0000.pcx", "Soldier 0000.pcx"}}, "Art.ini",
         "Grenadier 0000.pcx", "Ini Error", "Error: Reference [Grenadier] Missing\n\nPlaying All Frames",
         QMessageBox::NoIcon},
    };
    // Each case gets its own folder, window and watcher, so no state carries over between cases.
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        for (const auto& [name, demoFile] : c.Files) std::filesystem::copy_file(DemoPath(demoFile), folder / name);
        MainWindow window;
        window.show();
        BoxWatcher watcher;
        // An empty FrameFile is passed as an empty path. The first case copies no files at all, so
        // its Art.ini does not exist.
        window.RunCommands(folder / c.ArtIni, c.FrameFile.empty() ? "" : folder / c.FrameFile);
        // Every failing command must raise exactly one box.
        ASSERT_EQ(watcher.Boxes.size(), 1u);
        EXPECT_EQ(watcher.Boxes[0].Caption, c.Caption);
        EXPECT_EQ(watcher.Boxes[0].Text, Replace(c.Text, folder.Path().string()));
        EXPECT_EQ(watcher.Boxes[0].Icon, c.Icon);
        // None of these boxes is parented to the window.
        EXPECT_FALSE(watcher.Boxes[0].HasParent);
    }
}

TEST(MainWindowTest, MissingSequencePlaysAllFramesWithTheActionSelectorDisabled) {
    TempFolder folder;
    std::filesystem::copy_file(DemoPath("Art.ini"), folder / "Art.ini");
    // Three copies of a real frame give the Rocketeer unit frames 0 to 2 but, as the cases above
    // show, no sequence section in the demo Art.ini.
    for (const char* name : {"Rocketeer 0000.pcx", "Rocketeer 0001.pcx", "Rocketeer 0002.pcx"})
        std::filesystem::copy_file(DemoPath("Soldier 0000.pcx"), folder / name);
    MainWindow window;
    window.show();
    BoxWatcher watcher;
    window.RunCommands(folder / "Art.ini", folder / "Rocketeer 0000.pcx");
    // The one box is the missing-sequence notice.
    EXPECT_EQ(watcher.Boxes.size(), 1u);
    // With no sequence there are no actions to choose from, but magnification and playback stay
    // available.
    EXPECT_FALSE(window.ComboBoxEx1()->isEnabled());
    EXPECT_TRUE(window.Magnification()->isEnabled());
    EXPECT_TRUE(window.FrameTimer().isActive());
    // All frames play in file order and wrap: 1, 2, then back to 0.
    for (const char* expected : {"Rocketeer 0001", "Rocketeer 0002", "Rocketeer 0000"}) {
        window.Form().frametimerTimer();
        EXPECT_EQ(window.StatusPanel(0)->text(), expected);
    }
}

TEST(MainWindowTest, UnreadableFrameShowsTheErrorAndLeavesTheViewHidden) {
    TempFolder folder;
    std::filesystem::copy_file(DemoPath("Art.ini"), folder / "Art.ini");
    std::filesystem::copy_file(DemoPath("Soldier 0000.pcx"), folder / "Soldier 0000.pcx");
    test::WriteFile(folder.Path() / "Soldier 0001.pcx", {10, 5, 1, 8});  // a header cut short
    MainWindow window;
    window.show();
    window.RunCommands(folder / "Art.ini", folder / "Soldier 0000.pcx");
    window.FrameTimer().stop();  // ticks by hand only
    BoxWatcher watcher;
    // Frame 1 is the broken file, so this single tick must raise the error.
    window.Form().frametimerTimer();
    ASSERT_EQ(watcher.Boxes.size(), 1u);
    EXPECT_EQ(watcher.Boxes[0].Caption, "Kestrova");
    EXPECT_EQ(watcher.Boxes[0].Icon, QMessageBox::Critical);
    // Only the closing full stop is pinned; the wording comes from the reader.
    EXPECT_EQ(watcher.Boxes[0].Text.back(), '.');
    // The failed frame leaves the view hidden and the status text back at "Ready".
    EXPECT_FALSE(window.Image1()->isVisible());
    EXPECT_EQ(window.StatusPanel(0)->text(), "Ready");
}

// Frame 1 cannot be read: its error box opens on a tick, and the ticks go on behind it, so
// the next pass through the range opens a further box on top of it.
TEST(MainWindowTest, PlaybackGoesOnBehindTheErrorBoxOfATick) {
    TempFolder folder;
    // A sequence of frames 0 and 1 only, so every pass through the range reaches the broken frame
    // 1.
    test::WriteText(folder.Path() / "Art.ini", "[Soldier]\nSequence=Q\n[Q]\nready=0,2,1\n");
    std::filesystem::copy_file(DemoPath("Soldier 0000.pcx"), folder / "Soldier 0000.pcx");
    test::WriteFile(folder.Path() / "Soldier 0001.pcx", {10, 5, 1, 8});
    MainWindow window;
    window.show();
    window.RunCommands(folder / "Art.ini", folder / "Soldier 0000.pcx");
    ASSERT_TRUE(window.FrameTimer().isActive());
    int deepest = 0;
    QTimer probe;
    // Polls every 5 ms and keeps the largest number of error boxes seen open at the same time.
    QObject::connect(&probe, &QTimer::timeout, [&deepest] { deepest = std::max(deepest, OpenErrorBoxes()); });
    probe.start(5);
    BoxWatcher watcher(400);
    // The timer is stopped from inside the boxes' loops; then they close one by one.
    QTimer::singleShot(900, &window.FrameTimer(), &QTimer::stop);
    // Runs the event loop for the whole 900 ms, so ticks keep arriving while the boxes are up.
    test::RunEvents(900);
    while (OpenErrorBoxes() > 0) test::RunEvents(50);
    // At least two boxes open at once shows that a later tick raised a new box while an earlier
    // one was still showing.
    EXPECT_GE(deepest, 2);
    ASSERT_GE(watcher.Boxes.size(), 2u);
    EXPECT_EQ(watcher.Boxes[0].Caption, "Kestrova");
}

TEST(MainWindowTest, TimerKeepsFiringBehindAModalBox) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    int ticks = 0;
    // Counts the timer's own timeouts, not hand-made ticks.
    QObject::connect(&window.FrameTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    BoxWatcher watcher(450);
    // The call returns only after the box has closed, so everything counted happened while it was
    // showing.
    window.ShowMessageBox("Ini Error", "held open");
    ASSERT_EQ(watcher.Boxes.size(), 1u);
    // At a 100 ms interval, two ticks need at least 200 ms of event processing while the box is
    // up.
    EXPECT_GE(ticks, 2);
    // The frame has moved on, so those ticks really drew.
    EXPECT_NE(window.StatusPanel(0)->text(), "Ready");
}

TEST(MainWindowTest, CancelledDialogsChangeNothingAndPlaybackGoesOn) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    QStringList filters;
    // Records the filters of the next modal file dialog and cancels it.
    test::AnswerNextModal<QFileDialog>([&filters](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog->reject();
    });
    window.LoadIni1()->trigger();
    // The Art.ini dialog offers a single filter.
    EXPECT_EQ(filters, QStringList{"Art.ini (art*.ini)"});

    filters.clear();
    int ticks = 0;
    QObject::connect(&window.FrameTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    // The dialog stays open until the animation has ticked behind it, however busy the machine.
    test::AnswerNextModalWidget([&filters, &ticks](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        // Returning false leaves the dialog open, so it is cancelled only after two ticks have
        // fired behind it.
        if (!dialog || ticks < 2) return false;
        filters = dialog->nameFilters();
        dialog->reject();
        return true;
    });
    window.Open1()->trigger();
    ASSERT_FALSE(filters.isEmpty());
    // The picture dialog's first filter lists all readable extensions, and PCX also has a filter
    // of its own.
    EXPECT_TRUE(filters.front().startsWith("All (*."));
    EXPECT_TRUE(filters.contains("ZSoft Paintbrush images (*.pcx)"));
    EXPECT_GE(ticks, 2);  // behind the open dialog
    EXPECT_TRUE(window.FrameTimer().isActive());
    // The image count is still the demo's 79, so the cancelled dialog loaded nothing.
    EXPECT_EQ(window.StatusPanel(1)->text(), "Images: 79");
}

TEST(MainWindowTest, ExitClosesTheWindow) {
    MainWindow window;
    window.show();
    window.Exit1()->trigger();
    // Triggering Exit hides the window.
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kestrova::app
