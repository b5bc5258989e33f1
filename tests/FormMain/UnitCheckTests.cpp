// The unit check: each unit's "Load PCX" run by TFrmMain itself, each action's loop against
// the listing, and every frame file decoded once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AnimatorFixture.h"
#include "FormMain/FrameLoading.h"
#include "FormMain/FrameNames.h"
#include "FormMain/UnitCheck.h"
#include "GraphicFormats/FileFormatList.h"
#include "Platform/Exceptions.h"
#include "support/PcxBuilder.h"
#include "support/TempDir.h"

namespace kestrova::test {
namespace {

const Bytes GreyRamp = [] {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    return palette;
}();

// Builds an 8-bit PCX whose every pixel is index 7, 4×3 with GreyRamp by default, so all files
// made through AddFrames agree in size and palette; the size-mismatch and palette-mismatch cases
// pass a different size or palette to break that.
Bytes Frame(int width = 4, int height = 3, const Bytes& palette = GreyRamp) {
    return PcxFile8(width, height, Bytes(static_cast<size_t>(width * height), 7), palette);
}

// A scratch folder with an Art.ini and frame files, checked as `lint` checks it.
class UnitFolder {
public:
    void Ini(const std::string& text) { WriteFile(Dir / "Art.ini", Bytes(text.begin(), text.end())); }
    void Add(const std::string& name, const Bytes& bytes = Frame()) { WriteFile(Dir / name, bytes); }
    // Writes frames first to first + count - 1, so AddFrames("Soldier", 0, 4) writes the canonical
    // names for 0, 1, 2 and 3, spelt the way the window's frame numbering spells them.
    void AddFrames(const std::string& base, int first, int count) {
        for (int i = first; i < first + count; ++i) Add(base + " " + TFrmMain::FrameNumberText(uint32_t(i)) + ".pcx");
    }
    // With no unit names, CheckUnits takes every unit found among the folder's frame files, as the
    // byte-order test below shows.
    TLintReport Check(const std::vector<std::string>& units = {}) const {
        return CheckUnits((Dir / "Art.ini").string(), Dir.Path.string(), units);
    }
    // Fails the test unless exactly one report comes back; at(0) throws rather than reading past
    // an empty list.
    TUnitReport CheckOne(const std::string& unit = "Soldier") const {
        TLintReport report = Check({unit});
        EXPECT_EQ(report.Units.size(), 1u);
        return report.Units.at(0);
    }

