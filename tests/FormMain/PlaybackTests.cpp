// The window's starting state, frame ranges, ticks (naming, exact-case matching, the
// placeholder, centring, failures) through the fake view.
#include <gtest/gtest.h>

#include "AnimatorFixture.h"
#include "Platform/MessageBox.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// In this Art.ini, unit Soldier uses sequence SoldierSeq. Its ready action takes `ready` as its
// three values, and its guard action plays frames 40 to 42.
std::string ReadySequence(const std::string& ready) {
    return "[Soldier]\nSequence=SoldierSeq\n[SoldierSeq]\nready=" + ready + "\nguard=40,3,1\n";
}

}  // namespace

// Checks what FormCreate leaves in the view: the timer, Load PCX and both selectors off, 22 action
// captions, three magnifications, the status texts, the starting image bounds, and no picture yet.
TEST_F(AnimatorTest, StartsStoppedWithDisabledControlsShowingReadyAndOneX) {
    EXPECT_FALSE(View.TimerOn);
    EXPECT_FALSE(View.LoadPcxEnabled);
    EXPECT_FALSE(View.Action.Enabled);
    EXPECT_FALSE(View.Magnification.Enabled);
    EXPECT_EQ(View.Action.Index, 0);
    EXPECT_EQ(View.Magnification.Index, 0);
    ASSERT_EQ(View.Action.Items.size(), 22u);
    EXPECT_EQ(View.Action.Items[6], "Up");
    EXPECT_EQ(View.Action.Items[21], "Undeploy");
    EXPECT_EQ(View.Magnification.Items, (std::vector<std::string>{"1x", "2x", "4x"}));
    EXPECT_EQ(View.Status, (std::vector<std::string>{"Ready", "Images: 0"}));
    // Before any frame is shown, FormCreate places the image at (1, 1) with size 363 x 189.
    EXPECT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}), (std::vector<int>{1, 1, 363, 189}));
    EXPECT_EQ(View.PictureChanges, 0);
    EXPECT_FALSE(Form.State().FramesLoaded);

    // Picking an action before a frame set is chosen records it and changes no range.
    View.PickAction(Form, 3);
    EXPECT_EQ(Form.State().ActionIndex, 3);
    EXPECT_TRUE(View.Ranges.empty());

    // Resizing with no frames loaded must simply not fail. Exit1Click must close the view.
    Form.FormResize();
    Form.Exit1Click();
    EXPECT_TRUE(View.Closed);
}

// A cancel and then a missing file both leave Load PCX disabled and report only the missing file.
// After a good load, a failed one keeps the text already read.
TEST_F(AnimatorTest, LoadArtIniEnablesLoadPcxOnlyWhenTheFileWasRead) {
    View.IniAnswers.push_back(std::nullopt);
    Form.LoadIni1Click();
    EXPECT_FALSE(View.LoadPcxEnabled);
    // The form offers Art.ini and any art*.ini.
    EXPECT_EQ(View.LastIniFilter, "Art.ini|art*.ini");

    const std::string missing = (Folder / "nothing" / "Art.ini").string();
    View.IniAnswers.push_back(missing);
    Form.LoadIni1Click();
    EXPECT_EQ(View.Errors, std::vector<std::string>{"Cannot open file " + missing + "."});
    EXPECT_FALSE(View.LoadPcxEnabled);

    LoadIni("[A]\n");
    EXPECT_TRUE(View.LoadPcxEnabled);
    View.IniAnswers.push_back(missing);
    Form.LoadIni1Click();
    EXPECT_EQ(Form.IniFile().Text(), "[A]\n");
}

