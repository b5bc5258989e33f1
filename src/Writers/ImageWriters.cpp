/*
 * Maps a file name's extension to an output format and writes a bitmap as PNG, PAM, PPM or Targa.
 * PAM and PPM write a text header, then rows converted by BitmapRowToRgb. Targa is encoded in
 * memory and copied out, and PNG goes to WritePng. WriteImageFile runs the chosen writer into a
 * TOutputFile and commits it only after the writer returns.
 */
#include "ImageWriters.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "OutputFile.h"
#include "PixelRows.h"
#include "PngWriter.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "GraphicFormats/TargaGraphic.h"
#include "Platform/Picture.h"
#include "Platform/Streams.h"

namespace kestrova {
namespace {

// Only ASCII A to Z are folded; other bytes, including non-ASCII ones, pass unchanged, so "PNG"
// and "Png" both give "png".
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void WriteBytes(std::FILE* file, const void* data, size_t size) {
    // A short write throws with errno's text; WriteImageFile then prefixes the file name.
    if (std::fwrite(data, 1, size, file) != size) throw EWriteError(std::strerror(errno));
}

void WriteHeader(std::FILE* file, const std::string& header) { WriteBytes(file, header.data(), header.size()); }

void WriteRows(const TBitmap& bitmap, std::FILE* file, bool withAlpha) {
    // One buffer of Width × 3 or 4 bytes is reused for every row, and rows go out from the top.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * (withAlpha ? 4 : 3));
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        BitmapRowToRgb(bitmap, y, withAlpha, row.data());
        WriteBytes(file, row.data(), row.size());
    }
}

}  // namespace

std::optional<OutputFormat> OutputFormatForFileName(const std::string& fileName) {
    std::string extension = Lower(ExtractFileExtension(fileName));
    if (extension == "png") return OutputFormat::Png;
    if (extension == "pam") return OutputFormat::Pam;
    if (extension == "ppm") return OutputFormat::Ppm;
    if (extension == "tga") return OutputFormat::Tga;
    return std::nullopt;
}

const char* OutputFormatExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::Png: return "png";
        case OutputFormat::Pam: return "pam";
        case OutputFormat::Ppm: return "ppm";
        case OutputFormat::Tga: return "tga";
    }
    return "";
}

void WritePam(const TBitmap& bitmap, std::FILE* file) {
    bool withAlpha = HasAlpha(bitmap);
    // Example: a 2 × 3 Rgb32 bitmap gives WIDTH 2, HEIGHT 3, DEPTH 4 and TUPLTYPE RGB_ALPHA; any
    // other format gives DEPTH 3 and RGB.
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
    targa.WriteTarga(stream, true);
    // The whole Targa is built in the memory stream first, then copied to the file in one checked
    // write.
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
        // Only EWriteError gets the file name added; other exceptions, such as EInvalidGraphic for
        // an unsupported pixel format, pass through unchanged. Either way Commit is skipped, and
        // the TOutputFile destructor removes the temporary file.
        throw EWriteError(Format("Cannot write %s: %s", {fileName, e.Message}));
    }
    output.Commit();
}

}  // namespace kestrova
