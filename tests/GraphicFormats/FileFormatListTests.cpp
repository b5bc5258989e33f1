/*
 * Exercises TFileFormatList, which records extensions with their graphic classes and mirrors each
 * registration into a PictureFormatRegistry. A fresh registry already holds six entries (wmf, emf,
 * ico, bmp, jpeg, jpg), so the list's own registrations begin at registry index 6. The tests check
 * lookup that ignores case, rejection of duplicate extensions, and removal of single extensions or
 * whole classes. They also check clearing when the list is destroyed, and the global start-up and
 * shutdown pair around the shared FileFormatList pointer.
 */
#include <gtest/gtest.h>

#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/PCXGraphic.h"
#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"
#include "Platform/Metafile.h"

using namespace kestrova;

namespace {

// Collects the extension of every registry entry in registry order, so whole sequences can be
// compared at once.
std::vector<std::string> Extensions(const PictureFormatRegistry& registry) {
    std::vector<std::string> out;
    for (const auto& e : registry.Entries()) out.push_back(e.Extension);
    return out;
}

}  // namespace

TEST(FileFormatList, RegistrationKeepsClassEntriesAndDescriptions) {
    PictureFormatRegistry registry;
    TFileFormatList list(registry);
    // Extension entries take indexes 0 to 4 in call order (bmp, rle, dib, pcc, pcx). There are
    // only two class entries, one for TBitmap and one for TPCXGraphic.
    list.RegisterFormat("bmp", "Windows bitmaps", "", TBitmap::Class());
    list.RegisterFormat("rle", "Windows bitmaps", "Run length encoded Windows bitmaps", TBitmap::Class());
    list.RegisterFormat("dib", "", "Device independant Windows bitmaps", TBitmap::Class());
    list.RegisterFormat("pcc", "", "", TPCXGraphic::Class());
    list.RegisterFormat("pcx", "ZSoft Paintbrush images", "", TPCXGraphic::Class());
    // An empty extension registers nothing: no extension entry, no class entry for TIcon and no
    // registry entry.
    list.RegisterFormat("", "ignored", "", TIcon::Class());

    ASSERT_EQ(list.ClassEntries().size(), 2u);
    EXPECT_EQ(list.ClassEntries()[0]->ExtensionCount, 3);
    // pcc created the class entry with an empty description, and the later pcx call filled it in.
    EXPECT_EQ(list.ClassEntries()[1]->ClassDescription, "ZSoft Paintbrush images");
    // Lookup ignores case, so "PCX" finds the pcx entry at index 4.
    EXPECT_EQ(list.FindExtensionEntry("PCX"), 4);
    EXPECT_EQ(list.FindExtensionEntry(""), -1);
    EXPECT_EQ(list.FindClassEntry(TIcon::Class()), -1);
    // The registry receives the own description, or the class's as it stood then.
    const auto& entries = registry.Entries();
    // The six entries that were already there plus five registrations; the empty extension added
    // none.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[6].Description, "Windows bitmaps");
    EXPECT_EQ(entries[7].Description, "Run length encoded Windows bitmaps");
    EXPECT_EQ(entries[9].Description, "");  // pcc came before the class had a description
    EXPECT_EQ(entries[10].Description, "ZSoft Paintbrush images");
}

TEST(FileFormatList, RegisteringAnExtensionTwiceFailsWithoutAddingAnything) {
    PictureFormatRegistry registry;
    TFileFormatList list(registry);
    list.RegisterFormat("pcx", "ZSoft Paintbrush images", "", TPCXGraphic::Class());
    try {
        // The same extension in another case counts as a duplicate, even for a different class.
        list.RegisterFormat("PCX", "", "", TBitmap::Class());
        FAIL();
    } catch (const EInvalidGraphic& e) {
        // The message quotes the extension as the caller passed it, upper case here.
        EXPECT_EQ(e.Message, "Attempt to register PCX twice.");
    }
    EXPECT_EQ(list.ExtensionEntries().size(), 1u);
    EXPECT_EQ(list.ClassEntries().size(), 1u);
    // The six entries that were already there plus the single pcx.
    EXPECT_EQ(registry.Entries().size(), 7u);
}

