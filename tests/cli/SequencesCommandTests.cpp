// kestrova-cli sequences: the animator's handlers driven headless, line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include "CliTestSupport.h"
#include "GraphicFormats/FileFormatList.h"
#include "cli/HeadlessView.h"

using namespace kestrova;
using kestrova::test::Bytes;
using kestrova::test::RunInProcess;
using kestrova::test::RunProgram;

namespace {

// These are the names of slots 1 to 21 in order; slot 0, Ready, is written separately by
// `SlotLines`.
const char* const DefaultSlots[] = {"Guard", "Prone", "Down", "Crawl", "Walk", "Up", "Idle1", "Idle2", "Die1", "Die2",
                                    "Die3", "Die4", "Die5", "FireUp", "FireProne", "Paradrop", "Cheer", "Panic",
                                    "Deployed", "DeployedFire", "Undeploy"};

// The 22 slot lines: slot 0 as given, the others all `rest`.
std::vector<std::string> SlotLines(const std::string& ready, const std::string& rest) {
    std::vector<std::string> lines{"slot 0 Ready " + ready};
    // Slot i takes `DefaultSlots[i - 1]`, since the array starts at slot 1.
    for (int i = 1; i < 22; ++i) lines.push_back("slot " + std::to_string(i) + " " + DefaultSlots[i - 1] + " " + rest);
    return lines;
}

// Join concatenates the groups of expected lines in the order given.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Works in a scratch folder, so that ART_INI and FRAME_FILE can be given relative to it.
class SequencesCommand : public ::testing::Test {
protected:
    // The working folder moves into the scratch folder here and is restored in the destructor
    // body. That runs before `Dir` is destroyed, so the folder is no longer current when it is
    // removed.
    SequencesCommand() : Previous(std::filesystem::current_path()) { std::filesystem::current_path(Dir.Path); }
    ~SequencesCommand() override { std::filesystem::current_path(Previous); }

    // Art.ini is written in the scratch folder, which is the current one.
    void Ini(const std::string& text) { test::WriteFile("Art.ini", Bytes(text.begin(), text.end())); }
    // Each frame is a width x height 8-bit PCX filled with index 1, with a two-entry palette:
    // black, then (200,100,50).
    void Frame(const std::string& name, int width, int height) {
        test::WriteFile(name, test::PcxFile8(width, height, Bytes(static_cast<size_t>(width * height), 1),
                                             Bytes{0, 0, 0, 200, 100, 50}));
    }
    // "sequences" is put first and the command runs inside this process, so relative paths resolve
    // against the scratch folder.
    test::TRunResult Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "sequences");
        return RunInProcess(arguments);
    }

    TImageFormatsScope Formats;
    test::TTempDir Dir;
    std::filesystem::path Previous;
};

// The [Soldier] unit points at SoldierSeq, whose ready and walk entries are three numbers each;
// slots print them as given.
constexpr const char* Unit = "[Soldier]\nSequence=SoldierSeq\n[SoldierSeq]\nready=0,3,1\nwalk=5,2,1\n";
// This state line is printed once the timer is running.
const std::string Playing = "state timer=on action=enabled magnify=enabled loadpcx=enabled";

}  // namespace

