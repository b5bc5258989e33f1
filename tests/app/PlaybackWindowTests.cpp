// The window's playback toolbar and its shortcuts, files dropped on the window, and what the
// window remembers between runs, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "AppTestSupport.h"
#include "FrameView.h"
#include "MainWindow.h"
#include "PlaybackToolBar.h"

namespace kestrova::app {
namespace {

using test::BoxWatcher;
using test::DemoPath;
using test::DemoWindow;
using test::TempFolder;

// Panel 0 of the status bar names the frame on show, for example "Soldier 0003".
QString Status0(const MainWindow& window) { return window.StatusPanel(0)->text(); }
// The indicator reads as the frame number, two spaces, then the action's range, for example "0
// [0-3]".
QString Indicator(const MainWindow& window) { return window.Playback()->FrameIndicator()->text(); }

// Runs the next modal file dialog's `look` on it, then cancels it.
void InspectNextFileDialog(std::function<void(QFileDialog*)> look) {
    // The file dialog runs modally, so the trigger that opens it blocks. This timer fires inside
    // the dialog's own event loop 50 ms later and finds it as the active modal widget. Rejecting
    // it ends that loop so the trigger can return. If no dialog is open, the ASSERT fails inside
    // the lambda.
    QTimer::singleShot(50, [look] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        look(dialog);
        dialog->reject();
    });
}

TEST(PlaybackToolBarTest, ActionsSitInThePlaybackMenuWithTheirShortcuts) {
    MainWindow window;
    window.show();
    const QList<QAction*> menus = window.menuBar()->actions();
    // Only the File and Playback menus may be in the menu bar.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[1]->text(), "Playback");
    QStringList entries;
    // Each entry is written as "text | shortcut", so the order, the names and the keys are all
    // checked with one comparison.
    for (QAction* a : menus[1]->menu()->actions()) entries << a->text() + " | " + a->shortcut().toString();
    EXPECT_EQ(entries,
              (QStringList{"Play | Space", "Step back | Left", "Step forward | Right", "Restart range | Home"}));

    // Nothing to play before a "Load PCX": the actions are off, the indicator is empty.
    PlaybackToolBar* bar = window.Playback();
    // Each action is reported by its text when it is found enabled.
    for (QAction* a : menus[1]->menu()->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(Indicator(window), "");
    QStringList speeds;
    for (int i = 0; i < bar->Speed()->count(); ++i) speeds << bar->Speed()->itemText(i);
    EXPECT_EQ(speeds, (QStringList{"25 ms", "50 ms", "100 ms", "200 ms", "400 ms", "1000 ms"}));
    // 100 ms is the default speed, and the speed box stays enabled even with nothing loaded.
    EXPECT_EQ(bar->Speed()->currentText(), "100 ms");
    EXPECT_TRUE(bar->Speed()->isEnabled());

    // The toolbar sits above Panel1, which keeps its size.
    EXPECT_LE(bar->geometry().bottom(), window.Panel1()->mapTo(&window, QPoint(0, 0)).y());
    EXPECT_EQ(window.Panel1()->size(), QSize(390, 191));
    EXPECT_FALSE(bar->isMovable());
    // No popup menu is made that could hide or move the toolbar.
    EXPECT_EQ(window.createPopupMenu(), nullptr);
}

TEST(PlaybackToolBarTest, PausesStepsBothWaysOverTheWrapAndResumes) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    PlaybackToolBar* bar = window.Playback();
    EXPECT_TRUE(bar->PlayPause()->isEnabled());
    EXPECT_EQ(bar->PlayPause()->text(), "Pause");
    // DemoWindow starts with the demo unit loaded and playing Ready, frames 0 to 3.
    EXPECT_EQ(Indicator(window), "0  [0-3]");

    bar->PlayPause()->trigger();
    EXPECT_FALSE(window.FrameTimer().isActive());
    EXPECT_EQ(bar->PlayPause()->text(), "Play");
    EXPECT_TRUE(bar->StepForward()->isEnabled());

    // Ready=0,4,1: forward 1, 2; back 1, 0, then over the wrap to 3; forward to 0 again.
    const std::pair<QAction*, const char*> steps[] = {
        {bar->StepForward(), "1"}, {bar->StepForward(), "2"}, {bar->StepBack(), "1"},   {bar->StepBack(), "0"},
        {bar->StepBack(), "3"},    {bar->StepBack(), "2"},    {bar->StepForward(), "3"}, {bar->StepForward(), "0"},
    };
    // Each step must update both the indicator and the status panel, and the steps go on from
    // where the one before left off.
    for (const auto& [action, frame] : steps) {
        action->trigger();
        EXPECT_EQ(Indicator(window), QString(frame) + "  [0-3]");
        EXPECT_EQ(Status0(window), QString("Soldier 000") + frame);
    }
    EXPECT_FALSE(window.FrameTimer().isActive());
    // Paused, 250 ms of events must leave the last step's frame 0 on show.
    test::RunEvents(250);  // no tick while paused
    EXPECT_EQ(Status0(window), "Soldier 0000");

    // Paused, a picked action shows its first frame; Restart goes back to it.
    demo.Pick(window.ComboBoxEx1(), 5);  // Walk=8,8,1
    EXPECT_EQ(Indicator(window), "8  [8-15]");
    EXPECT_EQ(Status0(window), "Soldier 0008");
    bar->StepBack()->trigger();
    EXPECT_EQ(Status0(window), "Soldier 0015");
    bar->Restart()->trigger();
    EXPECT_EQ(Status0(window), "Soldier 0008");

    // Paused, a new magnification shows at once.
    demo.Pick(window.Magnification(), 1);
    // Magnification item 1 doubles the 64 by 48 frame to 128 by 96.
    EXPECT_EQ(window.Image1()->size(), QSize(128, 96));

    // The speed sets the timer's interval; Play resumes at it.
    demo.Pick(bar->Speed(), 0);
    // Speed item 0 is "25 ms", and it takes effect on the timer even while paused.
    EXPECT_EQ(window.FrameTimer().interval(), 25);
    bar->PlayPause()->trigger();
    EXPECT_TRUE(window.FrameTimer().isActive());
    EXPECT_EQ(bar->PlayPause()->text(), "Pause");
    int ticks = 0;
    QObject::connect(&window.FrameTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    test::RunEvents(200);
    // At 25 ms, 200 ms has room for about 8 ticks. Asking for 3 leaves slack for a slow machine.
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(Indicator(window), QString::fromStdString(window.Form().FrameIndicatorText()));
}

// Space and the arrows act on playback whichever control has the focus; a selector with the
// focus neither opens nor changes its item.
TEST(PlaybackToolBarTest, ShortcutsWorkWhicheverControlHasTheFocus) {
    DemoWindow demo;
    MainWindow& window = demo.window;
    window.activateWindow();
    // Shortcuts only reach an active window, so the test waits for activation before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Pause first, then restart, so every case starts paused on frame 0.
    window.Playback()->PlayPause()->trigger();
    window.Playback()->Restart()->trigger();
    ASSERT_EQ(Indicator(window), "0  [0-3]");
    QComboBox* speed = window.Playback()->Speed();
    // A null Indicator means the case checks only whether playback runs.
    struct Case {
        const char* Name;
        QWidget* Focus;
        Qt::Key Key;
        const char* Indicator;
        bool Playing;
    } cases[] = {
        {"Right in the action selector", window.ComboBoxEx1(), Qt::Key_Right, "1  [0-3]", false},
        {"Right in the magnification", window.Magnification(), Qt::Key_Right, "2  [0-3]", false},
        {"Left in the speed", speed, Qt::Key_Left, "1  [0-3]", false},
        {"Home in the speed", speed, Qt::Key_Home, "0  [0-3]", false},
        {"Left in the magnification", window.Magnification(), Qt::Key_Left, "3  [0-3]", false},
        {"Space in the speed", speed, Qt::Key_Space, nullptr, true},
        {"Space in the action selector", window.ComboBoxEx1(), Qt::Key_Space, nullptr, false},
    };
    // The cases share one window, in order: right to 1, right to 2, left to 1, Home to 0, left
    // over the wrap to 3, then Space plays and Space pauses again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Focus->setFocus();
        ASSERT_TRUE(c.Focus->hasFocus());
        // The key goes to the focused control itself, so the playback shortcut must take it before
        // the combo box's own key handling can.
        QTest::keyClick(c.Focus, c.Key);
        EXPECT_EQ(window.FrameTimer().isActive(), c.Playing);
        if (c.Indicator) {
            EXPECT_EQ(Indicator(window), c.Indicator);
        }
        // No combo box may have opened its popup list or changed its item because of the key.
        for (QComboBox* box : {window.ComboBoxEx1(), window.Magnification(), speed})
            EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(window.ComboBoxEx1()->currentIndex(), 0);
        EXPECT_EQ(window.Magnification()->currentIndex(), 0);
        EXPECT_EQ(speed->currentText(), "100 ms");
    }
}

// Drag and drop: the events a dragged file sends to the window.
struct DropCase {
    // Name is printed on failure; Possible are the drop actions the drag offers; Accepted is the
    // expected answer.
    const char* Name;
    QList<QUrl> Urls;
    Qt::DropActions Possible;
    bool Accepted;
};

// Whether the window takes the drag as it enters and as it moves over the window.
bool DragAccepted(MainWindow& window, const QList<QUrl>& urls, Qt::DropActions possible) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), possible, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDragMoveEvent move(QPoint(120, 100), possible, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    // The window is asked again on every move, so the move must give the same answer as the enter.
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    return enter.isAccepted();
}

