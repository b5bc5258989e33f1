// Reads arbitrary bytes as a binary portable map (P5, P6; inputs that start with "P") with
// TPPMGraphic, or else as a Targa file with TTargaGraphic, and with stb_image; where stb_image
// decodes the picture from bytes the input holds in full, our picture must be the same,
// pixel for pixel, but for the rules below. Traps with a report of the first pixel that
// differs. stb_image does not notice an input that ends early (it reads zeros, or leaves the
// rest of its buffer as it was), so each format's completeness is decided here: the bytes
// of every pixel must be in the input.
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DiffFuzz.h"
#include "GraphicFormats/PPMGraphic.h"
#include "GraphicFormats/TargaGraphic.h"
#include "Platform/ByteOrder.h"

namespace {

using namespace kestrova;

struct FreeStb {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

struct PeerPicture {
    int Width = 0, Height = 0, Components = 0;
    std::unique_ptr<stbi_uc, FreeStb> Samples;
};

// stb_image's decode with its own component count (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA).
bool DecodeWithStb(const uint8_t* data, size_t size, PeerPicture& peer) {
    if (size > INT32_MAX) return false;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &peer.Width, &peer.Height, &peer.Components)) return false;
    if (int64_t{peer.Width} * peer.Height > fuzz::MostComparedPixels) return false;
    int components = 0;
    peer.Samples.reset(stbi_load_from_memory(data, static_cast<int>(size), &peer.Width, &peer.Height, &components, 0));
    return peer.Samples != nullptr && components == peer.Components;
}

fuzz::RgbaPicture RgbaOfPeer(const PeerPicture& peer) {
    fuzz::RgbaPicture picture{peer.Width, peer.Height, {}};
    picture.Pixels.resize(size_t(peer.Width) * peer.Height * 4);
    for (size_t i = 0; i < size_t(peer.Width) * peer.Height; ++i) {
        const stbi_uc* s = peer.Samples.get() + i * peer.Components;
        uint8_t* p = picture.Pixels.data() + 4 * i;
        const bool grey = peer.Components <= 2;
        p[0] = s[0];
        p[1] = grey ? s[0] : s[1];
        p[2] = grey ? s[0] : s[2];
        p[3] = peer.Components == 2 ? s[1] : peer.Components == 4 ? s[3] : 255;
    }
    return picture;
}

// ---- Portable maps ----

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The offset where stb_image starts reading samples, its header walk repeated: after the
// magic, whitespace and comments, three numbers, and the one character after the last.
// Also whether the header falls under one of our rules (then the input is not compared):
// - the rest of the magic's line is not read: numbers on that line are lost to us, where
//   stb_image takes them;
// - a number ends at its first non-digit, which is consumed: a "#" right after a number
//   (no space before it) starts no comment for us, so digits in that comment count;
// - anything that is not a digit separates the numbers for us; stb_image takes only
//   whitespace and comments, and reads a 0 at anything else;
// - the maximum value is not applied and samples are bytes: maps of 16-bit samples
//   (maximum value above 255) are read byte by byte.
bool PnmHeaderReadAlike(const uint8_t* data, size_t size, size_t& dataStart) {
    size_t at = 2;
    for (size_t i = 2; i < size && data[i] != '\n' && data[i] != '\r'; ++i)
        if (data[i] >= '0' && data[i] <= '9') return false;
    auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    int c = next();
    uint32_t values[3] = {};
    for (uint32_t& value : values) {
        for (;;) {
            while (c >= 0 && IsSpace(static_cast<uint8_t>(c))) c = next();
            if (c != '#') break;
            while (c >= 0 && c != '\n' && c != '\r') c = next();
        }
        if (c < '0' || c > '9') return false;
        while (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (value > 1000000) return false;
            c = next();
        }
        if (c == '#') return false;
    }
    if (values[2] > 255) return false;
    dataStart = at;
    return true;
}

void CompareMap(const uint8_t* data, size_t size) {
    constexpr const char* Target = "DiffStb (portable map)";
    size_t dataStart = 0;
    if (size < 3 || (data[1] != '5' && data[1] != '6') || !PnmHeaderReadAlike(data, size, dataStart))
        return fuzz::Note(Target, "skipped: not binary, or a header rule");
    PeerPicture peer;
    if (!DecodeWithStb(data, size, peer) || peer.Width == 0 || peer.Height == 0)
        return fuzz::Note(Target, "skipped: stb_image did not decode it");
    if (size - dataStart < size_t(peer.Width) * peer.Height * peer.Components)
        return fuzz::Note(Target, "skipped: the samples end early");

    fuzz::OurLoad<TPPMGraphic> ours;
    fuzz::LoadOurs(data, size, ours);
    fuzz::RequireClean(Target, ours);
    fuzz::Compare(Target, fuzz::RgbaOf(ours.Image), RgbaOfPeer(peer), {});
}

