// The library's face for other programs: pictures in, RGBA or indexed pixels out, every
// failure turned into kestrova::Error with the library's message.
#include "kestrova/Kestrova.h"

#include <algorithm>

#include "FormatProbe.h"
#include "GraphicFormats/FileFormatList.h"
#include "GraphicFormats/ImageGraphic.h"
#include "GraphicFormats/PCDGraphic.h"
#include "Platform/Bitmap.h"
#include "Platform/BitmapPixels.h"
#include "Platform/Exceptions.h"
#include "Platform/Picture.h"

namespace kestrova {

// Graphic owns the reader object that decoded the picture, and Bitmap points into that same object
// through BitmapOf's cast, so Bitmap stays valid only as long as Graphic is held; Format is the
// lower-case extension that Format() reports.
struct Image::Data {
    std::unique_ptr<TGraphic> Graphic;
    const TBitmap* Bitmap = nullptr;
    std::string Format;
};

namespace {

// The formats are registered on the first call of any function here, once for the process,
// and unregistered when it ends.
void EnsureFormats() { static const TImageFormatsScope formats; }

// Runs `work` with the library's exceptions turned into Error.
template <typename Work>
auto Guarded(Work&& work) -> decltype(work()) {
    EnsureFormats();
    try {
        // Only the library's Exception types are turned into Error here; any other exception, such
        // as std::bad_alloc, passes through unchanged.
        return work();
    } catch (const Exception& e) {
        throw Error(e.Message);
    }
}

// Only ASCII A to Z are changed, so "PCX" becomes "pcx" while other bytes, including UTF-8
// sequences, stay as they were.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The reader of an extension; raises EInvalidGraphic "Unknown picture file extension (.%s)"
// when the library has none.
const TGraphicClass& ClassOfFormat(const std::string& format) {
    // The dot is added so that a bare format such as "pcx" is looked up exactly as a file name
    // ending in ".pcx" would be.
    return PictureFormatRegistry::Instance().ClassForFileName("." + format);
}

// The reader that `format` names, or the one that recognises the content.
std::string FormatForContent(const std::string& format, TStream& stream) {
    // A given format is only lower-cased and is never checked against the content; otherwise the
    // probe restores the stream's position, so the reader that follows starts at byte 0.
    if (!format.empty()) return Lower(format);
    std::string probed = ProbeStreamFormat(stream);
    if (probed.empty()) throw EInvalidGraphic("Cannot tell the picture's format from its content");
    return probed;
}

// The image of a file its reader decodes: the first, but for Photo-CD files the base
// resolution (768 x 512), which is their third.
uint32_t DecodedImageIndex(const TGraphicClass& graphicClass) {
    // Image indexes count from zero, so 2 selects the third image.
    constexpr uint32_t PhotoCdBaseResolution = 2;
    return &graphicClass == &TPCDGraphic::Class() ? PhotoCdBaseResolution : 0;
}

// A reader whose object is not a TBitmap, or that loaded no pixels, is refused with a message that
// names `source`; the returned reference lives inside `graphic`.
const TBitmap& BitmapOf(const TGraphic& graphic, const std::string& source) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    if (!bitmap || bitmap->Empty()) throw EInvalidGraphic(source + " holds no picture");
    return *bitmap;
}

}  // namespace

std::vector<FormatInfo> Formats() {
    return Guarded([] {
        std::vector<FormatInfo> formats;
        // Each registered extension yields one entry, and one reader with several extensions
        // yields several entries that share its class description.
        for (const TExtensionEntry& entry : FileFormatList->ExtensionEntries()) {
            const std::string extension = Lower(entry.Extension);
            const std::string& description =
                entry.ExtensionDescription.empty() ? entry.OwningClass->ClassDescription : entry.ExtensionDescription;
            formats.push_back({extension, description, entry.OwningClass->ClassDescription,
                               HasSignature(*entry.OwningClass->GraphicClass)});
        }
        return formats;
    });
}

std::string Probe(const void* data, std::size_t size, std::uint64_t totalSize) {
    return Guarded([&] {
        // A totalSize of 0, or any value below size, is raised to size, so the stream's Size()
        // never reports less than the bytes actually given.
        TPrefixStream stream(data, size, std::max<std::uint64_t>(size, totalSize));
        return ProbeStreamFormat(stream);
    });
}

std::string ProbeFile(const std::string& fileName) {
    return Guarded([&] {
        TFileStream stream(fileName);
        return ProbeStreamFormat(stream);
    });
}

Image::Image(std::unique_ptr<Data> data) : D(std::move(data)) {}
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

// The reader is chosen in this order: an explicit format, then the file's extension, then the
// file's content when the registry does not know the extension.
Image Image::LoadFromFile(const std::string& fileName, const std::string& format) {
    return Guarded([&] {
        auto data = std::make_unique<Data>();
        const TGraphicClass* graphicClass;
        if (!format.empty()) {
            data->Format = Lower(format);
            graphicClass = &ClassOfFormat(data->Format);
        } else {
            // Without a format, Format() reports the file's own extension whenever the registry
            // knows it.
            data->Format = Lower(ExtractFileExtension(fileName));
            try {
                graphicClass = &PictureFormatRegistry::Instance().ClassForFileName(fileName);
            } catch (const EInvalidGraphic&) {
                // An extension the library does not know: the content may still tell.
                TFileStream stream(fileName);
                // The probe uses its own TFileStream, which is closed when the catch block ends
                // and before the reader opens the file by name.
                data->Format = ProbeStreamFormat(stream);
                // When the content is not recognised either, the registry's "Unknown picture file
                // extension" error is rethrown rather than a probe message.
                if (data->Format.empty()) throw;
                graphicClass = &ClassOfFormat(data->Format);
            }
        }
        data->Graphic = graphicClass->Create();
        // The reader loads by file name rather than from a stream, which lets it look for files
        // beside this one.
        data->Graphic->LoadFromFile(fileName);
        data->Bitmap = &BitmapOf(*data->Graphic, fileName);
        return Image(std::move(data));
    });
}

