#pragma once
// Checking units against their frame folder: for each unit, "Load PCX" runs as the window runs
// it (after "Load Art.ini" with the same file), each action's loop is matched against the
// listed frames, and every frame file of the unit is decoded once. The command line's `lint`
// and the window's "Check unit..." both call CheckUnits and print LintReportText.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FrmMain.h"
#include "RecordingView.h"

namespace kestrova {

enum class LintSeverity { Error, Warning };

enum class LintKind {
    Resolution,       // a box or error "Load PCX" shows for the unit
    NoFrames,         // a unit asked for by name has no frame files
    MissingFrame,     // frames of an action's loop that are not listed
    CaseMismatch,     // ... listed only under another spelling (letter case, extra zeros)
    UnreadableFrame,  // frame files that fail to decode
    HugeRange,        // an action whose loop has more than MaxLoopFrames frames
    SizeMismatch,     // frames whose size differs from the one most frames have
    PaletteMismatch,  // 8-bit frames whose palette differs from the one most have
    UnusedFrame,      // frame files no action shows
};

// "resolution", "no-frames", "missing-frame", ...
const char* LintKindName(LintKind kind);
LintSeverity LintKindSeverity(LintKind kind);

struct TLintProblem {
    LintKind Kind = LintKind::Resolution;
    int Action = -1;               // the action's index, or -1 for problems of the whole unit
    std::string Caption;           // Resolution: the box's caption
    std::string Text;              // Resolution and UnreadableFrame: the message as the window shows it
    std::vector<uint32_t> Frames;  // ascending frame numbers; empty for Resolution, NoFrames, HugeRange
    LintSeverity Severity() const { return LintKindSeverity(Kind); }
};

struct TLintAction {
    int Index = 0;
    uint32_t First = 0;
    uint32_t Last = 0;
};

struct TUnitReport {
    std::string Unit;
    int Frames = 0;                    // what the window shows as "Images: N"
    std::vector<TLintAction> Actions;  // 22, or none when "Load PCX" stopped at an error
    std::vector<TLintProblem> Problems;
    int Errors() const;
    int Warnings() const;
};

struct TLintReport {
    std::vector<TUnitReport> Units;
    bool HasErrors() const;
};

// Checks units of one folder against one Art.ini. Each frame file is decoded once over the
// checker's life, however many units and actions show it.
class TUnitChecker {
public:
    // Runs "Load Art.ini" with `artIni`; raises EFOpenError with the window's message when
    // that fails, and when `folder` cannot be listed.
    TUnitChecker(const std::string& artIni, const std::string& folder);
    TUnitChecker(const TUnitChecker&) = delete;
    TUnitChecker& operator=(const TUnitChecker&) = delete;

    // The base names of the folder's frame files, in ascending byte order.
    const std::vector<std::string>& Units() const { return FUnits; }
    TUnitReport Check(const std::string& unit);

private:
    struct TDecodedFrame {
        std::string Error;  // empty when the frame decoded
        int32_t Width = 0;
        int32_t Height = 0;
        bool Indexed8 = false;
        std::string Palette;  // RGB triples of an 8-bit frame
    };
    struct TUnitFrames;

    const TDecodedFrame& Decode(const std::string& item);
    bool RunLoadPcx(const std::string& unit, TUnitReport& report);
    size_t PlayableActions() const;
    void CheckActions(const TUnitFrames& frames, TUnitReport& report) const;
    void CheckDecodes(const TUnitFrames& frames, TUnitReport& report);
    void CheckUnused(const TUnitFrames& frames, TUnitReport& report) const;

    std::string Folder;
    TRecordingView View;
    TFrmMain Form{View};
    std::vector<std::string> FUnits;
    std::map<std::string, TDecodedFrame> Decoded;
};

// Checks `units` (every unit of the folder when empty) in ascending byte order of their names.
TLintReport CheckUnits(const std::string& artIni, const std::string& folder, std::vector<std::string> units = {});

// The report as the command line prints it: a line per unit, then an indented line per problem.
std::string LintReportText(const TLintReport& report);

}  // namespace kestrova
