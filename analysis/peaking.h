#pragma once

#include <QImage>

namespace quillo::analysis {

// Focus peaking. A pixel is marked where the picture's finest detail stands out against the
// contrast around it: the fine detail in a small neighbourhood must be strong compared with the
// tonal spread of that neighbourhood, and strong compared with the picture's own tonal range. So a
// hard edge between two flat areas (much contrast, little fine detail) stays unmarked, textures in
// focus light up, and a dim copy of a picture gets the same marks as the bright one.
//
// A Format_Indexed8 mask at the picture's size: 1 where in focus, 0 elsewhere (also within a few
// pixels of the border, where the neighbourhood is cut off). Its colour table paints the marks
// opaque green over a transparent rest; a caller may set another colour.
QImage peakingMask(const QImage& picture);

} // namespace quillo::analysis
