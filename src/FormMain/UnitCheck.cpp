// Checking units: "Load PCX" through TFrmMain, each action's loop against the listing, and one
// decode of every frame file.
#include "UnitCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ActionLoop.h"
#include "FrameLoading.h"
#include "FrameNames.h"
#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"

namespace kestrova {
namespace {

// One row of KindInfo: the name the report prints for a kind and whether that kind counts as an
// error or a warning.
struct TKindInfo {
    const char* Name;
    LintSeverity Severity;
};

// Indexed by the LintKind value, so the rows must stay in the enum's declaration order. For
// example, HugeRange is the sixth enumerator, so index 5 gives "huge-range" with Warning.
constexpr TKindInfo KindInfo[] = {
    {"resolution", LintSeverity::Error},        {"no-frames", LintSeverity::Error},
    {"missing-frame", LintSeverity::Error},     {"case-mismatch", LintSeverity::Error},
    {"unreadable-frame", LintSeverity::Error},  {"huge-range", LintSeverity::Warning},
    {"size-mismatch", LintSeverity::Warning},   {"palette-mismatch", LintSeverity::Warning},
    {"unused-frame", LintSeverity::Warning},
};

// Caption and Text stay empty here; CheckDecodes sets Text afterwards for UnreadableFrame
// problems.
TLintProblem FramesProblem(LintKind kind, int action, std::vector<uint32_t> frames) {
    TLintProblem problem;
    problem.Kind = kind;
    problem.Action = action;
    problem.Frames = std::move(frames);
    return problem;
}

// Sorts ascending and drops repeats, which keeps the ascending order that TLintProblem::Frames
// promises.
void SortUnique(std::vector<uint32_t>& frames) {
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
}

// The frames whose value differs from the one most frames have (the earliest frame's value
// among equally common ones). `values` are in ascending frame order.
template <typename Value>
std::vector<uint32_t> OddOnesOut(const std::vector<std::pair<uint32_t, Value>>& values) {
    // best ends as the highest count, and common is the first entry, in frame order, whose value
    // reaches it. Sizes 1:(64,64), 2:(32,32), 3:(32,32) give best 2, common frame 2, odd {1}.
    // Palettes 1:A, 2:B tie at 1, so A wins and odd is {2}. With no values the second loop never
    // reads common.
    std::map<Value, size_t> counts;
    size_t best = 0;
    for (const auto& [frame, value] : values) best = std::max(best, ++counts[value]);
    const auto common = std::find_if(values.begin(), values.end(), [&](const auto& v) { return counts[v.second] == best; });
    std::vector<uint32_t> odd;
    for (const auto& [frame, value] : values)
        if (value != common->second) odd.push_back(frame);
    SortUnique(odd);
    return odd;
}

}  // namespace

const char* LintKindName(LintKind kind) { return KindInfo[static_cast<size_t>(kind)].Name; }

LintSeverity LintKindSeverity(LintKind kind) { return KindInfo[static_cast<size_t>(kind)].Severity; }

// Counts only problems of Error severity.
int TUnitReport::Errors() const {
    return static_cast<int>(std::count_if(Problems.begin(), Problems.end(),
                                          [](const TLintProblem& p) { return p.Severity() == LintSeverity::Error; }));
}

// Everything that is not an error counts as a warning, since LintSeverity has just the two values.
int TUnitReport::Warnings() const { return static_cast<int>(Problems.size()) - Errors(); }

// Warnings alone never make this true; a unit needs at least one Error-severity problem.
bool TLintReport::HasErrors() const {
    return std::any_of(Units.begin(), Units.end(), [](const TUnitReport& u) { return u.Errors() > 0; });
}

// A unit's frame files in the listing, by number: the file playback asks for, and files of
// the same number under another spelling ("Soldier 0007.PCX", "soldier 00007.pcx").
struct TUnitChecker::TUnitFrames {
    // Keyed by frame number: the listed name that parses as canonical and whose base equals the
    // unit byte for byte. A later item with the same number replaces an earlier one.
    std::map<uint32_t, std::string> Exact;
    // All other listed spellings of a number, possibly several per number. A number may appear
    // here and in Exact at once.
    std::map<uint32_t, std::vector<std::string>> Others;

    // Skips items that do not parse as frame names, whose number does not fit 32 bits, or whose
    // base SameNameIgnoringCase does not match with the unit.
    TUnitFrames(const TFolderListing& listing, const std::string& unit) {
        for (const std::string& item : listing.Items()) {
            const std::optional<TFrameName> name = ParseFrameName(item);
            if (!name || name->Number > UINT32_MAX || !SameNameIgnoringCase(name->Base, unit)) continue;
            const auto number = static_cast<uint32_t>(name->Number);
            if (name->Canonical && name->Base == unit)
                Exact[number] = item;
            else
                Others[number].push_back(item);
        }
    }

