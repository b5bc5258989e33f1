/*
 * Tests the registry of picture file extensions: its six default entries, the lookup of a class
 * from a file name, the filter string for file dialogs, and removal by class.
 */
#include <gtest/gtest.h>

#include "Platform/Bitmap.h"
#include "Platform/Exceptions.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"
#include "Platform/Metafile.h"
#include "Platform/Picture.h"

using namespace kestrova;

TEST(PictureFormatRegistry, StartsWithTheContainersOwnSixEntries) {
    PictureFormatRegistry registry;
    ASSERT_EQ(registry.Entries().size(), 6u);
    EXPECT_EQ(registry.Entries()[0].Extension, "wmf");
    EXPECT_EQ(registry.Entries()[5].Extension, "jpg");
    // Lookup ignores letter case.
    EXPECT_EQ(&registry.ClassForFileName("a.JPEG"), &TJPEGImage::Class());
    // After an "All" item joining every extension, the filter lists the entries from last to
    // first.
    EXPECT_EQ(registry.FilterString(),
              "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
              "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
              "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST(PictureFormatRegistry, LatestEntryWinsAndUnknownExtensionsAreNamedAsWritten) {
    PictureFormatRegistry registry;
    registry.Add("BMP", "Mine", TIcon::Class());
    // The added BMP entry wins over the built-in one; the extension comes from the last dot of the
    // file name, not of the directory.
    EXPECT_EQ(&registry.ClassForFileName("dir.x/Picture.Bmp"), &TIcon::Class());
    try {
        registry.ClassForFileName("Readme");
        FAIL();
    } catch (const EInvalidGraphic& e) {
        // A name without a dot is reported with an empty extension.
        EXPECT_EQ(e.Message, "Unknown picture file extension (.)");
    }
    try {
        registry.ClassForFileName("x.Foo");
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Unknown picture file extension (.Foo)");
    }
}

TEST(PictureFormatRegistry, RemovingAClassRemovesItsEntriesOnly) {
    PictureFormatRegistry registry;
    registry.RemoveClass(TMetafile::Class());
    // The metafile class owns both the emf and the wmf entries.
    ASSERT_EQ(registry.Entries().size(), 4u);
    EXPECT_EQ(registry.Entries()[0].Extension, "ico");
    // Icons and JPEG pictures are not bitmaps for the registry.
    registry.RemoveClass(TBitmap::Class());
    // Removal matches the class exactly, so only the bmp entry goes.
    EXPECT_EQ(registry.Entries().size(), 3u);
}

TEST(PictureFormatRegistry, OneEntryFilterIsThatEntryAlone) {
    PictureFormatRegistry registry;
    registry.RemoveClass(TMetafile::Class());
    registry.RemoveClass(TJPEGImage::Class());
    registry.RemoveClass(TBitmap::Class());
    // With one entry left, no "All" item is added.
    EXPECT_EQ(registry.FilterString(), "Icons (*.ico)|*.ico");
}
