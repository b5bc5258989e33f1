/*
 * Stores TBitmap pixels and checks every resize against a process-wide byte limit. Reallocate then
 * derives a row stride padded to 4 bytes and sizes an aligned PixelBuffer, which is reallocated
 * only when a larger size is requested. SetPixelFormat, SetSize and SetSizeForOverwrite each run
 * CheckSize before changing any field, so a size the limit refuses leaves the bitmap as it was.
 * Pixel and Fill decode and encode the stored layouts (bit-packed indexes, 5-5-5 and 5-6-5 words,
 * bytes in blue-green-red order), and Assign copies pixels, palette and transparency from another
 * bitmap.
 */
#include "Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "Exceptions.h"
#include "Format.h"

namespace kestrova {

KESTROVA_DEFINE_GRAPHIC_CLASS(TBitmap, nullptr)

const char* BitmapFormatName(BitmapFormat format) {
    switch (format) {
        case BitmapFormat::DeviceDependent: return "DeviceDependent";
        case BitmapFormat::Indexed1: return "Indexed1";
        case BitmapFormat::Indexed4: return "Indexed4";
        case BitmapFormat::Indexed8: return "Indexed8";
        case BitmapFormat::Rgb15: return "Rgb15";
        case BitmapFormat::Rgb16: return "Rgb16";
        case BitmapFormat::Rgb24: return "Rgb24";
        case BitmapFormat::Rgb32: return "Rgb32";
        case BitmapFormat::CustomFormat: return "CustomFormat";
    }
    // This return is reached only for a value outside the enumerators, such as one cast from a bad
    // integer.
    return "CustomFormat";
}

unsigned BitsPerPixelOf(BitmapFormat format) {
    switch (format) {
        case BitmapFormat::Indexed1: return 1;
        case BitmapFormat::Indexed4: return 4;
        case BitmapFormat::Indexed8: return 8;
        case BitmapFormat::Rgb15:
        // Rgb15 still takes 16 bits per pixel, with its top bit unused by Pixel.
        case BitmapFormat::Rgb16: return 16;
        case BitmapFormat::Rgb24: return 24;
        case BitmapFormat::DeviceDependent:
        case BitmapFormat::Rgb32: return 32;
        // A result of 0 gives a stride of 0, which is why SetPixelFormat refuses CustomFormat.
        case BitmapFormat::CustomFormat: return 0;
    }
    return 0;
}

namespace {
// Buffers smaller than one huge page start on a 64-byte boundary.
constexpr size_t PixelAlignment = 64;
constexpr size_t HugePageSize = size_t{2} << 20;

// Read on every thread that sizes a bitmap, set rarely: nothing else is ordered by it.
std::atomic<uint64_t> PixelByteLimit{TBitmap::DefaultMaxPixelBytes};

// The limit in the largest unit that holds it exactly, up to MiB ("1024 MiB", "1000 KiB",
// "1500 bytes"), so the message never rounds a limit the user gave.
std::string LimitText(uint64_t bytes) {
    // For example, 1073741824 gives "1024 MiB", 1536000 gives "1500 KiB" (it is not a whole number
    // of MiB), and 1500 gives "1500 bytes".
    if (bytes % (uint64_t{1} << 20) == 0) return Format("%u MiB", {bytes >> 20});
    if (bytes % 1024 == 0) return Format("%u KiB", {bytes >> 10});
    return Format("%u bytes", {bytes});
}
}  // namespace

uint64_t TBitmap::MaxPixelBytes() { return PixelByteLimit.load(std::memory_order_relaxed); }

void TBitmap::SetMaxPixelBytes(uint64_t bytes) {
    // A limit of 0 would refuse every picture that has any pixels.
    if (bytes == 0) throw EConvertError("The picture memory limit must be more than 0 bytes");
    PixelByteLimit.store(bytes, std::memory_order_relaxed);
}

// Aligned operator delete must receive the same alignment that was used to allocate, so the
// Deleter carries it.
void PixelBuffer::Deleter::operator()(uint8_t* p) const { ::operator delete(p, Alignment); }

void PixelBuffer::Reset(size_t size, bool clear) {
    // A size at or below Capacity reuses the existing memory: Length changes but Capacity stays.
    if (size > Capacity) {
        // The old memory is released before the new allocation, so its contents are not kept, and
        // a failed allocation leaves an empty buffer with Capacity and Length at 0.
        Memory.reset();
        Capacity = 0;
        Length = 0;
        // Large buffers start on a huge-page boundary so the kernel can back them with
        // 2 MiB pages: a fresh 48 MiB picture otherwise costs thousands of page faults.
        const bool huge = size >= HugePageSize;
        const size_t alignment = huge ? HugePageSize : PixelAlignment;
        // The size is rounded up to a whole number of alignment units: 100 bytes becomes 128, and
        // 3 MiB plus one byte becomes 4 MiB.
        const size_t rounded = (size + alignment - 1) / alignment * alignment;
        // Allocating with nothrow lets a failure raise the library's EOutOfResources with its own
        // message instead of std::bad_alloc.
        auto* p = static_cast<uint8_t*>(::operator new(rounded, std::align_val_t(alignment), std::nothrow));
        if (!p) throw EOutOfResources(Format("Not enough memory for a picture of %u bytes", {uint64_t{size}}));
        Memory = std::unique_ptr<uint8_t, Deleter>(p, Deleter{std::align_val_t(alignment)});
        Capacity = rounded;
#ifdef MADV_HUGEPAGE
        // madvise is advisory only, and its result is ignored.
        if (huge) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    }
    Length = size;
    // Only the requested length is cleared, not the rounded capacity; a size of 0 skips the memset
    // because the buffer may be null.
    if (size && clear) std::memset(Memory.get(), 0, size);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing builds fill memory handed out uncleared with a byte that changes from call to
    // call: a reader that leaves pixels unwritten then gives two loads of the same bytes
    // different pictures, which the fuzz targets compare.
    static std::atomic<uint8_t> fill{0x5A};
    if (size && !clear) std::memset(Memory.get(), fill.fetch_add(0x3D), size);
#endif
}

void PixelBuffer::Free() {
    Memory.reset();
    Capacity = 0;
    Length = 0;
}

void TBitmap::SetPixelFormat(BitmapFormat format) {
    // CustomFormat is refused before the size check because it has no bit count from which to size
    // rows.
    if (format == BitmapFormat::CustomFormat)
        throw EInvalidGraphic("The bitmap cannot hold pixels of this layout (custom pixel format)");
    CheckSize(format, FWidth, FHeight);
    FPixelFormat = format;
    // Pixels are not converted: Reallocate zeroes the buffer and DefaultPalette replaces the
    // palette.
    Reallocate();
    DefaultPalette();
}

void TBitmap::CheckSize(BitmapFormat format, int32_t width, int32_t height) {
    if (width < 0 || height < 0) throw EInvalidGraphic(Format("Invalid picture size %d x %d", {width, height}));
    // This stride rule matches Reallocate's, so the size checked is the size allocated; for
    // example, width 10 at 4 bits gives (40 + 31) / 32 * 4 = 8 bytes, and width 3 at Rgb24 gives
    // 12.
    uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * BitsPerPixelOf(format) + 31) / 32 * 4;
    const uint64_t limit = MaxPixelBytes();
    if (stride * static_cast<uint32_t>(height) > limit)
        throw EOutOfResources(Format("Picture too large: %d x %d pixels would need more than %s",
                                     {width, height, LimitText(limit)}));
}

