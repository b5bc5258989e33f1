#pragma once
// Turns the pictures of the component layer into Qt images for painting.
#include <QImage>

namespace kestrova {
class TBitmap;
class TGraphic;
}  // namespace kestrova

namespace kestrova::app {

// Pictures with more pixels than this are converted with every n-th pixel only, so that a
// huge (but valid) picture cannot take gigabytes in its painted copy.
inline constexpr qint64 MaxImagePixels = qint64{64} << 20;

// An opaque RGB32 copy of the bitmap in every BitmapFormat: indexed pixels through the
// palette (an index past its end is black), 15/16-bit words widened, the alpha byte of
// 32-bit pixels ignored. A null image for an empty bitmap or CustomFormat.
QImage ImageOfBitmap(const TBitmap& bitmap);
// The graphic's bitmap as ImageOfBitmap gives it; a null image for graphics that are no
// bitmaps (metafiles) or for none.
QImage ImageOfGraphic(const TGraphic* graphic);

}  // namespace kestrova::app
