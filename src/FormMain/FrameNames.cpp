/*
 * Parses frame file names and lists a folder's units. ParseFrameName checks the extension without
 * regard to letter case and takes the run of digits at the end of the stem. It requires a space
 * and at least one base character before that run. ListUnits runs it on every listed item and
 * keeps each base once.
 */
#include "FrameNames.h"

#include <algorithm>

#include "FrmMain.h"
#include "Platform/FolderListing.h"

namespace kestrova {
namespace {

constexpr std::string_view Extension = ".pcx";
constexpr size_t MinDigits = 4;
constexpr uint64_t PastLastFrame = uint64_t{UINT32_MAX} + 1;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::optional<TFrameName> ParseFrameName(std::string_view name) {
    // Names shorter than ".pcx" are refused, while ".PCX" and ".Pcx" pass.
    if (name.size() < Extension.size() || !SameNameIgnoringCase(name.substr(name.size() - Extension.size()), Extension))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - Extension.size());
    size_t digitsStart = stem.size();
    while (digitsStart > 0 && IsDigit(stem[digitsStart - 1])) --digitsStart;
    const std::string_view digits = stem.substr(digitsStart);
    // At least one character of base name before the space.
    if (digits.size() < MinDigits || digitsStart < 2 || stem[digitsStart - 1] != ' ') return std::nullopt;

    TFrameName frame;
    frame.Base = std::string(stem.substr(0, digitsStart - 1));
    // Clamping at each step keeps the value from overflowing, however many digits there are.
    for (char c : digits) frame.Number = std::min(frame.Number * 10 + static_cast<uint64_t>(c - '0'), PastLastFrame);
    // A name such as "Soldier 0012.PCX" parses but is not canonical, because the extension must be
    // exactly lower case.
    frame.Canonical = frame.Number < PastLastFrame && name.ends_with(Extension) &&
                      digits == TFrmMain::FrameNumberText(static_cast<uint32_t>(frame.Number));
    return frame;
}

std::vector<std::string> ListUnits(const std::string& folder) {
    TFolderListing listing;
    listing.Update(folder, "*");
    std::vector<std::string> units;
    for (const std::string& item : listing.Items())
        if (std::optional<TFrameName> frame = ParseFrameName(item)) units.push_back(std::move(frame->Base));
    // Sorting brings duplicate bases together, so unique removes every repeat.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

}  // namespace kestrova