// Both setters keep the other dimension and pass through SetSize's check.
void TBitmap::SetWidth(int32_t width) { SetSize(width, FHeight); }
void TBitmap::SetHeight(int32_t height) { SetSize(FWidth, height); }

void TBitmap::SetSize(int32_t width, int32_t height) {
    CheckSize(FPixelFormat, width, height);
    FWidth = width;
    FHeight = height;
    Reallocate();
}

void TBitmap::SetSizeForOverwrite(int32_t width, int32_t height) {
    CheckSize(FPixelFormat, width, height);
    FWidth = width;
    FHeight = height;
    // Unlike SetSize, this leaves the buffer uncleared, for readers that write every byte
    // themselves.
    Reallocate(false);
}

// The pixel format and palette are kept; only the size and the pixels go.
void TBitmap::ReleaseImage() {
    FWidth = 0;
    FHeight = 0;
    Stride = 0;
    Pixels.Release();
}

void TBitmap::Reallocate(bool clear) {
    Stride = (static_cast<size_t>(FWidth) * BitsPerPixelOf(FPixelFormat) + 31) / 32 * 4;
    Pixels.Reset(Stride * static_cast<size_t>(FHeight), clear);
}

void TBitmap::DefaultPalette() {
    unsigned bits = 0;
    switch (FPixelFormat) {
        case BitmapFormat::Indexed1: bits = 1; break;
        case BitmapFormat::Indexed4: bits = 4; break;
        case BitmapFormat::Indexed8: bits = 8; break;
        // Formats with direct colour carry no palette.
        default: FPalette.clear(); return;
    }
    unsigned n = 1u << bits;
    FPalette.assign(n, {});
    for (unsigned i = 0; i < n; ++i) {
        // The default palette is a grey ramp: Indexed1 gets 0 and 255, and Indexed4 gets steps of
        // 255 / 15 = 17.
        auto v = static_cast<uint8_t>(i * 255 / (n - 1));
        FPalette[i] = {v, v, v, 0};
    }
}

