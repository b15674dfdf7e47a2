#pragma once

#include <QImage>
#include <QSize>

namespace quillo::pictures {

// EXIF orientation values: how the stored picture must be turned to be upright.
//   1 as stored          2 mirrored left-right     3 turned 180°          4 mirrored top-bottom
//   5 mirrored along the main diagonal (transposed)                       6 turned 90° clockwise
//   7 mirrored along the other diagonal (transversed)                     8 turned 90° anticlockwise
// Anything outside 1..8 counts as 1.
int normalOrientation(int orientation);

// True for the values that swap width and height (5 to 8).
bool orientationSwapsSides(int orientation);

// The upright size of a stored picture of this size.
QSize orientedSize(QSize stored, int orientation);

// The stored picture turned upright. The only place where pictures are turned.
QImage orientImage(const QImage& stored, int orientation);

} // namespace quillo::pictures