// Each case gives a slot and the expected first and last frame. The range is computed in uint32_t,
// so negative values and empty counts wrap instead of being refused. A third value of 1 or 0 gives
// start + count - 1: 10 and 6 give 15, while 0 and 0 give 0 - 1, which wraps to 4294967295.
TEST_F(AnimatorTest, RangesUseUnsignedArithmeticAndTheStride) {
    struct Case {
        SequenceSlot Slot;
        uint32_t First, Last;
    } cases[] = {
        {{10, 6, 1}, 10, 15},
        {{10, 6, 0}, 10, 15},
        {{8, 6, 6}, 8, 53},
        {{8, 6, -1}, 8, 53},
        {{0, 1, 1}, 0, 0},
        {{5, 0, 1}, 5, 4},
        {{0, 0, 1}, 0, 4294967295u},
        {{-1, 2, 1}, 4294967295u, 0},
        {{INT32_MAX, INT32_MIN, 2}, 0x7FFFFFFFu, 0x7FFFFFFCu},
        {{0, -1, 5}, 0, 0xFFFFFFFCu},
    };
    // Set directly so that the ranges are applied as they would be with a frame set loaded; the
    // first test shows that no range changes before one is.
    Form.State().FramesLoaded = true;
    for (const Case& c : cases) {
        Form.SelectActionRange(c.Slot, 0);
        EXPECT_EQ(Form.State().FirstFrame, c.First) << c.Slot.StartFrame << "," << c.Slot.FrameCount;
        EXPECT_EQ(Form.State().CurrentFrame, c.First);
        EXPECT_EQ(Form.State().LastFrame, c.Last) << c.Slot.StartFrame << "," << c.Slot.FrameCount;
    }
    // Only the selected action's slot sets a range.
    Form.SelectActionRange({100, 2, 1}, 1);
    // FirstFrame still holds 0 from the last case, {0, -1, 5}.
    EXPECT_EQ(Form.State().FirstFrame, 0u);
}

// Each case uses a fresh Animator with one frame file, which need only exist. A tick moves one
// past the current frame and wraps from LastFrame back to FirstFrame. Example: 5,4,1 is the range
// 5..8 and gives 6, 7, 8, 5, 6. A range ending below its start, such as 5,0,1 giving 5..4, keeps
// showing 5. The case -1,2,1 steps across the uint32_t wrap between 4294967295 and 0.
TEST(Playback, TicksStepThroughTheRangeAndWrap) {
    struct Case {
        const char* Ready;
        std::vector<uint32_t> Frames;
    } cases[] = {
        {"5,1,1", {5, 5, 5}},
        {"5,4,1", {6, 7, 8, 5, 6}},
        {"5,0,1", {5, 5, 5}},
        {"0,0,1", {1, 2, 3}},
        {"-1,2,1", {0, 4294967295u, 0, 4294967295u}},
        {"8,2,6", {9, 10, 11, 12, 13, 8}},
    };
    for (const Case& c : cases) {
        Animator a;
        a.LoadIni(ReadySequence(c.Ready));
        // Touch writes three bytes. Without a listed file, Load PCX shows the missing-files box
        // and stops the timer.
        a.Touch("Soldier 0000.pcx");
        a.LoadPcx("Soldier 0000.pcx");
        EXPECT_EQ(a.Ticks(static_cast<int>(c.Frames.size())), c.Frames) << c.Ready;
    }
}

TEST(Playback, FrameNamesArePaddedToFourDigitsAndNeverCut) {
    for (const auto& [frame, text] : std::vector<std::pair<uint32_t, std::string>>{
             {0, "0000"}, {7, "0007"}, {123, "0123"}, {9999, "9999"}, {12345, "12345"}, {4294967295u, "4294967295"}})
        EXPECT_EQ(TFrmMain::FrameNumberText(frame), text);
    // BaseNameOf drops the folder and the name's last 9 characters (a space, four digits and a
    // four-character extension). Example: "Soldier 0012.pcx" has 16 characters and keeps the first
    // 7, "Soldier". A name of 9 characters or fewer, or a bare folder, gives an empty base; a dot
    // in the folder does not count.
    for (const auto& [file, base] : std::vector<std::pair<std::string, std::string>>{
             {"/u/Soldier 0012.pcx", "Soldier"}, {"/u/Soldier 0012.bmp", "Soldier"}, {"Soldier 0012.pcx", "Soldier"},
             {"/u/a.pcx", ""}, {"/u/123456789", ""}, {"/u.d/x123456789", "x"}, {"/u/", ""}})
        EXPECT_EQ(TFrmMain::BaseNameOf(file), base) << file;
}

