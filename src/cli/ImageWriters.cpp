/*
 * Writes a bitmap to a file in one of four ways: as PNG through libpng, as PAM or PPM headers
 * followed by raw rows, or as Targa built in memory. WriteImageFile opens the output, picks the
 * writer by format, prefixes write errors with the file name, and commits only after the writer
 * returns.
 */
#include "ImageWriters.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "OutputFile.h"
#include "PixelRows.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "GraphicFormats/TargaGraphic.h"
#include "Platform/Picture.h"
#include "Platform/Streams.h"

namespace kestrova::cli {
namespace {

// Lower-cases ASCII letters only, so "PNG" and "Png" both match "png". Other bytes pass unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void WriteBytes(std::FILE* file, const void* data, size_t size) {
    // Any short write raises EWriteError carrying strerror(errno). WriteImageFile later adds the
    // file name.
    if (std::fwrite(data, 1, size, file) != size) throw EWriteError(std::strerror(errno));
}

void WriteHeader(std::FILE* file, const std::string& header) { WriteBytes(file, header.data(), header.size()); }

void WriteRows(const TBitmap& bitmap, std::FILE* file, bool withAlpha) {
    // One row buffer is reused for every line, at 3 bytes per pixel, or 4 with alpha. A
    // 100-pixel-wide RGBA row is 400 bytes.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * (withAlpha ? 4 : 3));
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        BitmapRowToRgb(bitmap, y, withAlpha, row.data());
        WriteBytes(file, row.data(), row.size());
    }
}

// libpng reports errors by calling back into us; the message is kept here and the call
// long-jumps back to WritePng, which raises it once libpng's frames are gone.
struct TPngError {
    // A fixed buffer keeps the message through the long jump without heap work. snprintf cuts
    // longer messages to 199 characters.
    char Text[200] = "";
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<TPngError*>(png_get_error_ptr(png));
    std::snprintf(error->Text, sizeof error->Text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are discarded and do not stop the write.
void PngWarning(png_structp, png_const_charp) {}

// Frees libpng's structures on every way out of WritePng, the long jump included.
struct TPngWriteGuard {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    // The destructor runs on every exit, including the throw made after setjmp returns a second
    // time.
    ~TPngWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

}  // namespace

std::optional<OutputFormat> OutputFormatForFileName(const std::string& fileName) {
    std::string extension = Lower(ExtractFileExtension(fileName));
    if (extension == "png") return OutputFormat::Png;
    if (extension == "pam") return OutputFormat::Pam;
    if (extension == "ppm") return OutputFormat::Ppm;
    if (extension == "tga") return OutputFormat::Tga;
    return std::nullopt;
}

void WritePng(const TBitmap& bitmap, std::FILE* file) {
    bool withAlpha = HasAlpha(bitmap);
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * (withAlpha ? 4 : 3));
    TPngError error;
    TPngWriteGuard guard;
    guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!guard.Png) throw EOutOfResources("Not enough memory for the PNG writer");
    guard.Info = png_create_info_struct(guard.Png);
    if (!guard.Info) throw EOutOfResources("Not enough memory for the PNG writer");
    // setjmp returns 0 here on the first pass. When PngError long-jumps later, execution returns
    // here with 1 and throws the kept message. The guard is declared earlier, so its destructor
    // still frees libpng's structures.
    if (setjmp(png_jmpbuf(guard.Png))) throw EWriteError(Format("PNG writing failed: %s", {error.Text}));

    png_init_io(guard.Png, file);
    // The default limits guard readers against huge headers; our sizes are real.
    png_set_user_limits(guard.Png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Uses 8 bits per channel, with the colour type following HasAlpha, so each row matches the 3-
    // or 4-byte layout that BitmapRowToRgb fills.
    png_set_IHDR(guard.Png, guard.Info, static_cast<png_uint_32>(bitmap.Width()),
                 static_cast<png_uint_32>(bitmap.Height()), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(guard.Png, guard.Info);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        BitmapRowToRgb(bitmap, y, withAlpha, row.data());
        png_write_row(guard.Png, row.data());
    }
    png_write_end(guard.Png, nullptr);
}

void WritePam(const TBitmap& bitmap, std::FILE* file) {
    bool withAlpha = HasAlpha(bitmap);
    // Example: a 2x3 bitmap with alpha gives WIDTH 2, HEIGHT 3, DEPTH 4 and TUPLTYPE RGB_ALPHA,
    // followed by the raw rows from y 0 upward.
    WriteHeader(file, Format("P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                             {bitmap.Width(), bitmap.Height(), withAlpha ? 4 : 3, withAlpha ? "RGB_ALPHA" : "RGB"}));
    WriteRows(bitmap, file, withAlpha);
}

void WritePpm(const TBitmap& bitmap, std::FILE* file) {
    WriteHeader(file, Format("P6\n%d %d\n255\n", {bitmap.Width(), bitmap.Height()}));
    WriteRows(bitmap, file, false);
}

void WriteTga(const TBitmap& bitmap, std::FILE* file) {
    TTargaGraphic targa;
    targa.Assign(bitmap);
    TMemoryStream stream;
    // The whole Targa is built in a memory stream, then copied to the file in one write.
    targa.WriteTarga(stream, true);
    WriteBytes(file, stream.Data().data(), stream.Data().size());
}

void WriteImageFile(const TBitmap& bitmap, const std::string& fileName, OutputFormat format) {
    TOutputFile output(fileName);
    try {
        switch (format) {
            case OutputFormat::Png: WritePng(bitmap, output.Stream()); break;
            case OutputFormat::Pam: WritePam(bitmap, output.Stream()); break;
            case OutputFormat::Ppm: WritePpm(bitmap, output.Stream()); break;
            case OutputFormat::Tga: WriteTga(bitmap, output.Stream()); break;
        }
    } catch (const EWriteError& e) {
        // Only EWriteError is rewrapped with the file name; other exception types pass through
        // unchanged.
        throw EWriteError(Format("Cannot write %s: %s", {fileName, e.Message}));
    }
    // Only a normal return from the writer reaches Commit; any throw above skips it.
    output.Commit();
}

}  // namespace kestrova::cli
