#pragma once
// Shared by the differential targets: a picture loaded by one of our readers from memory and
// turned into 8-bit RGBA rows, compared pixel by pixel with what a peer library decoded from
// the same bytes. A difference traps, after a report on stderr of the first pixel that
// differs. The targets compare only inputs the peer decoded completely and without a
// warning; where our reader differs from the peer by a rule of its own, the target skips
// those inputs or samples, each by a rule commented where it is applied.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/BitmapPixels.h"
#include "Platform/Exceptions.h"
#include "Platform/MessageBox.h"
#include "Platform/Streams.h"

namespace kestrova::fuzz {

// The largest picture compared: bigger ones only cost time.
constexpr int64_t MostComparedPixels = int64_t{1} << 20;

// Width x Height pixels of red, green, blue and alpha, rows top to bottom.
struct RgbaPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    uint8_t* At(int32_t x, int32_t y) { return Pixels.data() + (static_cast<size_t>(y) * Width + x) * 4; }
    const uint8_t* At(int32_t x, int32_t y) const {
        return Pixels.data() + (static_cast<size_t>(y) * Width + x) * 4;
    }
};

inline RgbaPicture RgbaOf(const TBitmap& bitmap) {
    RgbaPicture picture{bitmap.Width(), bitmap.Height(), {}};
    picture.Pixels.resize(static_cast<size_t>(picture.Width) * picture.Height * 4);
    for (int32_t y = 0; y < picture.Height; ++y) BitmapRowToRgba(bitmap, y, picture.At(0, y));
    return picture;
}

// What our reader made of the input: the picture, or the message it refused the input with,
// and the warnings it gave through the message box (a file that ends early, say).
template <class Graphic>
struct OurLoad {
    Graphic Image;
    std::optional<std::string> Failure;
    std::vector<std::string> Warnings;
};

// Loads the input with our reader `Graphic` from memory, collecting its warnings.
template <class Graphic>
void LoadOurs(const uint8_t* data, size_t size, OurLoad<Graphic>& load) {
    std::vector<std::string>* warnings = &load.Warnings;
    const MessageBoxHook previous = SetMessageBoxHook(
        [warnings](const std::string&, const std::string& text, MessageBoxKind) { warnings->push_back(text); });
    try {
        TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
        load.Image.LoadFromStream(stream);
    } catch (const Exception& e) {
        load.Failure = e.Message;
    }
    SetMessageBoxHook(previous);
}

// Which samples of a pixel are compared, and how.
struct Comparison {
    // Compare alpha too (both sides define it); otherwise red, green and blue only.
    bool Alpha = false;
    // Our sample may also be one lower than the peer's: where the peer rounds a reduction
    // to 8 bits that ours truncates.
    bool OursMayBeOneLower = false;
    // Our sample may also be one higher than the peer's: where ours inverts after that
    // reduction and the peer before it.
    bool OursMayBeOneHigher = false;
    // Our sample may be one higher or lower than the peer's: where the two round the terms of
    // a conversion at different steps.
    bool WithinOne = false;
    // Pixels for which this answers true are not compared (a rule of the target says why).
    std::function<bool(int32_t x, int32_t y)> SkipPixel;
};

// With KESTROVA_DIFF_VERBOSE set, each input's outcome is printed: compared, or skipped and why.
inline void Note(const char* target, const char* outcome) {
    static const bool verbose = std::getenv("KESTROVA_DIFF_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s: %s\n", target, outcome);
}

[[noreturn]] inline void Trap(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: our reader and the peer disagree: %s\n", target, what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// Traps when our reader refused an input that the peer decoded completely, or warned about it.
template <class Graphic>
void RequireClean(const char* target, const OurLoad<Graphic>& ours) {
    if (ours.Failure) Trap(target, "ours refused the input: " + *ours.Failure);
    if (!ours.Warnings.empty()) Trap(target, "ours warned: " + ours.Warnings.front());
}

inline bool SampleAgrees(uint8_t ours, uint8_t peer, const Comparison& how) {
    return ours == peer || ((how.OursMayBeOneLower || how.WithinOne) && peer > 0 && ours == peer - 1) ||
           ((how.OursMayBeOneHigher || how.WithinOne) && peer < 255 && ours == peer + 1);
}

// Compares the two pictures; traps at the first pixel that differs, naming it and both colours.
inline void Compare(const char* target, const RgbaPicture& ours, const RgbaPicture& peer, const Comparison& how) {
    if (ours.Width != peer.Width || ours.Height != peer.Height)
        Trap(target, "size " + std::to_string(ours.Width) + " x " + std::to_string(ours.Height) + ", the peer's " +
                         std::to_string(peer.Width) + " x " + std::to_string(peer.Height));
    const int samples = how.Alpha ? 4 : 3;
    for (int32_t y = 0; y < ours.Height; ++y)
        for (int32_t x = 0; x < ours.Width; ++x) {
            if (how.SkipPixel && how.SkipPixel(x, y)) continue;
            const uint8_t* a = ours.At(x, y);
            const uint8_t* b = peer.At(x, y);
            for (int i = 0; i < samples; ++i) {
                if (SampleAgrees(a[i], b[i], how)) continue;
                char text[160];
                std::snprintf(text, sizeof text,
                              "first difference at pixel (%d, %d) of %d x %d: ours RGBA %u %u %u %u, the peer's %u %u %u %u",
                              x, y, ours.Width, ours.Height, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
                Trap(target, text);
            }
        }
    Note(target, "compared, the same");
}

}  // namespace kestrova::fuzz
