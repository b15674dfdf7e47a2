#include "fullview/geometry.h"

#include <algorithm>
#include <cmath>

namespace quillo::fullview {

QSize fittedSize(QSize picture, QSize box, bool enlarge) {
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const double scale =
        std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    if (scale >= 1.0 && !enlarge)
        return picture;
    // Rounded, then held inside the box: the rounding must never make it a pixel too large.
    const int width = std::clamp(int(std::lround(picture.width() * scale)), 1, box.width());
    const int height = std::clamp(int(std::lround(picture.height() * scale)), 1, box.height());
    return {width, height};
}

namespace {

int clampedAxis(int picture, int window, int pan) {
    if (picture <= window)
        return 0;
    // The picture's near edge may not come inside the window, nor its far edge.
    const int slack = (picture - window) / 2;
    return std::clamp(pan, -(picture - window - slack), slack);
}

// The near edge of a span of length inner centred in outer, moved by offset.
int centredStart(int outer, int inner, int offset) {
    return (outer - inner) / 2 + offset;
}

} // namespace

QPoint clampedPan(QSize picture, QSize window, QPoint pan) {
    return {clampedAxis(picture.width(), window.width(), pan.x()),
            clampedAxis(picture.height(), window.height(), pan.y())};
}

QRect targetRect(const Placement& placement) {
    if (placement.picture.isEmpty() || placement.window.isEmpty())
        return {};
    if (placement.zoom == Zoom::Fit) {
        const QSize size = fittedSize(placement.picture, placement.window, placement.enlarge);
        return {QPoint(centredStart(placement.window.width(), size.width(), 0),
                       centredStart(placement.window.height(), size.height(), 0)),
                size};
    }
    const QPoint pan = clampedPan(placement.picture, placement.window, placement.pan);
    return {QPoint(centredStart(placement.window.width(), placement.picture.width(), pan.x()),
                   centredStart(placement.window.height(), placement.picture.height(), pan.y())),
            placement.picture};
}

QPoint panForActualAt(QSize picture, QSize window, QPoint at, bool enlarge) {
    const QRect fitted = targetRect({picture, window, Zoom::Fit, {}, enlarge});
    if (fitted.isEmpty())
        return {};
    // The picture point under `at`, in picture pixels (a point outside the picture: its nearest edge).
    const double fx = std::clamp(double(at.x() - fitted.left()) / fitted.width(), 0.0, 1.0);
    const double fy = std::clamp(double(at.y() - fitted.top()) / fitted.height(), 0.0, 1.0);
    const int px = int(std::lround(fx * picture.width()));
    const int py = int(std::lround(fy * picture.height()));
    // At 100 % the picture's left edge must then lie at at.x - px.
    const int left = at.x() - px;
    const int top = at.y() - py;
    const QPoint pan(left - centredStart(window.width(), picture.width(), 0),
                     top - centredStart(window.height(), picture.height(), 0));
    return clampedPan(picture, window, pan);
}

QSize uprightSize(QSize stored, int orientation) {
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

} // namespace quillo::fullview
