#pragma once
// TFileFormatList: the extensions the image units read, which class reads each, and how
// each is described. Every registration is also handed to the picture container's registry.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphic.h"
#include "Platform/Picture.h"

namespace kestrova {

struct TClassEntry {
    const TGraphicClass* GraphicClass;
    std::string ClassDescription;
    int32_t ExtensionCount = 0;
};

struct TExtensionEntry {
    std::string Extension;
    std::string ExtensionDescription;
    TClassEntry* OwningClass;
};

class TFileFormatList {
public:
    explicit TFileFormatList(PictureFormatRegistry& registry = PictureFormatRegistry::Instance())
        : Registry(registry) {}
    ~TFileFormatList() { ClearFormats(); }
    TFileFormatList(const TFileFormatList&) = delete;
    TFileFormatList& operator=(const TFileFormatList&) = delete;

    void RegisterFormat(const std::string& extension, const std::string& common, const std::string& own,
                        const TGraphicClass& graphicClass);
    void UnregisterFormat(const std::string& extension, const TGraphicClass& graphicClass);
    int FindExtensionEntry(const std::string& extension) const;
    int FindClassEntry(const TGraphicClass& graphicClass) const;
    void ClearFormats();

    const std::vector<std::unique_ptr<TClassEntry>>& ClassEntries() const { return Classes; }
    const std::vector<TExtensionEntry>& ExtensionEntries() const { return Extensions; }

private:
    void RemoveClassEntry(const TClassEntry* entry);

    PictureFormatRegistry& Registry;
    std::vector<std::unique_ptr<TClassEntry>> Classes;
    std::vector<TExtensionEntry> Extensions;
};

// The one list of the program, present between RegisterImageFormats and UnregisterImageFormats.
extern TFileFormatList* FileFormatList;

// Start-up: creates FileFormatList and registers every format the image units read; nothing
// when they are registered already. Safe to call from several threads at once; lookups made
// after it returns need no lock, as long as nothing registers or unregisters meanwhile.
void RegisterImageFormats();
// Shutdown: unregisters the formats in their fixed order and frees FileFormatList.
void UnregisterImageFormats();

// Registers the image formats for the lifetime of a program's main function.
class TImageFormatsScope {
public:
    TImageFormatsScope() { RegisterImageFormats(); }
    ~TImageFormatsScope() { UnregisterImageFormats(); }
    TImageFormatsScope(const TImageFormatsScope&) = delete;
    TImageFormatsScope& operator=(const TImageFormatsScope&) = delete;
};

}  // namespace kestrova
