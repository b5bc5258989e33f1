/*
 * Checks that loading a picture by file name chooses its reader through the format registry, and
 * that a damaged, absent or unrecognised file leaves the earlier graphic and width in place.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/PCXGraphic.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"
#include "support/PcxBuilder.h"

using namespace kestrova;
using namespace kestrova::test;

// Loading by name goes through the registry; a failed load keeps what the picture held.
TEST(PictureLoading, AFailedLoadKeepsThePreviousPicture) {
    PictureFormatRegistry::Instance().Reset();
    TImageFormatsScope formats;
    const auto folder = std::filesystem::temp_directory_path() / "kestrova-picture-loading";
    std::filesystem::create_directories(folder);
    PcxHeader header;
    header.Layout(3, 8, 2, 2);
    WriteFile(folder / "Soldier 0001.PCX",
              Concat({header.Build(), PcxRle(PcxRows(header, [](int, int, int plane) { return plane * 100u; }))}));
    // Twenty bytes are too few for a whole PCX file, so this load fails while reading, with
    // EReadError.
    WriteFile(folder / "broken.pcx", Bytes(20, 10));

    TPicture picture;
    picture.LoadFromFile((folder / "Soldier 0001.PCX").string());
    TGraphic* first = picture.Graphic();
    ASSERT_NE(dynamic_cast<TPCXGraphic*>(first), nullptr);
    EXPECT_EQ(picture.Width(), 2);

    EXPECT_THROW(picture.LoadFromFile((folder / "broken.pcx").string()), EReadError);
    EXPECT_THROW(picture.LoadFromFile((folder / "missing.pcx").string()), EFOpenError);
    // This file does not exist, yet the error is EInvalidGraphic, so the extension is judged
    // before any open is tried.
    EXPECT_THROW(picture.LoadFromFile((folder / "notes.txt").string()), EInvalidGraphic);
    EXPECT_EQ(picture.Graphic(), first);
    EXPECT_EQ(picture.Width(), 2);
    std::filesystem::remove_all(folder);
}
