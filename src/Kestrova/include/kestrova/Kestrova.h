#pragma once
// Kestrova's image library for other programs: load a picture from a file or from memory in
// any format the library reads (PCX, Targa, SGI, Photoshop, Paint Shop Pro, RLA, Dr. Halo CUT,
// Autodesk cel/pic, Photo-CD, TIFF, EPS previews, PNG, portable maps, BMP, JPEG, ...) and take
// its pixels as 8-bit RGBA, or as palette indexes with their palette.
//
// C++17. Every function may be called from several threads at once. Failures raise kestrova::Error,
// whose what() is the library's own message ("Cannot open file x.pcx", "Cannot load image.
// Invalid or unexpected PCX image format.", ...).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file extension the library reads.
struct FormatInfo {
    std::string Extension;    // without the dot, lower case: "pcx"
    std::string Description;  // "ZSoft Paintbrush images"
    std::string Reader;       // the reader's own description, the same for all its extensions
                              // ("Windows bitmaps" for bmp, rle and dib)
    bool Signature = false;   // whether Probe recognises its files by their content
};

// Every extension the library reads, in the order the library registers them.
std::vector<FormatInfo> Formats();

// The format of a picture by its content: the extension of the format whose signature the
// bytes carry ("png", "tiff", "pcx", ...), or "" when none does. Formats without a signature
// (Targa, Dr. Halo CUT) are never answered. `data` holds the first `size` bytes of the
// content; `totalSize` is the length of the whole content when that is more (0: `size`).
// The first 8 KiB are enough for every format.
std::string Probe(const void* data, std::size_t size, std::uint64_t totalSize = 0);
// The same for a file's content; raises Error when the file cannot be read.
std::string ProbeFile(const std::string& fileName);

// What a picture's header tells without decoding it.
struct ImageHeader {
    std::string Format;  // the extension whose reader reads it
    int Width = 0;
    int Height = 0;
};

struct Color {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Alpha = 255;
};
inline bool operator==(const Color& a, const Color& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue && a.Alpha == b.Alpha;
}
inline bool operator!=(const Color& a, const Color& b) { return !(a == b); }

// A decoded picture.
class Image {
public:
    // Reads a file through the reader its extension names (letter case ignored), or through
    // `format` when given; a file whose extension the library does not know is read by its
    // content. Some readers look beside the file (a Dr. Halo CUT file's .pal palette).
    static Image LoadFromFile(const std::string& fileName, const std::string& format = "");
    // Reads a picture held in memory through the reader `format` names (an extension such as
    // "pcx"), or by its content when `format` is empty.
    static Image LoadFromMemory(const void* data, std::size_t size, const std::string& format = "");
    // The format and size of the picture in memory, from its header alone where the format
    // has one (every format but the Windows bitmaps, icons, metafiles and JPEG images, which
    // are decoded to answer).
    static ImageHeader ReadHeader(const void* data, std::size_t size, const std::string& format = "");

    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    ~Image();

    // The extension whose reader decoded the picture, lower case.
    const std::string& Format() const;
    int Width() const;
    int Height() const;
    // Whether the pixels carry alpha worth keeping; without it every alpha of Rgba() is 255.
    bool HasAlpha() const;
    // Whether the pixels are palette indexes (1, 4 or 8 bits per pixel in the file's reader).
    bool IsIndexed() const;

    // Width x Height pixels of red, green, blue and alpha, rows top to bottom.
    std::vector<std::uint8_t> Rgba() const;
    // The same into `target`, each row starting `stride` bytes after the one before.
    void CopyRgba(std::uint8_t* target, std::size_t stride) const;

    // Indexed pictures only (Error otherwise): Width x Height indexes, one byte each.
    std::vector<std::uint8_t> Indexes() const;
    void CopyIndexes(std::uint8_t* target, std::size_t stride) const;
    // The palette the indexes refer to, as many entries as the pixels can address (2, 16 or
    // 256); entries the file does not give are black. Empty for pictures that are not indexed.
    std::vector<Color> Palette() const;

private:
    struct Data;
    explicit Image(std::unique_ptr<Data> data);
    std::unique_ptr<Data> D;
};

// The most pixel memory one decoded picture may take, in bytes: a setting of the whole process,
// 1 GiB unless changed. A file whose picture would need more is refused with an Error
// ("Picture too large: ...", or the reader's own "... image is too large ...") before its
// pixels are read. A load already under way when the limit changes may keep to the old one.
std::uint64_t MaxPixelBytes();
// Raises Error for 0.
void SetMaxPixelBytes(std::uint64_t bytes);

// The library's version, "major.minor.patch".
const char* Version();

}  // namespace kestrova
