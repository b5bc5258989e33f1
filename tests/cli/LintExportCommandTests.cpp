// kestrova-cli lint and export: output, JSON and exit status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliTestSupport.h"
#include "GraphicFormats/FileFormatList.h"

using namespace kestrova;
using kestrova::test::Bytes;

namespace {

// ordered_json keeps keys in the order they were parsed, so Keys gives the program's key order and
// the tests can check that order.
std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class LintExportCommand : public ::testing::Test {
protected:
    void Ini(const std::string& text) { test::WriteFile(Dir / "Art.ini", Bytes(text.begin(), text.end())); }
    // The default frame bytes are a small 8-bit PCX made by test::PcxFile8. A test can pass other
    // bytes, such as test::PcxNotAPicture().
    void Frame(const std::string& name, const Bytes& bytes = test::PcxFile8(2, 2, {1, 1, 1, 1}, {0, 0, 0, 9, 8, 7})) {
        test::WriteFile(Dir / name, bytes);
    }
    // The command name goes first. The arguments are taken by value, so the caller's vector is
    // unchanged.
    test::TRunResult Run(const std::string& command, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), command);
        return test::RunInProcess(arguments);
    }
    std::string Path(const std::string& name) const { return Dir / name; }

    // Members are destroyed in reverse order, so Dir goes before Formats and the program's
    // registry stays in place for each whole test.
    TImageFormatsScope Formats;
    test::TTempDir Dir;
};

// The unit Soldier uses sequence S. The test outputs show ready as frames 0–1, walk as frames 2–4
// and guard as 20000 frames, 0 to 19999.
constexpr const char* Soldier = "[Soldier]\nSequence=S\n[S]\nready=0,2,1\nwalk=2,3,1\nguard=0,20000,1\n";

}  // namespace

// With only frames 0 and 1 on disk, Walk's frames 2–4 are missing and give one error; Guard's size
// gives one warning. --unit limits the check to Soldier. The error makes the exit status 1.
TEST_F(LintExportCommand, LintPrintsEachUnitAndExitsByItsErrors) {
    Ini(Soldier);
    Frame("Soldier 0000.pcx");
    Frame("Soldier 0001.pcx");
    test::TRunResult faulty = Run("lint", {Path("Art.ini"), Dir.Path, "--unit", "Soldier"});
    EXPECT_EQ(faulty.ExitCode, 1) << faulty.Err;
    EXPECT_EQ(faulty.Out,
              "Soldier: 2 frames, 1 error, 1 warning\n"
              "  error missing-frame Walk: frames 2-4\n"
              "  warning huge-range Guard: 20000 frames, 0 to 19999\n");

    // An ini whose only action's frames all exist prints "ok" and exits 0.
    Ini("[Soldier]\nSequence=S\n[S]\nready=0,2,1\n");
    test::TRunResult ok = Run("lint", {Path("Art.ini"), Dir.Path});
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    EXPECT_EQ(ok.Out, "Soldier: 2 frames, ok\n");
    EXPECT_EQ(ok.Err, "");
}

