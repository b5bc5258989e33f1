// Playback driven by hand: pause and resume, steps forward and back through the tick's own
// logic (the wrap included), the restart of the range and the frame indicator.
#include <gtest/gtest.h>

#include "AnimatorFixture.h"
#include "FormMain/ActionLoop.h"
#include "FormMain/FrameStepping.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

constexpr uint32_t Top = 4294967295u;

std::string ReadySequence(const std::string& ready) {
    return "[Soldier]\nSequence=SoldierSeq\n[SoldierSeq]\nready=" + ready + "\nguard=40,3,1\n";
}

struct StepCase {
    const char* Ready;
    std::vector<uint32_t> Forward;  // what steps forward from the range's start show
    uint32_t BeforeFirst;           // what a step back from the range's first frame shows
};

const StepCase StepCases[] = {
    {"5,4,1", {6, 7, 8, 5, 6}, 8},
    {"5,1,1", {5, 5}, 5},
    {"8,2,6", {9, 10, 11, 12, 13, 8, 9}, 13},
    // The first frame past the last: the first frame alone.
    {"5,0,1", {5, 5}, 5},
    {"10,-5,1", {10, 10}, 10},
    {"-2,0,1", {Top - 1, Top - 1}, Top - 1},
    // First frame 4294967295, last 0: the step wraps through 0.
    {"-1,2,1", {0, Top, 0}, 0},
    // Last frame 4294967295: no step goes past it, so stepping back crosses 0.
    {"0,0,1", {1, 2, 3}, Top},
    {"3,-3,1", {4, 5}, 2},
};

}  // namespace

TEST(FrameStepping, StepsBackAreTheExactInverseOfTheTick) {
    for (const StepCase& c : StepCases) {
        SCOPED_TRACE(c.Ready);
        Animator a;
        a.LoadIni(ReadySequence(c.Ready));
        a.Touch("Soldier.pcx");  // listed, never shown: every frame is the placeholder
        a.LoadPcx("Soldier 0000.pcx");
        const uint32_t first = a.Form.State().FirstFrame;

        std::vector<uint32_t> forward, back;
        for (size_t i = 0; i < c.Forward.size(); ++i) {
            a.Form.StepForwardClick();
            forward.push_back(a.Form.State().CurrentFrame);
        }
        EXPECT_EQ(forward, c.Forward);
        for (size_t i = 0; i < c.Forward.size(); ++i) {
            a.Form.StepBackClick();
            back.push_back(a.Form.State().CurrentFrame);
        }
        std::vector<uint32_t> expected(c.Forward.rbegin() + 1, c.Forward.rend());
        expected.push_back(first);
        EXPECT_EQ(back, expected);
        a.Form.StepBackClick();
        EXPECT_EQ(a.Form.State().CurrentFrame, c.BeforeFirst);
        a.Form.StepForwardClick();
        EXPECT_EQ(a.Form.State().CurrentFrame, first);
        EXPECT_EQ(a.View.Status[0], "Soldier " + TFrmMain::FrameNumberText(first));
        EXPECT_FALSE(a.View.TimerOn);
        EXPECT_TRUE(a.View.Errors.empty());
    }
}

// Each step lands where the other came from, over the whole loop of ranges near the ends of
// the number range.
TEST(FrameStepping, ForwardThenBackReturnsToTheSameFrameAllRoundTheLoop) {
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {0, 0}, {0, 3}, {Top - 2, Top}, {Top, Top}, {Top, 2}, {Top - 1, 1}, {7, 2}, {2, Top}, {0, Top},
    };
    for (const auto& [first, last] : ranges) {
        uint32_t frame = first;
        for (int i = 0; i < 12; ++i) {
            const uint32_t next = NextFrame(frame, first, last);
            EXPECT_EQ(PreviousFrame(next, first, last), frame) << first << ".." << last << " at " << frame;
            EXPECT_EQ(NextFrame(PreviousFrame(frame, first, last), first, last), frame)
                << first << ".." << last << " at " << frame;
            frame = next;
        }
    }
}

// The loop that the check and the export enumerate is the one the tick walks, at the ends of
// the number range too.
TEST(FrameStepping, LoopLengthAndMembershipFollowTheTick) {
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {0, 0}, {0, 3}, {5, 4}, {7, 2}, {Top - 1, 1}, {Top, 2}, {Top, 0}, {Top - 2, Top}, {Top, Top}, {2, Top},
    };
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        uint64_t walked = 1;
        for (uint32_t frame = NextFrame(first, first, last); frame != first && walked <= 64;
             frame = NextFrame(frame, first, last), ++walked)
            EXPECT_TRUE(LoopShows(first, last, frame)) << frame;
        if (walked <= 64) {
            EXPECT_EQ(LoopLength(first, last), walked);
        } else {
            EXPECT_EQ(LoopLength(first, last), uint64_t{1} << 32);  // every number: the loop never closes early
        }
        EXPECT_TRUE(LoopShows(first, last, first));
        EXPECT_EQ(LoopShows(first, last, first - 1), last == Top);
        if (first > last && first != Top) {
            EXPECT_FALSE(LoopShows(first, last, first + 1));
        }
    }
}

