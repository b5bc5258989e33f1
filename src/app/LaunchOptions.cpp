#include "LaunchOptions.h"

namespace kestrova::app {
namespace {

LaunchOptions WrongUsage(std::string problem) {
    LaunchOptions options;
    options.What = LaunchOptions::Action::WrongUsage;
    options.Problem = std::move(problem);
    return options;
}

}  // namespace

const char* UsageText() {
    return "Usage: kestrova [ART_INI [FRAME_FILE]]\n"
           "       kestrova --demo\n"
           "       kestrova --help\n"
           "\n"
           "Plays the animations of a game unit drawn as numbered PCX frames.\n"
           "  ART_INI     run \"Load Art.ini\" with this file in place of its dialog\n"
           "  FRAME_FILE  then run \"Load PCX\" with this frame file in place of its dialog\n"
           "  --demo      the same with the demo unit that comes with the program\n"
           "  --help      show this text\n";
}

LaunchOptions ParseLaunchOptions(const std::vector<std::string>& arguments, const std::string& programFolder) {
    LaunchOptions options;
    std::vector<std::string> files;
    bool demo = false, optionsEnded = false;
    for (const std::string& a : arguments) {
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            options.What = LaunchOptions::Action::Help;
        } else if (a == "--demo") {
            demo = true;
        } else {
            return WrongUsage("unknown option " + a);
        }
    }
    if (options.What == LaunchOptions::Action::Help) return options;
    if (files.size() > 2) return WrongUsage("too many files");
    if (demo && !files.empty()) return WrongUsage("--demo takes no files");
    if (demo) {
        const std::string folder = (programFolder.empty() ? std::string(".") : programFolder) + "/" + DemoFolder + "/";
        options.ArtIni = folder + DemoArtIni;
        options.FrameFile = folder + DemoFrameFile;
        return options;
    }
    if (!files.empty()) options.ArtIni = files[0];
    if (files.size() > 1) options.FrameFile = files[1];
    return options;
}

}  // namespace kestrova::app
