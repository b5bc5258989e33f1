// File > "Export action..." and "Check unit..." on the offscreen platform: when they act, the
// dialogs they show, and that they write and report what kestrova-cli's export and lint do.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <filesystem>
#include <set>

#include "AppTestSupport.h"
#include "ExportDialog.h"
#include "FormMain/UnitCheck.h"
#include "MainWindow.h"
#include "PlaybackToolBar.h"
#include "UnitCheckDialog.h"
#include "Writers/ActionExport.h"
#include "support/TestSupport.h"

namespace kestrova::app {
namespace {

using test::BoxWatcher;
using test::DemoPath;
using test::DemoWindow;
using test::TempFolder;

// A unit in a scratch folder: the demo's frames of the given numbers, and an Art.ini.
void CopyDemoFrames(const TempFolder& folder, std::initializer_list<int> frames) {
    // FrameNumberText gives the frame's number as four digits, so 3 names "Soldier 0003.pcx".
    for (int n : frames) {
        const std::string name = "Soldier " + TFrmMain::FrameNumberText(static_cast<uint32_t>(n)) + ".pcx";
        std::filesystem::copy_file(DemoPath(name), folder / name);
    }
}

// A set of names, so folders can be compared before and after without regard to order.
std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

QStringList FileEntries(const MainWindow& window) {
    QStringList entries;
    // Separators appear as "-" so the menu's layout can be compared as one list.
    for (QAction* a : window.File1()->actions()) entries << (a->isSeparator() ? "-" : a->text());
    return entries;
}

TEST(UnitCommandsTest, SitAboveExitAndAreEnabledWhileAUnitIsLoaded) {
    TempFolder folder;
    std::filesystem::copy_file(DemoPath("Art.ini"), folder / "Art.ini");
    CopyDemoFrames(folder, {0});
    MainWindow window;
    window.show();
    EXPECT_EQ(FileEntries(window), (QStringList{"Load PCX", "Load Art.ini", "Recent Art.ini", "Export action...",
                                                "Check unit...", "-", "Exit"}));
    EXPECT_TRUE(window.ExportAction1()->shortcut().isEmpty());
    EXPECT_TRUE(window.CheckUnit1()->shortcut().isEmpty());

    BoxWatcher boxes;
    // The steps share one window and run in order, so each step's expected state follows on from
    // the one before.
    const struct {
        const char* Name;
        std::function<void()> Run;
        bool Enabled;
    } steps[] = {
        {"at start", [] {}, false},
        {"Art.ini loaded", [&] { window.LoadArtIni(folder / "Art.ini"); }, false},
        {"Load PCX completed", [&] { window.LoadPcx(folder / "Soldier 0000.pcx"); }, true},
        {"Load PCX cancelled",
         [&] {
             // Cancelling Load PCX must keep the unit that is already loaded, and the actions with
             // it.
             test::AnswerNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
             window.Open1()->trigger();
         },
         true},
        {"Art.ini that fails to load", [&] { window.LoadArtIni(folder / "Gone.ini"); }, true},
        {"Load PCX without frames", [&] { window.LoadPcx(folder / "Nobody 0000.pcx"); }, false},
        {"Load PCX completed again", [&] { window.LoadPcx(folder / "Soldier 0000.pcx"); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Run();
        EXPECT_EQ(window.ExportAction1()->isEnabled(), step.Enabled);
        EXPECT_EQ(window.CheckUnit1()->isEnabled(), step.Enabled);
    }
    // Only the failed Art.ini and the frameless Load PCX show boxes; the cancelled dialog shows
    // none.
    EXPECT_EQ(boxes.Boxes.size(), 2u);  // the two failed loads
}

// What the check dialog showed: its title, the label naming the checked files, the report text,
// whether the report could be edited, and what its Copy button put on the clipboard.
struct ShownCheck {
    QString Title;
    QString Checked;
    QString Report;
    bool ReadOnly = false;
    QString Copied;
};

// Runs "Check unit...", copies the report and closes the dialog.
ShownCheck CheckUnit(MainWindow& window) {
    ShownCheck shown;
    test::AnswerNextModal<UnitCheckDialog>([&shown](UnitCheckDialog* d) {
        shown.Title = d->windowTitle();
        shown.Checked = d->CheckedLabel()->text();
        shown.Report = d->ReportView()->toPlainText();
        shown.ReadOnly = d->ReportView()->isReadOnly();
        // The clipboard is cleared first, so the copied text can only have come from the Copy
        // button.
        QApplication::clipboard()->clear();
        d->CopyButton()->click();
        shown.Copied = QApplication::clipboard()->text();
        d->CloseButton()->click();
    });
    window.CheckUnit1()->trigger();
    return shown;
}

TEST(UnitCheckTest, ShowsTheLintReportOfTheLoadedUnit) {
    {
        SCOPED_TRACE("the demo unit");
        DemoWindow demo;
        const ShownCheck shown = CheckUnit(demo.window);
        const std::string demoFolder = DemoPath("").parent_path().string();
        // The report is built the same way as kestrova-cli's lint, from the demo Art.ini, the demo
        // folder and the single unit Soldier.
        const std::string expected = LintReportText(CheckUnits(DemoPath("Art.ini").string(), demoFolder, {"Soldier"}));
        EXPECT_EQ(expected, "Soldier: 79 frames, ok\n");
        EXPECT_EQ(shown.Title, "Check unit: Soldier");
        EXPECT_EQ(shown.Report.toStdString(), expected);
        EXPECT_EQ(shown.Copied.toStdString(), expected);
        EXPECT_TRUE(shown.ReadOnly);
        // The label names the frames as a pattern, with NNNN where the frame numbers go, and then
        // the Art.ini in use.
        EXPECT_EQ(shown.Checked.toStdString(),
                  "Frames: " + demoFolder + "/Soldier NNNN.pcx\nArt.ini: " + DemoPath("Art.ini").string());
    }
    {
        // Frame 1 of Ready is missing. An Art.ini loaded after the unit, under which Ready would
        // be whole, does not change the actions the unit was loaded with.
        SCOPED_TRACE("a unit with a missing frame");
        TempFolder folder;
        // ready=0,3,1 needs frames 0, 1 and 2, and only 0 and 2 are copied, so frame 1 is missing.
        test::WriteText(folder.Path() / "Art.ini", "[Soldier]\nSequence=S\n[S]\nready=0,3,1\n");
        test::WriteText(folder.Path() / "Later.ini", "[Soldier]\nSequence=S\n[S]\nready=0,1,1\n");
        CopyDemoFrames(folder, {0});
        std::filesystem::copy_file(DemoPath("Soldier 0000.pcx"), folder / "Soldier 0002.pcx");
        MainWindow window;
        window.show();
        // RunCommands loads the Art.ini and then the given frame, as a launch would.
        window.RunCommands(folder / "Art.ini", folder / "Soldier 0002.pcx");
        window.LoadArtIni(folder / "Later.ini");
        const ShownCheck shown = CheckUnit(window);
        EXPECT_EQ(shown.Report.toStdString(),
                  "Soldier: 2 frames, 1 error, 0 warnings\n  error missing-frame Ready: frame 1\n");
        // The report must match a lint of Art.ini, not of Later.ini, under which Ready needs only
        // frame 0.
        EXPECT_EQ(shown.Report.toStdString(),
                  LintReportText(CheckUnits(folder / "Art.ini", folder.Path(), {"Soldier"})));
        EXPECT_EQ(shown.Copied, shown.Report);
    }
}

// The choices an export dialog is answered with, and what it offered.
struct ExportAnswer {
    // Choices are the values the dialog is set to before it is accepted; Offered is what it held
    // when it opened.
    ExportChoices Choices;
    ExportChoices Offered;
    QString Subject;
    bool ColumnsEnabled = false;
};

void AnswerExportDialog(ExportAnswer& answer) {
    test::AnswerNextModal<ExportDialog>([&answer](ExportDialog* d) {
        answer.Offered = d->Choices();
        answer.Subject = d->UnitLabel()->text() + " " + d->ActionLabel()->text();
        const ExportChoices& c = answer.Choices;
        // Items are found by their data, the format's value and the magnification factor, not by
        // their position in the box.
        d->FormatBox()->setCurrentIndex(d->FormatBox()->findData(static_cast<int>(c.Format)));
        d->MagnifyBox()->setCurrentIndex(d->MagnifyBox()->findData(c.Magnify));
        d->DelayBox()->setValue(c.DelayMs);
        d->ColumnsBox()->setValue(c.Columns);
        // Read after the format is chosen, so it shows whether columns apply to that format.
        answer.ColumnsEnabled = d->ColumnsBox()->isEnabled();
        d->accept();
    });
}

TEST(ExportActionTest, TheDialogOffersTheWindowsSettingsAndTheSaveDialogTheFormat) {
    test::ClearSettings();
    TempFolder exports;
    // The stored export folder is where the save dialog must open.
    QSettings().setValue("ExportFolder", QString::fromStdString(exports.Path().string()));
    DemoWindow demo;
    MainWindow& window = demo.window;
    // Walk, magnification item 2 and the 200 ms speed are what the dialog should offer.
    demo.Pick(window.ComboBoxEx1(), 5);  // Walk
    demo.Pick(window.Magnification(), 2);
    demo.Pick(window.Playback()->Speed(), 3);  // 200 ms

    ExportAnswer answer;
    // The Sheet format, magnification 1, 100 ms and 3 columns.
    answer.Choices = {ExportFormat::Sheet, 1, 100, 3};
    AnswerExportDialog(answer);
    QString directory, selected, suffix;
    QStringList filters;
    bool saving = false;
    // The save dialog is inspected and then rejected, so nothing may be written.
    test::AnswerNextModal<QFileDialog>([&](QFileDialog* d) {
        directory = d->directory().absolutePath();
        selected = d->selectedFiles().value(0);
        suffix = d->defaultSuffix();
        filters = d->nameFilters();
        saving = d->acceptMode() == QFileDialog::AcceptSave;
        d->reject();
    });
    window.ExportAction1()->trigger();
    // With no earlier choice GIF is offered, with the window's magnification 4 and its 200 ms
    // delay, and 0 columns.
    EXPECT_EQ(answer.Offered.Format, ExportFormat::Gif);
    EXPECT_EQ(answer.Offered.Magnify, 4);
    EXPECT_EQ(answer.Offered.DelayMs, 200);
    EXPECT_EQ(answer.Offered.Columns, 0);
    EXPECT_EQ(answer.Subject, "Soldier Walk");
    EXPECT_TRUE(answer.ColumnsEnabled);  // for the sheet chosen
    EXPECT_TRUE(saving);
    EXPECT_EQ(directory, QString::fromStdString(exports.Path().string()));
    // The suggested name is the unit and the action, with the chosen format's extension.
    EXPECT_EQ(QFileInfo(selected).fileName(), "Soldier Walk.png");
    EXPECT_EQ(suffix, "png");
    EXPECT_EQ(filters, QStringList{"PNG sprite sheet and JSON (*.png)"});
    EXPECT_TRUE(FolderEntries(exports.Path()).empty());

    // The format and columns chosen are offered again; a cancelled dialog exports nothing.
    ExportAnswer again;
    test::AnswerNextModal<ExportDialog>([&again](ExportDialog* d) {
        again.Offered = d->Choices();
        d->reject();
    });
    window.ExportAction1()->trigger();
    // The format and columns from the first dialog are offered again, even though that export was
    // cancelled at the save dialog.
    EXPECT_EQ(again.Offered.Format, ExportFormat::Sheet);
    EXPECT_EQ(again.Offered.Columns, 3);
}

TEST(ExportDialogTest, ExportIsTheDefaultColumnsAreTheSheetsAndNamesTakeTheFormatsExtension) {
    // The unit, the action, and the choices to offer: GIF, magnification 2, 100 ms, 0 columns.
    ExportDialog dialog("Soldier", "Walk", {ExportFormat::Gif, 2, 100, 0});
    dialog.show();
    QStringList defaults;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault()) defaults << button->text();
    EXPECT_EQ(defaults, QStringList{"Export..."});  // Enter exports
    EXPECT_FALSE(dialog.ColumnsBox()->isEnabled());
    // 0 columns shows as "One row", and columns stay off for a format other than the sheet.
    EXPECT_EQ(dialog.ColumnsBox()->text(), "One row");
    QStringList formats;
    for (int i = 0; i < dialog.FormatBox()->count(); ++i) formats << dialog.FormatBox()->itemText(i);
    EXPECT_EQ(formats,
              (QStringList{"Animated GIF (*.gif)", "Animated WebP (*.webp)", "PNG sprite sheet and JSON (*.png)"}));
    // Item 2 is the sheet, the one format that takes columns; item 1, WebP, turns them off again.
    dialog.FormatBox()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.ColumnsBox()->isEnabled());
    dialog.FormatBox()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.ColumnsBox()->isEnabled());