TEST_F(LintExportCommand, LintJsonHasTheDocumentedShape) {
    // Medic's sequence, Nothing, has no section, so it gets a "resolution" error whose text keeps
    // the '\r' characters.
    Ini(std::string(Soldier) + "[Medic]\nSequence=Nothing\n");
    Frame("Soldier 0000.pcx");
    Frame("Soldier 0001.pcx");
    // The upper-case ".PCX" counts as a frame. It shows up below as a case-mismatch error on frame
    // 2.
    Frame("Soldier 0002.PCX");
    Frame("Medic 0000.pcx");
    test::TRunResult r = Run("lint", {Path("Art.ini"), Dir.Path, "--json"});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const auto json = nlohmann::ordered_json::parse(r.Out);
    EXPECT_EQ(Keys(json), std::vector<std::string>{"units"});
    ASSERT_EQ(json["units"].size(), 2u);

    // Medic is at index 0 even though the ini lists it after Soldier.
    const auto& medic = json["units"][0];
    EXPECT_EQ(Keys(medic), (std::vector<std::string>{"unit", "frames", "errors", "warnings", "actions", "problems"}));
    EXPECT_EQ(medic["unit"], "Medic");
    EXPECT_EQ(medic["frames"], 1);
    EXPECT_EQ(medic["errors"], 1);
    EXPECT_EQ(medic["warnings"], 0);
    ASSERT_EQ(medic["problems"].size(), 1u);
    const auto& resolution = medic["problems"][0];
    EXPECT_EQ(Keys(resolution), (std::vector<std::string>{"severity", "kind", "caption", "text"}));
    EXPECT_EQ(resolution["severity"], "error");
    EXPECT_EQ(resolution["kind"], "resolution");
    EXPECT_EQ(resolution["caption"], "Ini Error");
    EXPECT_EQ(resolution["text"], "Error: Sequence [Nothing] Missing\r\rPlaying All Frames");

    const auto& soldier = json["units"][1];
    EXPECT_EQ(soldier["unit"], "Soldier");
    // Soldier has 3 frames on disk. Its 2 errors are missing frames 3 and 4, and the case mismatch
    // on frame 2; the warning is Guard's range.
    EXPECT_EQ(soldier["frames"], 3);
    EXPECT_EQ(soldier["errors"], 2);
    EXPECT_EQ(soldier["warnings"], 1);
    // The actions array has 22 entries, with Walk at index 5 and Guard at index 1.
    ASSERT_EQ(soldier["actions"].size(), 22u);
    const auto& walk = soldier["actions"][5];
    EXPECT_EQ(Keys(walk), (std::vector<std::string>{"index", "action", "first", "last"}));
    EXPECT_EQ(walk["index"], 5);
    EXPECT_EQ(walk["action"], "Walk");
    EXPECT_EQ(walk["first"], 2);
    EXPECT_EQ(walk["last"], 4);
    EXPECT_EQ(soldier["actions"][1]["last"], 19999);

    const auto& problems = soldier["problems"];
    ASSERT_EQ(problems.size(), 3u);
    // Only problems that concern frames carry a "frames" key. The huge-range warning has just
    // severity, kind and action.
    EXPECT_EQ(Keys(problems[0]), (std::vector<std::string>{"severity", "kind", "action", "frames"}));
    EXPECT_EQ(problems[0]["kind"], "missing-frame");
    EXPECT_EQ(problems[0]["action"], "Walk");
    EXPECT_EQ(problems[0]["frames"], nlohmann::json::array({3, 4}));
    EXPECT_EQ(problems[1]["kind"], "case-mismatch");
    EXPECT_EQ(problems[1]["action"], "Walk");
    EXPECT_EQ(problems[1]["frames"], nlohmann::json::array({2}));
    EXPECT_EQ(Keys(problems[2]), (std::vector<std::string>{"severity", "kind", "action"}));
    EXPECT_EQ(problems[2]["severity"], "warning");
    EXPECT_EQ(problems[2]["kind"], "huge-range");
    EXPECT_EQ(problems[2]["action"], "Guard");
}

TEST_F(LintExportCommand, LintFailuresAndWrongUsage) {
    Ini(Soldier);
    Frame("Soldier 0000.pcx");
    struct Case {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Err;
    };
    // Files or folders that cannot be opened exit 1. A missing argument or an unexpected option is
    // a usage error and exits 2. stdout stays empty in every case.
    const std::vector<Case> cases{
        {{Path("none.ini"), Dir.Path}, 1, "error: Cannot open file " + Path("none.ini") + "."},
        {{Path("Art.ini"), Path("none")}, 1, "error: Cannot open folder " + Path("none")},
        {{Path("Art.ini")}, 2, "error: FOLDER is required"},
        {{Path("Art.ini"), Dir.Path, "--frames"}, 2, "error: The following argument was not expected: --frames"},
    };
    for (const Case& c : cases) {
        test::TRunResult r = Run("lint", c.Arguments);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Err;
        EXPECT_EQ(r.ErrFirstLine(), c.Err);
        EXPECT_EQ(r.Out, "");
    }
    // A folder without frame files checks nothing and says so.
    std::filesystem::create_directory(Dir / "empty");
    test::TRunResult empty = Run("lint", {Path("Art.ini"), Path("empty")});
    EXPECT_EQ(empty.ExitCode, 0);
    EXPECT_EQ(empty.ErrFirstLine(), "warning: " + Path("empty") + " holds no frame files");
}