    // Every frame file with its number, in ascending order of number, then of name.
    std::vector<std::pair<uint32_t, std::string>> Files() const {
        // Starts with the Exact pairs and appends every Others name. The sort then orders by
        // number and then by name, so both kinds of spelling of one number end up next to each
        // other.
        std::vector<std::pair<uint32_t, std::string>> files(Exact.begin(), Exact.end());
        for (const auto& [number, items] : Others)
            for (const std::string& item : items) files.emplace_back(number, item);
        std::sort(files.begin(), files.end());
        return files;
    }
};

// FormCreate runs before anything else. The queued dialog answer makes LoadIni1Click read artIni,
// and any box it shows means the load failed; the first box's text is raised. Units are listed
// only after the ini file has loaded.
TUnitChecker::TUnitChecker(const std::string& artIni, const std::string& folder) : Folder(folder) {
    Form.FormCreate();
    View.AnswerNextDialog(artIni);
    Form.LoadIni1Click();
    if (!View.Boxes().empty()) throw EFOpenError(View.Boxes().front().Text);
    FUnits = ListUnits(folder);
}

TUnitReport TUnitChecker::Check(const std::string& unit) {
    TUnitReport report;
    report.Unit = unit;
    // binary_search relies on FUnits being in ascending byte order. A unit absent from the folder
    // gets a lone NoFrames problem, no actions and 0 frames.
    if (!std::binary_search(FUnits.begin(), FUnits.end(), unit)) {
        report.Problems.push_back(FramesProblem(LintKind::NoFrames, -1, {}));
        return report;
    }
    // On false the report holds only the Resolution problems and the frame count, with no actions,
    // so none of the later checks run.
    if (!RunLoadPcx(unit, report)) return report;
    const TUnitFrames frames(Form.PCXList(), unit);
    CheckActions(frames, report);
    CheckDecodes(frames, report);
    CheckUnused(frames, report);
    // Errors first; within each severity the order in which they were found.
    std::stable_sort(report.Problems.begin(), report.Problems.end(), [](const TLintProblem& a, const TLintProblem& b) {
        // Orders a before b only for an error against a warning. Together with stable_sort, this
        // keeps the finding order inside each severity.
        return a.Severity() == LintSeverity::Error && b.Severity() == LintSeverity::Warning;
    });
    return report;
}

// "Load PCX" with a frame name of the unit (the file itself need not exist: only its name and
// folder count), then each action picked in turn for its range.
bool TUnitChecker::RunLoadPcx(const std::string& unit, TUnitReport& report) {
    // Resets the animator state and the recorded boxes, so nothing left over from the previous
    // unit reaches this one.
    Form.State() = AnimatorState{};
    View.ClearBoxes();
    View.AnswerNextDialog(Folder + "/" + unit + " 0000.pcx");
    Form.Open1Click();
    // Every box shown becomes a problem of the default kind, Resolution, with its caption and
    // text.
    for (const TRecordingView::TBox& box : View.Boxes()) {
        TLintProblem problem;
        problem.Caption = box.Caption;
        problem.Text = box.Text;
        report.Problems.push_back(std::move(problem));
    }
    report.Frames = Form.PCXList().Count();
    if (!Form.TimerEnabled()) return false;  // stopped at an error
    // Each action index is selected in turn and the change handler is fired. The resulting first
    // and last frames are recorded, so Actions ends up indexed by action index.
    for (int index = 0; index < ActionCount; ++index) {
        View.SetSelectorIndex(SelectorId::Action, index);
        Form.ComboBoxEx1Change();
        report.Actions.push_back({index, Form.State().FirstFrame, Form.State().LastFrame});
    }
    return true;
}

// With its sequence missing the window plays "Ready" alone: its selector is disabled.
size_t TUnitChecker::PlayableActions() const { return Form.ActionSelectorEnabled() ? size_t{ActionCount} : 1; }

void TUnitChecker::CheckActions(const TUnitFrames& frames, TUnitReport& report) const {
    // Only the first PlayableActions actions are checked; with the selector disabled that is
    // action 0 alone.
    for (size_t i = 0; i < PlayableActions(); ++i) {
        const TLintAction& action = report.Actions[i];
        const uint64_t length = LoopLength(action.First, action.Last);
        // An oversized loop is reported without listing its frames, so no frame number of that
        // action is walked.
        if (length > MaxLoopFrames) {
            report.Problems.push_back(FramesProblem(LintKind::HugeRange, action.Index, {}));
            continue;
        }
        std::vector<uint32_t> missing, otherSpelling;
        for (uint64_t k = 0; k < length; ++k) {
            const auto frame = static_cast<uint32_t>(action.First + k);
            // A frame with an exact file passes. Otherwise it goes to CaseMismatch when some other
            // spelling of it is listed, or to MissingFrame when none is. One action can yield both
            // problems, with missing frames reported first.
            if (frames.Exact.contains(frame)) continue;
            (frames.Others.contains(frame) ? otherSpelling : missing).push_back(frame);
        }
        if (!missing.empty())
            report.Problems.push_back(FramesProblem(LintKind::MissingFrame, action.Index, std::move(missing)));
        if (!otherSpelling.empty())
            report.Problems.push_back(FramesProblem(LintKind::CaseMismatch, action.Index, std::move(otherSpelling)));
    }
}

// A listed frame is unused when no playable action's loop shows it, as LoopShows judges it.
void TUnitChecker::CheckUnused(const TUnitFrames& frames, TUnitReport& report) const {
    std::vector<uint32_t> unused;
    auto shown = [&](uint32_t frame) {
        return std::any_of(report.Actions.begin(), report.Actions.begin() + static_cast<ptrdiff_t>(PlayableActions()),
                           [frame](const TLintAction& a) { return LoopShows(a.First, a.Last, frame); });
    };
    for (const auto& [frame, item] : frames.Exact)
        if (!shown(frame)) unused.push_back(frame);
    // A number in Others is tested only when it has no exact file, so it is not checked twice.
    for (const auto& [frame, items] : frames.Others)
        if (!frames.Exact.contains(frame) && !shown(frame)) unused.push_back(frame);
    SortUnique(unused);
    if (!unused.empty()) report.Problems.push_back(FramesProblem(LintKind::UnusedFrame, -1, std::move(unused)));
}

// Frames that fail to decode are grouped by identical message, in the order their first frame
// appears. Because Files is in ascending order, that first frame is the group's lowest. Failed
// frames take no part in the size and palette comparisons, and only 8-bit frames are compared by
// palette.
void TUnitChecker::CheckDecodes(const TUnitFrames& frames, TUnitReport& report) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> failures;  // by message, in order of first frame
    std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> sizes;
    std::vector<std::pair<uint32_t, std::string>> palettes;
    for (const auto& [frame, item] : frames.Files()) {
        const TDecodedFrame& decoded = Decode(item);
        if (!decoded.Error.empty()) {
            auto it = std::find_if(failures.begin(), failures.end(), [&](const auto& f) { return f.first == decoded.Error; });
            // A message seen for the first time opens a new group at the end; it is found again by
            // a linear search.
            if (it == failures.end()) it = failures.insert(failures.end(), {decoded.Error, {}});
            it->second.push_back(frame);
            continue;
        }
        sizes.emplace_back(frame, std::make_pair(decoded.Width, decoded.Height));
        if (decoded.Indexed8) palettes.emplace_back(frame, decoded.Palette);
    }
    for (auto& [message, numbers] : failures) {
        TLintProblem problem = FramesProblem(LintKind::UnreadableFrame, -1, std::move(numbers));
        SortUnique(problem.Frames);
        problem.Text = message;
        report.Problems.push_back(std::move(problem));
    }
    if (std::vector<uint32_t> odd = OddOnesOut(sizes); !odd.empty())
        report.Problems.push_back(FramesProblem(LintKind::SizeMismatch, -1, std::move(odd)));
    if (std::vector<uint32_t> odd = OddOnesOut(palettes); !odd.empty())
        report.Problems.push_back(FramesProblem(LintKind::PaletteMismatch, -1, std::move(odd)));
}