    const struct {
        const char* Name;
        ExportFormat Format;
        const char* Expected;
    } names[] = {
        {"/a/walk", ExportFormat::Gif, "/a/walk.gif"},
        {"/a/walk.GIF", ExportFormat::Gif, "/a/walk.GIF"},
        {"/a/walk.gif", ExportFormat::WebP, "/a/walk.gif.webp"},
        {"/a/walk.webp", ExportFormat::WebP, "/a/walk.webp"},
        {"/a/walk.json", ExportFormat::Sheet, "/a/walk.json.png"},
        {"/a.png/walk", ExportFormat::Sheet, "/a.png/walk.png"},
    };
    // The extension is added unless the name already ends in the format's own one, in any case.
    // Any other extension stays, and a dot in a folder's name does not count.
    for (const auto& n : names) EXPECT_EQ(WithExportExtension(n.Name, n.Format), n.Expected) << n.Name;
}

// Each export the window writes equals ExportAction's own on the request the choices make,
// with the window's button face under the placeholder.
TEST(ExportActionTest, WritesWhatExportActionWritesForTheChoicesMade) {
    test::ClearSettings();
    TempFolder unit;
    // Ready is frames 0 to 3, Walk 8 to 11, and Idle1 the 30 frames from 20.
    test::WriteText(unit.Path() / "Art.ini", "[Soldier]\nSequence=S\n[S]\nready=0,4,1\nwalk=8,4,1\nidle1=20,30,1\n");
    CopyDemoFrames(unit, {0, 1, 2, 3, 8, 9, 11});  // Walk's frame 10 is not there
    MainWindow window;
    window.show();
    // The unit is loaded from frame 9, the same FrameFile the direct request uses below.
    window.RunCommands(unit / "Art.ini", unit / "Soldier 0009.pcx");
    ASSERT_TRUE(window.ExportAction1()->isEnabled());
    // The window's button face must differ from TRecordingView's default, so equal output proves
    // the window passed its own colour.
    ASSERT_NE(window.ButtonFaceColor(), TRecordingView::DefaultButtonFace);

    const struct {
        const char* Action;
        int ActionIndex;
        ExportChoices Choices;
        const char* Answer;  // the name given in the save dialog
        const char* Written;
        bool Placeholder;
    } cases[] = {
        {"Ready", 0, {ExportFormat::Gif, 4, 250, 0}, "ready", "ready.gif", false},
        {"Walk", 5, {ExportFormat::WebP, 1, 50, 0}, "walk.webp", "walk.webp", true},
        {"Walk", 5, {ExportFormat::Sheet, 2, 120, 3}, "walk sheet", "walk sheet.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        TempFolder out;
        window.ComboBoxEx1()->setCurrentIndex(c.ActionIndex);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is sent by hand for the window to switch action.
        emit window.ComboBoxEx1()->activated(c.ActionIndex);
        ExportAnswer answer;
        answer.Choices = c.Choices;
        AnswerExportDialog(answer);
        // The name given here answers the window's save dialog.
        window.AnswerNextDialog(out / c.Answer);
        BoxWatcher boxes;
        window.ExportAction1()->trigger();

        TExportRequest request;
        request.ArtIni = unit / "Art.ini";
        request.FrameFile = unit / "Soldier 0009.pcx";
        request.Action = c.Action;
        request.Magnify = c.Choices.Magnify;
        request.DelayMs = c.Choices.DelayMs;
        request.Columns = c.Choices.Columns;
        // The direct export writes to another name in the same folder, so the two outputs can be
        // compared byte for byte.
        request.Output = out / (std::string("direct.") + ExportExtension(c.Choices.Format).toStdString());
        request.ButtonFace = window.ButtonFaceColor();
        const std::vector<std::string> warnings = ExportAction(request);
        ASSERT_TRUE(std::filesystem::exists(out / c.Written));
        EXPECT_EQ(test::ReadFile(out / c.Written), test::ReadFile(request.Output));
        if (c.Choices.Format == ExportFormat::Sheet) {
            // The sheet also writes its JSON beside the PNG, which must match too.
            EXPECT_EQ(test::ReadFile(SheetJsonFileName(out / c.Written)),
                      test::ReadFile(SheetJsonFileName(request.Output)));
        }
        // The folder of the last export is stored for the next save dialog.
        EXPECT_EQ(QSettings().value("ExportFolder").toString(), QString::fromStdString(out.Path().string()));

        // Warnings in a box after the export.
        EXPECT_EQ(warnings.empty(), !c.Placeholder);
        if (c.Placeholder) {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Caption, "Export action");
            EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Warning);
            const std::string written = out / c.Written;
            const std::string also =
                c.Choices.Format == ExportFormat::Sheet ? " and " + SheetJsonFileName(written) : std::string();
            // The box names every file written, the count of warnings, and then the warning
            // itself.
            EXPECT_EQ(boxes.Boxes[0].Text, "Exported to " + written + also + " with 1 warning:\n\n" + warnings[0]);
        } else {
            EXPECT_TRUE(boxes.Boxes.empty());
        }
    }

