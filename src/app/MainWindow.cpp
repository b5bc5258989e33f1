#include "MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "BitmapImage.h"
#include "FileFilters.h"
#include "FrameView.h"
#include "MessageBoxes.h"
#include "PictureOpenDialog.h"
#include "Placeholder.h"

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

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), Frm(*this) {
    setWindowTitle(ApplicationTitle);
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

    resize(ClientWidth, menuBar()->sizeHint().height() + Panel1Height + Panel2Height + StatusBarHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Frm.FormCreate();
}

MainWindow::~MainWindow() { frametimer.stop(); }

void MainWindow::BuildMenu() {
    QMenu* file1 = menuBar()->addMenu(QStringLiteral("File"));
    Open1Action = file1->addAction(QStringLiteral("Load PCX"), this, [this] { Frm.Open1Click(); });
    LoadIni1Action = file1->addAction(QStringLiteral("Load Art.ini"), this, [this] { Frm.LoadIni1Click(); });
    file1->addSeparator();
    Exit1Action = file1->addAction(QStringLiteral("Exit"), this, [this] { Frm.Exit1Click(); });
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
    connect(ActionBox, &QComboBox::activated, this, [this] { Frm.ComboBoxEx1Change(); });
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
    if (!artIni.empty()) {
        AnswerNextDialog(artIni);
        Frm.LoadIni1Click();
        NextAnswer.reset();
    }
    if (!frameFile.empty() && Open1Action->isEnabled()) {
        AnswerNextDialog(frameFile);
        Frm.Open1Click();
        NextAnswer.reset();
    }
}

std::optional<std::string> MainWindow::TakeAnswer() {
    std::optional<std::string> answer = std::move(NextAnswer);
    NextAnswer.reset();
    return answer;
}

bool MainWindow::ExecuteOpenDialog(const std::string& filter, std::string& fileName) {
    if (std::optional<std::string> answer = TakeAnswer()) {
        fileName = *answer;
        return true;
    }
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

bool MainWindow::ExecuteOpenPictureDialog(const std::string& filter, std::string& fileName) {
    if (std::optional<std::string> answer = TakeAnswer()) {
        fileName = *answer;
        return true;
    }
    PictureOpenDialog dialog(filter, this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

void MainWindow::ShowMessageBox(const std::string& caption, const std::string& text) {
    ShowPlainBox(caption, text);
}

void MainWindow::ShowErrorBox(const std::string& text) { ShowDefaultErrorBox(text); }

void MainWindow::Close() { close(); }

void MainWindow::SetLoadPcxEnabled(bool enabled) { Open1Action->setEnabled(enabled); }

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
            if (generation == TimerGeneration && frametimer.isActive()) Frm.frametimerTimer();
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

}  // namespace kestrova::app
