// Finding a unit's sequence section in the Art.ini text and reading its 22 action keys.
#include <string>

#include "AnimatorStrings.h"
#include "FrmMain.h"
#include "IntegerConversion.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

constexpr std::string_view SequenceKey = "Sequence=";

std::string Bracketed(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '[';
    text += name;
    text += ']';
    return text;
}

}  // namespace

// Finds "[baseName]" ignoring ASCII case. It then takes the first line, from there to the end of
// the text, that starts with "Sequence="; that line's second token is the name. If either search
// fails, the answer is NotFoundName.
std::string TFrmMain::ResolveSequenceName(std::string_view baseName) const {
    const int64_t n = FIniFile.TextLength();
    int64_t a = FIniFile.SearchText(Bracketed(baseName), 0, n);
    if (a < 0) return std::string(NotFoundName);
    for (;;) {
        const int64_t b = FIniFile.SearchText(SequenceKey, a, n);
        if (b < 0) return std::string(NotFoundName);
        const int64_t line = FIniFile.LineAtPosition(b);
        const std::string_view text = FIniFile.LineView(line);
        // starts_with is case-sensitive while the search is not, so a "sequence=" line is found
        // and passed over.
        if (text.starts_with(SequenceKey)) {
            std::string_view rest;
            TTextStore::NextToken(text, rest);
            return std::string(TTextStore::NextToken(rest, rest));
        }
        // Any later hit on this line would be rejected alike.
        a = FIniFile.NextLineStart(line);
    }
}

void TFrmMain::ReadActionTable(std::string_view baseName) {
    const std::string sequence = ResolveSequenceName(baseName);
    const int64_t n = FIniFile.TextLength();
    const int64_t header = FIniFile.SearchText(Bracketed(sequence), 0, n);
    if (header < 0) {
        MissingSequence(baseName, sequence);
        return;
    }
    // Starts just past the header's "[", so the search for the next header skips this header's
    // opening bracket.
    const int64_t start = header + 1;
    const int64_t end = FIniFile.FindSectionEnd(start);
    // Keys are read in ActionReadingOrder; each key fills the slot at its own action index.
    for (int action : ActionReadingOrder) {
        const auto index = static_cast<size_t>(action);
        ReadActionKey(start, end, ActionTable[index].Key, FState.Slots[index]);
    }
}

void TFrmMain::MissingSequence(std::string_view baseName, std::string_view sequence) {
    const std::string text = sequence == NotFoundName
                                 ? Format(AnimatorStrings::MissingReference, {baseName})
                                 : Format(AnimatorStrings::MissingSequence, {QuotedExcerpt(sequence)});
    View.ShowMessageBox(AnimatorStrings::IniErrorCaption, text);
    // Without a sequence, slot 0 gets start 0, a count equal to the number of listed files, and
    // third value 1.
    FState.Slots[0] = SequenceSlot{0, FPCXList.Count(), 1};
    SetActionSelectorEnabled(false);
}

void TFrmMain::ReadActionKey(int64_t start, int64_t end, std::string_view key, SequenceSlot& slot) const {
    const int64_t hit = FIniFile.SearchText(key, start, end - start);
    if (hit < 0) {
        // A missing key gives a one-frame range at frame 0.
        slot = SequenceSlot{0, 1, 1};
        return;
    }
    // The line is read from its beginning, whatever the search hit inside it.
    std::string_view rest;
    // The first token is skipped; the next three are start, count and third value. StrToInt raises
    // on a missing or bad token, and any fields already read keep their new values.
    TTextStore::NextToken(FIniFile.LineView(FIniFile.LineAtPosition(hit)), rest);
    slot.StartFrame = StrToInt(TTextStore::NextToken(rest, rest));
    slot.FrameCount = StrToInt(TTextStore::NextToken(rest, rest));
    slot.ThirdValue = StrToInt(TTextStore::NextToken(rest, rest));
}

}  // namespace kestrova