TEST_F(AnimatorTest, PlayPauseActsOnlyWhilePlaybackRuns) {
    auto idle = [this] {
        Form.PlayPauseClick();
        Form.StepForwardClick();
        Form.StepBackClick();
        Form.RestartRangeClick();
        EXPECT_FALSE(View.TimerOn);
        EXPECT_FALSE(Form.Paused());
        EXPECT_FALSE(Form.PlaybackActive());
        EXPECT_EQ(Form.FrameIndicatorText(), "");
    };
    idle();  // nothing loaded yet
    EXPECT_EQ(View.Status[0], "Ready");

    LoadIni(ReadySequence("8,8,1"));
    AddFrames("Soldier", 8, 8);
    LoadPcx("Soldier 0008.pcx");
    EXPECT_TRUE(Form.PlaybackActive());
    EXPECT_EQ(Form.FrameIndicatorText(), "8  [8-15]");
    Ticks(4);
    EXPECT_EQ(Form.FrameIndicatorText(), "12  [8-15]");

    Form.PlayPauseClick();
    EXPECT_TRUE(Form.Paused());
    EXPECT_FALSE(View.TimerOn);
    EXPECT_TRUE(Form.PlaybackActive());
    Form.PlayPauseClick();
    EXPECT_FALSE(Form.Paused());
    EXPECT_TRUE(View.TimerOn);

    // A step while playing pauses first.
    Form.StepBackClick();
    EXPECT_TRUE(Form.Paused());
    EXPECT_FALSE(View.TimerOn);
    EXPECT_EQ(View.Status[0], "Soldier 0011");
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Found);

    // "Load PCX" starts playing as before, even from a pause.
    LoadPcx("Soldier 0008.pcx");
    EXPECT_TRUE(View.TimerOn);
    EXPECT_FALSE(Form.Paused());

    // A "Load PCX" that lists nothing stops playback: nothing left to pause or step.
    Form.PlayPauseClick();
    LoadPcx("Tank 0000.pcx");
    idle();
    EXPECT_EQ(View.Status[0], "Soldier 0011");
}

TEST_F(AnimatorTest, RestartShowsTheFirstFrameAndPlayingGoesOnFromIt) {
    LoadIni(ReadySequence("8,8,1"));
    AddFrames("Soldier", 8, 8);
    LoadPcx("Soldier 0008.pcx");
    Ticks(3);
    View.TimerOn = false;  // the restart switches the timer on again for a whole interval
    Form.RestartRangeClick();
    EXPECT_TRUE(View.TimerOn);
    EXPECT_EQ(View.Status[0], "Soldier 0008");
    EXPECT_EQ(Ticks(2), (std::vector<uint32_t>{9, 10}));

    Form.PlayPauseClick();
    Form.RestartRangeClick();
    EXPECT_TRUE(Form.Paused());
    EXPECT_FALSE(View.TimerOn);
    EXPECT_EQ(Form.FrameIndicatorText(), "8  [8-15]");
    EXPECT_EQ(View.Status[0], "Soldier 0008");
    Form.StepBackClick();
    EXPECT_EQ(View.Status[0], "Soldier 0015");
}

TEST_F(AnimatorTest, WhilePausedTheViewFollowsTheActionTheMagnificationAndTheSize) {
    LoadIni(ReadySequence("0,4,1"));
    AddFrames("Soldier", 0, 4, 10, 6);
    Touch("Soldier 0040.pcx");  // Guard 40..42; 40 is unreadable
    LoadPcx("Soldier 0000.pcx");
    Form.StepForwardClick();
    ASSERT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}),
              (std::vector<int>{195 - 5, 95 - 3, 10, 6}));

    View.Magnification.Index = 1;  // "2x"
    Form.MagnificationChange();
    EXPECT_EQ((std::vector<int>{View.Left, View.Top, View.Width, View.Height}),
              (std::vector<int>{195 - 10, 95 - 6, 20, 12}));
    View.PanelW = 100;
    Form.FormResize();
    EXPECT_EQ(View.Left, 50 - 10);
    EXPECT_EQ(View.Status[0], "Soldier 0001");

    // Picking an action shows its first frame, here one that cannot be read: the tick's error.
    View.PickAction(Form, 1);
    EXPECT_EQ(Form.FrameIndicatorText(), "40  [40-42]");
    EXPECT_EQ(View.Errors.size(), 1u);
    EXPECT_FALSE(View.ImageVisible);
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Failed);
    // With no frame shown there is nothing to place again.
    View.PanelW = 390;
    Form.FormResize();
    EXPECT_EQ(View.Left, 50 - 10);
    Form.StepForwardClick();  // 41: not listed
    EXPECT_EQ(Form.LastTickOutcome(), TickOutcome::Missing);
    EXPECT_TRUE(View.ImageVisible);
    EXPECT_FALSE(View.TimerOn);

    // While playing, the magnification still waits for the next tick.
    Form.PlayPauseClick();
    View.Magnification.Index = 0;
    Form.MagnificationChange();
    EXPECT_EQ(View.Width, 128);
}