    // Idle1 shows 30 frames that are not there: the box lists 20 and counts the rest.
    TempFolder out;
    // Item 7 is Idle1, none of whose 30 frames are there.
    window.ComboBoxEx1()->setCurrentIndex(7);
    emit window.ComboBoxEx1()->activated(7);
    ExportAnswer answer;
    answer.Choices = {ExportFormat::Gif, 1, 100, 0};
    AnswerExportDialog(answer);
    window.AnswerNextDialog(out / "idle.gif");
    BoxWatcher boxes;
    window.ExportAction1()->trigger();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    const QStringList lines = QString::fromStdString(boxes.Boxes[0].Text).split('\n');
    // 23 lines: the heading, a blank line, 20 listed warnings for frames 20 to 39, and a count of
    // the other 10.
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], QString::fromStdString("Exported to " + (out / "idle.gif") + " with 30 warnings:"));
    EXPECT_EQ(lines[2], "Soldier 0020.pcx is not listed: the Missing Frame placeholder takes its place");
    EXPECT_EQ(lines[21], "Soldier 0039.pcx is not listed: the Missing Frame placeholder takes its place");
    EXPECT_EQ(lines[22], "... and 10 more");
}

// A frame that fails to decode, or a folder that is not there: the default error box with
// ExportAction's message, and nothing written.
TEST(ExportActionTest, AFailingExportShowsTheErrorBoxAndWritesNothing) {
    TempFolder unit;
    test::WriteText(unit.Path() / "Art.ini", "[Soldier]\nSequence=S\n[S]\nready=0,2,1\n");
    CopyDemoFrames(unit, {0, 1});
    MainWindow window;
    window.show();
    window.RunCommands(unit / "Art.ini", unit / "Soldier 0000.pcx");
    // Frame 1 is broken in the first case, so the timer is stopped to keep any tick from decoding
    // it.
    window.FrameTimer().stop();  // frame 1 may be broken below: no tick may show it

    const struct {
        const char* Name;
        bool BrokenFrame;
        std::string Output;
    } cases[] = {
        {"a frame that fails to decode", true, unit / "ready.gif"},
        {"a folder that is not there", false, unit / "gone/ready.gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases write frame 1. The second puts the demo frame back, so that only the missing
        // folder can make it fail.
        test::WriteFile(unit.Path() / "Soldier 0001.pcx",
                        c.BrokenFrame ? test::Bytes{10, 5, 1, 8} : test::ReadFile(DemoPath("Soldier 0001.pcx")));
        // The folder's entries before the export, to show that the failed export leaves nothing
        // behind.
        const std::set<std::string> before = FolderEntries(unit.Path());
        TExportRequest request;
        request.ArtIni = unit / "Art.ini";
        request.FrameFile = unit / "Soldier 0000.pcx";
        request.Action = "Ready";
        request.Output = c.Output;
        std::string message;
        // ExportAction is run directly first to get the exact message the window's box must then
        // show.
        try {
            ExportAction(request);
        } catch (const Exception& e) {
            message = e.Message;
        }
        ASSERT_FALSE(message.empty());

        ExportAnswer answer;
        answer.Choices = {ExportFormat::Gif, 1, 100, 0};
        AnswerExportDialog(answer);
        window.AnswerNextDialog(c.Output);
        BoxWatcher boxes;
        window.ExportAction1()->trigger();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Caption, "Kestrova");
        EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
        // The box text is ErrorBoxText applied to the direct export's message.
        EXPECT_EQ(boxes.Boxes[0].Text, TFrmMain::ErrorBoxText(message));
        EXPECT_EQ(FolderEntries(unit.Path()), before);
        // No override cursor may remain once the failed export returns.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone
    }
}

}  // namespace
}  // namespace kestrova::app