// The three frames are 10 x 7. The first tick shows frame 7, one past the start. At 2x the image
// is 20 x 14, centred in the 390 x 191 panel at (195 - 10, 95 - 7).
TEST_F(AnimatorTest, AListedFrameShowsMagnifiedCentredOnItsTopLeftColour) {
    LoadIni(ReadySequence("6,3,1"));
    AddFrames("Soldier", 6, 3, 10, 7);
    LoadPcx("Soldier 0006.pcx");
    EXPECT_EQ(View.Status[1], "Images: 3");
    View.Magnification.Index = 1;  // "2x"
    Form.frametimerTimer();
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Found);
    EXPECT_EQ(View.Status[0], "Soldier 0007");
    EXPECT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}),
              (std::vector<int>{195 - 10, 95 - 7, 20, 14}));
    // The panel takes the frame's top-left colour: SolidPcxFrame gave frame 7 the red value 7.
    EXPECT_EQ(View.PanelColor, RGBColor(7, 20, 30));
    EXPECT_TRUE(View.ImageVisible);

    // The panel shrinks: the next tick centres the frame again; a negative top is kept.
    View.PanelW = 11;
    View.PanelH = 9;
    Form.FormResize();
    Form.frametimerTimer();
    // An 11 x 9 panel has its centre at (5, 4) with integer halves, so the 20 x 14 image goes to
    // (-5, -3).
    EXPECT_EQ((std::vector<int>{View.Left, View.Top}), (std::vector<int>{5 - 10, 4 - 7}));
    // This tick has moved on to frame 8.
    EXPECT_EQ(View.PanelColor, RGBColor(8, 20, 30));
}

// The listing ignores case, so "Soldier 0001.PCX" and "soldier 0002.pcx" count toward Images: 3.
// The frame lookup needs the exact name, so the ticks for frames 1 and 2 are Missing and only
// frame 3 is Found.
TEST_F(AnimatorTest, OnlyExactlyNamedFilesAreShownOthersGiveThePlaceholder) {
    LoadIni(ReadySequence("0,4,1"));
    AddFrames("Soldier", 3, 1);
    Touch("Soldier 0001.PCX");
    Touch("soldier 0002.pcx");
    LoadPcx("Soldier 0003.pcx");
    EXPECT_EQ(View.Status[1], "Images: 3");
    View.Magnification.Index = 2;  // "4x"

    std::vector<TickOutcome> outcomes;
    for (int i = 0; i < 3; ++i) {
        Form.frametimerTimer();
        outcomes.push_back(Form.LastTickOutcome());
    }
    EXPECT_EQ(outcomes, (std::vector<TickOutcome>{TickOutcome::Missing, TickOutcome::Missing, TickOutcome::Found}));
    EXPECT_TRUE(View.Errors.empty());
    // Each Missing tick draws the placeholder and raises no error box.
    EXPECT_EQ(View.PlaceholdersDrawn, 2);

    // After frame 3 the range 0..3 wraps back to 0.
    Form.frametimerTimer();  // frame 0: not listed
    EXPECT_EQ(View.Status[0], "Soldier 0000");
    EXPECT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}),
              (std::vector<int>{195 - 128, 95 - 128, 256, 256}));
    // For the placeholder, the panel takes the button face colour instead of a pixel's colour.
    EXPECT_EQ(View.PanelColor, FakeView::ButtonFace);
    const auto* placeholder = dynamic_cast<const TBitmap*>(Form.Picture().Graphic());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Width(), 64);
    EXPECT_EQ(placeholder->Pixel(10, 20), clBlack);
    // (63, 63), a pixel the view does not draw on, keeps the button face colour.
    EXPECT_EQ(placeholder->Pixel(63, 63), FakeView::ButtonFace);
}