// ---- Targa ----

// Whether the input holds every byte stb_image reads for the pixels: the header, the image
// ID, the colour map and every pixel, stored or in packets (which stb_image follows across
// row ends, as one run over the whole picture).
bool TargaComplete(const uint8_t* data, size_t size) {
    const uint8_t type = data[2];
    const size_t pixelBytes = (size_t{data[16]} + 7) / 8;
    size_t at = 18 + size_t{data[0]};
    if (data[1] == 1) at += size_t{ReadU16LE(data + 5)} * ((size_t{data[7]} + 7) / 8);
    const uint64_t pixels = uint64_t{ReadU16LE(data + 12)} * ReadU16LE(data + 14);
    if (type < 8) return at <= size && (size - at) / pixelBytes >= pixels;
    for (uint64_t done = 0; done < pixels;) {
        if (at >= size) return false;
        const uint8_t header = data[at++];
        const size_t count = (header & 0x7F) + 1u;
        const size_t stored = header & 0x80 ? pixelBytes : count * pixelBytes;
        if (size - at < stored) return false;
        at += stored;
        done += count;
    }
    return true;
}

void CompareTarga(const uint8_t* data, size_t size) {
    constexpr const char* Target = "DiffStb (Targa)";
    if (size < 18) return;
    const uint8_t mapType = data[1], type = data[2] & 7, entryBits = data[7], depth = data[16];
    const uint16_t mapStart = ReadU16LE(data + 3), mapLength = ReadU16LE(data + 5);
    // Our reader's rules where stb_image differs:
    // - a colour-mapped picture has 8-bit indexes, and a map of 15-, 16-, 24- or 32-bit
    //   entries filling the palette from its first entry; stb_image also reads 16-bit indexes
    //   and 8-bit entries, and skips ColorMapStart bytes before the map;
    // - the pixel depth decides the layout: 16 bits are a 5-5-5 colour also in a grey file,
    //   where stb_image reads grey and alpha.
    if ((mapType == 1 && (depth != 8 || entryBits == 8 || mapStart != 0)) || (type == 3 && depth != 8))
        return fuzz::Note(Target, "skipped: a layout rule");
    PeerPicture peer;
    if (!DecodeWithStb(data, size, peer)) return fuzz::Note(Target, "skipped: stb_image did not decode it");
    if (!TargaComplete(data, size)) return fuzz::Note(Target, "skipped: the pixels end early");

    fuzz::OurLoad<TTargaGraphic> ours;
    fuzz::LoadOurs(data, size, ours);
    fuzz::RequireClean(Target, ours);

    fuzz::RgbaPicture mine = fuzz::RgbaOf(ours.Image);
    fuzz::Comparison how;
    how.Alpha = peer.Components == 4 && BitmapHasAlpha(ours.Image);
    if (mapType == 1) {
        // An index beyond the map has no colour: we show black, stb_image the first entry.
        std::vector<uint8_t> indexes(static_cast<size_t>(ours.Image.Width()));
        std::vector<bool> beyond(size_t(mine.Width) * mine.Height);
        for (int32_t y = 0; y < mine.Height; ++y) {
            BitmapRowToIndexes(ours.Image, y, indexes.data());
            for (int32_t x = 0; x < mine.Width; ++x) beyond[size_t(y) * mine.Width + x] = indexes[x] >= mapLength;
        }
        how.SkipPixel = [beyond, width = mine.Width](int32_t x, int32_t y) { return beyond[size_t(y) * width + x]; };
    }
    // 5-bit samples, of 15- and 16-bit pixels and map entries, widen to 8 bits by different
    // rules: stb_image's v x 255 / 31 against our bitmap's bit copies for pixels and our
    // palette's v x 8 for map entries. Ours are narrowed back to 5 bits and widened as
    // stb_image widens them.
    const bool fiveBitPixels = mapType == 0 && (depth == 15 || depth == 16) && type != 3;
    const bool fiveBitEntries = mapType == 1 && (entryBits == 15 || entryBits == 16);
    if (fiveBitPixels || fiveBitEntries)
        for (size_t i = 0; i < mine.Pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c) mine.Pixels[i + c] = static_cast<uint8_t>((mine.Pixels[i + c] >> 3) * 255 / 31);
    fuzz::Compare(Target, mine, RgbaOfPeer(peer), how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'P') CompareMap(data, size);
    else CompareTarga(data, size);
    return 0;
}
