#pragma once
// TFolderListing: the names of the files of one folder that match a mask, as a file list
// box shows them. The mask's "*" stands for any run of characters and "?" for one; letters
// match without regard to ASCII case. Hidden files (names starting with ".") and everything
// that is not a regular file (folders, devices, dangling links) are left out.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class TFolderListing {
public:
    // Lists `folder` anew with `mask`. Raises EFOpenError "Cannot open folder %s" when the
    // folder cannot be read; the listing is then empty.
    void Update(const std::string& folder, const std::string& mask);
    void Clear();

    const std::string& Folder() const { return FFolder; }
    const std::string& Mask() const { return FMask; }
    // Bare file names, without the folder, in no particular order.
    const std::vector<std::string>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }

    // Whether `name` matches `mask` as the listing matches names.
    static bool MatchesMask(std::string_view name, std::string_view mask);

private:
    std::string FFolder;
    std::string FMask;
    std::vector<std::string> FItems;
};

}  // namespace kestrova