TEST(FileFormatList, UnregisteringOneExtensionKeepsTheClassWhileItHasOthers) {
    PictureFormatRegistry registry;
    TFileFormatList list(registry);
    list.RegisterFormat("bmp", "Windows bitmaps", "", TBitmap::Class());
    list.RegisterFormat("rle", "Windows bitmaps", "Run length encoded Windows bitmaps", TBitmap::Class());
    list.RegisterFormat("dib", "", "Device independant Windows bitmaps", TBitmap::Class());
    // Removing rle alone leaves TBitmap registered with bmp and dib.
    list.UnregisterFormat("rle", TBitmap::Class());
    EXPECT_EQ(list.FindExtensionEntry("rle"), -1);
    EXPECT_EQ(list.ClassEntries()[0]->ExtensionCount, 2);
    // The container keeps every TBitmap entry, the removed extension's included.
    EXPECT_EQ(&registry.ClassForFileName("x.rle"), &TBitmap::Class());
    // An extension that was never registered is ignored without error.
    list.UnregisterFormat("nothing", TBitmap::Class());
    list.UnregisterFormat("dib", TBitmap::Class());
    list.UnregisterFormat("bmp", TBitmap::Class());
    // Removing the last extension of a class drops its class entry.
    EXPECT_TRUE(list.ClassEntries().empty());
    // No entry maps .bmp to a class any more, so the lookup throws.
    EXPECT_THROW(registry.ClassForFileName("x.bmp"), EInvalidGraphic);
    EXPECT_EQ(registry.Entries().size(), 5u);  // the container's own bmp went with the class
}

TEST(FileFormatList, UnregisteringAClassRemovesItsDerivedClassesFromTheContainer) {
    PictureFormatRegistry registry;
    TFileFormatList list(registry);
    list.RegisterFormat("pcx", "ZSoft Paintbrush images", "", TPCXGraphic::Class());
    list.RegisterFormat("bmp", "Windows bitmaps", "", TBitmap::Class());
    // An empty extension removes the whole class rather than one extension.
    list.UnregisterFormat("", TBitmap::Class());
    // The image classes derive from the bitmap, so the container drops them too.
    EXPECT_THROW(registry.ClassForFileName("a.pcx"), EInvalidGraphic);
    // The list's own pcx extension entry survives; only the container lost the class.
    EXPECT_EQ(list.FindExtensionEntry("pcx"), 0);
    list.UnregisterFormat("", TIcon::Class());  // never registered: nothing happens
    EXPECT_EQ(list.ClassEntries().size(), 1u);
}

TEST(FileFormatList, ClearingRemovesEveryRegisteredClassFromTheContainer) {
    PictureFormatRegistry registry;
    {
        // The list is destroyed at the end of this block, and that clears its classes from the
        // registry.
        TFileFormatList list(registry);
        list.RegisterFormat("ico", "Windows icons", "", TIcon::Class());
    }
    // TIcon is gone altogether, including the ico entry the registry held before the list existed.
    EXPECT_EQ(Extensions(registry), (std::vector<std::string>{"wmf", "emf", "bmp", "jpeg", "jpg"}));
}

TEST(Registration, StartUpRegistersTheTableInOrderAndShutdownEmptiesTheContainer) {
    // The singleton is reset before and after, so this test neither sees nor leaves registrations
    // from other tests.
    PictureFormatRegistry::Instance().Reset();
    RegisterImageFormats();
    const auto& registry = PictureFormatRegistry::Instance();
    std::vector<std::string> names = Extensions(registry);
    // The first six are the registry's own entries; the registrations made by RegisterImageFormats
    // follow from index 6.
    const std::vector<std::string> head = {"wmf", "emf", "ico", "bmp", "jpeg", "jpg", "bmp", "ico", "wmf",
                                           "emf", "jfif", "jpg", "jpe", "jpeg", "rle", "dib"};
    ASSERT_GE(names.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 16), head);
    // File names with spaces and either case resolve by their extension.
    EXPECT_EQ(&registry.ClassForFileName("Soldier 0001.PCX"), &TPCXGraphic::Class());
    EXPECT_EQ(&registry.ClassForFileName("soldier 0001.pcx"), &TPCXGraphic::Class());
    EXPECT_EQ(&registry.ClassForFileName("x.jpeg"), &TJPEGImage::Class());
    // Index 13 is the jpeg entry added at start-up, and it carries the class description.
    EXPECT_EQ(registry.Entries()[13].Description, "JPEG images");
    // The global list filled at start-up rejects pcx again, whatever the case.
    EXPECT_THROW(FileFormatList->RegisterFormat("PCX", "", "", TPCXGraphic::Class()), EInvalidGraphic);
    UnregisterImageFormats();
    EXPECT_TRUE(registry.Entries().empty());
    // Shutdown also clears the global pointer.
    EXPECT_EQ(FileFormatList, nullptr);
    PictureFormatRegistry::Instance().Reset();
}
