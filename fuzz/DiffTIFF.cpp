// Reads arbitrary bytes as a TIFF file with TTIFFGraphic and with libtiff's RGBA interface
// (TIFFReadRGBAImageOriented, top row first); where libtiff decodes the first directory's
// whole picture without an error or a warning, in a compression both read, our picture must
// be the same, pixel for pixel, but for the rules below. Traps with a report of the first
// pixel that differs.
#include <libdeflate.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DiffFuzz.h"
#include "GraphicFormats/TIFFGraphic.h"
#include "Platform/ByteOrder.h"

namespace {

using namespace kestrova;

struct MemoryFile {
    const uint8_t* Data = nullptr;
    toff_t Size = 0, At = 0;
    bool Complained = false;
};

tmsize_t ReadFile(thandle_t handle, void* target, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), file->At < file->Size ? file->Size - file->At : 0);
    if (n > 0) std::memcpy(target, file->Data + file->At, n);
    file->At += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t WriteFile(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekFile(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (whence == SEEK_CUR) offset += file->At;
    if (whence == SEEK_END) offset += file->Size;
    file->At = offset;
    return offset;
}
int CloseFile(thandle_t) { return 0; }
toff_t SizeOfFile(thandle_t handle) { return static_cast<MemoryFile*>(handle)->Size; }
int MapFile(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->Data);
    *size = file->Size;
    return 1;
}
void UnmapFile(thandle_t, void*, toff_t) {}

// Every error and every warning of libtiff marks the input as not decoded completely.
int Complain(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<MemoryFile*>(user)->Complained = true;
    return 1;
}

// The compressions both libraries read: none, the fax codings, LZW, JPEG, deflate, PackBits
// and ThunderScan.
bool BothRead(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_LZW:
        case COMPRESSION_JPEG:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_THUNDERSCAN: return true;
        default: return false;
    }
}

// Whether every tag that our reader takes as one number has a type it reads so: BYTE, SHORT,
// SSHORT, LONG, SLONG, IFD or their 64-bit forms, and one value. Other types (SBYTE, RATIONAL,
// ASCII, ...) give us the tag's default, and a count other than 1 the raw value field, where
// libtiff converts the type and takes the first value.
bool NumberTagsReadAlike(const uint8_t* data, size_t size) {
    if (size < 16) return false;
    const bool big = data[0] == 'M';
    const auto u16 = [&](const uint8_t* p) { return big ? ReadU16BE(p) : ReadU16LE(p); };
    const auto u32 = [&](const uint8_t* p) { return big ? ReadU32BE(p) : ReadU32LE(p); };
    const auto u64 = [&](const uint8_t* p) {
        return big ? uint64_t{ReadU32BE(p)} << 32 | ReadU32BE(p + 4) : uint64_t{ReadU32LE(p + 4)} << 32 | ReadU32LE(p);
    };
    const bool bigTiff = u16(data + 2) == 43;
    const uint64_t first = bigTiff ? u64(data + 8) : u32(data + 4);
    const size_t countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
    if (first > size - countSize) return false;
    const uint64_t count = bigTiff ? u64(data + first) : u16(data + first);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = first + countSize + i * entrySize;
        if (at > size - entrySize) break;
        const uint16_t tag = u16(data + at), type = u16(data + at + 2);
        const uint64_t values = bigTiff ? u64(data + at + 4) : u32(data + at + 4);
        static const uint16_t numbers[] = {256, 257, 259, 262, 266, 277, 284, 292, 293, 296, 317, 320, 322, 323};
        const bool isNumber = std::find(std::begin(numbers), std::end(numbers), tag) != std::end(numbers);
        const bool readable = type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_SSHORT || type == TIFF_LONG ||
                              type == TIFF_SLONG || type == TIFF_IFD || type == TIFF_LONG8 || type == TIFF_SLONG8 ||
                              type == TIFF_IFD8;
        // The ColorMap's count is that of its values.
        if (isNumber && (!readable || (values != 1 && tag != 320))) return false;
    }
    return true;
}

// Whether every full strip or tile of deflate data inflates to no more than its size. libtiff
// inflates such a strip in one call of libdeflate, which answers "not enough room" for one
// that would give more, and takes the strip as decoded with its last bytes not written; we
// take the bytes the strip needs from the start of the stream.
bool DeflateSegmentsFit(TIFF* tiff, const uint8_t* data, size_t size) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t segments = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const tmsize_t full = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    if (full <= 0 || full > (64 << 20)) return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts))
        return false;
    std::vector<uint8_t> target(static_cast<size_t>(full));
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    bool fit = true;
    for (uint32_t i = 0; i < segments && fit; ++i) {
        if (offsets[i] >= size) continue;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(counts[i], size - offsets[i]));
        fit = libdeflate_zlib_decompress(inflater, data + offsets[i], length, target.data(), target.size(), nullptr) !=
              LIBDEFLATE_INSUFFICIENT_SPACE;
    }
    libdeflate_free_decompressor(inflater);
    return fit;
}

