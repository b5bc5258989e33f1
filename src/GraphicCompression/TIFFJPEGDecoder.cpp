// JPEG strips and tiles of TIFF files through libjpeg.
//
// libjpeg is C: its error exit long-jumps back into Guarded(), whose caller then throws. No
// C++ exception ever passes through libjpeg's frames (the message-box hook, called from the
// source manager, is caught there and carried across the long jump), and the frames a long
// jump leaves hold only trivially destructible objects.
#include "TIFFJPEGDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <utility>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/Format.h"
#include "Platform/MessageBox.h"

namespace kestrova {

namespace {

// libjpeg's own working memory for one strip (a progressive strip keeps all its coefficients).
constexpr long MaxLibjpegMemory = 1L << 30;
// A progressive strip may hold any number of scans; each costs a pass over the strip.
constexpr int MaxScans = 1000;

// All bytes of a strip are in memory; running out means the strip ended early, and an
// end-of-image marker lets libjpeg finish with what it has.
const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};

}  // namespace

struct TTIFFJPEGDecoder::TDecompressor {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Errors{};
    jpeg_source_mgr Source{};
    jpeg_progress_mgr Progress{};
    std::jmp_buf Jump{};
    // The bytes init_source hands to libjpeg: the tables, then each strip.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    // An exception of the message-box hook, thrown again once libjpeg's frames are left.
    std::exception_ptr Pending;
    // libjpeg's text for the error that ended the last call.
    char Message[JMSG_LENGTH_MAX] = {};
    bool Created = false;

    TDecompressor() = default;
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;
    ~TDecompressor() { Destroy(); }

    void Destroy() {
        if (Created) jpeg_destroy_decompress(&Info);
        Created = false;
    }

    static TDecompressor& Of(j_common_ptr info) { return *static_cast<TDecompressor*>(info->client_data); }
    static TDecompressor& Of(j_decompress_ptr info) { return *static_cast<TDecompressor*>(info->client_data); }
};

namespace {

using TDecompressor = TTIFFJPEGDecoder::TDecompressor;

void ErrorExit(j_common_ptr info) {
    TDecompressor& d = TDecompressor::Of(info);
    (*info->err->format_message)(info, d.Message);
    std::longjmp(d.Jump, 1);
}
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

// A strip of more scans is refused as a feature this decoder does not take.
void LimitScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= MaxScans) return;
    TDecompressor& d = TDecompressor::Of(info);
    info->err->msg_code = JERR_NOT_COMPILED;
    std::snprintf(d.Message, sizeof d.Message, "The strip holds more than %d scans", MaxScans);
    std::longjmp(d.Jump, 1);
}

void InitSource(j_decompress_ptr info) {
    TDecompressor& d = TDecompressor::Of(info);
    info->src->next_input_byte = d.Data;
    info->src->bytes_in_buffer = d.Size;
}

void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    TDecompressor& d = TDecompressor::Of(info);
    bool failed = false;
    try {
        ShowMessageBox(GraphicStrings::gesWarning, GraphicStrings::gesJPEGEndOfInput, MessageBoxKind::Warning);
    } catch (...) {
        d.Pending = std::current_exception();
        failed = true;
    }
    if (failed) std::longjmp(d.Jump, 1);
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
bool Guarded(TDecompressor& d, const Step& step) {
    if (setjmp(d.Jump)) return false;
    step();
    return true;
}

template <typename Step>
void Run(TDecompressor& d, const Step& step) {
    if (Guarded(d, step)) return;
    if (d.Pending) std::rethrow_exception(std::exchange(d.Pending, nullptr));
    throw EInvalidGraphic(Format(GraphicStrings::gesJPEGError, {d.Errors.msg_code, std::string(d.Message)}));
}

[[noreturn]] void Refuse(const char* message) { throw EGraphicCompression(message); }

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(const TTIFFJPEGParameters& parameters) : Parameters(parameters) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() = default;

void TTIFFJPEGDecoder::BeginUnpack() {
    JpegDecompressor = std::make_unique<TDecompressor>();
    TDecompressor& d = *JpegDecompressor;
    d.Info.err = jpeg_std_error(&d.Errors);
    d.Errors.error_exit = ErrorExit;
    d.Errors.emit_message = IgnoreMessage;
    d.Errors.output_message = IgnoreOutput;
    d.Info.client_data = &d;
    Run(d, [&] {
        jpeg_create_decompress(&d.Info);
        d.Created = true;
    });
    d.Info.client_data = &d;
    d.Info.mem->max_memory_to_use = MaxLibjpegMemory;
    d.Progress.progress_monitor = LimitScans;
    d.Info.progress = &d.Progress;

    // Only YCbCr data is subsampled.
    const bool ycbcr = Parameters.Photometric == TTIFFJPEGParameters::TColors::YCbCr;
    ChromaH = ycbcr ? Parameters.SubsamplingH : 1;
    ChromaV = ycbcr ? Parameters.SubsamplingV : 1;

    d.Source.init_source = InitSource;
    d.Source.fill_input_buffer = FillInputBuffer;
    d.Source.skip_input_data = SkipInputData;
    d.Source.resync_to_restart = jpeg_resync_to_restart;
    d.Source.term_source = TermSource;
    d.Info.src = &d.Source;
    // The record's tables may have been filled after construction.
    TablesData = Parameters.Tables.empty() ? nullptr : Parameters.Tables.data();
    TablesSize = Parameters.Tables.size();
    if (TablesSize > 0) ReadTables();
}

