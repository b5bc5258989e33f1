#pragma once
// TBitmap: a device-independent bitmap held in memory. Rows lie top to bottom, each padded
// to a multiple of 4 bytes. Indexed formats carry a palette of up to 256 entries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Colors.h"
#include "Graphic.h"

namespace kestrova {

enum class BitmapFormat : uint8_t {
    DeviceDependent = 0,  // held as Rgb32
    Indexed1 = 1,
    Indexed4 = 2,
    Indexed8 = 3,
    Rgb15 = 4,   // 16-bit words, 5-5-5, blue in the low bits
    Rgb16 = 5,   // 16-bit words, 5-6-5, blue in the low bits
    Rgb24 = 6,   // blue, green, red
    Rgb32 = 7,   // blue, green, red, alpha
    CustomFormat = 8,
};

const char* BitmapFormatName(BitmapFormat format);
// Bits one pixel occupies in a row; 0 for CustomFormat.
unsigned BitsPerPixelOf(BitmapFormat format);

using TPalette = std::vector<TPaletteEntry>;

// Pixel memory aligned for the vector units and, when large, offered to the kernel for
// huge pages. Keeps its capacity when emptied so that a bitmap loaded again at the same
// size does not pay the page faults a second time.
class PixelBuffer {
public:
    uint8_t* Data() const { return Memory.get(); }
    size_t Size() const { return Length; }
    // Makes room for `size` bytes and clears them (or leaves them as they are).
    void Reset(size_t size, bool clear = true);
    void Release() { Length = 0; }
    void Free();

private:
    struct Deleter {
        std::align_val_t Alignment;
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Deleter> Memory{nullptr, Deleter{std::align_val_t{64}}};
    size_t Capacity = 0;
    size_t Length = 0;
};

class TBitmap : public TGraphic {
    KESTROVA_GRAPHIC_CLASS(TBitmap)
public:
    // Pixel data of a bitmap may not pass MaxPixelBytes(), a setting of the whole process
    // that readers on every thread see; it starts at DefaultMaxPixelBytes.
    static constexpr uint64_t DefaultMaxPixelBytes = uint64_t{1} << 30;
    static uint64_t MaxPixelBytes();
    // Raises EConvertError for 0: a picture must be allowed some memory.
    static void SetMaxPixelBytes(uint64_t bytes);

    TBitmap() = default;
    TBitmap(const TBitmap& other) { Assign(other); }
    TBitmap& operator=(const TBitmap& other) { if (this != &other) Assign(other); return *this; }
    ~TBitmap() override = default;

    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    BitmapFormat PixelFormat() const { return FPixelFormat; }

    // Each of these reallocates and clears the pixels. A size whose pixel data would pass
    // MaxPixelBytes() raises EOutOfResources; a negative size raises EInvalidGraphic;
    // CustomFormat raises EInvalidGraphic.
    void SetPixelFormat(BitmapFormat format);
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetSize(int32_t width, int32_t height);
    // Resizes without clearing, for a reader that writes every byte of every row (padding
    // included) and clears, on every way out, the rows it did not reach: it saves a pass
    // over the whole picture.
    void SetSizeForOverwrite(int32_t width, int32_t height);
    // Empties the picture: width and height 0, palette kept.
    void ReleaseImage();

    // Bytes of one padded row.
    size_t RowStride() const { return Stride; }
    // Row y, counted from the top. Raises EInvalidGraphic when y is outside the picture.
    uint8_t* ScanLine(int32_t y);
    const uint8_t* ScanLine(int32_t y) const;

    // The palette of an indexed bitmap. A new indexed bitmap gets a grey ramp of as many
    // entries as its pixels can address.
    const TPalette& Palette() const { return FPalette; }
    // Installs a palette; more than 256 entries keep the first 256.
    void SetPalette(TPalette palette);

    TColor TransparentColor = clNone;
    bool Transparent = false;

    // Fills every pixel with the colour (the nearest palette entry for indexed bitmaps) and
    // clears each row's padding: one pass over every byte of the picture.
    void Fill(TColor color);
    // The colour of pixel (x, y); black outside the picture or for an index beyond the palette.
    TColor Pixel(int32_t x, int32_t y) const;

    void Assign(const TGraphic& source) override;

    // Windows bitmaps: BMP and DIB files (1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

protected:
    // Sends a progress notification to OnProgress.
    using TGraphic::Progress;

    // Raises EInvalidGraphic for a negative size, EOutOfResources past MaxPixelBytes(): what
    // sizing a bitmap of that format would raise, for a reader that refuses a file before
    // anything is allocated.
    static void CheckSize(BitmapFormat format, int32_t width, int32_t height);

private:
    void Reallocate(bool clear = true);
    void DefaultPalette();
    unsigned NearestPaletteIndex(TColor color) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    BitmapFormat FPixelFormat = BitmapFormat::DeviceDependent;
    size_t Stride = 0;
    PixelBuffer Pixels;
    TPalette FPalette;
};

// Sets the picture limit for as long as it lives and puts back the one it found. The limit
// belongs to the whole process: a scope is for a program's start or a test, not for one load
// among others running on other threads.
class TPictureLimitScope {
public:
    explicit TPictureLimitScope(uint64_t bytes) : Previous(TBitmap::MaxPixelBytes()) { TBitmap::SetMaxPixelBytes(bytes); }
    ~TPictureLimitScope() { TBitmap::SetMaxPixelBytes(Previous); }
    TPictureLimitScope(const TPictureLimitScope&) = delete;
    TPictureLimitScope& operator=(const TPictureLimitScope&) = delete;

private:
    uint64_t Previous;
};

}  // namespace kestrova