Image Image::LoadFromMemory(const void* bytes, std::size_t size, const std::string& format) {
    return Guarded([&] {
        auto data = std::make_unique<Data>();
        TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(size));
        data->Format = FormatForContent(format, stream);
        data->Graphic = ClassOfFormat(data->Format).Create();
        data->Graphic->LoadFromStream(stream);
        data->Bitmap = &BitmapOf(*data->Graphic, "The data");
        return Image(std::move(data));
    });
}

ImageHeader Image::ReadHeader(const void* bytes, std::size_t size, const std::string& format) {
    return Guarded([&] {
        TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(size));
        ImageHeader header{FormatForContent(format, stream), 0, 0};
        const TGraphicClass& graphicClass = ClassOfFormat(header.Format);
        std::unique_ptr<TGraphic> graphic = graphicClass.Create();
        // The header alone answers only when the reader derives from TImageGraphic, ReadProperties
        // succeeds for the decoded image index, and both dimensions are positive.
        if (auto* image = dynamic_cast<TImageGraphic*>(graphic.get());
            image && image->ReadProperties(stream, DecodedImageIndex(graphicClass)) && image->Properties.Width > 0 &&
            image->Properties.Height > 0) {
            header.Width = image->Properties.Width;
            header.Height = image->Properties.Height;
            return header;
        }
        // No header to read apart from the pixels (or one the reader refuses, whose message the
        // full load gives).
        stream.SetPosition(0);
        graphic->LoadFromStream(stream);
        const TBitmap& bitmap = BitmapOf(*graphic, "The data");
        header.Width = bitmap.Width();
        header.Height = bitmap.Height();
        return header;
    });
}

const std::string& Image::Format() const { return D->Format; }
int Image::Width() const { return D->Bitmap->Width(); }
int Image::Height() const { return D->Bitmap->Height(); }
bool Image::HasAlpha() const { return BitmapHasAlpha(*D->Bitmap); }
bool Image::IsIndexed() const { return BitmapIsIndexed(*D->Bitmap); }

void Image::CopyRgba(std::uint8_t* target, std::size_t stride) const {
    Guarded([&] {
        // Each row goes to target + y * stride, so the caller's buffer must hold Height rows
        // spaced stride bytes apart, each wide enough for one converted row.
        for (int32_t y = 0; y < Height(); ++y) BitmapRowToRgba(*D->Bitmap, y, target + static_cast<size_t>(y) * stride);
    });
}

std::vector<std::uint8_t> Image::Rgba() const {
    // Rows are packed tightly at 4 bytes per pixel: a 3 x 2 picture has a stride of 12 and takes
    // 24 bytes.
    const size_t stride = static_cast<size_t>(Width()) * 4;
    std::vector<std::uint8_t> pixels(stride * static_cast<size_t>(Height()));
    CopyRgba(pixels.data(), stride);
    return pixels;
}

void Image::CopyIndexes(std::uint8_t* target, std::size_t stride) const {
    Guarded([&] {
        for (int32_t y = 0; y < Height(); ++y)
            BitmapRowToIndexes(*D->Bitmap, y, target + static_cast<size_t>(y) * stride);
    });
}

std::vector<std::uint8_t> Image::Indexes() const {
    // Each index takes one whole byte even for 1- and 4-bit pictures, so a picture 10 pixels wide
    // has a stride of 10.
    const size_t stride = static_cast<size_t>(Width());
    std::vector<std::uint8_t> pixels(stride * static_cast<size_t>(Height()));
    CopyIndexes(pixels.data(), stride);
    return pixels;
}

std::vector<Color> Image::Palette() const {
    if (!IsIndexed()) return {};
    const TPalette& palette = D->Bitmap->Palette();
    // The entry count comes from the bit depth, so Indexed4 gives 1 << 4 = 16 entries; entries
    // beyond the bitmap's palette keep Color's defaults, and every alpha is set to 255 whatever
    // the stored entry holds.
    std::vector<Color> colors(size_t{1} << BitsPerPixelOf(D->Bitmap->PixelFormat()));
    for (size_t i = 0; i < colors.size() && i < palette.size(); ++i)
        colors[i] = {palette[i].Red, palette[i].Green, palette[i].Blue, 255};
    return colors;
}

std::uint64_t MaxPixelBytes() { return TBitmap::MaxPixelBytes(); }

void SetMaxPixelBytes(std::uint64_t bytes) {
    // Guarded turns the EConvertError that TBitmap raises for 0 into Error.
    Guarded([bytes] { TBitmap::SetMaxPixelBytes(bytes); });
}

const char* Version() { return KESTROVA_VERSION; }

}  // namespace kestrova
