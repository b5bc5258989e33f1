/*
 * Finds an action by caption, scanning ActionTable in index order and answering the first entry
 * whose caption matches with only ASCII A to Z folded to lower case; every other byte must match
 * exactly.
 */
#include "ActionTable.h"

namespace kestrova {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Different lengths never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

int FindActionByCaption(std::string_view caption) {
    for (int i = 0; i < ActionCount; ++i)
        if (EqualIgnoringCase(ActionTable[static_cast<size_t>(i)].Caption, caption)) return i;
    return -1;
}

}  // namespace kestrova