// The output order is: the start state, the image count, the Ready range, the 22 slots, then the
// playing state and one line per tick. Ready is 0,3,1, so range 0 2; ticks show frames 1, 2, then
// wrap to 0, which has no file, then 1 again. The boxes sit at 195 - w/2, 95 - h/2. For example,
// 12x9 magnified by 2 is 24x18, at 195-12 = 183, 95-9 = 86. The missing frame draws 64x64
// magnified to 128x128, at 131,31.
TEST_F(SequencesCommand, PrintsCommandsSlotsStatesAndTicksInOrder) {
    Ini(Unit);
    std::filesystem::create_directory("units");
    Frame("units/Soldier 0001.pcx", 12, 9);
    Frame("units/Soldier 0002.pcx", 400, 3);
    test::TRunResult r = Run({"Art.ini", "units/Soldier 0001.pcx", "--ticks", "4", "--magnify", "2"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> slots = SlotLines("0 3 1", "0 1 1");
    // Index 5 is Walk, which is `DefaultSlots[4]`, and takes walk=5,2,1.
    slots[5] = "slot 5 Walk 5 2 1";
    EXPECT_EQ(r.OutLines(),
              Join({{"state timer=off action=disabled magnify=disabled loadpcx=enabled", "status 1 \"Images: 2\"",
                     "range 0 2"},
                    slots,
                    {Playing, "tick 1 1 found \"Soldier 0001\" 24x18 183,86",
                     "tick 2 2 found \"Soldier 0002\" 800x6 -205,92", "tick 3 0 missing \"Soldier 0000\" 128x128 131,31",
                     "tick 4 1 found \"Soldier 0001\" 24x18 183,86"}}))
        << r.Out;
}

// Action names match without regard to case. Picking Ready, already selected, still prints its
// range. The lines are the three start lines, 22 slots, then lines from the pick and two ticks;
// indexes 26 to 28 hold the range, the playing state and the first tick.
TEST_F(SequencesCommand, PickingAnActionRunsTheChangeHandlerEvenWhenAlreadySelected) {
    Ini(Unit);
    Frame("Soldier 0005.pcx", 2, 2);
    for (const char* action : {"WALK", "ready"}) {
        test::TRunResult r = Run({"Art.ini", "Soldier 0005.pcx", "--action", action, "--ticks", "2"});
        const std::vector<std::string> lines = r.OutLines();
        ASSERT_EQ(lines.size(), 3u + 22u + 1u + 2u + 2u) << r.Out;
        const bool walk = std::string(action) == "WALK";
        EXPECT_EQ(lines[26], walk ? "range 5 6" : "range 0 2");
        EXPECT_EQ(lines[27], Playing);
        // Walk is 5,2,1, so range 5 6 and the first tick moves to frame 6. Only Soldier 0005
        // exists, so the 64x64 box is drawn at 195-32 = 163, 95-32 = 63.
        EXPECT_EQ(lines[28], walk ? "tick 1 6 missing \"Soldier 0006\" 64x64 163,63"
                                  : "tick 1 1 missing \"Soldier 0001\" 64x64 163,63");
    }
}

// The ini has only [Tank], so looking up [Soldier] fails. The box text is printed quoted, with its
// carriage returns escaped. Every frame then plays (range 0 0 for the one image), the action pick
// stays disabled so `--action Walk` changes nothing, and magnify 4 turns 2x2 into 8x8 at 191,91.
TEST_F(SequencesCommand, AMissingSequenceBoxIsEscapedAndDisablesTheActionPick) {
    Ini("[Tank]\nSequence=\"Tank\\Seq\"\n");
    Frame("Soldier 0000.pcx", 2, 2);
    test::TRunResult r = Run({"Art.ini", "Soldier 0000.pcx", "--action", "Walk", "--ticks", "1", "--magnify", "4"});
    EXPECT_EQ(r.OutLines(),
              Join({{"state timer=off action=disabled magnify=disabled loadpcx=enabled", "status 1 \"Images: 1\"",
                     "box \"Ini Error\" \"Error: Reference [Soldier] Missing\\r\\rPlaying All Frames\""},
                    {"range 0 0"},
                    SlotLines("0 1 1", "0 0 0"),
                    {"state timer=on action=disabled magnify=enabled loadpcx=enabled",
                     "tick 1 0 found \"Soldier 0000\" 8x8 191,91"}}))
        << r.Out;
    // `Quoted` wraps the text in double quotes and escapes the double quote, backslash, CR and LF;
    // a tab stays as it is.
    EXPECT_EQ(cli::THeadlessView::Quoted("a\"b\\c\r\nd\t"), "\"a\\\"b\\\\c\\r\\nd\t\"");
}

// Soldier 0002.pcx is only two bytes, so decoding it fails. An error line comes first, then the
// tick reports "failed" with the name and size of the frame still shown (0001, 4x2 at 193,94).
TEST_F(SequencesCommand, AFailedFramePrintsItsErrorThenTheTickAsLeft) {
    Ini(Unit);
    Frame("Soldier 0001.pcx", 4, 2);
    test::WriteFile("Soldier 0002.pcx", Bytes{10, 5});
    test::TRunResult r = Run({"Art.ini", "Soldier 0001.pcx", "--ticks", "2"});
    ASSERT_EQ(r.ExitCode, 0);
    const std::vector<std::string> lines = r.OutLines();
    ASSERT_EQ(lines.size(), 3u + 22u + 1u + 3u) << r.Out;
    EXPECT_EQ(lines[26], "tick 1 1 found \"Soldier 0001\" 4x2 193,94");
    EXPECT_EQ(lines[27].rfind("error \"", 0), 0u) << lines[27];
    EXPECT_EQ(lines[28], "tick 2 2 failed \"Soldier 0001\" 4x2 193,94");
}

TEST_F(SequencesCommand, FailedCommandsStillPrintTheirSlotsAndStatesButNoTicks) {
    // guard=1,2 lacks its third number. The empty value raises the integer error, and slot 1 shows
    // 1 2 0. Picking Guard then prints two states with the timer still off and no ticks.
    Ini(std::string(Unit) + "guard=1,2\n");
    Frame("Soldier 0000.pcx", 2, 2);
    test::TRunResult r = Run({"Art.ini", "Soldier 0000.pcx", "--ticks", "3", "--action", "Guard"});
    EXPECT_EQ(r.ExitCode, 0);
    std::vector<std::string> slots = SlotLines("0 3 1", "0 0 0");
    slots[1] = "slot 1 Guard 1 2 0";
    EXPECT_EQ(r.OutLines(),
              Join({{"state timer=off action=disabled magnify=disabled loadpcx=enabled", "status 1 \"Images: 1\"",
                     "error \"'' is not a valid integer value.\""},
                    slots,
                    {"state timer=off action=enabled magnify=disabled loadpcx=enabled",
                     "state timer=off action=enabled magnify=disabled loadpcx=enabled"}}))
        << r.Out;

    // No Tank frames can be found, so a File Error box is shown, every slot is zero and the timer
    // stays off.
    r = Run({"Art.ini", "Tank 0000.pcx", "--ticks", "3"});
    EXPECT_EQ(r.OutLines(), Join({{"state timer=off action=disabled magnify=disabled loadpcx=enabled",
                                   "box \"File Error\" \"Error: Missing Files\""},
                                  SlotLines("0 0 0", "0 0 0"),
                                  {"state timer=off action=disabled magnify=disabled loadpcx=enabled"}}));

    // An ini that cannot be opened gives one error line and a fully disabled state, yet exit
    // status 0.
    r = Run({"nope.ini", "Soldier 0000.pcx", "--ticks", "3", "--action", "Walk"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.OutLines(), (std::vector<std::string>{"error \"Cannot open file nope.ini.\"",
                                                      "state timer=off action=disabled magnify=disabled loadpcx=disabled"}));
}

// Missing operands, the unknown action Jump, magnify 3, and a negative or non-numeric tick count
// are all wrong usage.
TEST(SequencesUsage, WrongUsageIsExitStatusTwo) {
    for (std::vector<std::string> args : {std::vector<std::string>{"sequences"}, {"sequences", "Art.ini"},
                                          {"sequences", "a", "b", "--action", "Jump"},
                                          {"sequences", "a", "b", "--magnify", "3"},
                                          {"sequences", "a", "b", "--ticks", "-1"},
                                          {"sequences", "a", "b", "--ticks", "x"}}) {
        test::TRunResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 2) << args.back();
        EXPECT_EQ(r.Out, "") << args.back();
        EXPECT_EQ(r.ErrFirstLine().rfind("error: ", 0), 0u) << r.Err;
    }
}
