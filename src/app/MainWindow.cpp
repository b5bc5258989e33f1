#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

#include "BitmapImage.h"
#include "FileDrops.h"
#include "FileFilters.h"
#include "FormMain/AnimatorStrings.h"
#include "FormMain/UnitCheck.h"
#include "FrameView.h"
#include "MessageBoxes.h"
#include "PictureOpenDialog.h"
#include "Placeholder.h"
#include "PlaybackToolBar.h"
#include "UnitCheckDialog.h"

namespace kestrova::app {
namespace {

QColor QColorOf(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QLabel* StatusPanelLabel(int width) {
    auto* label = new QLabel;
    label->setFixedWidth(width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

// A remembered folder the dialogs can open in, or empty.
QString ExistingFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// Files are only ever read: a drop is taken as a copy (or a link), never as a move.
bool TakeDropAction(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction})
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    event->ignore();
    return false;
}

// The folder "Load PCX" lists for a frame file.
std::string FolderOfFile(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

const char* const ExportCaption = "Export action";
// Warnings listed in the box after an export; the rest are counted.
constexpr size_t ListedExportWarnings = 20;

std::string Counted(size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string ExportWarningsText(const std::string& output, ExportFormat format,
                               const std::vector<std::string>& warnings) {
    std::string text = "Exported to " + output;
    if (format == ExportFormat::Sheet) text += " and " + SheetJsonFileName(output);
    text += " with " + Counted(warnings.size(), "warning") + ":\n";
    for (size_t i = 0; i < warnings.size() && i < ListedExportWarnings; ++i) text += "\n" + warnings[i];
    if (warnings.size() > ListedExportWarnings)
        text += "\n... and " + std::to_string(warnings.size() - ListedExportWarnings) + " more";
    return text;
}

}  // namespace

static_assert(PlaybackToolBar::DefaultFrameInterval == MainWindow::FrameInterval);

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), Frm(*this) {
    setWindowTitle(ApplicationTitle);
    setAcceptDrops(true);
    BuildPlayback();
    BuildMenu();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1Frame = new QFrame;
    Panel1Frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1Frame->setLineWidth(1);
    Panel1Frame->setAutoFillBackground(true);
    Image1View = new FrameView(Panel1Frame);
    layout->addWidget(Panel1Frame, 1);
    layout->addWidget(BuildPanel2());
    setCentralWidget(central);
    BuildStatusBar();

    frametimer.setInterval(FrameInterval);
    connect(&frametimer, &QTimer::timeout, this, &MainWindow::QueueTick);

    resize(ClientWidth, menuBar()->sizeHint().height() + PlaybackBar->sizeHint().height() + Panel1Height +
                            Panel2Height + StatusBarHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Frm.FormCreate();
    ShowPlaybackState();
    ShowUnitCommands();
}

MainWindow::~MainWindow() { frametimer.stop(); }

void MainWindow::BuildMenu() {
    File1Menu = menuBar()->addMenu(QStringLiteral("File"));
    Open1Action = File1Menu->addAction(QStringLiteral("Load PCX"), this, [this] { LoadPcx(); });
    LoadIni1Action = File1Menu->addAction(QStringLiteral("Load Art.ini"), this, [this] { LoadArtIni(); });
    RecentArtIniMenu = File1Menu->addMenu(QStringLiteral("Recent Art.ini"));
    // A fixed set of entries, filled from the settings: an entry is never deleted while it runs.
    for (int i = 0; i < UserSettings::RecentArtIniCount; ++i) {
        QAction* entry = RecentArtIniMenu->addAction(QString());
        connect(entry, &QAction::triggered, this,
                [this, entry] { LoadArtIni(entry->data().toString().toStdString()); });
    }
    connect(File1Menu, &QMenu::aboutToShow, this, &MainWindow::ShowRecentArtIni);
    ShowRecentArtIni();
    // Commands on the loaded unit, above the separator N1.
    ExportAction1Action =
        File1Menu->addAction(QStringLiteral("Export action..."), this, [this] { ExportCurrentAction(); });
    CheckUnit1Action = File1Menu->addAction(QStringLiteral("Check unit..."), this, [this] { CheckLoadedUnit(); });
    File1Menu->addSeparator();
    Exit1Action = File1Menu->addAction(QStringLiteral("Exit"), this, [this] { Frm.Exit1Click(); });

    QMenu* playback = menuBar()->addMenu(QStringLiteral("Playback"));
    playback->addActions({PlaybackBar->PlayPause(), PlaybackBar->StepBack(), PlaybackBar->StepForward(),
                          PlaybackBar->Restart()});
}

// The toolbar's shortcuts are the window's (the default context of an action), so they act
// whichever control has the focus; a closed selector takes none of their keys.
void MainWindow::BuildPlayback() {
    PlaybackBar = new PlaybackToolBar(this);
    addToolBar(Qt::TopToolBarArea, PlaybackBar);
    connect(PlaybackBar->PlayPause(), &QAction::triggered, this, [this] { Handle([this] { Frm.PlayPauseClick(); }); });
    connect(PlaybackBar->StepBack(), &QAction::triggered, this, [this] { Handle([this] { Frm.StepBackClick(); }); });
    connect(PlaybackBar->StepForward(), &QAction::triggered, this,
            [this] { Handle([this] { Frm.StepForwardClick(); }); });
    connect(PlaybackBar->Restart(), &QAction::triggered, this, [this] { Handle([this] { Frm.RestartRangeClick(); }); });
    connect(PlaybackBar->Speed(), &QComboBox::activated, this,
            [this] { frametimer.setInterval(PlaybackBar->FrameInterval()); });
}

void MainWindow::ShowRecentArtIni() {
    const QStringList recent = Settings.RecentArtIni();
    const QList<QAction*> entries = RecentArtIniMenu->actions();
    const QFontMetrics metrics(RecentArtIniMenu->font());
    for (int i = 0; i < entries.size(); ++i) {
        QAction* entry = entries[i];
        const bool used = i < recent.size();
        entry->setVisible(used);
        if (!used) continue;
        const QString shown = QDir::toNativeSeparators(recent[i]);
        entry->setText(metrics.elidedText(shown, Qt::ElideMiddle, 400).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setToolTip(shown);
        entry->setData(recent[i]);
    }
    RecentArtIniMenu->setEnabled(!recent.isEmpty());
}

void MainWindow::Handle(const std::function<void()>& handler) {
    handler();
    ShowPlaybackState();
}

void MainWindow::ShowPlaybackState() {
    PlaybackBar->ShowPlayback(Frm.PlaybackActive(), Frm.Paused(), QString::fromStdString(Frm.FrameIndicatorText()));
}

QWidget* MainWindow::BuildPanel2() {
    Panel2Widget = new QWidget;
    Panel2Widget->setFixedHeight(Panel2Height);
    MagnificationBox = new QComboBox(Panel2Widget);
    MagnificationBox->setGeometry(0, 3, 49, MagnificationBox->sizeHint().height());
    MagnificationBox->setPlaceholderText(QStringLiteral("Magnify"));
    ActionBox = new QComboBox(Panel2Widget);
    ActionBox->setGeometry(48, 3, 145, ActionBox->sizeHint().height());
    ActionBox->setPlaceholderText(QStringLiteral("Action"));
    ActionBox->setMaxVisibleItems(8);
    // Only a pick by the user is a change; selecting from code runs no handler.
    connect(ActionBox, &QComboBox::activated, this, [this] { Handle([this] { Frm.ComboBoxEx1Change(); }); });
    connect(MagnificationBox, &QComboBox::activated, this, [this] { Handle([this] { Frm.MagnificationChange(); }); });
    return Panel2Widget;
}

void MainWindow::BuildStatusBar() {
    Status0 = StatusPanelLabel(150);
    Status1 = StatusPanelLabel(50);
    Status1->setMaximumWidth(QWIDGETSIZE_MAX);
    statusBar()->setFixedHeight(StatusBarHeight);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(Status0);
    statusBar()->addWidget(Status1, 1);  // the last panel reaches the right edge
}

void MainWindow::RunCommands(const std::string& artIni, const std::string& frameFile) {
    if (!artIni.empty()) LoadArtIni(artIni);
    if (!frameFile.empty() && Open1Action->isEnabled()) LoadPcx(frameFile);
}

// An Art.ini that loads goes first in the recent list; one that fails leaves it.
void MainWindow::LoadArtIni(const std::optional<std::string>& fileName) {
    NextAnswer = fileName;
    ChosenArtIni.reset();
    ArtIniLoaded = false;
    Handle([this] { Frm.LoadIni1Click(); });
    NextAnswer.reset();
    if (ChosenArtIni) {
        const QString chosen = QString::fromStdString(*ChosenArtIni);
        if (ArtIniLoaded) {
            Settings.AddRecentArtIni(chosen);
            LoadedArtIni = ChosenArtIni;
        } else {
            Settings.RemoveRecentArtIni(chosen);
        }
        ShowRecentArtIni();
    }
    ChosenArtIni.reset();
}

// A "Load PCX" that completes loads a unit, one that stops leaves none loaded, and a cancelled
// one changes nothing. The unit keeps the Art.ini its actions were read from.
void MainWindow::LoadPcx(const std::optional<std::string>& fileName) {
    NextAnswer = fileName;
    ChosenFrameFile.reset();
    Handle([this] { Frm.Open1Click(); });
    NextAnswer.reset();
    if (ChosenFrameFile) {
        if (Frm.PlaybackActive() && LoadedArtIni)
            Unit = LoadedUnit{*LoadedArtIni, *ChosenFrameFile, Frm.State().FrameBase};
        else
            Unit.reset();
        ShowUnitCommands();
    }
    ChosenFrameFile.reset();
}

void MainWindow::ShowUnitCommands() {
    ExportAction1Action->setEnabled(Unit.has_value());
    CheckUnit1Action->setEnabled(Unit.has_value());
}

void MainWindow::ExportCurrentAction() {
    if (!Unit) return;
    const LoadedUnit unit = *Unit;
    const size_t index = static_cast<size_t>(std::clamp(Frm.State().ActionIndex, 0, ActionCount - 1));
    const std::string action(ActionTable[index].Caption);
    ExportChoices initial = LastExport;
    initial.Magnify = 1 << std::clamp(MagnificationBox->currentIndex(), 0, 2);
    initial.DelayMs = PlaybackBar->FrameInterval();
    ExportDialog dialog(QString::fromStdString(unit.Base), QString::fromStdString(action), initial, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ExportChoices choices = dialog.Choices();
    LastExport.Format = choices.Format;
    LastExport.Columns = choices.Columns;
    const std::optional<std::string> output =
        ExecuteSaveDialog(choices.Format, QString::fromStdString(unit.Base + " " + action));
    if (!output) return;

    TExportRequest request;
    request.ArtIni = unit.ArtIni;
    request.FrameFile = unit.FrameFile;
    request.Action = action;
    request.Magnify = choices.Magnify;
    request.DelayMs = choices.DelayMs;
    request.Columns = choices.Columns;
    request.Output = *output;
    request.ButtonFace = ButtonFaceColor();
    std::vector<std::string> warnings;
    if (!RunBusy([&] { warnings = ExportAction(request); })) return;
    if (!warnings.empty()) ShowWarningBox(ExportCaption, ExportWarningsText(*output, choices.Format, warnings));
}

void MainWindow::CheckLoadedUnit() {
    if (!Unit) return;
    const LoadedUnit unit = *Unit;
    const std::string folder = FolderOfFile(unit.FrameFile);
    std::string report;
    if (!RunBusy([&] { report = LintReportText(CheckUnits(unit.ArtIni, folder, {unit.Base})); })) return;
    const QString frames = QString::fromStdString(folder + "/" + unit.Base + " NNNN.pcx");
    const QString checked = QStringLiteral("Frames: %1\nArt.ini: %2")
                                .arg(QDir::toNativeSeparators(frames),
                                     QDir::toNativeSeparators(QString::fromStdString(unit.ArtIni)));
    UnitCheckDialog dialog(QString::fromStdString(unit.Base), checked, QString::fromStdString(report), this);
    dialog.exec();
}

bool MainWindow::RunBusy(const std::function<void()>& work) {
    std::string error;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            work();
            return true;
        } catch (const std::bad_alloc&) {
            error = AnimatorStrings::OutOfMemory;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    ShowErrorBox(TFrmMain::ErrorBoxText(error));
    return false;
}

std::optional<std::string> MainWindow::TakeAnswer() {
    std::optional<std::string> answer = std::move(NextAnswer);
    NextAnswer.reset();
    return answer;
}

bool MainWindow::ExecuteOpenDialog(const std::string& filter, std::string& fileName) {
    std::optional<std::string> chosen = TakeAnswer();
    if (!chosen) {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(QtNameFilters(filter));
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        if (const QString folder = ExistingFolder(Settings.ArtIniFolder()); !folder.isEmpty())
            dialog.setDirectory(folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        chosen = dialog.selectedFiles().front().toStdString();
    }
    fileName = *chosen;
    ChosenArtIni = fileName;
    Settings.RememberArtIniFolderOf(QString::fromStdString(fileName));
    return true;
}

bool MainWindow::ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) {
    std::optional<std::string> chosen = TakeAnswer();
    if (!chosen) {
        PictureOpenDialog dialog(filter, this);
        if (const QString folder = ExistingFolder(Settings.FrameFolder()); !folder.isEmpty())
            dialog.setDirectory(folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        chosen = dialog.selectedFiles().front().toStdString();
    }
    fileName = *chosen;
    ChosenFrameFile = fileName;
    Settings.RememberFrameFolderOf(QString::fromStdString(fileName));
    return true;
}

// The file written is always of the format chosen: its extension is added when missing.
std::optional<std::string> MainWindow::ExecuteSaveDialog(ExportFormat format, const QString& suggestedName) {
    std::optional<std::string> chosen = TakeAnswer();
    if (!chosen) {
        QFileDialog dialog(this, QString::fromLatin1(ExportCaption));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(ExportNameFilter(format));
        dialog.setDefaultSuffix(ExportExtension(format));
        if (const QString folder = ExistingFolder(Settings.ExportFolder()); !folder.isEmpty())
            dialog.setDirectory(folder);
        dialog.selectFile(WithExportExtension(suggestedName, format));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        chosen = dialog.selectedFiles().front().toStdString();
    }
    const QString file = WithExportExtension(QString::fromStdString(*chosen), format);
    Settings.RememberExportFolderOf(file);
    return file.toStdString();
}

void MainWindow::ShowMessageBox(const std::string& caption, const std::string& text) {
    ShowPlainBox(caption, text);
}

void MainWindow::ShowErrorBox(const std::string& text) { ShowDefaultErrorBox(text); }

void MainWindow::Close() { close(); }

// Only a completed "Load Art.ini" enables "Load PCX".
void MainWindow::SetLoadPcxEnabled(bool enabled) {
    Open1Action->setEnabled(enabled);
    if (enabled) ArtIniLoaded = true;
}

void MainWindow::SetStatusText(int panel, const std::string& text) {
    QLabel* label = StatusPanel(panel);
    if (label) label->setText(QString::fromStdString(text));
}

void MainWindow::SetTimerEnabled(bool enabled) {
    ++TimerGeneration;
    if (enabled)
        frametimer.start();
    else
        frametimer.stop();
}

// Qt does not deliver a timer's event again while a handler of that event is still running,
// so a tick that opens an error box would stop playback behind it. The tick therefore runs
// from a posted event of its own, and the timer goes on firing while the box is open. A tick
// posted before the timer was switched off or restarted is dropped.
void MainWindow::QueueTick() {
    const uint64_t generation = TimerGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == TimerGeneration && frametimer.isActive()) Handle([this] { Frm.frametimerTimer(); });
        },
        Qt::QueuedConnection);
}

TColor MainWindow::ButtonFaceColor() const {
    const QColor c = palette().color(QPalette::Button);
    return RGBColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

QComboBox* MainWindow::Selector(SelectorId selector) const {
    return selector == SelectorId::Action ? ActionBox : MagnificationBox;
}

void MainWindow::SetSelectorItems(SelectorId selector, const std::vector<std::string>& items) {
    QComboBox* box = Selector(selector);
    box->clear();
    for (const std::string& item : items) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(-1);
}

int MainWindow::SelectorIndex(SelectorId selector) const { return Selector(selector)->currentIndex(); }

void MainWindow::SetSelectorIndex(SelectorId selector, int index) { Selector(selector)->setCurrentIndex(index); }

void MainWindow::SetSelectorEnabled(SelectorId selector, bool enabled) { Selector(selector)->setEnabled(enabled); }

void MainWindow::SetImagePicture(const TPicture& picture) { Image1View->SetImage(ImageOfGraphic(picture.Graphic())); }

void MainWindow::SetImageBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Qt widgets cannot pass QWIDGETSIZE_MAX; larger views are cut there.
    Image1View->setGeometry(left, top, std::min(width, QWIDGETSIZE_MAX), std::min(height, QWIDGETSIZE_MAX));
}

void MainWindow::SetImageVisible(bool visible) { Image1View->setVisible(visible); }

void MainWindow::DrawPlaceholder(TBitmap& target) { DrawPlaceholderText(target); }

int32_t MainWindow::PanelWidth() const { return Panel1Frame->width(); }

int32_t MainWindow::PanelHeight() const { return Panel1Frame->height(); }

void MainWindow::SetPanelColor(TColor color) {
    QPalette p = Panel1Frame->palette();
    p.setColor(QPalette::Window, QColorOf(color));
    Panel1Frame->setPalette(p);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Frm.FormResize();
}

// A drop that would do nothing is refused while it hovers, so the cursor shows it.
void MainWindow::AnswerDrag(QDragMoveEvent* event) {
    if (ClassifyDrop(event->mimeData(), Open1Action->isEnabled()).What == FileDrop::Command::None)
        event->ignore();
    else
        TakeDropAction(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

// The command runs after the drop has completed, so that its boxes do not hold up the
// program the file came from.
void MainWindow::dropEvent(QDropEvent* event) {
    const FileDrop drop = ClassifyDrop(event->mimeData(), Open1Action->isEnabled());
    if (drop.What == FileDrop::Command::None || !TakeDropAction(event)) {
        event->ignore();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, drop] {
            if (drop.What == FileDrop::Command::LoadArtIni)
                LoadArtIni(drop.FileName);
            else if (Open1Action->isEnabled())
                LoadPcx(drop.FileName);
        },
        Qt::QueuedConnection);
}

}  // namespace kestrova::app
