// The unit check's report as text: a line per unit, then an indented line per problem.
#include <string>

#include "ActionLoop.h"
#include "QuotedText.h"
#include "UnitCheck.h"

namespace kestrova {
namespace {

// Adds "s" for any count but 1: "1 frame", "0 warnings", "3 errors".
std::string Counted(int count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "frame 7", "frames 12-15, 20".
std::string FrameList(const std::vector<uint32_t>& frames) {
    // The prefix depends on how many numbers there are, not how many runs: {3,4} prints "frames
    // 3-4", and an empty list prints just "frames ".
    std::string text = frames.size() == 1 ? "frame " : "frames ";
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        if (i > 0) text += ", ";
        text += std::to_string(frames[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(frames[j]);
        }
        i = j + 1;
    }
    return text;
}

// The line is a two-space indent, the severity, the kind's name, and the action's caption when the
// problem belongs to an action, followed by details that depend on the kind.
std::string ProblemLine(const TUnitReport& unit, const TLintProblem& problem) {
    std::string line = "  ";
    line += problem.Severity() == LintSeverity::Error ? "error " : "warning ";
    line += LintKindName(problem.Kind);
    if (problem.Action >= 0) {
        line += ' ';
        line += ActionTable[static_cast<size_t>(problem.Action)].Caption;
    }
    line += ": ";
    switch (problem.Kind) {
        case LintKind::Resolution: return line + problem.Caption + " " + QuotedText(problem.Text);
        case LintKind::NoFrames: return line + "no file named " + QuotedText(unit.Unit + " NNNN.pcx");
        case LintKind::UnreadableFrame: return line + FrameList(problem.Frames) + ": " + QuotedText(problem.Text);
        case LintKind::HugeRange: {
            // Looks the action up by problem.Action in unit.Actions, which works because
            // RunLoadPcx stores the actions in index order.
            const TLintAction& action = unit.Actions[static_cast<size_t>(problem.Action)];
            return line + std::to_string(LoopLength(action.First, action.Last)) + " frames, " +
                   std::to_string(action.First) + " to " + std::to_string(action.Last);
        }
        default: return line + FrameList(problem.Frames);
    }
}

}  // namespace

// A unit with no problems prints "ok"; otherwise it prints its error and warning counts, even when
// one of them is 0.
std::string LintReportText(const TLintReport& report) {
    std::string text;
    for (const TUnitReport& unit : report.Units) {
        text += unit.Unit + ": " + Counted(unit.Frames, "frame") + ", ";
        text += unit.Problems.empty() ? "ok" : Counted(unit.Errors(), "error") + ", " + Counted(unit.Warnings(), "warning");
        text += "\n";
        for (const TLintProblem& problem : unit.Problems) text += ProblemLine(unit, problem) + "\n";
    }
    return text;
}

}  // namespace kestrova