void Drop(MainWindow& window, const std::string& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    // The drop offers and expects a copy, the only action a file drop is accepted with.
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(event.dropAction(), Qt::CopyAction);
    test::RunEvents(20);  // the command runs after the drop
}

TEST(FileDropTest, IniFilesLoadTheArtIniFramesLoadTheUnitOthersAreRefused) {
    TempFolder folder;
    // ART.INI is a copy of Art.ini. Every other name is a copy of frame 0, so only the name and
    // extension differ between the cases.
    for (const char* name : {"ART.INI", "Soldier 0000.pcx", "Soldier 0001.PCX", "notes.txt", "Soldier 0002.bmp"})
        std::filesystem::copy_file(DemoPath(name == std::string("ART.INI") ? "Art.ini" : "Soldier 0000.pcx"),
                                   folder / name);
    // A folder with a frame's extension, which must still be refused.
    std::filesystem::create_directory(folder.Path() / "frames.pcx");
    auto url = [&folder](const char* name) { return QUrl::fromLocalFile(QString::fromStdString(folder / name)); };
    // The usual drag offers copy along with move.
    const Qt::DropActions copy = Qt::CopyAction | Qt::MoveAction;

    MainWindow window;
    window.show();
    BoxWatcher boxes;
    // Before an Art.ini is loaded only a single local Art.ini may be dropped. Frames, missing
    // files, several files, web addresses, empty drags and move-only drags are refused.
    const std::vector<DropCase> before{
        {"an Art.ini", {url("ART.INI")}, copy, true},
        {"an Art.ini that may only move", {url("ART.INI")}, Qt::MoveAction, false},
        {"a frame before Art.ini", {url("Soldier 0000.pcx")}, copy, false},
        {"a missing file", {url("Gone.ini")}, copy, false},
        {"two files", {url("ART.INI"), url("Soldier 0000.pcx")}, copy, false},
        {"a web address", {QUrl("https://example.org/Art.ini")}, copy, false},
        {"nothing", {}, copy, false},
    };
    for (const DropCase& c : before)
        EXPECT_EQ(DragAccepted(window, c.Urls, c.Possible), c.Accepted) << c.Name;

    // Loading the dropped Art.ini is what enables Load PCX.
    Drop(window, folder / "ART.INI");
    EXPECT_TRUE(window.Open1()->isEnabled());
    // With Art.ini loaded, a picture file of the unit is taken whatever its extension's case or
    // the drop action offered, but text files and folders are not.
    const std::vector<DropCase> after{
        {"a frame", {url("Soldier 0000.pcx")}, copy, true},
        {"a frame named in capitals", {url("Soldier 0001.PCX")}, Qt::LinkAction, true},
        {"another picture of the unit", {url("Soldier 0002.bmp")}, copy, true},
        {"a text file", {url("notes.txt")}, copy, false},
        {"a folder", {url("frames.pcx")}, copy, false},
    };
    for (const DropCase& c : after)
        EXPECT_EQ(DragAccepted(window, c.Urls, c.Possible), c.Accepted) << c.Name;

    // Dropping a frame loads the unit and starts playback at Ready's first frame, with no error
    // box.
    Drop(window, folder / "Soldier 0002.bmp");
    EXPECT_TRUE(window.FrameTimer().isActive());
    EXPECT_EQ(window.StatusPanel(1)->text(), "Images: 2");
    EXPECT_EQ(Indicator(window), "0  [0-3]");
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST(UserSettingsTest, TheTestsKeepTheirSettingsInAScratchFolder) {
    const std::string file = QSettings().fileName().toStdString();
    // rfind with position 0 tests whether the settings file path starts with the temp folder, so
    // the tests never touch the user's real settings.
    EXPECT_EQ(file.rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << file;
    EXPECT_NE(file.find("KestrovaTests"), std::string::npos) << file;
}

TEST(UserSettingsTest, DialogsOpenInTheFoldersLastChosen) {
    // Cleared first so no folder stored by an earlier test can make the check pass.
    test::ClearSettings();
    DemoWindow demo;
    MainWindow& window = demo.window;
    // The parent path of DemoPath("") is the demo folder the dialogs must open in.
    const QString demoFolder = QString::fromStdString(DemoPath("").parent_path().string());
    QString iniFolder, frameFolder;
    InspectNextFileDialog([&iniFolder](QFileDialog* d) { iniFolder = d->directory().absolutePath(); });
    window.LoadIni1()->trigger();
    InspectNextFileDialog([&frameFolder](QFileDialog* d) { frameFolder = d->directory().absolutePath(); });
    window.Open1()->trigger();
    EXPECT_EQ(iniFolder, demoFolder);
    EXPECT_EQ(frameFolder, demoFolder);

    // A new window, as in the next run, opens there too.
    MainWindow next;
    frameFolder.clear();
    // An empty frame file makes RunCommands load only the Art.ini, so the frame dialog's folder
    // can only come from the stored settings.
    next.RunCommands(DemoPath("Art.ini").string(), "");
    InspectNextFileDialog([&frameFolder](QFileDialog* d) { frameFolder = d->directory().absolutePath(); });
    next.Open1()->trigger();
    EXPECT_EQ(frameFolder, demoFolder);
}

// Hidden actions are unused slots, so only the visible entries are listed, by file name.
QStringList RecentEntries(const MainWindow& window) {
    QStringList entries;
    for (QAction* a : window.RecentArtIni()->actions())
        if (a->isVisible()) entries << QFileInfo(a->data().toString()).fileName();
    return entries;
}

TEST(UserSettingsTest, RecentArtIniListsTheLastFiveLoadedLatestFirst) {
    test::ClearSettings();
    TempFolder folder;
    for (const char* name : {"a.ini", "b.ini", "c.ini", "d.ini", "e.ini", "f.ini"})
        std::filesystem::copy_file(DemoPath("Art.ini"), folder / name);
    MainWindow window;
    window.show();
    EXPECT_FALSE(window.RecentArtIni()->isEnabled());
    // Seven loads of six files: a is loaded twice, moves to the front and is not listed twice. Of
    // the resulting order f, e, d, a, c, b only five are kept, so b drops out.
    for (const char* name : {"a.ini", "b.ini", "c.ini", "a.ini", "d.ini", "e.ini", "f.ini"})
        window.LoadArtIni(folder / name);
    EXPECT_TRUE(window.RecentArtIni()->isEnabled());
    EXPECT_EQ(RecentEntries(window), (QStringList{"f.ini", "e.ini", "d.ini", "a.ini", "c.ini"}));
    // The menu entry's text is the full path, while its data holds the file to load.
    EXPECT_EQ(window.RecentArtIni()->actions()[0]->text(), QString::fromStdString(folder / "f.ini"));

    // Choosing an entry loads that file and puts it first.
    test::WriteText(folder.Path() / "d.ini", "[Soldier]\n");
    window.RecentArtIni()->actions()[2]->trigger();
    EXPECT_EQ(window.Form().IniFile().Text(), "[Soldier]\n");
    EXPECT_EQ(RecentEntries(window), (QStringList{"d.ini", "f.ini", "e.ini", "a.ini", "c.ini"}));

    // A file that no longer loads shows its error and leaves the list.
    std::filesystem::remove(folder.Path() / "e.ini");
    BoxWatcher boxes;
    // After d moved to the front, entry 2 is e.ini, which was just removed.
    window.RecentArtIni()->actions()[2]->trigger();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Cannot open file " + (folder / "e.ini") + ".");
    EXPECT_EQ(RecentEntries(window), (QStringList{"d.ini", "f.ini", "a.ini", "c.ini"}));

    // A cancelled dialog changes nothing.
    InspectNextFileDialog([](QFileDialog*) {});
    window.LoadIni1()->trigger();
    EXPECT_EQ(RecentEntries(window), (QStringList{"d.ini", "f.ini", "a.ini", "c.ini"}));
}

}  // namespace
}  // namespace kestrova::app
