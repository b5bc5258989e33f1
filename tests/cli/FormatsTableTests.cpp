// kestrova-cli formats against the start-up registration table: the platform's six entries,
// the image units' 39 registrations in their order and the two after them (Paint Shop Pro's
// later name and Photoshop's large documents), and the open dialog's filter string built from
// the last entry back to the first.
#include <gtest/gtest.h>

#include "CliTestSupport.h"

using kestrova::test::RunProgram;

namespace {

// extension, description the picture container shows, class
const char* const RegisteredFormats[47][3] = {
    {"wmf", "Metafiles", "TMetafile"},
    {"emf", "Enhanced Metafiles", "TMetafile"},
    {"ico", "Icons", "TIcon"},
    {"bmp", "Bitmaps", "TBitmap"},
    {"jpeg", "JPEG Image File", "TJPEGImage"},
    {"jpg", "JPEG Image File", "TJPEGImage"},
    {"bmp", "Windows bitmaps", "TBitmap"},
    {"ico", "Windows icons", "TIcon"},
    {"wmf", "Windows metafiles", "TMetafile"},
    {"emf", "Windows enhanced meta files", "TMetafile"},
    {"jfif", "JFIF images", "TJPEGImage"},
    {"jpg", "JPG images", "TJPEGImage"},
    {"jpe", "JPE images", "TJPEGImage"},
    {"jpeg", "JPEG images", "TJPEGImage"},
    {"rle", "Run length encoded Windows bitmaps", "TBitmap"},
    {"dib", "Device independant Windows bitmaps", "TBitmap"},
    {"win", "Truevision images", "TTargaGraphic"},
    {"vst", "Truevision images", "TTargaGraphic"},
    {"vda", "Truevision images", "TTargaGraphic"},
    {"tga", "Truevision images", "TTargaGraphic"},
    {"icb", "Truevision images", "TTargaGraphic"},
    {"tiff", "Macintosh TIFF images", "TTIFFGraphic"},
    {"tif", "PC TIF images", "TTIFFGraphic"},
    {"fax", "GFI fax images", "TTIFFGraphic"},
    {"eps", "Encapsulated Postscript images", "TEPSGraphic"},
    {"pcx", "ZSoft Paintbrush images", "TPCXGraphic"},
    {"pcc", "ZSoft Paintbrush images", "TPCXGraphic"},
    {"scr", "Word 5.x screen capture images", "TPCXGraphic"},
    {"rpf", "Alias/Wavefront images", "TRLAGraphic"},
    {"rla", "Alias/Wavefront images", "TRLAGraphic"},
    {"sgi", "SGI true color images", "TSGIGraphic"},
    {"rgba", "SGI true color images with alpha", "TSGIGraphic"},
    {"rgb", "SGI true color images", "TSGIGraphic"},
    {"bw", "SGI black/white images", "TSGIGraphic"},
    {"psd", "Photoshop images", "TPSDGraphic"},
    {"pdd", "Photoshop images", "TPSDGraphic"},
    {"ppm", "Portable pixel map images", "TPPMGraphic"},
    {"pgm", "Portable gray map images", "TPPMGraphic"},
    {"pbm", "Portable bitmap images", "TPPMGraphic"},
    {"cel", "Autodesk images", "TAutodeskGraphic"},
    {"pic", "Autodesk images", "TAutodeskGraphic"},
    {"pcd", "Kodak Photo-CD images", "TPCDGraphic"},
    {"cut", "Dr. Halo images", "TCUTGraphic"},
    {"psp", "Paintshop Pro images", "TPSPGraphic"},
    {"png", "Portable network graphic images", "TPNGGraphic"},
    {"pspimage", "Paintshop Pro images", "TPSPGraphic"},
    {"psb", "Photoshop images", "TPSDGraphic"},
};

// The open dialog's filter begins with an "All (...)" label, then '|', then the same pattern list.
// After that comes one "description (*.ext)|*.ext" pair for each registration, from psb back to
// wmf. Repeated extensions such as bmp, jpg and jpeg keep one pattern and one pair per
// registration, so they appear more than once.
const char* const Filter =
    "All (*.psb;*.pspimage;*.png;*.psp;*.cut;*.pcd;*.pic;*.cel;*.pbm;*.pgm;*.ppm;*.pdd;*.psd;*.bw;*.rgb;*.rgba"
    ";*.sgi;*.rla;*.rpf;*.scr;*.pcc;*.pcx;*.eps;*.fax;*.tif;*.tiff;*.icb;*.tga;*.vda;*.vst"
    ";*.win;*.dib;*.rle;*.jpeg;*.jpe;*.jpg;*.jfif;*.emf;*.wmf;*.ico;*.bmp;*.jpg;*.jpeg;*.bmp"
    ";*.ico;*.emf;*.wmf)"
    "|*.psb;*.pspimage;*.png;*.psp;*.cut;*.pcd;*.pic;*.cel;*.pbm;*.pgm;*.ppm;*.pdd;*.psd;*.bw;*.rgb;*.rgba"
    ";*.sgi;*.rla;*.rpf;*.scr;*.pcc;*.pcx;*.eps;*.fax;*.tif;*.tiff;*.icb;*.tga;*.vda;*.vst"
    ";*.win;*.dib;*.rle;*.jpeg;*.jpe;*.jpg;*.jfif;*.emf;*.wmf;*.ico;*.bmp;*.jpg;*.jpeg;*.bmp"
    ";*.ico;*.emf;*.wmf"
    "|Photoshop images (*.psb)|*.psb|Paintshop Pro images (*.pspimage)|*.pspimage"
    "|Portable network graphic images (*.png)|*.png|Paintshop Pro images (*.psp)|*.psp"
    "|Dr. Halo images (*.cut)|*.cut|Kodak Photo-CD images (*.pcd)|*.pcd"
    "|Autodesk images (*.pic)|*.pic|Autodesk images (*.cel)|*.cel"
    "|Portable bitmap images (*.pbm)|*.pbm|Portable gray map images (*.pgm)|*.pgm"
    "|Portable pixel map images (*.ppm)|*.ppm|Photoshop images (*.pdd)|*.pdd"
    "|Photoshop images (*.psd)|*.psd|SGI black/white images (*.bw)|*.bw"
    "|SGI true color images (*.rgb)|*.rgb|SGI true color images with alpha (*.rgba)|*.rgba"
    "|SGI true color images (*.sgi)|*.sgi|Alias/Wavefront images (*.rla)|*.rla"
    "|Alias/Wavefront images (*.rpf)|*.rpf|Word 5.x screen capture images (*.scr)|*.scr"
    "|ZSoft Paintbrush images (*.pcc)|*.pcc|ZSoft Paintbrush images (*.pcx)|*.pcx"
    "|Encapsulated Postscript images (*.eps)|*.eps|GFI fax images (*.fax)|*.fax"
    "|PC TIF images (*.tif)|*.tif|Macintosh TIFF images (*.tiff)|*.tiff"
    "|Truevision images (*.icb)|*.icb|Truevision images (*.tga)|*.tga"
    "|Truevision images (*.vda)|*.vda|Truevision images (*.vst)|*.vst"
    "|Truevision images (*.win)|*.win|Device independant Windows bitmaps (*.dib)|*.dib"
    "|Run length encoded Windows bitmaps (*.rle)|*.rle|JPEG images (*.jpeg)|*.jpeg"
    "|JPE images (*.jpe)|*.jpe|JPG images (*.jpg)|*.jpg|JFIF images (*.jfif)|*.jfif"
    "|Windows enhanced meta files (*.emf)|*.emf|Windows metafiles (*.wmf)|*.wmf"
    "|Windows icons (*.ico)|*.ico|Windows bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg"
    "|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico"
    "|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

}  // namespace

// Starts the built program as a separate process, with stdout captured to a file. It must print
// the 47 registrations as tab-separated extension, description and class, in table order, followed
// by the filter string: 48 lines in all.
TEST(Program, FormatsListsTheStartUpTableAndItsFilterString) {
    std::vector<std::string> expected;
    // Each expected line joins the three columns with tabs.
    for (const auto& row : RegisteredFormats)
        expected.push_back(std::string(row[0]) + "\t" + row[1] + "\t" + row[2]);
    // The filter string must be the last line.
    expected.push_back(Filter);

    kestrova::test::TRunResult r = RunProgram({"formats"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    const std::vector<std::string> lines = r.OutLines();
    // ASSERT stops the test on a wrong line count, so the loop below never reads past the end of
    // either vector.
    ASSERT_EQ(lines.size(), expected.size());
    // The failure message gives the 1-based line number.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}
