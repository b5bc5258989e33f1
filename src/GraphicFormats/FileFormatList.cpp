/*
 * Keeps two cross-linked lists. Class entries are held through unique_ptr, so their addresses
 * survive vector growth. Each extension entry points at its class entry, whose ExtensionCount
 * counts those pointers. Every registration and removal is mirrored into the picture registry, and
 * a class entry leaves the registry when it is freed.
 */
#include "FileFormatList.h"

#include <algorithm>

#include "GraphicStrings/GraphicStrings.h"
#include "ImageGraphic.h"

namespace kestrova {
namespace {

bool SameText(const std::string& a, const std::string& b) {
    // Compares ASCII letters without regard to case. Different lengths never match, so "Tif"
    // equals "tIF" but not "tiff".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

int TFileFormatList::FindExtensionEntry(const std::string& extension) const {
    // An empty extension is never found.
    if (extension.empty()) return -1;
    for (size_t i = 0; i < Extensions.size(); ++i)
        if (SameText(Extensions[i].Extension, extension)) return static_cast<int>(i);
    return -1;
}

int TFileFormatList::FindClassEntry(const TGraphicClass& graphicClass) const {
    for (size_t i = 0; i < Classes.size(); ++i)
        if (Classes[i]->GraphicClass == &graphicClass) return static_cast<int>(i);
    return -1;
}

void TFileFormatList::RegisterFormat(const std::string& extension, const std::string& common,
                                     const std::string& own, const TGraphicClass& graphicClass) {
    if (extension.empty()) return;
    // Each extension may be registered only once across all classes; a repeat throws.
    if (FindExtensionEntry(extension) >= 0) RaiseInvalidImageFmt(GraphicStrings::gesRegistration, {extension});
    int index = FindClassEntry(graphicClass);
    TClassEntry* entry;
    if (index >= 0) {
        entry = Classes[static_cast<size_t>(index)].get();
    } else {
        Classes.push_back(std::make_unique<TClassEntry>(TClassEntry{&graphicClass, "", 0}));
        entry = Classes.back().get();
    }
    // A later non-empty common description replaces the class's earlier one; an empty one keeps
    // it.
    if (!common.empty()) entry->ClassDescription = common;
    ++entry->ExtensionCount;
    Extensions.push_back({extension, own, entry});
    // The registry gets the extension's own description, or the class's when the extension has
    // none.
    Registry.Add(extension, own.empty() ? entry->ClassDescription : own, graphicClass);
}

void TFileFormatList::RemoveClassEntry(const TClassEntry* entry) {
    std::erase_if(Classes, [entry](const std::unique_ptr<TClassEntry>& c) { return c.get() == entry; });
}

void TFileFormatList::UnregisterFormat(const std::string& extension, const TGraphicClass& graphicClass) {
    if (extension.empty()) {
        int index = FindClassEntry(graphicClass);
        // A class that was never registered has nothing to remove.
        if (index < 0) return;
        TClassEntry* entry = Classes[static_cast<size_t>(index)].get();
        // Walks backwards so that erasing does not shift entries still to be visited. It stops
        // once the class's count reaches 0.
        for (size_t i = Extensions.size(); i-- > 0 && entry->ExtensionCount > 0;) {
            if (Extensions[i].OwningClass != entry) continue;
            Extensions.erase(Extensions.begin() + static_cast<std::ptrdiff_t>(i));
            --entry->ExtensionCount;
        }
        Registry.RemoveClass(graphicClass);
        // Frees the class entry; it must not be used after this call.
        RemoveClassEntry(entry);
        return;
    }
    int index = FindExtensionEntry(extension);
    if (index < 0) return;
    TClassEntry* entry = Extensions[static_cast<size_t>(index)].OwningClass;
    // The class entry is freed along with its last extension. The erase below goes by index, not
    // through the freed entry.
    if (--entry->ExtensionCount == 0) {
        Registry.RemoveClass(*entry->GraphicClass);
        RemoveClassEntry(entry);
    }
    Extensions.erase(Extensions.begin() + index);
}

void TFileFormatList::ClearFormats() {
    for (const auto& entry : Classes) Registry.RemoveClass(*entry->GraphicClass);
    // Extensions are cleared before the classes that their OwningClass pointers refer to.
    Extensions.clear();
    Classes.clear();
}

}  // namespace kestrova
