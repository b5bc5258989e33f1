/*
 * Renders the placeholder bits pixel by pixel into a square ARGB image of PlaceholderSide pixels.
 */
#include "Placeholder.h"

#include "PlaceholderBits.h"

namespace kestrova::app {

QImage PlaceholderImage() {
    const QRgb ink = qRgba(0, 0, 0, 255);
    // A non-ink pixel has alpha 0 but carries the background's red, green and blue.
    const QRgb clear = qRgba(PlaceholderBackground.red(), PlaceholderBackground.green(), PlaceholderBackground.blue(), 0);
    QImage image(PlaceholderSide, PlaceholderSide, QImage::Format_ARGB32);
    for (int y = 0; y < PlaceholderSide; ++y)
        for (int x = 0; x < PlaceholderSide; ++x) image.setPixel(x, y, PlaceholderInk(x, y) ? ink : clear);
    return image;
}

}  // namespace kestrova::app
