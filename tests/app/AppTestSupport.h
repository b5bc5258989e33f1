#pragma once
// The Qt tests run on the offscreen platform with the image formats registered. BoxWatcher
// answers the modal boxes a command opens and records what they showed.
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MainWindow.h"

class QComboBox;

namespace kestrova::test {

struct SeenBox {
    std::string Caption;
    std::string Text;
    QMessageBox::Icon Icon;
    bool HasParent;
};

// While it lives, closes every message box that opens (after `holdMs` of being open) and
// records it.
class BoxWatcher {
public:
    explicit BoxWatcher(int holdMs = 0);
    std::vector<SeenBox> Boxes;

private:
    void Poll();
    QTimer Timer;
    int HoldMs;
    QMessageBox* Current = nullptr;
    qint64 OpenedAt = 0;
};

// A shown window playing the demo unit, "Ready" selected; no box may open.
struct DemoWindow {
    DemoWindow();
    // The user picks an item of a selector.
    void Pick(QComboBox* box, int index);
    app::MainWindow window;
};

// Runs `answer` on the next modal dialog that is a T, once it shows; the answer accepts or
// rejects it. Other modal widgets are left to other watchers.
void AnswerNextModalWidget(std::function<bool(QWidget*)> answer);
template <typename T>
void AnswerNextModal(std::function<void(T*)> answer) {
    AnswerNextModalWidget([answer](QWidget* widget) {
        auto* dialog = dynamic_cast<T*>(widget);
        if (dialog) answer(dialog);
        return dialog != nullptr;
    });
}

// Forgets what the window remembered (the tests' own settings, in a scratch folder).
void ClearSettings();

// The demo unit drawn into the build tree.
std::filesystem::path DemoPath(const std::string& name);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return Folder; }
    std::string operator/(const std::string& name) const { return (Folder / name).string(); }

private:
    std::filesystem::path Folder;
};

void WriteText(const std::filesystem::path& path, const std::string& text);

// Runs the event loop for about `ms` milliseconds.
void RunEvents(int ms);

}  // namespace kestrova::test
