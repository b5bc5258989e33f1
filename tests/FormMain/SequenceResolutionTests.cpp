// "Load PCX" resolving a unit's actions from Art.ini texts: the slots it fills, the boxes
// and errors it shows, and the state it leaves. Every text is tried with LF and CR LF breaks.
#include <gtest/gtest.h>

#include <map>

#include "AnimatorFixture.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Expected slot for an action whose key is absent or unreadable in the sequence section. Cases
// where the text resolves leave every unlisted slot at this value.
constexpr SequenceSlot Absent{0, 1, 1};
constexpr const char* Units = "[Soldier]\nSequence=SoldierSeq\n";

// One Art.ini text with what Load PCX should leave behind. Only slots that differ from Others are
// listed in Slots.
struct ResolutionCase {
    const char* Name;
    std::string Ini;
    std::map<int, SequenceSlot> Slots;  // action index -> slot; others as `Others`
    std::vector<FakeBox> Boxes;
    std::vector<std::string> Errors;
    bool ActionEnabled = true;
    bool TimerOn = true;
    // Check dereferences this for every unlisted slot, so it must always hold a value. Failing
    // cases set it to a default-constructed slot.
    std::optional<SequenceSlot> Others = Absent;
};

// Turns each LF into CR LF, so "a\nb" becomes "a\r\nb". Existing CRs pass through unchanged, so
// the cases contain none.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Box expected when the unit header is not found, when no Sequence= line follows it, or when the
// name read equals the not-found result "ERROR!!!!!!!".
const FakeBox ReferenceMissing{"Ini Error", "Error: Reference [Soldier] Missing\r\rPlaying All Frames"};

// Keys are found by case-blind search inside words. With fireUp= before up=, slot 6 takes fireUp's
// 20,4,1; with up= first, slot 6 gets 30,4,1. A conversion error stops the reading: in "two
// values" the empty third token fails after 1 and 2 are stored. Every later slot is then left
// unset.
std::vector<ResolutionCase> Cases() {
    // The unit section followed by its sequence header; most cases only append keys.
    const std::string seq = std::string(Units) + "[SoldierSeq]\n";
    return {
        {"plain keys", seq + "ready=12,6,1\nguard=1,2,3\n", {{0, {12, 6, 1}}, {1, {1, 2, 3}}}, {}, {}},
        {"spaces and semicolons", seq + "Ready=12 , 6 , 1\nguard=12;6;1\n", {{0, {12, 6, 1}}, {1, {12, 6, 1}}}, {}, {}},
        {"space before =", seq + "Ready = 12,6,1\n", {{0, Absent}}, {}, {}},
        {"hex, signs, extra tokens", seq + "ready=$10,0x2,-1,99,junk\n", {{0, {16, 2, -1}}}, {}, {}},
        {"key in a later section only", seq + "ready=1,2,3\n[Other]\nparadrop=5,5,5\n", {{0, {1, 2, 3}}, {16, Absent}}, {}, {}},
        {"longer keys first", seq + "fireUp=20,4,1\nup=30,4,1\nfireProne=40,2,1\nprone=50,2,1\n",
         {{14, {20, 4, 1}}, {6, {20, 4, 1}}, {15, {40, 2, 1}}, {2, {40, 2, 1}}}, {}, {}},
        {"short key first", seq + "up=30,4,1\nfireUp=20,4,1\n", {{14, {20, 4, 1}}, {6, {30, 4, 1}}}, {}, {}},
        {"header with a second bracket", std::string(Units) + "[SoldierSeq] ; [note]\nready=1,2,3\n", {{0, Absent}}, {}, {}},
        {"bracket inside a value", seq + "x=[a]\nready=1,2,3\n", {{0, {1, 2, 3}}}, {}, {}},
        {"unit header in other case, inside a line",
         "; see [SOLDIER] below\nsequence=Wrong\n Sequence=Wrong\nXSequence=Wrong\n[Tank]\nSequence=SoldierSeq\n"
         "[SoldierSeq]\nready=7,1,1\n",
         {{0, {7, 1, 1}}}, {}, {}},
        {"sequence section missing", "[Soldier]\nSequence=SoldierSequence\n", {{0, {0, 30, 1}}},
         {{"Ini Error", "Error: Sequence [SoldierSequence] Missing\r\rPlaying All Frames"}}, {}, false, true,
         SequenceSlot{}},
        {"sequence name too long to show", "[Soldier]\nSequence=" + std::string(100000, 'Q') + "\n", {{0, {0, 30, 1}}},
         {{"Ini Error", "Error: Sequence [" + std::string(40, 'Q') + "...] Missing\r\rPlaying All Frames"}}, {}, false,
         true, SequenceSlot{}},
        {"unit missing", "[Tank]\nSequence=TankSeq\n[TankSeq]\nready=1,1,1\n", {{0, {0, 30, 1}}}, {ReferenceMissing}, {},
         false, true, SequenceSlot{}},
        {"no Sequence= line after the unit", "[TankSeq]\nready=1,1,1\n[Soldier]\nsequence=TankSeq\n", {{0, {0, 30, 1}}},
         {ReferenceMissing}, {}, false, true, SequenceSlot{}},
        {"sequence named like the not-found name", "[Soldier]\nSequence=ERROR!!!!!!!\n", {{0, {0, 30, 1}}},
         {ReferenceMissing}, {}, false, true, SequenceSlot{}},
        {"two values", seq + "ready=1,2\n", {{0, {1, 2, 0}}}, {}, {"'' is not a valid integer value."}, true, false,
         SequenceSlot{}},
        {"bad value stops the reading", seq + "ready=1,2,3\nguard=4,x,6\nwalk=7,8,9\n",
         {{0, {1, 2, 3}}, {1, {4, 0, 0}}}, {}, {"'x' is not a valid integer value."}, true, false, SequenceSlot{}},
        {"empty text", "", {{0, {0, 30, 1}}}, {ReferenceMissing}, {}, false, true, SequenceSlot{}},
    };
}