TEST_F(AnimatorTest, AnUnreadableFrameEndsItsTickAndPlaybackGoesOn) {
    LoadIni(ReadySequence("0,3,1"));
    AddFrames("Soldier", 1, 1, 4, 4);
    // Three bytes are too few for a PCX header, so loading this frame raises an error instead of
    // yielding a picture.
    WriteFile(Folder / "Soldier 0002.pcx", Bytes{10, 5, 1});  // header cut short
    LoadPcx("Soldier 0001.pcx");
    Form.frametimerTimer();
    ASSERT_EQ(Form.LastTickOutcome(), TickOutcome::Found);
    const int changes = View.PictureChanges;

    Form.frametimerTimer();
    // A Failed tick reports one error box, hides the image, and keeps frame 1's status and
    // picture. The timer stays on.
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Failed);
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].back(), '.');
    EXPECT_FALSE(View.ImageVisible);
    EXPECT_EQ(View.Status[0], "Soldier 0001");
    EXPECT_TRUE(View.TimerOn);
    EXPECT_EQ(View.PictureChanges, changes);
    EXPECT_EQ(Form.Picture().Width(), 4);  // the last frame that loaded

    Form.frametimerTimer();  // frame 0, not listed
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Missing);
    EXPECT_TRUE(View.ImageVisible);
    Ticks(2);  // frames 1 and 2 again: the same error returns
    // Errors are not remembered: each pass over frame 2 reports again, unlike the early-end
    // warnings below, which come once per Load PCX.
    EXPECT_EQ(View.Errors.size(), 2u);
}

// This 200-byte file is no PCX frame. The loader refuses it without raising, so the tick counts as
// Found yet shows a 0 x 0 image at the panel centre (195, 95).
TEST_F(AnimatorTest, AFrameRefusedWithoutAnErrorShowsAnEmptyView) {
    LoadIni(ReadySequence("0,2,1"));
    Bytes notPcx(200, 0);
    notPcx[0] = 0x42;
    WriteFile(Folder / "Soldier 0001.pcx", notPcx);
    LoadPcx("Soldier 0001.pcx");
    Form.frametimerTimer();
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Found);
    EXPECT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}), (std::vector<int>{195, 95, 0, 0}));
    EXPECT_EQ(View.Status[0], "Soldier 0001");
}

// Frames 1 and 3 end early. Each warns through the message-box hook the first time playback
// loads it, not on every pass through the range, also while a box runs further ticks in its
// own event loop as the window's boxes do (in which frame 3 warns for the first time); the
// next "Load PCX" warns once again for each.
TEST_F(AnimatorTest, AFrameFileThatEndsEarlyWarnsOncePerLoadPcx) {
    LoadIni(ReadySequence("0,4,1"));
    AddFrames("Soldier", 0, 4);
    PcxHeader header;
    header.Layout(1, 8, 8, 6);
    // The header is for 8 x 6 pixels, but only 20 bytes of pixels follow, so the file ends before
    // its 48 pixels. The palette makes colour 1 the RGB (9, 20, 30).
    const Bytes cut = Concat({header.Build(), PcxRle(Bytes(20, 1)), PcxPaletteBlock({Rgb{0, 0, 0}, Rgb{9, 20, 30}})});
    WriteFile(Folder / "Soldier 0001.pcx", cut);
    WriteFile(Folder / "Soldier 0003.pcx", cut);
    std::vector<std::string> shown;
    int open = 0;
    // Puts the previous hook back when the test ends, so later tests do not run this test's hook.
    struct RestoreHook {
        MessageBoxHook Previous;
        ~RestoreHook() { SetMessageBoxHook(std::move(Previous)); }
    } restore{SetMessageBoxHook([&](const std::string& caption, const std::string& text, MessageBoxKind) {
        shown.push_back(caption + "|" + text);
        // The outermost box runs 10 ticks, as a modal box's event loop would. A box raised inside
        // them sees open at 1 and does not nest further.
        if (open++ == 0) Ticks(10);
        --open;
    })};
    const std::string warning = "Warning|PCX file ends early; the rest of the picture is blank.";

    LoadPcx("Soldier 0000.pcx");
    Ticks(1);
    // The single tick shows frame 1, which warns. The 10 ticks inside its box pass frame 3, which
    // warns once; every later pass is silent.
    EXPECT_EQ(shown, (std::vector<std::string>{warning, warning}));
    Ticks(30);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(View.Errors.empty());
    // The box left playback on frame 3, and 30 more ticks over the four frames land on 1, since 3
    // + 30 is 1 modulo 4.
    EXPECT_EQ(Form.State().CurrentFrame, 1u);
    // Frame 1 is a truncated file, and its palette's colour 1 is on the panel.
    EXPECT_EQ(View.PanelColor, RGBColor(9, 20, 30));

    LoadPcx("Soldier 0000.pcx");
    Ticks(8);
    // The new load starts at frame 0. Its 8 ticks, plus the 10 inside the first box, pass frames 1
    // and 3 several times but add only two warnings.
    EXPECT_EQ(shown.size(), 4u);
}

