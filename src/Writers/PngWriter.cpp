#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "PixelRows.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

// libpng reports errors by calling back into us; the message is kept here and the call
// long-jumps back to WritePng, which raises it once libpng's frames are gone.
struct TPngError {
    char Text[200] = "";
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<TPngError*>(png_get_error_ptr(png));
    std::snprintf(error->Text, sizeof error->Text, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Frees libpng's structures on every way out of WritePng, the long jump included.
struct TPngWriteGuard {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TPngWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

}  // namespace

void WritePngRows(std::FILE* file, int32_t width, int32_t height, bool withAlpha, const TPngRowSource& source) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * (withAlpha ? 4 : 3));
    TPngError error;
    TPngWriteGuard guard;
    guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!guard.Png) throw EOutOfResources("Not enough memory for the PNG writer");
    guard.Info = png_create_info_struct(guard.Png);
    if (!guard.Info) throw EOutOfResources("Not enough memory for the PNG writer");
    if (setjmp(png_jmpbuf(guard.Png))) throw EWriteError(Format("PNG writing failed: %s", {error.Text}));

    png_init_io(guard.Png, file);
    // The default limits guard readers against huge headers; our sizes are real.
    png_set_user_limits(guard.Png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(guard.Png, guard.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(guard.Png, guard.Info);
    for (int32_t y = 0; y < height; ++y) {
        source(y, row.data());
        png_write_row(guard.Png, row.data());
    }
    png_write_end(guard.Png, nullptr);
}

void WritePng(const TBitmap& bitmap, std::FILE* file) {
    const bool withAlpha = HasAlpha(bitmap);
    WritePngRows(file, bitmap.Width(), bitmap.Height(), withAlpha,
                 [&bitmap, withAlpha](int32_t y, uint8_t* row) { BitmapRowToRgb(bitmap, y, withAlpha, row); });
}

}  // namespace kestrova