// Fresh Animator per run, so no state carries between cases. Thirty frame files are listed, which
// is why the status reads "Images: 30" whatever the Art.ini text says.
void Check(const ResolutionCase& c, const std::string& ini, const std::string& label) {
    Animator a;
    a.LoadIni(ini);
    for (int i = 0; i < 30; ++i) a.Touch("Soldier " + TFrmMain::FrameNumberText(static_cast<uint32_t>(i)) + ".pcx");
    a.LoadPcx("Soldier 0000.pcx");
    for (int i = 0; i < ActionCount; ++i) {
        const auto it = c.Slots.find(i);
        // A slot missing from the case's map falls back to Others.
        const SequenceSlot expected = it != c.Slots.end() ? it->second : *c.Others;
        const SequenceSlot& got = a.Form.State().Slots[static_cast<size_t>(i)];
        EXPECT_EQ(got, expected) << label << ": slot " << i << " is (" << got.StartFrame << ", " << got.FrameCount
                                 << ", " << got.ThirdValue << ")";
    }
    EXPECT_EQ(a.View.Boxes, c.Boxes) << label;
    EXPECT_EQ(a.View.Errors, c.Errors) << label;
    EXPECT_EQ(a.View.Action.Enabled, c.ActionEnabled) << label;
    EXPECT_EQ(a.View.TimerOn, c.TimerOn) << label;
    EXPECT_EQ(a.View.Status[1], "Images: 30") << label;
}

}  // namespace

// Each case runs twice, and the label names the break style that failed.
TEST(SequenceResolution, ArtIniTextsGiveTheirSlotsBoxesAndErrors) {
    for (const ResolutionCase& c : Cases()) {
        Check(c, c.Ini, std::string(c.Name) + " (LF)");
        Check(c, WithCrLf(c.Ini), std::string(c.Name) + " (CR LF)");
    }
}

// The "Soldier" lookup finds no Sequence= inside [Soldier] and takes the one under [Tank]. It
// stops at the space before "more". "soldier2" matches [Soldier2] despite case. Unknown and empty
// names give the not-found text.
TEST_F(AnimatorTest, ResolveSequenceNameTakesTheFirstSequenceLineAfterTheHeader) {
    LoadIni("[Soldier]\nready=1,1,1\n[Tank]\nSequence=TankSeq more\n[Soldier2]\nSequence=S2\n");
    EXPECT_EQ(Form.ResolveSequenceName("Soldier"), "TankSeq");
    EXPECT_EQ(Form.ResolveSequenceName("soldier2"), "S2");
    EXPECT_EQ(Form.ResolveSequenceName("Jeep"), "ERROR!!!!!!!");
    EXPECT_EQ(Form.ResolveSequenceName(""), "ERROR!!!!!!!");
}

// The first load sets range 10..15, since 10 + 6 − 1 = 15. In the second text, guard=1 fails on
// its empty second token.
TEST_F(AnimatorTest, AConversionErrorEndsLoadPcxButKeepsTheEarlierFrameSet) {
    LoadIni(std::string(Units) + "[SoldierSeq]\nready=10,6,1\n");
    AddFrames("Soldier", 0, 3);
    LoadPcx("Soldier 0000.pcx");
    ASSERT_TRUE(View.TimerOn);

    LoadIni(std::string(Units) + "[SoldierSeq]\nready=20,4,1\nguard=1\n");
    Touch("Soldier 0003.pcx");
    LoadPcx("Soldier 0000.pcx");
    EXPECT_EQ(View.Errors, std::vector<std::string>{"'' is not a valid integer value."});
    EXPECT_FALSE(View.TimerOn);
    // Four images because Touch listed 0003 before the second load.
    EXPECT_EQ(View.Status[1], "Images: 4");
    EXPECT_EQ(Form.State().Slots[0], (SequenceSlot{20, 4, 1}));
    // Slot 1 was {0,1,1} from the first load; only its start became 1.
    EXPECT_EQ(Form.State().Slots[1], (SequenceSlot{1, 1, 1}));  // the failing key kept its start
    EXPECT_EQ(Form.State().FirstFrame, 10u);                    // the old range stays
    EXPECT_EQ(Form.State().LastFrame, 15u);
    // FramesLoaded is still true: picking an action sets a range, though nothing plays.
    View.PickAction(Form, 0);
    EXPECT_EQ(Form.State().FirstFrame, 20u);
    EXPECT_EQ(Form.State().LastFrame, 23u);
}

// LoadIni only replaces the text. Slots change only on the next Load PCX.
TEST_F(AnimatorTest, LoadingAnotherArtIniLeavesTheSlotsAndRangeInForce) {
    LoadIni(std::string(Units) + "[SoldierSeq]\nready=10,6,1\n");
    AddFrames("Soldier", 0, 1);
    LoadPcx("Soldier 0000.pcx");
    LoadIni("[Soldier]\nSequence=Other\n[Other]\nready=50,2,1\n");
    EXPECT_EQ(Form.State().Slots[0], (SequenceSlot{10, 6, 1}));
    // Ticks go on from 10 within the old 10..15 range.
    EXPECT_EQ(Ticks(2), (std::vector<uint32_t>{11, 12}));
}
