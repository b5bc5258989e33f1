// JPEG files through libjpeg. Colour pictures are decoded straight into the bitmap's 24-bit
// rows, grey ones into 8-bit rows with a grey palette; CMYK and YCCK pictures are converted
// to 24 bits. A file that ends early keeps what was decoded up to its end.
//
// libjpeg is C: its error exit long-jumps back into Guarded(), whose caller then throws. No
// C++ exception ever passes through libjpeg's frames, and the frames a long jump leaves hold
// only trivially destructible objects.
#include "JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "Exceptions.h"
#include "Format.h"
#include "Streams.h"

namespace kestrova {

// JPEG pictures are not bitmaps for the picture registry: removing TBitmap leaves them registered.
KESTROVA_DEFINE_GRAPHIC_CLASS(TJPEGImage, nullptr)

namespace {

// libjpeg's own working memory, on top of the bitmap (progressive files keep every
// coefficient of the picture).
constexpr long MaxLibjpegMemory = 1L << 30;
// A progressive file may hold any number of scans; each costs a pass over the picture.
constexpr int MaxScans = 1000;
constexpr int RowsPerCall = 16;

// libjpeg sees only the first member; the callbacks cast back to the whole record.
struct ErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

struct Decompressor {
    jpeg_decompress_struct Info{};
    ErrorManager Errors{};
    jpeg_source_mgr Source{};
    jpeg_progress_mgr Progress{};
    bool Created = false;

    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

void LimitScans(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number <= MaxScans) return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->Message, sizeof errors->Message, "The file holds more than %d scans", MaxScans);
    std::longjmp(errors->Jump, 1);
}

// All bytes are in memory from the start; running out means the file ended early, and an
// end-of-image marker lets libjpeg finish the picture with what it has.
const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = EndOfImage;
    info->src->bytes_in_buffer = sizeof EndOfImage;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        FillInputBuffer(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Runs one libjpeg call; answers false when libjpeg gave up.
template <typename Step>
bool Guarded(Decompressor& d, const Step& step) {
    if (setjmp(d.Errors.Jump)) return false;
    step();
    return true;
}

template <typename Step>
void Run(Decompressor& d, const Step& step) {
    if (!Guarded(d, step))
        throw EInvalidGraphic(Format("JPEG error #%d: %s", {d.Errors.Public.msg_code, std::string(d.Errors.Message)}));
}

void Prepare(Decompressor& d, const std::vector<uint8_t>& data) {
    d.Info.err = jpeg_std_error(&d.Errors.Public);
    d.Errors.Public.error_exit = ErrorExit;
    d.Errors.Public.emit_message = IgnoreMessage;
    d.Errors.Public.output_message = IgnoreOutput;
    Run(d, [&] {
        jpeg_create_decompress(&d.Info);
        d.Created = true;
    });
    d.Info.mem->max_memory_to_use = MaxLibjpegMemory;
    d.Progress.progress_monitor = LimitScans;
    d.Info.progress = &d.Progress;
    d.Source.init_source = InitSource;
    d.Source.fill_input_buffer = FillInputBuffer;
    d.Source.skip_input_data = SkipInputData;
    d.Source.resync_to_restart = jpeg_resync_to_restart;
    d.Source.term_source = TermSource;
    d.Source.next_input_byte = data.data();
    d.Source.bytes_in_buffer = data.size();
    d.Info.src = &d.Source;
}

enum class Output { Grey, Colour, Cmyk };

Output ChooseOutput(jpeg_decompress_struct& info) {
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            return Output::Grey;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_EXT_BGR;
            return Output::Colour;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            return Output::Cmyk;
        default:
            throw EInvalidGraphic(
                Format("JPEG pictures of %d components in an unknown colour space are not supported",
                       {info.num_components}));
    }
}

uint8_t MulDiv255(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Adobe writes CMYK inverted (0 is full ink); other writers store ink amounts.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, size_t pixels, bool inverted) {
    for (size_t x = 0; x < pixels; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = MulDiv255(y, k);
        bgr[1] = MulDiv255(m, k);
        bgr[2] = MulDiv255(c, k);
    }
}

void ReadRows(Decompressor& d, TBitmap& bitmap) {
    JSAMPROW rows[RowsPerCall];
    JDIMENSION got = 0;
    while (d.Info.output_scanline < d.Info.output_height) {
        JDIMENSION first = d.Info.output_scanline;
        JDIMENSION count = std::min<JDIMENSION>(RowsPerCall, d.Info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = bitmap.ScanLine(static_cast<int32_t>(first + i));
        Run(d, [&] { got = jpeg_read_scanlines(&d.Info, rows, count); });
        if (got == 0) return;
    }
}

void ReadCmykRows(Decompressor& d, TBitmap& bitmap) {
    std::vector<uint8_t> row(size_t{d.Info.output_width} * 4);
    JSAMPROW rows[1] = {row.data()};
    JDIMENSION got = 0;
    const bool inverted = d.Info.saw_Adobe_marker;
    while (d.Info.output_scanline < d.Info.output_height) {
        auto y = static_cast<int32_t>(d.Info.output_scanline);
        Run(d, [&] { got = jpeg_read_scanlines(&d.Info, rows, 1); });
        if (got == 0) return;
        CmykToBgr(row.data(), bitmap.ScanLine(y), d.Info.output_width, inverted);
    }
}

TPalette GreyPalette() {
    TPalette palette(256);
    for (unsigned i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return palette;
}

}  // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
    std::vector<uint8_t> data(static_cast<size_t>(stream.Remaining()));
    stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    auto d = std::make_unique<Decompressor>();
    Prepare(*d, data);
    Run(*d, [&] { jpeg_read_header(&d->Info, TRUE); });
    Output output = ChooseOutput(d->Info);

    ReleaseImage();
    SetPixelFormat(output == Output::Grey ? BitmapFormat::Indexed8 : BitmapFormat::Rgb24);
    SetSize(static_cast<int32_t>(d->Info.image_width), static_cast<int32_t>(d->Info.image_height));
    if (output == Output::Grey) SetPalette(GreyPalette());

    Run(*d, [&] { jpeg_start_decompress(&d->Info); });
    if (d->Info.output_width != static_cast<JDIMENSION>(Width()) ||
        d->Info.output_height != static_cast<JDIMENSION>(Height()))
        throw EInvalidGraphic("JPEG output size differs from the picture's size");
    if (output == Output::Cmyk)
        ReadCmykRows(*d, *this);
    else
        ReadRows(*d, *this);
    // The picture is complete; a complaint about what follows it changes nothing.
    Guarded(*d, [&] { jpeg_finish_decompress(&d->Info); });
}

void TJPEGImage::SaveToStream(TStream&) { throw EInvalidGraphic("JPEG pictures cannot be saved"); }

}  // namespace kestrova
