/*
 * Lists the regular files of one folder whose names pass MatchesMask's wildcard test. Update
 * stores the folder and mask first, so Folder() and Mask() report the last request even when the
 * listing fails.
 */
#include "FolderListing.h"

#include <filesystem>
#include <system_error>

#include "Exceptions.h"
#include "Format.h"

namespace kestrova {
namespace {

// Only A to Z are lowered; any other byte, including UTF-8, must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetter(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

}  // namespace

bool TFolderListing::MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy walk that returns to the last "*" on a mismatch: O(name x mask) at worst.
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // Remembers where the star is and where the name stood when it was reached, for
            // backtracking.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || SameLetter(mask[m], name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // On a mismatch the last star swallows one more name character: "a.b.c" against "*.c"
            // retries from each dot.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

void TFolderListing::Clear() {
    FItems.clear();
}

void TFolderListing::Update(const std::string& folder, const std::string& mask) {
    namespace fs = std::filesystem;
    FFolder = folder;
    FMask = mask;
    FItems.clear();
    std::error_code error;
    // An empty folder means the current one; the error_code form reports failure without throwing.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || !MatchesMask(name, mask)) continue;
        // A status that cannot be read makes is_regular_file false, so the entry is left out.
        std::error_code statusError;
        if (it->is_regular_file(statusError)) FItems.push_back(name);
    }
    // A failure part way through drops the names gathered so far.
    if (error) {
        FItems.clear();
        throw EFOpenError(Format("Cannot open folder %s", {folder}));
    }
}

}  // namespace kestrova
