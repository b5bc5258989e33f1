// Windows icon files: a directory of images, each stored either as a DIB (the colour pixels
// followed by a 1-bit transparency mask, with the header's height counting both) or as a
// complete PNG file. The largest image, then the deepest, becomes a 32-bit bitmap whose
// alpha comes from the image's own alpha or else from its mask.
#include "Icon.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Exceptions.h"
#include "Format.h"
#include "Streams.h"

namespace kestrova {

// Icons are not bitmaps for the picture registry: removing TBitmap leaves them registered.
KESTROVA_DEFINE_GRAPHIC_CLASS(TIcon, nullptr)

namespace {

constexpr int64_t DirectoryHeaderSize = 6;
constexpr int64_t DirectoryEntrySize = 16;
constexpr uint32_t CoreHeaderSize = 12;
// Icon images are at most 256 pixels a side; a few writers store larger ones. Beyond this a
// size is damage, not a picture.
constexpr uint64_t MaxIconSide = 4096;
constexpr std::array<uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct IconEntry {
    int64_t Offset = 0;
    int64_t Size = 0;  // clamped to the file
    uint64_t Width = 0;
    uint64_t Height = 0;
    unsigned Depth = 0;
    bool Png = false;
};

uint64_t Magnitude(uint32_t field) {
    int64_t v = static_cast<int32_t>(field);
    return static_cast<uint64_t>(v < 0 ? -v : v);
}

unsigned PngDepth(uint8_t bitDepth, uint8_t colorType) {
    switch (colorType) {
        case 2: return bitDepth * 3u;
        case 4: return bitDepth * 2u;
        case 6: return bitDepth * 4u;
        default: return bitDepth;
    }
}

// Fills size and depth from the image's own header: the directory's fields are often 0 or
// wrong. Leaves the directory's values when the image is too short to tell.
void ProbeImage(const uint8_t* b, int64_t got, IconEntry& e) {
    if (got >= 26 && std::equal(PngSignature.begin(), PngSignature.end(), b)) {
        e.Png = true;
        e.Width = ReadU32BE(b + 16);
        e.Height = ReadU32BE(b + 20);
        e.Depth = PngDepth(b[24], b[25]);
    } else if (got >= 12 && ReadU32LE(b) == CoreHeaderSize) {
        e.Width = ReadU16LE(b + 4);
        e.Height = ReadU16LE(b + 6) / 2u;
        e.Depth = ReadU16LE(b + 10);
    } else if (got >= 16) {
        e.Width = Magnitude(ReadU32LE(b + 4));
        e.Height = Magnitude(ReadU32LE(b + 8)) / 2;
        e.Depth = ReadU16LE(b + 14);
    }
}

IconEntry ReadEntry(TStream& stream, const uint8_t* d, int index, int64_t start, int64_t fileSize,
                    int64_t directoryEnd) {
    IconEntry e;
    e.Width = d[0] ? d[0] : 256;
    e.Height = d[1] ? d[1] : 256;
    e.Depth = ReadU16LE(d + 6);
    e.Offset = ReadU32LE(d + 12);
    if (e.Offset < directoryEnd || e.Offset >= fileSize)
        throw EInvalidGraphic(Format("Icon image %d lies outside the file", {index}));
    e.Size = std::min<int64_t>(ReadU32LE(d + 8), fileSize - e.Offset);
    std::array<uint8_t, 26> b{};
    stream.SetPosition(start + e.Offset);
    ProbeImage(b.data(), stream.Read(b.data(), std::min<int64_t>(26, e.Size)), e);
    return e;
}

bool Better(const IconEntry& a, const IconEntry& b) {
    uint64_t areaA = a.Width * a.Height, areaB = b.Width * b.Height;
    return areaA != areaB ? areaA > areaB : a.Depth > b.Depth;
}

IconEntry ChooseEntry(TStream& stream, int64_t start, int64_t fileSize) {
    std::array<uint8_t, DirectoryHeaderSize> h{};
    if (stream.Read(h.data(), DirectoryHeaderSize) != DirectoryHeaderSize || ReadU16LE(h.data()) != 0 ||
        (ReadU16LE(h.data() + 2) != 1 && ReadU16LE(h.data() + 2) != 2))
        throw EInvalidGraphic("Not a Windows icon file");
    unsigned count = ReadU16LE(h.data() + 4);
    if (count == 0) throw EInvalidGraphic("The icon file holds no images");
    int64_t directoryEnd = DirectoryHeaderSize + DirectoryEntrySize * count;
    if (directoryEnd > fileSize) throw EInvalidGraphic("The icon directory runs past the end of the file");
    std::vector<uint8_t> directory(static_cast<size_t>(DirectoryEntrySize * count));
    stream.ReadBuffer(directory.data(), static_cast<int64_t>(directory.size()));

    IconEntry best;
    for (unsigned i = 0; i < count; ++i) {
        IconEntry e = ReadEntry(stream, directory.data() + DirectoryEntrySize * i, static_cast<int>(i), start,
                                fileSize, directoryEnd);
        if (i == 0 || Better(e, best)) best = e;
    }
    return best;
}

// The DIB's height counts the colour rows and the mask rows; halve it so that the bitmap
// reader takes the colour rows alone. Answers whether the rows run top-down.
bool HalveDibHeight(std::vector<uint8_t>& dib) {
    if (dib.size() >= 12 && ReadU32LE(dib.data()) == CoreHeaderSize) {
        unsigned height = ReadU16LE(dib.data() + 6) / 2u;
        dib[6] = static_cast<uint8_t>(height);
        dib[7] = static_cast<uint8_t>(height >> 8);
        return false;
    }
    if (dib.size() < 12) return false;
    auto height = static_cast<int32_t>(ReadU32LE(dib.data() + 8)) / 2;
    auto bits = static_cast<uint32_t>(height);
    for (int i = 0; i < 4; ++i) dib[8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    return height < 0;
}

bool AnyTranslucent(const TBitmap& colour) {
    if (colour.PixelFormat() != BitmapFormat::Rgb32) return false;
    for (int32_t y = 0; y < colour.Height(); ++y) {
        const uint8_t* line = colour.ScanLine(y);
        for (int32_t x = 0; x < colour.Width(); ++x)
            if (line[4 * x + 3] != 255) return true;
    }
    return false;
}

// Indexed rows go through a table of the palette's colours as 32-bit pixels, one look-up per
// pixel; an index past the palette is black, as TBitmap::Pixel has it. 24-bit rows are widened
// in place of the look-up, and the 16-bit forms take Pixel's widening one pixel at a time.
void TakeColours(TBitmap& icon, const TBitmap& colour) {
    icon.ReleaseImage();
    icon.SetPixelFormat(BitmapFormat::Rgb32);
    icon.SetSize(colour.Width(), colour.Height());
    const BitmapFormat format = colour.PixelFormat();
    const bool indexed = format == BitmapFormat::Indexed1 || format == BitmapFormat::Indexed4 ||
                         format == BitmapFormat::Indexed8;
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i][3] = 255;
        if (i >= colour.Palette().size()) continue;
        const TPaletteEntry& entry = colour.Palette()[i];
        table[i][0] = entry.Blue;
        table[i][1] = entry.Green;
        table[i][2] = entry.Red;
    }
    const unsigned bits = BitsPerPixelOf(format);
    const unsigned mask = indexed ? (1u << bits) - 1 : 0;
    const size_t width = static_cast<size_t>(icon.Width());
    for (int32_t y = 0; y < icon.Height(); ++y) {
        uint8_t* line = icon.ScanLine(y);
        const uint8_t* source = colour.ScanLine(y);
        if (format == BitmapFormat::Rgb32) {
            std::memcpy(line, source, icon.RowStride());
        } else if (indexed) {
            for (size_t x = 0; x < width; ++x) {
                const size_t bit = x * bits;
                const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & mask;
                std::memcpy(line + 4 * x, table[index].data(), 4);
            }
        } else if (format == BitmapFormat::Rgb24) {
            for (size_t x = 0; x < width; ++x) {
                std::memcpy(line + 4 * x, source + 3 * x, 3);
                line[4 * x + 3] = 255;
            }
        } else {
            for (int32_t x = 0; x < icon.Width(); ++x) {
                const TColor c = colour.Pixel(x, y);
                uint8_t* p = line + 4 * x;
                p[0] = BlueOf(c);
                p[1] = GreenOf(c);
                p[2] = RedOf(c);
                p[3] = 255;
            }
        }
    }
}

// Mask bit 1 marks a transparent pixel. Rows missing from a short file stay opaque.
void ApplyMask(TBitmap& icon, const std::vector<uint8_t>& mask, bool topDown) {
    const size_t stride = (static_cast<size_t>(icon.Width()) + 31) / 32 * 4;
    for (int32_t row = 0; row < icon.Height(); ++row) {
        size_t rowStart = static_cast<size_t>(row) * stride;
        if (rowStart >= mask.size()) break;
        uint8_t* line = icon.ScanLine(topDown ? row : icon.Height() - 1 - row);
        for (int32_t x = 0; x < icon.Width(); ++x) {
            size_t byte = rowStart + static_cast<size_t>(x) / 8;
            if (byte >= mask.size()) break;
            if ((mask[byte] >> (7 - x % 8)) & 1) line[4 * x + 3] = 0;
        }
    }
}

}  // namespace

