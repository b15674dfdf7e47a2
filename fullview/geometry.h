#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quillo::fullview {

// How the full view sizes its picture: fitted into the window (never above natural size unless
// enlarging is asked for), or one picture pixel per device pixel.
enum class Zoom { Fit, Actual };

// Everything in device pixels: the picture's natural size (upright), the window's size, the pan
// (the picture centre's offset from the window centre, used at 100 % only).
struct Placement {
    QSize picture;
    QSize window;
    Zoom zoom = Zoom::Fit;
    QPoint pan;
    bool enlarge = false;
};

// The size the picture takes when fitted into box, proportions kept; never above its natural size
// unless enlarge. Never empty for a non-empty picture and box (a 1 x 10000 strip keeps one pixel).
QSize fittedSize(QSize picture, QSize box, bool enlarge = false);

// The pan that keeps the picture covering the window where it is larger than the window, and
// centred where it is smaller.
QPoint clampedPan(QSize picture, QSize window, QPoint pan);

// Where the picture goes in the window, in device pixels, on whole pixels. At 100 % the pan is
// clamped as clampedPan says.
QRect targetRect(const Placement& placement);

// The pan at 100 % that puts the picture point under at (a window position) in the fitted view
// under the same window position at 100 %, clamped.
QPoint panForActualAt(QSize picture, QSize window, QPoint at, bool enlarge = false);

// The size a picture stored as stored shows at once its EXIF orientation (1 to 8) is applied:
// 5 to 8 turn it a quarter, so width and height swap.
QSize uprightSize(QSize stored, int orientation);

} // namespace quillo::fullview
