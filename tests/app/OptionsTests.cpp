// The program's command line and the dialogs' file-type lists.
#include <gtest/gtest.h>

#include "FileFilters.h"
#include "LaunchOptions.h"

namespace kestrova::app {
namespace {

// Each case gives the arguments after the program name, with "/opt/k" as the program's folder.
// "--demo" turns into that folder's demo Art.ini and first frame. "--" ends option reading, so
// "-odd.ini" is taken as a file, and a lone "-" is a file name too. A third file, a file after
// "--demo" or an unknown option is wrong usage, while "-h" wins even after a file.
TEST(LaunchOptionsTest, ReadsFilesDemoAndHelp) {
    using A = LaunchOptions::Action;
    struct Case {
        std::vector<std::string> Arguments;
        A What;
        std::string ArtIni, FrameFile;
    };
    const std::vector<Case> cases{
        {{}, A::Run, "", ""},
        {{"art.ini"}, A::Run, "art.ini", ""},
        {{"art.ini", "Soldier 0000.pcx"}, A::Run, "art.ini", "Soldier 0000.pcx"},
        {{"--demo"}, A::Run, "/opt/k/demo/Art.ini", "/opt/k/demo/Soldier 0000.pcx"},
        {{"--help"}, A::Help, "", ""},
        {{"a", "-h"}, A::Help, "", ""},
        {{"--", "-odd.ini"}, A::Run, "-odd.ini", ""},
        {{"-"}, A::Run, "-", ""},
        {{"a", "b", "c"}, A::WrongUsage, "", ""},
        {{"--demo", "a"}, A::WrongUsage, "", ""},
        {{"--play"}, A::WrongUsage, "", ""},
    };
    // The cases run on one parser call each, so no state is carried from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Arguments));
        const LaunchOptions o = ParseLaunchOptions(c.Arguments, "/opt/k");
        EXPECT_EQ(o.What, c.What);
        EXPECT_EQ(o.ArtIni, c.ArtIni);
        EXPECT_EQ(o.FrameFile, c.FrameFile);
        // A Problem text is expected exactly for WrongUsage, so Run and Help must both leave it
        // empty.
        EXPECT_EQ(o.Problem.empty(), c.What != A::WrongUsage);
    }
}

TEST(FileFiltersTest, TurnsLabelPatternPairsIntoQtFilters) {
    // Each label|pattern pair becomes "label (patterns)", with the semicolons between patterns
    // turned into spaces. A label that already ends in its own patterns in brackets gets them
    // once, not twice.
    EXPECT_EQ(QtNameFilters("Art.ini|art*.ini"), QStringList{"Art.ini (art*.ini)"});
    EXPECT_EQ(QtNameFilters("All (*.pcx;*.tga)|*.pcx;*.tga|PCX image (*.pcx)|*.pcx|Targa (*.tga)|*.tga"),
              (QStringList{"All (*.pcx *.tga)", "PCX image (*.pcx)", "Targa (*.tga)"}));
    // Brackets that are not the pair's patterns stay in the label; pairs without patterns go.
    EXPECT_EQ(QtNameFilters("Image (old)|*.img|Nothing||Odd"), QStringList{"Image (old) (*.img)"});
    // An empty string gives no filters at all, not one empty entry.
    EXPECT_TRUE(QtNameFilters("").isEmpty());
}

}  // namespace
}  // namespace kestrova::app
