// The start-up registration of every format the image units read, and its shutdown order.
#include "FileFormatList.h"
#include "PCXGraphic.h"
#include "Platform/Bitmap.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"
#include "Platform/Metafile.h"

namespace kestrova {

TFileFormatList* FileFormatList = nullptr;

namespace {
std::unique_ptr<TFileFormatList>& Owner() {
    static std::unique_ptr<TFileFormatList> list;
    return list;
}
}  // namespace

void RegisterImageFormats() {
    if (Owner()) return;
    Owner() = std::make_unique<TFileFormatList>();
    FileFormatList = Owner().get();
    TFileFormatList& list = *FileFormatList;

    list.RegisterFormat("bmp", "Windows bitmaps", "", TBitmap::Class());
    list.RegisterFormat("ico", "Windows icons", "", TIcon::Class());
    list.RegisterFormat("wmf", "Windows metafiles", "", TMetafile::Class());
    list.RegisterFormat("emf", "Windows metafiles", "Windows enhanced meta files", TMetafile::Class());
    list.RegisterFormat("jfif", "JPG images", "JFIF images", TJPEGImage::Class());
    list.RegisterFormat("jpg", "", "JPG images", TJPEGImage::Class());
    list.RegisterFormat("jpe", "", "JPE images", TJPEGImage::Class());
    list.RegisterFormat("jpeg", "", "JPEG images", TJPEGImage::Class());
    list.RegisterFormat("rle", "Windows bitmaps", "Run length encoded Windows bitmaps", TBitmap::Class());
    list.RegisterFormat("dib", "", "Device independant Windows bitmaps", TBitmap::Class());

    list.RegisterFormat("pcx", "ZSoft Paintbrush images", "", TPCXGraphic::Class());
    list.RegisterFormat("pcc", "", "", TPCXGraphic::Class());
    list.RegisterFormat("scr", "", "Word 5.x screen capture images", TPCXGraphic::Class());
}

void UnregisterImageFormats() {
    if (!Owner()) return;
    TFileFormatList& list = *FileFormatList;
    list.UnregisterFormat("", TPCXGraphic::Class());
    list.UnregisterFormat("rle", TBitmap::Class());
    list.UnregisterFormat("dib", TBitmap::Class());
    FileFormatList = nullptr;
    Owner().reset();
}

}  // namespace kestrova
