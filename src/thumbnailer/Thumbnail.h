#pragma once
// A picture's thumbnail: decoded through libkestrova, scaled down with Qt, written as PNG.
#include <QImage>
#include <string>

namespace kestrova::thumbnailer {

// The picture in `fileName`, its longer side at most `size` pixels: scaled down with area
// averaging (alpha premultiplied first, so transparent pixels give no colour), aspect ratio
// kept, never scaled up. Raises kestrova::Error when the file cannot be read.
QImage MakeThumbnail(const std::string& fileName, int size);

// Writes `image` as a PNG file through a temporary file beside it, renamed into place once
// complete; answers an error message, empty on success, and leaves no file on failure.
std::string WritePng(const QImage& image, const std::string& fileName);

}  // namespace kestrova::thumbnailer