    TImageFormatsScope Formats;
    TTempDir Dir;
};

// The ini points [Soldier] at [SoldierSeq], and each keys line becomes an action key there, e.g.
// "walk=1,4,1" for frames 1 to 4.
std::string Sequence(const std::string& keys) { return "[Soldier]\nSequence=SoldierSeq\n[SoldierSeq]\n" + keys; }

// Every key at one frame: ready and all absent keys show frame 0.
const std::string OneFrame = Sequence("ready=0,1,1\n");

// Caption and Text default to empty, so a case that lists only kind, action and frames also
// requires the found problem to carry empty caption and text; Action -1 marks a problem tied to no
// action.
struct TExpected {
    LintKind Kind;
    int Action;
    std::vector<uint32_t> Frames;
    std::string Caption = "";
    std::string Text = "";
};

// Problems are matched in order, not as a set; a count mismatch prints the whole report and stops
// this helper, because ASSERT returns from the function.
void ExpectProblems(const TUnitReport& unit, const std::vector<TExpected>& expected, const std::string& label) {
    ASSERT_EQ(unit.Problems.size(), expected.size()) << label << "\n" << LintReportText({{unit}});
    for (size_t i = 0; i < expected.size(); ++i) {
        const TLintProblem& p = unit.Problems[i];
        const TExpected& e = expected[i];
        EXPECT_EQ(p.Kind, e.Kind) << label << " #" << i;
        EXPECT_EQ(p.Action, e.Action) << label << " #" << i;
        EXPECT_EQ(p.Frames, e.Frames) << label << " #" << i;
        EXPECT_EQ(p.Caption, e.Caption) << label << " #" << i;
        EXPECT_EQ(p.Text, e.Text) << label << " #" << i;
    }
}

}  // namespace

// One small folder per kind of problem.
TEST(UnitCheck, EachKindOfProblemIsFoundInItsOwnFolder) {
    struct Case {
        const char* Label;
        std::string Ini;
        std::function<void(UnitFolder&)> Files;
        std::vector<TExpected> Problems;
    };
    // Actions are identified by index, so the expected problems look the Walk index up by caption
    // instead of fixing a number.
    const int Walk = FindActionByCaption("Walk");
    const std::vector<Case> cases{
        {"clean", Sequence("ready=0,2,1\nwalk=2,2,1\n"), [](UnitFolder& f) { f.AddFrames("Soldier", 0, 4); }, {}},
        {"missing-frame", Sequence("ready=0,1,1\nwalk=1,4,1\n"), [](UnitFolder& f) { f.AddFrames("Soldier", 0, 3); },
         {{LintKind::MissingFrame, Walk, {3, 4}}}},
        // The window shows the placeholder for the upper-case name and for the extra zero.
        {"case-mismatch", Sequence("ready=0,1,1\nwalk=1,3,1\n"),
         [](UnitFolder& f) {
             f.AddFrames("Soldier", 0, 2);
             f.Add("Soldier 0002.PCX");
             f.Add("soldier 00003.pcx");
         },
         {{LintKind::CaseMismatch, Walk, {2, 3}}}},
        {"huge-range", Sequence("ready=0,1,1\nwalk=0,10001,1\n"), [](UnitFolder& f) { f.AddFrames("Soldier", 0, 1); },
         {{LintKind::HugeRange, Walk, {}}}},
        {"a loop of exactly 10000 frames is enumerated", Sequence("ready=0,1,1\nwalk=0,10000,1\n"),
         [](UnitFolder& f) { f.AddFrames("Soldier", 0, 1); }, {{LintKind::MissingFrame, Walk, [] {
              // walk=0,10000 covers frames 0 to 9999 and only frame 0 exists, so the 9999 numbers
              // 1 to 9999 are missing; 10001 frames is instead reported as HugeRange with no frame
              // list.
              std::vector<uint32_t> frames;
              for (uint32_t n = 1; n < 10000; ++n) frames.push_back(n);
              return frames;
          }()}}},
        {"size-mismatch", OneFrame,
         [](UnitFolder& f) {
             // Frame 1 is 5×3 against the 4×3 of the others; OneFrame only plays frame 0, so
             // frames 1 and 2 are also reported unused.
             f.AddFrames("Soldier", 0, 3);
             f.Add("Soldier 0001.pcx", Frame(5, 3));
         },
         {{LintKind::SizeMismatch, -1, {1}}, {LintKind::UnusedFrame, -1, {1, 2}}}},
        {"palette-mismatch", OneFrame,
         [](UnitFolder& f) {
             f.AddFrames("Soldier", 0, 3);
             // A copy of the ramp with a single byte changed is enough for frame 2's palette to
             // differ.
             Bytes other = GreyRamp;
             other[30] = 99;
             f.Add("Soldier 0002.pcx", Frame(4, 3, other));
         },
         {{LintKind::PaletteMismatch, -1, {2}}, {LintKind::UnusedFrame, -1, {1, 2}}}},
        // Frame 0 is shown by every absent key; 5 and the other spelling of 6 by none.
        {"unused-frame", OneFrame,
         [](UnitFolder& f) {
             f.AddFrames("Soldier", 0, 1);
             f.AddFrames("Soldier", 5, 1);
             f.Add("SOLDIER 0006.pcx");
             f.Add("SoldierB 0007.pcx");  // another unit's frame, listed but not the Soldier's
         },
         {{LintKind::UnusedFrame, -1, {5, 6}}}},
        {"unreadable-frame", Sequence("ready=0,3,1\n"),
         [](UnitFolder& f) {
             // ready=0,3,1 plays frames 0 to 2, so nothing is missing or unused; the two broken
             // files give different texts, one for a file without a picture and one for a
             // three-byte file cut short.
             f.AddFrames("Soldier", 0, 1);
             f.Add("Soldier 0001.pcx", PcxNotAPicture());
             f.Add("Soldier 0002.pcx", Bytes{10, 5, 1});
         },
         {{LintKind::UnreadableFrame, -1, {1}, "", NoPictureText},
          {LintKind::UnreadableFrame, -1, {2}, "", "Stream read error."}}},
        // The fallback plays every listed frame as Ready; the disabled selector plays nothing else.
        {"missing sequence", "[Soldier]\nSequence=SoldierSeq\n", [](UnitFolder& f) { f.AddFrames("Soldier", 1, 3); },
         {{LintKind::Resolution, -1, {}, "Ini Error",
           "Error: Sequence [SoldierSeq] Missing\r\rPlaying All Frames"},
          {LintKind::MissingFrame, 0, {0}},
          {LintKind::UnusedFrame, -1, {3}}}},
        {"FirstFrame 4294967295 runs on through 0 up to LastFrame", Sequence("ready=-1,2,1\n"),
         [](UnitFolder& f) { f.AddFrames("Soldier", 0, 1); },
         {{LintKind::MissingFrame, 0, {4294967295u}}}},
    };
    // A fresh folder per case keeps one case's files out of the next; the ini is written before
    // the case's files are added.
    for (const Case& c : cases) {
        UnitFolder folder;
        folder.Ini(c.Ini);
        c.Files(folder);
        ExpectProblems(folder.CheckOne(), c.Problems, c.Label);
    }
}

// The message of a frame that fails is the text of the window's own error box for it.
TEST(UnitCheck, AnUnreadableFrameCarriesTheWindowsErrorBoxText) {
    // The window loads the same truncated bytes first, and the one error box it records becomes
    // the text the checker must report.
    Animator window;
    window.LoadIni(Sequence("ready=1,1,1\n"));
    window.AddFrames("Soldier", 0, 1);
    const Bytes truncated{10, 5, 1, 8, 0, 0};
    WriteFile(window.Folder / "Soldier 0001.pcx", truncated);
    window.LoadPcx("Soldier 0001.pcx");
    window.Ticks(1);
    ASSERT_EQ(window.View.Errors.size(), 1u);

    UnitFolder folder;
    folder.Ini(Sequence("ready=1,1,1\n"));
    folder.AddFrames("Soldier", 0, 1);
    folder.Add("Soldier 0001.pcx", truncated);
    ExpectProblems(folder.CheckOne(), {{LintKind::UnreadableFrame, -1, {1}, "", window.View.Errors[0]}}, "truncated");
}

// "Load PCX" stops at a value that is not an integer: that error and the frame count only.
TEST(UnitCheck, ALoadThatStopsReportsItsErrorAndFrameCountOnly) {
    // Load stops at "x", so no actions are built, but the frame count still includes all four
    // files, among them frame 9, which holds no picture.
    UnitFolder folder;
    folder.Ini(Sequence("ready=0,1,1\nwalk=x,1,1\n"));
    folder.AddFrames("Soldier", 0, 3);
    folder.Add("Soldier 0009.pcx", PcxNotAPicture());
    const TUnitReport unit = folder.CheckOne();
    EXPECT_EQ(unit.Frames, 4);
    EXPECT_TRUE(unit.Actions.empty());
    ExpectProblems(unit, {{LintKind::Resolution, -1, {}, "Kestrova", "'x' is not a valid integer value."}}, "stopped");
    // Only the resolution error counts: frame 9 is neither reported unreadable nor unused, because
    // the stopped load decodes and plays nothing.
    EXPECT_EQ(unit.Errors(), 1);
    EXPECT_EQ(unit.Warnings(), 0);
}

// The actions are exactly the ranges "Load PCX" and the selector give, as `sequences` prints them.
TEST(UnitCheck, ActionsAreTheRangesTheWindowChooses) {
    UnitFolder folder;
    folder.Ini(Sequence("ready=0,1,1\nFireUp=8,2,6\nUp=3,2,1\nwalk=5,0,1\n"));
    folder.AddFrames("Soldier", 0, 1);
    const TUnitReport unit = folder.CheckOne();
    // All 22 actions are reported whether or not their key is present, each carrying its own
    // index.
    ASSERT_EQ(unit.Actions.size(), 22u);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(unit.Actions[size_t(i)].Index, i);
    auto range = [&](const char* caption) {
        const TLintAction& a = unit.Actions[size_t(FindActionByCaption(caption))];
        return std::make_pair(a.First, a.Last);
    };
    EXPECT_EQ(range("Ready"), std::make_pair(0u, 0u));
    EXPECT_EQ(range("FireUp"), std::make_pair(8u, 13u));  // stride 2 + 3
    EXPECT_EQ(range("Up"), std::make_pair(8u, 13u));      // "up=" finds the FireUp line first
    // A count of 0 gives Last one below First, 5 + 0 - 1 = 4, an empty range.
    EXPECT_EQ(range("Walk"), std::make_pair(5u, 4u));
    // An absent key shows frame 0 only.
    EXPECT_EQ(range("Die5"), std::make_pair(0u, 0u));
    EXPECT_EQ(unit.Frames, 1);
}

// Units are every base name of the folder's frame files, in ascending byte order; names given
// with --unit are checked alone, and one without frame files is an error of its own.
TEST(UnitCheck, UnitsComeFromTheFrameNamesInByteOrder) {
    // Of these names only "b", "B" and "a" (non-canonical but still a frame) make units; three
    // digits, no space, an empty or dot-led base, another extension and a suffix after .pcx all
    // keep a file out.
    UnitFolder folder;
    folder.Ini("");
    for (const char* name : {"b 0001.pcx", "B 0001.pcx", "a 00001.PCX", "Ab 123.pcx", "c0001.pcx", " 0001.pcx",
                             ".hidden 0001.pcx", "e 0001.bmp", "f 0001.pcx.bak"})
        folder.Add(name);
    // A directory with a frame-like name is not a frame file.
    std::filesystem::create_directory(folder.Dir / "d 0001.pcx");
    std::vector<std::string> units;
    for (const TUnitReport& unit : folder.Check().Units) units.push_back(unit.Unit);
    // Byte order puts upper case first: 'B' (0x42) before 'a' (0x61) before 'b' (0x62).
    EXPECT_EQ(units, (std::vector<std::string>{"B", "a", "b"}));

    // The duplicate "b" is checked once, and the named units come back in byte order, so "Zed"
    // ('Z' is 0x5A) precedes "b"; Zed has no files, an error that makes HasErrors true.
    const TLintReport named = folder.Check({"b", "Zed", "b"});
    ASSERT_EQ(named.Units.size(), 2u);
    EXPECT_EQ(named.Units[0].Unit, "Zed");
    EXPECT_EQ(named.Units[0].Frames, 0);
    ExpectProblems(named.Units[0], {{LintKind::NoFrames, -1, {}}}, "Zed");
    EXPECT_EQ(named.Units[1].Unit, "b");
    EXPECT_TRUE(named.HasErrors());
}

// A frame name is a base, one space, at least four digits and ".pcx" in any case; the base may
// hold spaces, even a trailing one; the upper-case extension, a leading zero beyond four digits
// and numbers above 4294967295 are all non-canonical, with larger numbers held at 4294967296.
TEST(FrameNames, FollowTheNameRule) {
    struct Case {
        const char* Name;
        bool Frame;
        const char* Base;
        uint64_t Number;
        bool Canonical;
    } cases[] = {
        {"Soldier 0012.pcx", true, "Soldier", 12, true},
        {"Soldier 0012.PCX", true, "Soldier", 12, false},
        {"Soldier 00012.pcx", true, "Soldier", 12, false},
        {"Soldier 12345.pcx", true, "Soldier", 12345, true},
        {"Soldier 2 0001.pcx", true, "Soldier 2", 1, true},
        {"Soldier  0001.pcx", true, "Soldier ", 1, true},
        {"Soldier 4294967295.pcx", true, "Soldier", 4294967295u, true},
        {"Soldier 4294967296.pcx", true, "Soldier", 4294967296u, false},
        {"Soldier 99999999999999999999999.pcx", true, "Soldier", 4294967296u, false},
        {"Soldier 012.pcx", false, "", 0, false},
        {"Soldier0012.pcx", false, "", 0, false},
        {" 0012.pcx", false, "", 0, false},
        {"Soldier 0012.bmp", false, "", 0, false},
        {"Soldier 0012pcx", false, "", 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<TFrameName> name = ParseFrameName(c.Name);
        ASSERT_EQ(name.has_value(), c.Frame) << c.Name;
        if (!name) continue;
        EXPECT_EQ(name->Base, c.Base) << c.Name;
        EXPECT_EQ(name->Number, c.Number) << c.Name;
        EXPECT_EQ(name->Canonical, c.Canonical) << c.Name;
    }
}

// A checker decodes each frame file once: a file spoilt after its first check is not read again.
TEST(UnitCheck, EachFrameFileIsDecodedOncePerRun) {
    // Both [Soldier] and [soldier] use SoldierSeq, which plays frames 0 and 1; "soldier" has its
    // own frame 0 but finds frame 1 only as "Soldier 0001.pcx".
    UnitFolder folder;
    folder.Ini(Sequence("ready=0,2,1\n") + "[soldier]\nSequence=SoldierSeq\n");
    folder.AddFrames("Soldier", 0, 2);
    folder.Add("soldier 0000.pcx");
    TUnitChecker checker((folder.Dir / "Art.ini").string(), folder.Dir.Path.string());
    EXPECT_EQ(checker.Units(), (std::vector<std::string>{"Soldier", "soldier"}));
    const TUnitReport first = checker.Check("Soldier");
    EXPECT_TRUE(first.Problems.empty()) << LintReportText({{first}});
    // Frame 1 is overwritten with a file that holds no picture, yet the second check still finds
    // nothing, because the checker reuses its first decode.
    folder.Add("Soldier 0001.pcx", PcxNotAPicture());
    EXPECT_TRUE(checker.Check("Soldier").Problems.empty());
    // The other unit lists the Soldier's files under another case: the same decodes serve it.
    const TUnitReport other = checker.Check("soldier");
    ExpectProblems(other, {{LintKind::CaseMismatch, 0, {1}}}, "soldier");
}

TEST(UnitCheck, AnUnreadableArtIniOrFolderRaises) {
    UnitFolder folder;
    folder.Ini(OneFrame);
    // A missing ini and a missing folder both raise EFOpenError; for the folder the message must
    // mention the folder.
    EXPECT_THROW(CheckUnits((folder.Dir / "none.ini").string(), folder.Dir.Path.string()), EFOpenError);
    try {
        CheckUnits((folder.Dir / "Art.ini").string(), (folder.Dir / "none").string());
        FAIL() << "listed a missing folder";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message.find("Cannot open folder"), std::string::npos) << e.Message;
    }
}

TEST(UnitCheck, TheTextReportHasALinePerUnitAndAnIndentedLinePerProblem) {
    UnitFolder folder;
    // Soldier's walk plays 4 to 7 and die1 plays 100 to 20099; Medic's sequence section is absent
    // and Tank has no section at all; Zed has no files.
    folder.Ini(Sequence("ready=0,2,1\nwalk=4,4,1\ndie1=100,20000,1\n") + "[Medic]\nSequence=Nothing\n");
    folder.AddFrames("Soldier", 0, 2);
    folder.AddFrames("Soldier", 9, 1);
    folder.Add("Soldier 0005.PCX");
    folder.Add("Soldier 0003.pcx", PcxNotAPicture());
    folder.AddFrames("Medic", 0, 1);
    folder.AddFrames("Tank", 0, 1);
    // Runs of missing frames are joined, so 4, 6 and 7 print as "4, 6-7"; frame 3 is both
    // unreadable and unused, since no range plays it; the counts use "frame" for one, and the \r
    // in the texts prints as an escape.
    EXPECT_EQ(LintReportText(folder.Check({"Medic", "Soldier", "Tank", "Zed"})),
              "Medic: 1 frame, 1 error, 0 warnings\n"
              "  error resolution: Ini Error \"Error: Sequence [Nothing] Missing\\r\\rPlaying All Frames\"\n"
              "Soldier: 5 frames, 3 errors, 2 warnings\n"
              "  error missing-frame Walk: frames 4, 6-7\n"
              "  error case-mismatch Walk: frame 5\n"
              "  error unreadable-frame: frame 3: \"The frame holds no picture\"\n"
              "  warning huge-range Die1: 20000 frames, 100 to 20099\n"
              "  warning unused-frame: frames 3, 9\n"
              "Tank: 1 frame, 1 error, 0 warnings\n"
              "  error resolution: Ini Error \"Error: Reference [Tank] Missing\\r\\rPlaying All Frames\"\n"
              "Zed: 0 frames, 1 error, 0 warnings\n"
              "  error no-frames: no file named \"Zed NNNN.pcx\"\n");
}

}  // namespace kestrova::test
