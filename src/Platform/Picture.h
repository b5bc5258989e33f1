#pragma once
// TPicture holds one graphic and loads files by extension through PictureFormatRegistry.
#include <memory>
#include <string>
#include <vector>

#include "Graphic.h"

namespace kestrova {

struct TPictureFormatEntry {
    std::string Extension;  // lower case, without the dot
    std::string Description;
    const TGraphicClass* GraphicClass;
};

// The container's own registry: an append-only list that may hold an extension several
// times; lookups take the latest entry.
class PictureFormatRegistry {
public:
    // The registry every TPicture uses. It starts with the container's own six entries.
    static PictureFormatRegistry& Instance();
    PictureFormatRegistry();

    // Appends an entry; the extension is lower-cased.
    void Add(const std::string& extension, const std::string& description, const TGraphicClass& graphicClass);
    // Removes every entry whose class is `graphicClass` or derives from it.
    void RemoveClass(const TGraphicClass& graphicClass);
    // The class of the latest entry for the file name's extension; raises EInvalidGraphic
    // "Unknown picture file extension (.%s)" when none matches.
    const TGraphicClass& ClassForFileName(const std::string& fileName) const;
    // The file-type list of an open dialog.
    std::string FilterString() const;
    const std::vector<TPictureFormatEntry>& Entries() const { return List; }
    // Back to the six entries the container starts with.
    void Reset();

private:
    std::vector<TPictureFormatEntry> List;
};

// The extension of a file name: the text after its last dot, empty when there is none.
std::string ExtractFileExtension(const std::string& fileName);

class TPicture {
public:
    // Loads the file through the class its extension names. On failure the picture keeps
    // what it held and the error passes on.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    TGraphic* Graphic() const { return Current.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { Current = std::move(graphic); }
    int32_t Width() const { return Current ? Current->Width() : 0; }
    int32_t Height() const { return Current ? Current->Height() : 0; }

    // Handed to every graphic this picture loads.
    TProgressEvent OnProgress;

private:
    std::unique_ptr<TGraphic> Current;
};

}  // namespace kestrova