void TTIFFJPEGDecoder::ReadTables() {
    TDecompressor& d = *JpegDecompressor;
    d.Data = TablesData;
    d.Size = TablesSize;
    int result = 0;
    Run(d, [&] { result = jpeg_read_header(&d.Info, FALSE); });
    if (result != JPEG_HEADER_TABLES_ONLY) Refuse(GraphicStrings::gesJPEGBogusTables);
}

void TTIFFJPEGDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest,
                              size_t DestAvailable, int32_t PackedSize, int32_t UnpackedSize) {
    if (!JpegDecompressor) BeginUnpack();
    TDecompressor& d = *JpegDecompressor;
    Run(d, [&] { jpeg_abort_decompress(&d.Info); });
    SegmentData = Source;
    SegmentSize = std::min(SourceAvailable, static_cast<size_t>(std::max(PackedSize, 0)));
    d.Data = SegmentData;
    d.Size = SegmentSize;
    Run(d, [&] { jpeg_read_header(&d.Info, TRUE); });
    CheckStrip();
    SetColorSpaces();
    Run(d, [&] { jpeg_start_decompress(&d.Info); });

    LineBytes = Parameters.LineBytes;
    const size_t unpacked = static_cast<size_t>(std::max(UnpackedSize, 0));
    if (LineBytes == 0 || unpacked % LineBytes != 0) Refuse(GraphicStrings::gesJPEGFractionalLine);
    // A row of libjpeg's output must fit the row of the strip buffer it goes to.
    if (size_t{d.Info.output_width} * size_t(d.Info.output_components) > LineBytes)
        Refuse(GraphicStrings::gesJPEGStripSize);
    ReadLines(Dest, std::min(unpacked, DestAvailable) / LineBytes);
    DropRemainingLines();
    Run(d, [&] { jpeg_finish_decompress(&d.Info); });
}

// YCbCr data is converted to blue, green, red by libjpeg; grey, RGB and CMYK data keep their
// samples (CMYK may be coded as YCCK), other data and single planes are taken as they stand.
void TTIFFJPEGDecoder::SetColorSpaces() {
    jpeg_decompress_struct& info = JpegDecompressor->Info;
    using TColors = TTIFFJPEGParameters::TColors;
    const int components = info.num_components;
    J_COLOR_SPACE in = JCS_UNKNOWN, out = JCS_UNKNOWN;
    if (Parameters.Photometric == TColors::YCbCr && components == 3) {
        in = JCS_YCbCr;
        out = JCS_EXT_BGR;
    } else if (Parameters.Photometric == TColors::RGB && components == 3) {
        in = out = JCS_RGB;
    } else if (Parameters.Photometric == TColors::Gray && components == 1) {
        in = out = JCS_GRAYSCALE;
    } else if (Parameters.Photometric == TColors::Separated && components == 4) {
        in = info.jpeg_color_space == JCS_YCCK ? JCS_YCCK : JCS_CMYK;
        out = JCS_CMYK;
    }
    InvertSamples = out == JCS_CMYK && info.saw_Adobe_marker;
    info.jpeg_color_space = in;
    info.out_color_space = out;
    info.raw_data_out = FALSE;
}

void TTIFFJPEGDecoder::CheckStrip() {
    const jpeg_decompress_struct& info = JpegDecompressor->Info;
    const TTIFFJPEGParameters& p = Parameters;
    if (info.image_width != p.SegmentWidth || info.image_height != p.SegmentRows)
        Refuse(GraphicStrings::gesJPEGStripSize);

    const bool interleaved = !p.Planar;
    if (int64_t{info.num_components} != (interleaved ? int64_t{p.SamplesPerPixel} : 1))
        Refuse(GraphicStrings::gesJPEGComponentCount);
    if (int64_t{info.data_precision} != int64_t{p.BitsPerSample}) Refuse(GraphicStrings::gesJPEGDataPrecision);

    const jpeg_component_info* component = info.comp_info;
    const int firstH = interleaved ? ChromaH : 1;
    const int firstV = interleaved ? ChromaV : 1;
    bool proper = component[0].h_samp_factor == firstH && component[0].v_samp_factor == firstV;
    for (int c = 1; c < info.num_components; ++c)
        proper = proper && component[c].h_samp_factor == 1 && component[c].v_samp_factor == 1;
    if (!proper) Refuse(GraphicStrings::gesJPEGSamplingFactors);
}

void TTIFFJPEGDecoder::ReadLines(uint8_t* target, size_t lines) {
    TDecompressor& d = *JpegDecompressor;
    for (size_t i = 0; i < lines; ++i) {
        JSAMPROW row = target + i * LineBytes;
        JDIMENSION got = 0;
        Run(d, [&] { got = jpeg_read_scanlines(&d.Info, &row, 1); });
        if (got != 1) return;
        if (InvertSamples)
            for (uint8_t* p = row, *end = row + LineBytes; p != end; ++p) *p = static_cast<uint8_t>(~*p);
    }
}

void TTIFFJPEGDecoder::DropRemainingLines() {
    TDecompressor& d = *JpegDecompressor;
    if (d.Info.output_scanline >= d.Info.output_height) return;
    DroppedLine.resize(LineBytes);
    JSAMPROW row = DroppedLine.data();
    JDIMENSION got = 1;
    while (got == 1 && d.Info.output_scanline < d.Info.output_height)
        Run(d, [&] { got = jpeg_read_scanlines(&d.Info, &row, 1); });
}

void TTIFFJPEGDecoder::EndUnpack() {
    if (JpegDecompressor) JpegDecompressor->Destroy();
    JpegDecompressor.reset();
}

}  // namespace kestrova
