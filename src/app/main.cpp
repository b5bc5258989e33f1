// kestrova: the animator window.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "GraphicFormats/FileFormatList.h"
#include "LaunchOptions.h"
#include "MainWindow.h"
#include "MessageBoxes.h"

namespace {

// The folder of the running program, where the demo unit lies.
std::string ProgramFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) exe = std::filesystem::absolute(argv0, error);
    return exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova::app;
    // The whole command line is ours, and read before the window system starts, so that
    // --help and wrong usage work without a display. Qt takes its settings from the
    // environment (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const LaunchOptions options = ParseLaunchOptions(arguments, ProgramFolder(argv[0]));
    if (options.What == LaunchOptions::Action::WrongUsage) {
        std::fprintf(stderr, "kestrova: %s\n\n%s", options.Problem.c_str(), UsageText());
        return 2;
    }
    if (options.What == LaunchOptions::Action::Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }

    kestrova::TImageFormatsScope formats;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName(ApplicationTitle);  // settings in ~/.config/Kestrova/Kestrova.conf
    QApplication::setDesktopFileName("kestrova");
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/kestrova-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    InstallMessageBoxHook();
    MainWindow window;
    window.show();
    // The commands run inside the event loop, as if chosen from the menu.
    QTimer::singleShot(0, &window, [&window, &options] { window.RunCommands(options.ArtIni, options.FrameFile); });
    return application.exec();
}