TEST_F(LintExportCommand, ExportWritesWithWarningsAndExitsByItsFailures) {
    // idle1 points at frame 9, which is written below as a file that is not a picture.
    Ini(std::string(Soldier) + "idle1=9,1,1\n");
    Frame("Soldier 0002.pcx");
    Frame("Soldier 0009.pcx", test::PcxNotAPicture());
    const std::string frame = Path("Soldier 0002.pcx");
    // Walk is frames 2–4 and only frame 2 exists. Each missing frame gives one warning, and the
    // export still succeeds, including for the upper-case ".GIF".
    test::TRunResult r = Run("export", {Path("Art.ini"), frame, "--action", "walk", "-o", Path("w.GIF"), "--delay", "80"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err,
              "warning: Soldier 0003.pcx is not listed: the Missing Frame placeholder takes its place\n"
              "warning: Soldier 0004.pcx is not listed: the Missing Frame placeholder takes its place\n");
    EXPECT_EQ(Dir.Files(), (std::vector<std::string>{"Art.ini", "Soldier 0002.pcx", "Soldier 0009.pcx", "w.GIF"}));

    struct Case {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Err;
    };
    // Each failure is checked by the start of the first stderr line only. Usage problems exit 2;
    // the unreadable frame 9 exits 1.
    const std::vector<Case> cases{
        {{"--action", "Jump", "-o", Path("a.gif")}, 2, "error: --action: unknown action: Jump"},
        {{"--action", "Guard", "-o", Path("a.gif")}, 2,
         "error: Guard has 20000 frames in one loop (0 to 19999); at most 10000 can be exported"},
        {{"--action", "Idle1", "-o", Path("a.webp")}, 1,
         "error: Soldier 0009.pcx: The frame holds no picture"},
        {{"--action", "Walk", "-o", Path("a.bmp")}, 2, "error: -o: OUT must end in .gif, .webp or .png: " + Path("a.bmp")},
        {{"--action", "Walk", "-o", Path("a.png"), "--magnify", "3"}, 2, "error: --magnify: 3 not in {1,2,4}"},
        {{"--action", "Walk", "-o", Path("a.png"), "--columns", "0"}, 2,
         "error: --columns: Value 0 not in range 1 to 2147483647"},
        {{"--action", "Walk"}, 2, "error: -o is required"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{Path("Art.ini"), frame};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        test::TRunResult failed = Run("export", arguments);
        EXPECT_EQ(failed.ExitCode, c.ExitCode) << c.Err;
        EXPECT_EQ(failed.ErrFirstLine().substr(0, c.Err.size()), c.Err);
    }
    // The folder still holds 4 files after all these runs, so no failed case left an output file.
    EXPECT_EQ(Dir.Files().size(), 4u) << "a failed export writes nothing";
}

// These run the built program as a separate process. Help goes to stdout with exit 0. The exit
// status is 1 for missing files and 2 for an unknown action.
TEST(LintExportProgram, HelpTellsTheOptionsAndTheProgramsExitStatus) {
    test::TRunResult lintHelp = test::RunProgram({"lint", "--help"});
    EXPECT_EQ(lintHelp.ExitCode, 0);
    for (const char* text : {"ART_INI", "FOLDER", "--unit", "--json", "missing-frame", "Exit status 0"})
        EXPECT_NE(lintHelp.Out.find(text), std::string::npos) << text;
    test::TRunResult exportHelp = test::RunProgram({"export", "--help"});
    EXPECT_EQ(exportHelp.ExitCode, 0);
    for (const char* text : {"FRAME_FILE", "--action", "-o", "--magnify", "--delay", "--columns", ".webp"})
        EXPECT_NE(exportHelp.Out.find(text), std::string::npos) << text;
    EXPECT_EQ(test::RunProgram({"lint", "/nonexistent/Art.ini", "/nonexistent"}).ExitCode, 1);
    EXPECT_EQ(test::RunProgram({"export", "a.ini", "b.pcx", "--action", "Jump", "-o", "x.gif"}).ExitCode, 2);
}
