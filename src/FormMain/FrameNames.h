#pragma once
// Names of frame files: "Soldier 0012.pcx" is the base name, one space, four or more decimal
// digits and the extension .pcx in any letter case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct TFrameName {
    std::string Base;
    // The digits' value; past 2^32 - 1 (no frame a range can reach) it is saturated there + 1.
    uint64_t Number = 0;
    // Whether the name is exactly the one playback asks for: the digits as FrameNumberText
    // writes them and the extension in lower case.
    bool Canonical = false;
};

// The parts of a frame file's name, or nothing when the name does not follow the rule (or
// its base name is empty).
std::optional<TFrameName> ParseFrameName(std::string_view name);

// The base names of the frame files in `folder`, in ascending byte order, each once. Only the
// files the frame listing shows count (regular, not hidden). Raises EFOpenError "Cannot open
// folder %s" when the folder cannot be read.
std::vector<std::string> ListUnits(const std::string& folder);

// Whether the two names are equal but for ASCII letter case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kestrova
