// sequences: the animator's handlers driven headless, printing what the window would show.
#include <ostream>
#include <string>

#include "Commands.h"
#include "FormMain/FrmMain.h"
#include "HeadlessView.h"

namespace kestrova::cli {
namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }
const char* Enabled(bool enabled) { return enabled ? "enabled" : "disabled"; }

void PrintState(std::ostream& out, const TFrmMain& form) {
    out << "state timer=" << OnOff(form.TimerEnabled()) << " action=" << Enabled(form.ActionSelectorEnabled())
        << " magnify=" << Enabled(form.MagnificationEnabled()) << " loadpcx=" << Enabled(form.LoadPcxEnabled())
        << "\n";
}

// Prints one line per action: its index, its caption from ActionTable, and the slot's three values
// as the Art.ini loading left them.
void PrintSlots(std::ostream& out, const TFrmMain& form) {
    for (int i = 0; i < ActionCount; ++i) {
        const SequenceSlot& slot = form.State().Slots[static_cast<size_t>(i)];
        out << "slot " << i << " " << ActionTable[static_cast<size_t>(i)].Caption << " " << slot.StartFrame << " "
            << slot.FrameCount << " " << slot.ThirdValue << "\n";
    }
}

const char* OutcomeName(TickOutcome outcome) {
    switch (outcome) {
        case TickOutcome::Found: return "found";
        case TickOutcome::Missing: return "missing";
        default: return "failed";
    }
}

// Prints one line per tick: the tick number, the frame now current, the tick's outcome, the quoted
// text of status panel 0, and the image's size and top-left corner.
void PrintTick(std::ostream& out, int tick, const TFrmMain& form, const THeadlessView& view) {
    out << "tick " << tick << " " << form.State().CurrentFrame << " " << OutcomeName(form.LastTickOutcome()) << " "
        << THeadlessView::Quoted(view.StatusText(0)) << " " << form.ImageWidth() << "x" << form.ImageHeight() << " "
        << form.ImageLeft() << "," << form.ImageTop() << "\n";
}

// Maps 4 to index 2 and 2 to index 1. Any other factor, 1 included, gives index 0 (1x).
int MagnificationIndex(int factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }

}  // namespace

// Replays the window's steps in its order: Load Art.ini, Load PCX, choose an action and a
// magnification, then let the timer fire. Each step after the first runs only if the step before
// left its control enabled.
void RunSequences(const TSequencesOptions& options, TCommandContext& context) {
    std::ostream& out = context.Out;
    THeadlessView view(out);
    TFrmMain form(view);
    form.FormCreate();
    // Status lines are printed during loading but not during the ticks, because PrintTick already
    // reports panel 0 itself.
    view.PrintStatus = true;

    // The answer must be queued before the click that opens the dialog, because the click consumes
    // it.
    view.AnswerNextDialog(options.ArtIni);
    form.LoadIni1Click();
    PrintState(out, form);

    // As in the window, a disabled menu item or selector cannot be used.
    if (form.LoadPcxEnabled()) {
        view.AnswerNextDialog(options.FrameFile);
        form.Open1Click();
        PrintSlots(out, form);
        PrintState(out, form);
    }
    // A negative Action leaves the selector at the index FormCreate gave it.
    if (options.Action >= 0 && form.ActionSelectorEnabled()) {
        view.SetSelectorIndex(SelectorId::Action, options.Action);
        form.ComboBoxEx1Change();
        PrintState(out, form);
    }
    // Only the index is set, with no change handler; the form reads the magnification on each
    // tick.
    if (form.MagnificationEnabled())
        view.SetSelectorIndex(SelectorId::Magnification, MagnificationIndex(options.Magnify));

    view.PrintStatus = false;
    // The loop can end before Ticks once the form turns its timer off, just as the window's timer
    // would stop firing.
    for (int tick = 1; tick <= options.Ticks && form.TimerEnabled(); ++tick) {
        form.frametimerTimer();
        PrintTick(out, tick, form, view);
    }
    out.flush();
}

}  // namespace kestrova::cli