void TIcon::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t fileSize = stream.Size() - start;
    IconEntry entry = ChooseEntry(stream, start, fileSize);
    if (entry.Width > MaxIconSide || entry.Height > MaxIconSide)
        throw EInvalidGraphic(Format("The icon's image is too large (%u x %u pixels)", {entry.Width, entry.Height}));
    if (entry.Png)
        throw EInvalidGraphic("The icon's image is stored as PNG, which this program cannot read from icons yet");

    std::vector<uint8_t> dib(static_cast<size_t>(entry.Size));
    stream.SetPosition(start + entry.Offset);
    stream.ReadBuffer(dib.data(), static_cast<int64_t>(dib.size()));
    bool topDown = HalveDibHeight(dib);
    TReadOnlyMemoryStream dibStream(dib.data(), static_cast<int64_t>(dib.size()));
    TBitmap colour;
    colour.LoadFromStream(dibStream);
    std::vector<uint8_t> mask(static_cast<size_t>(dibStream.Remaining()));
    dibStream.ReadBuffer(mask.data(), static_cast<int64_t>(mask.size()));
    TakeColours(*this, colour);
    if (!AnyTranslucent(colour)) ApplyMask(*this, mask, topDown);
}

void TIcon::SaveToStream(TStream&) { throw EInvalidGraphic("Icons cannot be saved"); }

}  // namespace kestrova
