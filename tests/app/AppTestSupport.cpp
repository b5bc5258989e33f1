/*
 * Prepares Qt for the app tests and supplies helpers for them. A global gtest environment creates
 * one offscreen QApplication before any test and points its settings at a per-process scratch
 * folder. BoxWatcher and AnswerNextModalWidget answer modal widgets by polling the active modal
 * widget on 10 ms timers. Because those timers fire only while events are processed, a test must
 * run the event loop, through RunEvents or a modal dialog's own loop, for any answer to happen.
 * TempFolder, WriteText and DemoPath provide scratch folders and input files.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSettings>
#include <atomic>
#include <fstream>
#include <memory>

#include "GraphicFormats/FileFormatList.h"

namespace kestrova::test {
namespace {

// The window remembers folders and files per user: the tests keep theirs under a name and a
// folder of their own, never in the real user's settings.
class QtEnvironment : public ::testing::Environment {
public:
    // The environment variables are set before the QApplication exists, because Qt chooses its
    // platform plugin when the application is constructed.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        SettingsFolder = std::filesystem::temp_directory_path() /
                         ("kestrova-app-settings-" + std::to_string(QCoreApplication::applicationPid()));
        // Clears what an earlier run under the same process id may have left.
        std::filesystem::remove_all(SettingsFolder);
        std::filesystem::create_directories(SettingsFolder);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(SettingsFolder.string()));
        RegisterImageFormats();
        // Static because QApplication keeps references to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "appTests";
        static char* argv[] = {name, nullptr};
        Application = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("KestrovaTests"));
        QCoreApplication::setApplicationName(QStringLiteral("appTests"));
        const QString folder = QString::fromStdString(SettingsFolder.string());
        // With the organisation and application names set, QSettings in both formats is redirected
        // into the scratch folder, away from the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    void TearDown() override {
        // The application goes before the image formats are unregistered, the reverse of SetUp's
        // order. A failed folder removal is ignored rather than thrown.
        Application.reset();
        UnregisterImageFormats();
        std::error_code ignored;
        std::filesystem::remove_all(SettingsFolder, ignored);
    }

private:
    std::unique_ptr<QApplication> Application;
    std::filesystem::path SettingsFolder;
};

// gtest owns the environments it is given.
const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// Polls every 10 ms from construction. The lambda captures this, and the timer dies with the
// watcher, so polling stops with it.
BoxWatcher::BoxWatcher(int holdMs) : HoldMs(holdMs) {
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
    Timer.start();
}

void BoxWatcher::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // A new box restarts the hold clock, so each box stays open for HoldMs before it is answered.
    if (box != Current) {
        Current = box;
        OpenedAt = QDateTime::currentMSecsSinceEpoch();
    }
    if (QDateTime::currentMSecsSinceEpoch() - OpenedAt < HoldMs) return;
    // The box is recorded before Ok is clicked, while its caption, text, icon and parent are still
    // readable.
    Boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                     box->parentWidget() != nullptr});
    // Reset so that a later box at the same address counts as new.
    Current = nullptr;
    box->button(QMessageBox::Ok)->click();
}

DemoWindow::DemoWindow() {
    window.show();
    BoxWatcher boxes;
    window.RunCommands(DemoPath("Art.ini").string(), DemoPath("Soldier 0000.pcx").string());
    // gtest builds the streamed message only when the expectation fails, so front() is reached
    // only when at least one box was seen.
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes.front().Text;
}

void DemoWindow::Pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt reserves for user interaction, so
    // the signal is emitted by hand to mimic the user.
    emit box->activated(index);
}

void AnswerNextModalWidget(std::function<bool(QWidget*)> answer) {
    // Parented to the application and freed with deleteLater. It polls until answer accepts a
    // visible modal widget or 10 seconds pass, whichever comes first. A false return means the
    // widget was not the one wanted, so polling goes on.
    auto* poll = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool answered = modal && modal->isVisible() && answer(modal);
        if (!answered && clock->elapsed() < 10000) return;
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

// A default QSettings uses the organisation and application names set above, so only the tests'
// scratch store is cleared.
void ClearSettings() { QSettings().clear(); }

std::filesystem::path DemoPath(const std::string& name) { return std::filesystem::path(KESTROVA_DEMO_DIR) / name; }

TempFolder::TempFolder() {
    // Process id plus a counter shared by every TempFolder keeps names unique within a run and
    // across concurrent runs.
    static std::atomic<int> counter{0};
    Folder = std::filesystem::temp_directory_path() /
             ("kestrova-app-" + std::to_string(QApplication::applicationPid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode writes the text unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

void RunEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace kestrova::test
