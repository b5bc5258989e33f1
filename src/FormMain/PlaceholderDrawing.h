#pragma once
// Drawing the "Missing Frame" placeholder into a bitmap, without Qt: the window and the
// exported frames both use it.
namespace kestrova {

class TBitmap;

// Draws the placeholder's text pixels into `target` at (0, 0) in black (the nearest palette
// entry to black for indexed bitmaps) and leaves its transparent pixels as they are. Pixels
// outside the target are skipped.
void DrawPlaceholderText(TBitmap& target);

}  // namespace kestrova