TEST_F(AnimatorTest, ChangingTheActionRestartsAtTheNewRange) {
    LoadIni(ReadySequence("0,10,1"));
    Touch("Soldier 0000.pcx");
    LoadPcx("Soldier 0000.pcx");
    // Ready plays 0..9.
    EXPECT_EQ(Ticks(3), (std::vector<uint32_t>{1, 2, 3}));
    View.PickAction(Form, 1);  // Guard: 40..42
    EXPECT_EQ(Form.State().ActionIndex, 1);
    // Picking guard restarts at 40, so the first tick shows 41, and the range 40..42 wraps after
    // 42.
    EXPECT_EQ(Ticks(4), (std::vector<uint32_t>{41, 42, 40, 41}));
    // A selection the change handler has not seen is applied by the next tick.
    View.Action.Index = 0;
    // Ready's range restarts at 0, so this tick shows 1.
    EXPECT_EQ(Ticks(1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Form.State().ActionIndex, 0);
    // With no item selected the range stays.
    View.Action.Index = -1;
    // Without a selection, playback goes on in ready's range from frame 1.
    EXPECT_EQ(Ticks(2), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(Form.State().ActionIndex, -1);
}

TEST_F(AnimatorTest, LoadPcxFailurePaths) {
    LoadIni(ReadySequence("0,2,1"));
    AddFrames("Soldier", 0, 2);
    LoadPcx("Soldier 0000.pcx");
    ASSERT_TRUE(View.TimerOn);

    // Cancelling the dialog changes nothing; playback goes on.
    View.PictureAnswers.push_back(std::nullopt);
    Form.Open1Click();
    EXPECT_TRUE(View.TimerOn);
    EXPECT_TRUE(View.Boxes.empty());

    // No file of the unit: the box, the timer off, the image count kept.
    LoadPcx("Tank 0000.pcx");
    EXPECT_EQ(View.Boxes, (std::vector<FakeBox>{{"File Error", "Error: Missing Files"}}));
    EXPECT_FALSE(View.TimerOn);
    EXPECT_EQ(View.Status[1], "Images: 2");
    // The failed listing empties PCXList, while status panel 1 keeps the last count.
    EXPECT_EQ(Form.PCXList().Count(), 0);

    // A folder that cannot be read.
    LoadPcx("Soldier 0000.pcx");
    ASSERT_TRUE(View.TimerOn);
    LoadPcx("gone/Soldier 0000.pcx");
    // The answer lies in a missing subfolder, and the error names that folder.
    EXPECT_EQ(View.Errors, std::vector<std::string>{"Cannot open folder " + (Folder / "gone").string() + "."});
    EXPECT_FALSE(View.TimerOn);
}

// Art.ini has no section for Soldier. Load PCX shows one box, disables the action selector and
// resets it to 0, and plays all 30 listed frames from frame 0, even though frame 7 was chosen. A
// .bmp name still gives the base Soldier and lists its PCX files.
TEST_F(AnimatorTest, AMissingSequencePlaysAllListedFramesAsReady) {
    LoadIni("[Tank]\n");
    for (int i = 0; i < 30; ++i) Touch("Soldier " + TFrmMain::FrameNumberText(static_cast<uint32_t>(i)) + ".pcx");
    View.PickAction(Form, 5);
    LoadPcx("Soldier 0007.bmp");
    EXPECT_EQ(View.Boxes.size(), 1u);
    EXPECT_FALSE(View.Action.Enabled);
    EXPECT_TRUE(View.Magnification.Enabled);
    EXPECT_EQ(View.Action.Index, 0);
    std::vector<uint32_t> expected;
    for (uint32_t f = 1; f < 30; ++f) expected.push_back(f);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(Ticks(31), expected);

    // The next listing enables the action selector again.
    LoadIni(ReadySequence("0,2,1"));
    LoadPcx("Soldier 0000.pcx");
    EXPECT_TRUE(View.Action.Enabled);
}

// The mask is the base followed by *.pcx, compared without case. It takes SoldierB and
// Soldier.pcx. It leaves out the .bak and .bmp files, Tank, the name starting with a dot, and the
// folder named like a frame.
TEST_F(AnimatorTest, TheListingTakesTheMaskWithoutCaseAndSkipsHiddenFilesAndFolders) {
    LoadIni(ReadySequence("0,1,1"));
    for (const char* name : {"Soldier 0000.pcx", "SoldierB 0000.pcx", "Soldier.pcx", "Soldier 0000.PCX",
                             "SOLDIER 0001.Pcx", ".Soldier 0002.pcx", "Soldier 0000.bmp", "Tank 0000.pcx",
                             "Soldier 0003.pcx.bak"})
        Touch(name);
    std::filesystem::create_directory(Folder / "Soldier 0004.pcx");
    LoadPcx("Soldier 0000.pcx");
    std::vector<std::string> items = Form.PCXList().Items();
    // Sorted so that the comparison does not depend on the order in which the folder is read.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"SOLDIER 0001.Pcx", "Soldier 0000.PCX", "Soldier 0000.pcx",
                                               "Soldier.pcx", "SoldierB 0000.pcx"}));
    EXPECT_EQ(View.Status[1], "Images: 5");

    Touch("Soldier 0009.pcx");  // added later: listed on the next load
    LoadPcx("Soldier 0000.pcx");
    EXPECT_EQ(View.Status[1], "Images: 6");

    // A name of 9 characters or fewer: the base is empty and every PCX file is listed.
    LoadPcx("a.pcx");
    // With an empty base, the 6 files listed before plus Tank 0000.pcx give 7. ".Soldier 0002.pcx"
    // would match *.pcx but is not counted.
    EXPECT_EQ(View.Status[1], "Images: 7");
    EXPECT_EQ(Form.State().FrameBase, "");
    Form.frametimerTimer();
    // Panel 0 shows the empty base, a space and the frame number.
    EXPECT_EQ(View.Status[0], " 0001");
}

// In a mask, * takes any run of characters, none included, and ? takes exactly one; letters
// compare without case. An empty mask matches only an empty name. The long case of many stars must
// end with false.
TEST(FolderListing, MasksMatchWildcardsWithoutRegardToCase) {
    struct Case {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"Soldier 0001.pcx", "Soldier*.pcx", true}, {"soldier 0001.PCX", "Soldier*.pcx", true},
        {"Soldier.pcx", "Soldier*.pcx", true},      {"Soldier.pcx.bak", "Soldier*.pcx", false},
        {"Soldie.pcx", "Soldier*.pcx", false},      {"x.pcx", "*.pcx", true},
        {".pcx", "*.pcx", true},                    {"a.pcx.pcx", "*.pcx", true},
        {"ab", "a?", true},                         {"a", "a?", false},
        {"", "*", true},                            {"", "", true},
        {"a", "", false},                           {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
        {"\xC4.pcx", "\xE4*.pcx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFolderListing::MatchesMask(c.Name, c.Mask), c.Matches) << c.Name << " / " << c.Mask;
}