// Results are cached by file name for the checker's whole life. The returned reference points into
// the std::map, whose elements stay in place when other entries are inserted.
const TUnitChecker::TDecodedFrame& TUnitChecker::Decode(const std::string& item) {
    if (auto it = Decoded.find(item); it != Decoded.end()) return it->second;
    TDecodedFrame decoded;
    TPicture picture;
    // When no bitmap comes back, only the Error text that LoadFramePicture left is kept, with the
    // size and palette fields unset.
    if (const TBitmap* bitmap = LoadFramePicture(picture, Form.PCXList().Folder() + "/" + item, decoded.Error)) {
        decoded.Width = bitmap->Width();
        decoded.Height = bitmap->Height();
        decoded.Indexed8 = bitmap->PixelFormat() == BitmapFormat::Indexed8;
        // Three bytes per palette entry in palette order, so two palettes compare equal only with
        // the same entries in the same order and count.
        if (decoded.Indexed8)
            for (const TPaletteEntry& e : bitmap->Palette()) decoded.Palette += {char(e.Red), char(e.Green), char(e.Blue)};
    }
    return Decoded.emplace(item, std::move(decoded)).first->second;
}

// A single checker serves every unit, so the decode cache is shared across them. An empty list
// means every unit in the folder. Sorting and removing repeats reports each name once, in byte
// order; a name not in the folder yields NoFrames.
TLintReport CheckUnits(const std::string& artIni, const std::string& folder, std::vector<std::string> units) {
    TUnitChecker checker(artIni, folder);
    if (units.empty()) units = checker.Units();
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    TLintReport report;
    for (const std::string& unit : units) report.Units.push_back(checker.Check(unit));
    return report;
}

}  // namespace kestrova
