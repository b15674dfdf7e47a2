#pragma once

#include <QImage>

namespace quillo::analysis {

// Values of the clipping mask.
enum Clipped : uchar {
    NotClipped = 0,
    ClippedHighlight = 1, // any channel at its maximum
    ClippedShadow = 2,    // every channel at 0
};

// A Format_Indexed8 mask at the picture's size holding Clipped values. Its colour table paints
// highlights red and shadows blue over a transparent rest; a caller may set other colours.
QImage clippingMask(const QImage& picture);

} // namespace quillo::analysis