struct PeerPicture {
    bool Complete = false;
    uint32_t Width = 0, Height = 0;
    uint16_t Photometric = 0, BitsPerSample = 0, SamplesPerPixel = 0;
    // How libtiff's RGBA interface takes the extra samples: 0 no alpha, 1 associated
    // (premultiplied) alpha, 2 unassociated alpha, which it premultiplies into the colours.
    uint16_t Alpha = 0;
    // YCbCr samples that libtiff converts itself (not through libjpeg).
    bool OwnYCbCr = false;
    // Fax data (modified Huffman, group 3 or group 4), and the size of its strips or tiles.
    bool Fax = false;
    uint32_t SegmentWidth = 0, SegmentRows = 0;
    std::vector<uint32_t> Raster;
};

// Decodes the first directory with libtiff. Inputs that fall under one of our rules (see
// the comments) are answered as not complete, so they are not compared.
PeerPicture DecodeWithLibtiff(const uint8_t* data, size_t size) {
    PeerPicture peer;
    MemoryFile file{data, size, 0, false};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
    TIFFOpenOptionsSetErrorHandlerExtR(options, Complain, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Complain, &file);
    TIFF* tiff = TIFFClientOpenExt("input", "rm", &file, ReadFile, WriteFile, SeekFile, CloseFile, SizeOfFile, MapFile,
                                   UnmapFile, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) return peer;
    struct Close {
        TIFF* Tiff;
        ~Close() { TIFFClose(Tiff); }
    } close{tiff};

    uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &peer.Width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &peer.Height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &peer.BitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &peer.SamplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (file.Complained || peer.Width == 0 || peer.Height == 0 ||
        int64_t{peer.Width} * peer.Height > fuzz::MostComparedPixels || !BothRead(compression))
        return peer;
    // Without a PhotometricInterpretation tag our reader takes the value 0 (white is zero);
    // libtiff guesses from the sample count (grey, black is zero, or RGB).
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &peer.Photometric)) return peer;
    // L*a*b* samples we convert to RGB by a formula of our own; libtiff's RGBA interface goes
    // through CIE XYZ and a display model of its own.
    if (peer.Photometric == PHOTOMETRIC_CIELAB) return peer;
    // YCbCr samples outside JPEG data: we use the YCbCrCoefficients, and not the
    // ReferenceBlackWhite, which libtiff applies; files that give either other than its
    // default are not compared.
    peer.OwnYCbCr = peer.Photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG;
    if (peer.OwnYCbCr) {
        float* coefficients = nullptr;
        float* reference = nullptr;
        static const float lumaDefault[3] = {0.299f, 0.587f, 0.114f};
        static const float referenceDefault[6] = {0, 255, 128, 255, 128, 255};
        if (TIFFGetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients) &&
            !std::equal(coefficients, coefficients + 3, lumaDefault))
            return peer;
        if (TIFFGetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference) &&
            !std::equal(reference, reference + 6, referenceDefault))
            return peer;
    }
    // Predictor 2 over subsampled YCbCr blocks: we undo the differencing along the rows of
    // blocks, libtiff along rows of the size it gives a scan line of such data (a share of a
    // row of blocks). The format leaves this pairing unclear and writers do not make it.
    uint16_t predictor = 1, subsamplingH = 1, subsamplingV = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
    if (peer.Photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG && predictor != 1 &&
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &subsamplingH, &subsamplingV) &&
        (subsamplingH != 1 || subsamplingV != 1))
        return peer;
    // We show the rows as stored, whatever the Orientation tag says.
    if (orientation != ORIENTATION_TOPLEFT) return peer;
    // Floating-point samples we refuse with a message of their own.
    if (sampleFormat == SAMPLEFORMAT_IEEEFP) return peer;
    if (!NumberTagsReadAlike(data, size)) return peer;
    if ((compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ADOBE_DEFLATE) &&
        !DeflateSegmentsFit(tiff, data, size))
        return peer;

    peer.Fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
               compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    if (TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &peer.SegmentWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &peer.SegmentRows);
    } else {
        peer.SegmentWidth = peer.Width;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &peer.SegmentRows);
    }
    peer.SegmentRows = std::clamp<uint32_t>(peer.SegmentRows, 1, peer.Height);
    peer.SegmentWidth = std::max<uint32_t>(peer.SegmentWidth, 1);

    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (extraCount >= 1) {
        if (extra[0] == EXTRASAMPLE_UNSPECIFIED && peer.SamplesPerPixel > 3) peer.Alpha = EXTRASAMPLE_ASSOCALPHA;
        if (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA) peer.Alpha = extra[0];
    } else if (peer.SamplesPerPixel == 4 && peer.Photometric == PHOTOMETRIC_RGB) {
        peer.Alpha = EXTRASAMPLE_ASSOCALPHA;
    }

    peer.Raster.resize(size_t{peer.Width} * peer.Height);
    const int done = TIFFReadRGBAImageOriented(tiff, peer.Width, peer.Height, peer.Raster.data(), ORIENTATION_TOPLEFT, 1);
    peer.Complete = done == 1 && !file.Complained;
    return peer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* Target = "DiffTIFF";
    const PeerPicture peer = DecodeWithLibtiff(data, size);
    if (!peer.Complete) return fuzz::Note(Target, "skipped: libtiff did not decode it whole, or a rule"), 0;

    fuzz::OurLoad<TTIFFGraphic> ours;
    fuzz::LoadOurs(data, size, ours);
    fuzz::RequireClean(Target, ours);

    fuzz::RgbaPicture theirs{static_cast<int32_t>(peer.Width), static_cast<int32_t>(peer.Height), {}};
    theirs.Pixels.resize(size_t{peer.Width} * peer.Height * 4);
    for (size_t i = 0; i < peer.Raster.size(); ++i) {
        const uint32_t p = peer.Raster[i];
        theirs.Pixels[4 * i] = static_cast<uint8_t>(TIFFGetR(p));
        theirs.Pixels[4 * i + 1] = static_cast<uint8_t>(TIFFGetG(p));
        theirs.Pixels[4 * i + 2] = static_cast<uint8_t>(TIFFGetB(p));
        theirs.Pixels[4 * i + 3] = static_cast<uint8_t>(TIFFGetA(p));
    }
    const fuzz::RgbaPicture our = fuzz::RgbaOf(ours.Image);
    fuzz::Comparison how;
    how.Alpha = peer.Alpha != 0 && BitmapHasAlpha(ours.Image);
    // Samples of 16 bits, and the 16-bit values of a ColorMap, we reduce to 8 bits by
    // v / 257 truncated; libtiff takes their high byte (grey samples, ColorMap values) or
    // rounds them: ours may be one lower.
    how.OursMayBeOneLower = peer.BitsPerSample == 16 || peer.Photometric == PHOTOMETRIC_PALETTE;
    // White-is-zero grey of 16 bits we reduce that way and then invert (255 - v / 257), so the
    // picture is the exact negative of the same samples read as black-is-zero; libtiff inverts
    // the high byte it took: ours may be one higher.
    how.OursMayBeOneHigher = peer.BitsPerSample == 16 && peer.Photometric == PHOTOMETRIC_MINISWHITE;
    // YCbCr into RGB: we round each chroma term on its own (green has two), libtiff rounds
    // in fixed point; the results differ by one at some values.
    how.WithinOne = peer.OwnYCbCr;
    // libtiff premultiplies the colours of RGB pixels by an unassociated alpha; we keep them
    // as stored. Only opaque pixels show the same colours.
    if (peer.Alpha == EXTRASAMPLE_UNASSALPHA && peer.Photometric == PHOTOMETRIC_RGB)
        how.SkipPixel = [&theirs](int32_t x, int32_t y) { return theirs.At(x, y)[3] != 255; };
    // Fax data that ends inside a code: we count the codes completed before the end and leave
    // the rest of the row as zero bits; libtiff pads the data with zero bits, which may
    // complete the code and colour the rest of the row. Only the last row of a strip or tile
    // can end so, since libtiff warns of data that ends before a later row; in those rows the
    // pixels of our run of zero bits at the row's end are not compared.
    std::vector<bool> unfinished;
    if (peer.Fax && (peer.Photometric == PHOTOMETRIC_MINISWHITE || peer.Photometric == PHOTOMETRIC_MINISBLACK) &&
        our.Width == theirs.Width && our.Height == theirs.Height) {
        const uint8_t zeroBits = peer.Photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        unfinished.resize(our.Pixels.size() / 4);
        for (int32_t y = 0; y < our.Height; ++y) {
            if ((y + 1) % peer.SegmentRows != 0 && y != our.Height - 1) continue;
            for (int64_t left = 0; left < our.Width; left += peer.SegmentWidth) {
                const int32_t right = static_cast<int32_t>(std::min<int64_t>(left + peer.SegmentWidth, our.Width));
                for (int32_t x = right - 1; x >= left && our.At(x, y)[0] == zeroBits; --x)
                    unfinished[static_cast<size_t>(y) * our.Width + x] = true;
            }
        }
        how.SkipPixel = [&unfinished, &our](int32_t x, int32_t y) {
            return unfinished[static_cast<size_t>(y) * our.Width + x];
        };
    }
    fuzz::Compare(Target, our, theirs, how);
    return 0;
}
