/*
 * Maps file extensions to graphic classes and loads a TPicture through the class chosen. The
 * registry keeps entries in insertion order, and both lookup and filter building walk it from the
 * back, so a later Add for an extension shadows earlier ones and is listed first. LoadFromFile
 * builds a fresh graphic, hands it the picture's progress handler, and replaces the held graphic
 * only after loading returns.
 */
#include "Picture.h"

#include <algorithm>

#include "Bitmap.h"
#include "Exceptions.h"
#include "Format.h"
#include "Icon.h"
#include "JPEGImage.h"
#include "Metafile.h"

namespace kestrova {
namespace {

// ASCII-only lower-casing: bytes outside A to Z, including UTF-8 sequences, stay unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string ExtractFileExtension(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "dir.v2/file" has no extension, while
    // "a/b.JPG" gives "JPG" with its case kept.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot + 1);
}

PictureFormatRegistry& PictureFormatRegistry::Instance() {
    static PictureFormatRegistry registry;
    return registry;
}

PictureFormatRegistry::PictureFormatRegistry() { Reset(); }

void PictureFormatRegistry::Reset() {
    List.clear();
    Add("wmf", "Metafiles", TMetafile::Class());
    Add("emf", "Enhanced Metafiles", TMetafile::Class());
    Add("ico", "Icons", TIcon::Class());
    Add("bmp", "Bitmaps", TBitmap::Class());
    Add("jpeg", "JPEG Image File", TJPEGImage::Class());
    Add("jpg", "JPEG Image File", TJPEGImage::Class());
}

void PictureFormatRegistry::Add(const std::string& extension, const std::string& description,
                                const TGraphicClass& graphicClass) {
    List.push_back({Lower(extension), description, &graphicClass});
}

void PictureFormatRegistry::RemoveClass(const TGraphicClass& graphicClass) {
    // InheritsFrom widens the removal to subclasses, so removing TBitmap's class also drops the
    // JPEG entries, since TJPEGImage derives from TBitmap.
    std::erase_if(List, [&](const TPictureFormatEntry& e) { return e.GraphicClass->InheritsFrom(graphicClass); });
}

const TGraphicClass& PictureFormatRegistry::ClassForFileName(const std::string& fileName) const {
    std::string written = ExtractFileExtension(fileName);
    std::string extension = Lower(written);
    // Newest entry first; when nothing matches, the error shows the extension as it was written,
    // not lower-cased.
    for (auto it = List.rbegin(); it != List.rend(); ++it)
        if (it->Extension == extension) return *it->GraphicClass;
    throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {written}));
}

std::string PictureFormatRegistry::FilterString() const {
    std::string descriptions, patterns;
    int taken = 0;
    for (auto it = List.rbegin(); it != List.rend(); ++it) {
        if (it->Extension.empty()) continue;
        if (taken++) {
            descriptions += '|';
            patterns += ';';
        }
        // %2:s repeats the extension, so "Bitmaps" and "bmp" give "Bitmaps (*.bmp)|*.bmp".
        descriptions += Format("%s%s (*.%s)|*.%2:s", {it->Description, "", it->Extension});
        patterns += "*." + it->Extension;
    }
    // With two or more entries an "All" item comes first, its pattern list repeated by %1:s, e.g.
    // "All (*.jpg;*.jpeg)|*.jpg;*.jpeg|..." before the single items.
    if (taken > 1) return Format("%s (%s)|%1:s|%s", {"All", patterns, descriptions});
    return descriptions;
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const TGraphicClass& graphicClass = PictureFormatRegistry::Instance().ClassForFileName(fileName);
    std::unique_ptr<TGraphic> graphic = graphicClass.Create();
    graphic->OnProgress = OnProgress;
    graphic->LoadFromFile(fileName);
    Current = std::move(graphic);
}

void TPicture::SaveToFile(const std::string& fileName) {
    // With nothing loaded, saving does nothing and creates no file.
    if (Current) Current->SaveToFile(fileName);
}

}  // namespace kestrova
