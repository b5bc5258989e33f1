/*
 * Makes a thumbnail by decoding a picture through libkestrova into a Qt image, scaling it down
 * when it is too large, and saving it as PNG through a QSaveFile that replaces the target only
 * once the write has succeeded. MakeThumbnail reports a failure by raising kestrova::Error.
 * WritePng reports a failure as a message string instead, so the caller handles the two kinds
 * differently.
 */
#include "Thumbnail.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <kestrova/Kestrova.h>

namespace kestrova::thumbnailer {

QImage MakeThumbnail(const std::string& fileName, int size) {
    const kestrova::Image picture = kestrova::Image::LoadFromFile(fileName);
    const bool alpha = picture.HasAlpha();
    QImage image(picture.Width(), picture.Height(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    // A null QImage means Qt could not allocate the pixels. Raising here keeps CopyRgba from
    // writing into a missing buffer.
    if (image.isNull()) throw kestrova::Error("Not enough memory for a picture of " + std::to_string(picture.Width()) +
                                              " x " + std::to_string(picture.Height()) + " pixels");
    picture.CopyRgba(image.bits(), static_cast<size_t>(image.bytesPerLine()));
    image.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.width() <= size && image.height() <= size) return image;
    // KeepAspectRatio fits the picture inside a size-by-size square. For example, 800 x 400 at
    // size 128 becomes 128 x 64.
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::string WritePng(const QImage& image, const std::string& fileName) {
    QSaveFile file(QFile::decodeName(fileName.c_str()));
    if (!file.open(QIODevice::WriteOnly)) return "Cannot write " + fileName + ": " + file.errorString().toStdString();
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        // After cancelWriting, the temporary file is discarded rather than renamed, so the target
        // is left untouched.
        file.cancelWriting();
        return "Cannot write " + fileName + ": " + writer.errorString().toStdString();
    }
    // A failed commit, such as a rename that cannot be done, is reported the same way as a failed
    // open.
    if (!file.commit()) return "Cannot write " + fileName + ": " + file.errorString().toStdString();
    return {};
}

}  // namespace kestrova::thumbnailer
