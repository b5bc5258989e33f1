#pragma once
// The command line of kestrova:
//   kestrova [ART_INI [FRAME_FILE]]   "Load Art.ini" with ART_INI, then "Load PCX" with
//                                     FRAME_FILE, in place of their dialogs
//   kestrova --demo                   the same with the demo unit beside the program
//   kestrova --help
#include <string>
#include <vector>

namespace kestrova::app {

struct LaunchOptions {
    enum class Action { Run, Help, WrongUsage };
    Action What = Action::Run;
    std::string ArtIni;     // empty: no "Load Art.ini" at start
    std::string FrameFile;  // empty: no "Load PCX" at start
    std::string Problem;    // what is wrong, for WrongUsage
};

// The folder of the demo unit, relative to the program's folder.
inline constexpr const char* DemoFolder = "demo";
inline constexpr const char* DemoArtIni = "Art.ini";
inline constexpr const char* DemoFrameFile = "Soldier 0000.pcx";

// `arguments` excludes the program name. `programFolder` locates the demo unit.
LaunchOptions ParseLaunchOptions(const std::vector<std::string>& arguments, const std::string& programFolder);
const char* UsageText();

}  // namespace kestrova::app
