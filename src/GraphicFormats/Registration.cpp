// The start-up registration of every format the image units read, and its shutdown order.
#include "AutodeskGraphic.h"
#include "CUTGraphic.h"
#include "EPSGraphic.h"
#include "FileFormatList.h"
#include "PCDGraphic.h"
#include "PCXGraphic.h"
#include "PNGGraphic.h"
#include "PPMGraphic.h"
#include "PSDGraphic.h"
#include "PSPGraphic.h"
#include "RLAGraphic.h"
#include "SGIGraphic.h"
#include "TargaGraphic.h"
#include "TIFFGraphic.h"

#include <mutex>

#include "Platform/Bitmap.h"
#include "Platform/Icon.h"
#include "Platform/JPEGImage.h"
#include "Platform/Metafile.h"

namespace kestrova {

// Non-owning view of the list held by Owner(). It is set only once the list exists and is cleared
// before the list is destroyed, so it is null outside a registration. Both changes happen under
// RegistrationLock.
TFileFormatList* FileFormatList = nullptr;

namespace {
// The owning pointer lives in a function-local static, built on first call, so it exists whenever
// either function runs, whatever the order of static initialisation across units. Whether it is
// empty is the test both functions use to tell if registration is in effect.
std::unique_ptr<TFileFormatList>& Owner() {
    static std::unique_ptr<TFileFormatList> list;
    return list;
}

// Registration and shutdown may be asked for from several threads at once (a program and the
// library's own first use); one of them does the work while the others wait for it.
std::mutex& RegistrationLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

// The lock is taken before the emptiness check, so two concurrent callers cannot both see an empty
// owner and build two lists. A second call, concurrent or later, returns without adding the
// entries again.
void RegisterImageFormats() {
    const std::lock_guard<std::mutex> hold(RegistrationLock());
    if (Owner()) return;
    // The list is created and published through FileFormatList before any entry is added; callers
    // of either function wait on the lock until every entry is in.
    Owner() = std::make_unique<TFileFormatList>();
    FileFormatList = Owner().get();
    TFileFormatList& list = *FileFormatList;

    // Each call binds one extension to a graphic class, and several extensions may share a class:
    // the five names win, vst, vda, tga and icb all map to TTargaGraphic.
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
    list.RegisterFormat("win", "Truevision images", "", TTargaGraphic::Class());
    list.RegisterFormat("vst", "", "", TTargaGraphic::Class());
    list.RegisterFormat("vda", "", "", TTargaGraphic::Class());
    list.RegisterFormat("tga", "", "", TTargaGraphic::Class());
    list.RegisterFormat("icb", "", "", TTargaGraphic::Class());
    list.RegisterFormat("tiff", "Tagged image file format images", "Macintosh TIFF images", TTIFFGraphic::Class());
    list.RegisterFormat("tif", "", "PC TIF images", TTIFFGraphic::Class());
    list.RegisterFormat("fax", "", "GFI fax images", TTIFFGraphic::Class());
    list.RegisterFormat("eps", "Encapsulated Postscript images", "", TEPSGraphic::Class());

    list.RegisterFormat("pcx", "ZSoft Paintbrush images", "", TPCXGraphic::Class());
    list.RegisterFormat("pcc", "", "", TPCXGraphic::Class());
    list.RegisterFormat("scr", "", "Word 5.x screen capture images", TPCXGraphic::Class());
    list.RegisterFormat("rpf", "Alias/Wavefront images", "", TRLAGraphic::Class());
    list.RegisterFormat("rla", "", "", TRLAGraphic::Class());
    list.RegisterFormat("sgi", "SGI images", "SGI true color images", TSGIGraphic::Class());
    list.RegisterFormat("rgba", "", "SGI true color images with alpha", TSGIGraphic::Class());
    list.RegisterFormat("rgb", "", "SGI true color images", TSGIGraphic::Class());
    list.RegisterFormat("bw", "", "SGI black/white images", TSGIGraphic::Class());
    list.RegisterFormat("psd", "Photoshop images", "", TPSDGraphic::Class());
    list.RegisterFormat("pdd", "", "", TPSDGraphic::Class());
    list.RegisterFormat("ppm", "Portable map images", "Portable pixel map images", TPPMGraphic::Class());
    list.RegisterFormat("pgm", "", "Portable gray map images", TPPMGraphic::Class());
    list.RegisterFormat("pbm", "", "Portable bitmap images", TPPMGraphic::Class());
    list.RegisterFormat("cel", "Autodesk images", "", TAutodeskGraphic::Class());
    list.RegisterFormat("pic", "Autodesk images", "", TAutodeskGraphic::Class());
    list.RegisterFormat("pcd", "Kodak Photo-CD images", "", TPCDGraphic::Class());
    list.RegisterFormat("cut", "Dr. Halo images", "", TCUTGraphic::Class());
    list.RegisterFormat("psp", "Paintshop Pro images", "", TPSPGraphic::Class());
    list.RegisterFormat("png", "Portable network graphic images", "", TPNGGraphic::Class());

    // Beyond the table: the names Paint Shop Pro 8 and later give their image files, and
    // Photoshop's large documents.
    list.RegisterFormat("pspimage", "", "", TPSPGraphic::Class());
    list.RegisterFormat("psb", "", "", TPSDGraphic::Class());
}

// Does nothing when no list exists, so calling it before registration or twice is harmless. Most
// classes are removed with an empty extension string; TBitmap is removed by naming its rle and dib
// extensions; no call is made for TIcon, TMetafile, TJPEGImage or TEPSGraphic before the list is
// destroyed.
void UnregisterImageFormats() {
    const std::lock_guard<std::mutex> hold(RegistrationLock());
    if (!Owner()) return;
    TFileFormatList& list = *FileFormatList;
    list.UnregisterFormat("", TPSPGraphic::Class());
    list.UnregisterFormat("", TPSDGraphic::Class());
    list.UnregisterFormat("", TTargaGraphic::Class());
    list.UnregisterFormat("", TTIFFGraphic::Class());
    list.UnregisterFormat("", TSGIGraphic::Class());
    list.UnregisterFormat("", TPCXGraphic::Class());
    list.UnregisterFormat("", TAutodeskGraphic::Class());
    list.UnregisterFormat("", TPCDGraphic::Class());
    list.UnregisterFormat("", TPPMGraphic::Class());
    list.UnregisterFormat("", TCUTGraphic::Class());
    list.UnregisterFormat("", TRLAGraphic::Class());
    list.UnregisterFormat("rle", TBitmap::Class());
    list.UnregisterFormat("dib", TBitmap::Class());
    list.UnregisterFormat("", TPNGGraphic::Class());
    // The global is cleared before the owner frees the list, so FileFormatList never points at a
    // destroyed list, and a later RegisterImageFormats sees the empty owner and builds a fresh
    // one.
    FileFormatList = nullptr;
    Owner().reset();
}

}  // namespace kestrova
