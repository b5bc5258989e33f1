/*
 * Checks the picture open dialog against the picture format registry's filter string, and how its
 * label and preview area follow each path handed to ShowPreviewOf. A picture that decodes shows
 * its size and enables the preview button. Anything else puts back "Picture:" and "(None)", even
 * right after a good picture was shown.
 */
#include <gtest/gtest.h>

#include <QToolButton>

#include "AppTestSupport.h"
#include "PictureOpenDialog.h"
#include "Platform/Picture.h"
#include "support/TestSupport.h"

namespace kestrova::app {
namespace {

TEST(PictureOpenDialogTest, PreviewsPicturesAndSaysNoneForOtherFiles) {
    PictureOpenDialog dialog(PictureFormatRegistry::Instance().FilterString());
    // The first filter gathers every format under "All (...)", so the PCX frames are offered
    // first.
    EXPECT_TRUE(dialog.nameFilters().front().startsWith("All ("));
    EXPECT_TRUE(dialog.nameFilters().front().contains("*.pcx"));
    EXPECT_EQ(dialog.PictureLabelText(), "Picture:");
    EXPECT_EQ(dialog.PreviewAreaText(), "(None)");

    dialog.ShowPreviewOf(QString::fromStdString(test::DemoPath("Soldier 0003.pcx").string()));
    // The demo frame is 64 by 48 pixels, and while a picture is shown the label holds only its
    // size.
    EXPECT_EQ(dialog.PictureLabelText(), " (64x48)");
    EXPECT_TRUE(dialog.PreviewShown());
    EXPECT_TRUE(dialog.findChild<QToolButton*>("PreviewButton")->isEnabled());
    EXPECT_EQ(dialog.findChild<QToolButton*>("PreviewButton")->toolTip(), "Preview");

    test::TempFolder folder;
    // Three bytes, far fewer than a PCX header, so decoding this file must fail.
    test::WriteFile(folder.Path() / "broken.pcx", {10, 5, 1});
    // An ini file, a folder, a broken picture and a missing file are tried in turn after the good
    // picture, so each must clear what the one before it left.
    for (const std::string& path : {test::DemoPath("Art.ini").string(), folder.Path().string(), folder / "broken.pcx",
                                    folder / "absent.pcx"}) {
        SCOPED_TRACE(path);
        dialog.ShowPreviewOf(QString::fromStdString(path));
        EXPECT_EQ(dialog.PictureLabelText(), "Picture:");
        EXPECT_EQ(dialog.PreviewAreaText(), "(None)");
        EXPECT_FALSE(dialog.PreviewShown());
    }
}

}  // namespace
}  // namespace kestrova::app
