// Reads arbitrary bytes as a PNG file with TPNGGraphic and with libpng; where libpng decodes
// the whole picture without an error or a warning, our picture must be the same, pixel for
// pixel, but for the rules below. Traps with a report of the first pixel that differs.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DiffFuzz.h"
#include "GraphicFormats/PNGGraphic.h"
#include "Platform/ByteOrder.h"

namespace {

using namespace kestrova;

// libpng's decode: red, green, blue and (when it has one) alpha, of 8 or 16 bits each.
struct PeerPicture {
    bool Complete = false;
    bool TooLarge = false;
    uint32_t Width = 0, Height = 0;
    int Channels = 0, Depth = 0, ColorType = 0;
    std::vector<uint8_t> Samples;  // 16-bit samples big-endian, as libpng gives them
    // Read state, kept out of the frame libpng jumps back to.
    const uint8_t* Data = nullptr;
    size_t Size = 0, At = 0;
    bool Warned = false;
};

void ReadBytes(png_structp png, png_bytep target, png_size_t count) {
    auto* peer = static_cast<PeerPicture*>(png_get_io_ptr(png));
    if (count > peer->Size - peer->At) png_error(png, "read past the end");
    std::memcpy(target, peer->Data + peer->At, count);
    peer->At += count;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnWarning(png_structp png, png_const_charp) {
    static_cast<PeerPicture*>(png_get_error_ptr(png))->Warned = true;
}

// libpng takes the memory an ancillary chunk declares before reading it, whatever the file
// holds, and png_set_chunk_malloc_max does not bound it in libpng 1.6.39: a 145-byte file
// whose tEXt chunk declares 1.9 GB made it ask for 1.9 GB, past the fuzzer's memory limit.
// Nothing compared here needs a block of more than 64 MiB (pictures over a megapixel are not
// compared, and the rows are ours), so larger requests fail; libpng reports that as an error
// or a benign error, and the input is skipped.
constexpr png_alloc_size_t MostPeerBlock = png_alloc_size_t{1} << 26;

png_voidp PeerMalloc(png_structp, png_alloc_size_t size) {
    return size > MostPeerBlock ? nullptr : std::malloc(size);
}

void PeerFree(png_structp, png_voidp block) { std::free(block); }

// Decodes with libpng into `peer`: palettes and grey expanded to RGB, 16-bit samples kept.
// Complete only when libpng read through IEND without an error or a warning (its benign
// errors count as warnings).
void DecodeWithLibpng(PeerPicture& peer) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &peer, OnError, OnWarning, nullptr,
                                                PeerMalloc, PeerFree);
    if (png == nullptr) return;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        peer.Complete = false;
        return;
    }
    png_set_read_fn(png, &peer, ReadBytes);
    png_set_benign_errors(png, 1);
    png_set_user_limits(png, 1 << 16, 1 << 16);
    png_set_chunk_malloc_max(png, 1 << 24);
    png_read_info(png, info);
    peer.Width = png_get_image_width(png, info);
    peer.Height = png_get_image_height(png, info);
    peer.ColorType = png_get_color_type(png, info);
    if (int64_t{peer.Width} * peer.Height > fuzz::MostComparedPixels) {
        peer.TooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    (void)passes;
    png_read_update_info(png, info);
    peer.Channels = png_get_channels(png, info);
    peer.Depth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    peer.Samples.resize(rowBytes * peer.Height);
    rows.resize(peer.Height);
    for (uint32_t y = 0; y < peer.Height; ++y) rows[y] = peer.Samples.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    peer.Complete = !peer.Warned;
}

// Chunk names compare without regard to case in the fifth bit of each letter.
bool SameNameIgnoringCase(const uint8_t* type, const char* name) {
    for (int i = 0; i < 4; ++i)
        if ((type[i] & 0xDF) != (name[i] & 0xDF)) return false;
    return true;
}

