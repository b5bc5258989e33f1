// convert: decode a picture and write it as PNG, PAM, PPM or Targa.
#include "Commands.h"
#include "Writers/ImageWriters.h"
#include "PictureLoading.h"
#include "Platform/Exceptions.h"

namespace kestrova::cli {

void RunConvert(const std::string& fileName, const std::string& outputName, TCommandContext& context) {
    std::optional<OutputFormat> format = OutputFormatForFileName(outputName);
    if (!format) throw EWriteError("Cannot write " + outputName + ": the extension names no output format");
    TPicture picture;
    const TBitmap& bitmap = LoadPicture(picture, fileName, context.Progress);
    WriteImageFile(bitmap, outputName, *format);
}

}  // namespace kestrova::cli
