#pragma once
// The "Missing Frame" placeholder: the one picture of the window's image list.
#include <QColor>
#include <QImage>

#include "FormMain/PlaceholderDrawing.h"

namespace kestrova::app {

// The image list's own background colour (red 183, green 183, blue 202).
inline const QColor PlaceholderBackground{183, 183, 202};

// The placeholder as the image list holds it: 64 x 64, black text, every other pixel
// transparent with the list's background colour underneath.
QImage PlaceholderImage();

}  // namespace kestrova::app