uint8_t* TBitmap::ScanLine(int32_t y) {
    // Rows out of range raise an error here, whereas Pixel returns clBlack for any coordinate out
    // of range.
    if (y < 0 || y >= FHeight) throw EInvalidGraphic(Format("Scan line index out of range (%d)", {y}));
    return Pixels.Data() + static_cast<size_t>(y) * Stride;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

void TBitmap::SetPalette(TPalette palette) {
    // A palette is cut to 256 entries, the most that an 8-bit index can address.
    if (palette.size() > 256) palette.resize(256);
    FPalette = std::move(palette);
}

unsigned TBitmap::NearestPaletteIndex(TColor color) const {
    // Squared RGB distance is used, at most 3 * 255 * 255 = 195075; the strict < keeps the lowest
    // index on a tie, and an empty palette yields 0.
    unsigned best = 0, bestDistance = ~0u;
    for (unsigned i = 0; i < FPalette.size(); ++i) {
        int dr = FPalette[i].Red - RedOf(color), dg = FPalette[i].Green - GreenOf(color),
            db = FPalette[i].Blue - BlueOf(color);
        unsigned d = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void TBitmap::Fill(TColor color) {
    if (FWidth == 0 || FHeight == 0 || FPixelFormat == BitmapFormat::CustomFormat) return;
    // The first row is made once, then copied to the others.
    uint8_t* first = ScanLine(0);
    // used counts only the bytes that hold pixels: width 10 at 1 bit gives (10 + 7) / 8 = 2, while
    // the stride is 4.
    const size_t used = (static_cast<size_t>(FWidth) * BitsPerPixelOf(FPixelFormat) + 7) / 8;
    // Pixels are stored with blue first, the same order that Pixel reads them back in.
    uint8_t pixel[4] = {BlueOf(color), GreenOf(color), RedOf(color), 255};
    size_t pixelBytes = 0;
    switch (FPixelFormat) {
        case BitmapFormat::Indexed1:
            std::memset(first, NearestPaletteIndex(color) & 1 ? 0xFF : 0x00, used);
            break;
        case BitmapFormat::Indexed4:
            // Multiplying by 0x11 puts the index in both nibbles, so index 5 fills each byte with
            // 0x55.
            std::memset(first, static_cast<int>((NearestPaletteIndex(color) & 15) * 0x11), used);
            break;
        case BitmapFormat::Indexed8:
            std::memset(first, static_cast<int>(NearestPaletteIndex(color)), used);
            break;
        case BitmapFormat::Rgb15:
        case BitmapFormat::Rgb16: {
            const bool wideGreen = FPixelFormat == BitmapFormat::Rgb16;
            // For example, red 255, green 128 and blue 0 give 31 << 11 | 32 << 5 = 0xFC00 in
            // Rgb16; the word is stored low byte first.
            const unsigned v = ((RedOf(color) >> 3) << (wideGreen ? 11 : 10)) |
                               ((GreenOf(color) >> (wideGreen ? 2 : 3)) << 5) | (BlueOf(color) >> 3);
            pixel[0] = static_cast<uint8_t>(v);
            pixel[1] = static_cast<uint8_t>(v >> 8);
            pixelBytes = 2;
            break;
        }
        case BitmapFormat::Rgb24: pixelBytes = 3; break;
        case BitmapFormat::DeviceDependent:
        case BitmapFormat::Rgb32: pixelBytes = 4; break;
        case BitmapFormat::CustomFormat: return;
    }
    // The indexed cases leave pixelBytes at 0, so this loop skips them because memset has already
    // filled their row.
    for (size_t offset = 0; pixelBytes && offset < used; offset += pixelBytes)
        std::memcpy(first + offset, pixel, pixelBytes);
    // The padding is cleared too, so that a bitmap sized for overwrite is whole after a fill.
    std::memset(first + used, 0, Stride - used);
    // Every later row is a copy of the first, padding included.
    for (int32_t y = 1; y < FHeight; ++y) std::memcpy(ScanLine(y), first, Stride);
}

TColor TBitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
    const uint8_t* row = Pixels.Data() + static_cast<size_t>(y) * Stride;
    auto fromIndex = [this](unsigned i) {
        if (i >= FPalette.size()) return clBlack;
        return RGBColor(FPalette[i].Red, FPalette[i].Green, FPalette[i].Blue);
    };
    switch (FPixelFormat) {
        // The most significant bit comes first, so x = 0 is bit 7; in Indexed4 an even x uses the
        // high nibble.
        case BitmapFormat::Indexed1: return fromIndex((row[x / 8] >> (7 - x % 8)) & 1);
        case BitmapFormat::Indexed4: return fromIndex((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case BitmapFormat::Indexed8: return fromIndex(row[x]);
        case BitmapFormat::Rgb15: {
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            // The top bits are repeated into the low bits, so 31 becomes 255 and 16 becomes 132.
            auto widen = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
            return RGBColor(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
        }
        case BitmapFormat::Rgb16: {
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            auto widen5 = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
            auto widen6 = [](unsigned c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); };
            return RGBColor(widen5((v >> 11) & 31), widen6((v >> 5) & 63), widen5(v & 31));
        }
        case BitmapFormat::Rgb24: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case BitmapFormat::DeviceDependent:
        // The fourth byte of each 32-bit pixel is ignored.
        case BitmapFormat::Rgb32: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        case BitmapFormat::CustomFormat: break;
    }
    return clBlack;
}

void TBitmap::Assign(const TGraphic& source) {
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    // Without this check, Reallocate would zero this bitmap's pixels before they were copied from
    // itself.
    if (other == this) return;
    FPixelFormat = other->FPixelFormat;
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    // Assign does not run CheckSize, so the source's size is taken as it is, whatever the current
    // limit.
    Reallocate();
    // With the same format and width the stride is the same, so a single copy of the whole buffer
    // carries every row.
    if (Pixels.Size()) std::memcpy(Pixels.Data(), other->Pixels.Data(), Pixels.Size());
    FPalette = other->FPalette;
    TransparentColor = other->TransparentColor;
    Transparent = other->Transparent;
}

}  // namespace kestrova