// Our reader's rules where libpng differs, on the chunk list itself:
// - the first chunk must be IHDR: we refuse a file that starts with any other chunk, as the
//   format requires; libpng passes over unknown ancillary chunks before it;
// - chunk names match without regard to letter case, so "idat" or "Plte" is image data or a
//   palette to us, and an unknown ancillary chunk to libpng;
// - the chunk right after the image data must be IEND or ancillary: a critical one there (a
//   PLTE, say) is refused, where libpng may pass over it;
// - a critical chunk we do not know is refused wherever it stands, as the format requires;
//   libpng may pass over one after the image data;
// - the IDAT chunks must follow one another: a second run of them, after other chunks, is
//   refused, where libpng may pass over it once the picture is complete;
// - a palette whose length is not a multiple of three is refused wherever it stands, also
//   after the image data, where libpng (read to the end without an info struct) passes over
//   every chunk unread.
bool ChunksReadAlike(const uint8_t* data, size_t size) {
    static const char* const known[] = {"IHDR", "IDAT", "IEND", "PLTE", "gAMA", "bKGD", "tRNS"};
    size_t at = 8;
    bool afterImageData = false, imageDataEnded = false;
    for (bool first = true; at <= size && size - at >= 12; first = false) {
        const uint32_t length = ReadU32BE(data + at);
        const uint8_t* type = data + at + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0) return false;
        const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
        if (afterImageData && !imageData) {
            if ((type[0] & 0x20) == 0 && std::memcmp(type, "IEND", 4) != 0) return false;
            afterImageData = false;
            imageDataEnded = true;
        }
        if (imageData && imageDataEnded) return false;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && !imageData && std::memcmp(type, "IHDR", 4) != 0 && std::memcmp(type, "PLTE", 4) != 0 &&
            std::memcmp(type, "IEND", 4) != 0)
            return false;
        if (imageData && !first) afterImageData = true;
        if (SameNameIgnoringCase(type, "PLTE") && length % 3 != 0) return false;
        for (const char* name : known) {
            if (SameNameIgnoringCase(type, name) && std::memcmp(type, name, 4) != 0) return false;
        }
        if (length > size - at - 12) break;
        at += size_t{length} + 12;
    }
    return true;
}

}  // namespace

// libFuzzer's own mutation, present only in fuzzing builds.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

// Mutates as libFuzzer does, then puts every chunk's CRC right, so that mutated chunks reach
// past both readers' CRC checks.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    if (LLVMFuzzerMutate == nullptr) return size;
    size = LLVMFuzzerMutate(data, size, maxSize);
    for (size_t at = 8; at <= size && size - at >= 12;) {
        const uint32_t length = ReadU32BE(data + at);
        if (length > size - at - 12) break;
        const auto crc = static_cast<uint32_t>(crc32(0, data + at + 4, length + 4));
        uint8_t* stored = data + at + 8 + length;
        stored[0] = static_cast<uint8_t>(crc >> 24);
        stored[1] = static_cast<uint8_t>(crc >> 16);
        stored[2] = static_cast<uint8_t>(crc >> 8);
        stored[3] = static_cast<uint8_t>(crc);
        at += size_t{length} + 12;
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* Target = "DiffPNG";
    if (size < 8) return 0;
    PeerPicture peer;
    peer.Data = data;
    peer.Size = size;
    DecodeWithLibpng(peer);
    if (!peer.Complete || peer.TooLarge) return fuzz::Note(Target, "skipped: libpng did not decode it whole"), 0;
    if (!ChunksReadAlike(data, size)) return fuzz::Note(Target, "skipped: a chunk rule"), 0;

    fuzz::OurLoad<TPNGGraphic> ours;
    fuzz::LoadOurs(data, size, ours);
    // A gAMA chunk makes us correct the samples for a display of gamma 2.2; libpng leaves
    // them as stored unless asked.
    if ((ours.Image.Properties.ImageFlags & GammaCorrected) != 0) return fuzz::Note(Target, "skipped: gAMA"), 0;
    fuzz::RequireClean(Target, ours);

    fuzz::RgbaPicture theirs{static_cast<int32_t>(peer.Width), static_cast<int32_t>(peer.Height), {}};
    theirs.Pixels.resize(size_t{peer.Width} * peer.Height * 4);
    const size_t bytesPerSample = peer.Depth == 16 ? 2 : 1;
    for (uint32_t y = 0; y < peer.Height; ++y)
        for (uint32_t x = 0; x < peer.Width; ++x) {
            const uint8_t* sample = peer.Samples.data() + (size_t{y} * peer.Width + x) * peer.Channels * bytesPerSample;
            uint8_t* pixel = theirs.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
            pixel[3] = 255;
            for (int c = 0; c < peer.Channels; ++c) {
                // 16-bit samples reduce to 8 bits as ours do, v / 257 truncated: libpng's
                // own reductions (the high byte, or rounding) differ from it by one at some
                // values.
                const unsigned v = bytesPerSample == 2 ? ReadU16BE(sample + 2 * c) / 257u : sample[c];
                pixel[c] = static_cast<uint8_t>(v);
            }
        }
    fuzz::Comparison how;
    // We keep alpha only for colour type 6: grey with alpha is shown without it, and the
    // transparency of tRNS chunks is not applied (a key colour is only marked transparent).
    how.Alpha = peer.ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
    fuzz::Compare(Target, fuzz::RgbaOf(ours.Image), theirs, how);
    return 0;
}
