#include "fullview/linkedgeometry.h"

#include "fullview/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo::fullview {

namespace {

// The start of a picture span of length shown in a pane span of length pane, the picture's
// fraction `at` lying at the pane's fraction `anchor`: covering the pane where larger, centred
// where not, on a whole pixel.
double spanStart(double pane, double shown, double anchor, double at) {
    if (shown <= pane)
        return std::floor((pane - shown) / 2);
    const double start = std::round(anchor * pane - at * shown);
    return std::clamp(start, std::ceil(pane - shown), 0.0);
}

// The picture fractions that a pane span can put at its anchor without a margin showing.
struct Reach {
    double low;
    double high;
};
Reach reachOf(double pane, double shown, double anchor) {
    return {anchor * pane / shown, 1.0 - (1.0 - anchor) * pane / shown};
}

} // namespace

void LinkedGeometry::setPanes(const QList<LinkedPane>& panes) {
    FPanes = panes;
    clampPoint();
}

void LinkedGeometry::setPicture(int pane, QSize picture) {
    if (pane < 0 || pane >= FPanes.size() || FPanes[pane].picture == picture)
        return;
    FPanes[pane].picture = picture;
    clampPoint();
}

bool LinkedGeometry::valid(int pane) const {
    return pane >= 0 && pane < FPanes.size() && !FPanes[pane].pane.isEmpty() &&
           !FPanes[pane].picture.isEmpty();
}

double LinkedGeometry::fitScale(int pane) const {
    if (!valid(pane))
        return 0;
    const LinkedPane& p = FPanes[pane];
    return double(fittedSize(p.picture, p.pane).width()) / p.picture.width();
}

double LinkedGeometry::scale(int pane) const {
    if (!valid(pane))
        return 0;
    return FBase == Base::Fit ? fitScale(pane) * FFactor : FFactor;
}

QSizeF LinkedGeometry::shownSize(int pane) const {
    if (!valid(pane))
        return {};
    if (isFit())
        return QSizeF(fittedSize(FPanes[pane].picture, FPanes[pane].pane));
    return QSizeF(FPanes[pane].picture) * scale(pane);
}

QRectF LinkedGeometry::pictureRect(int pane) const {
    if (!valid(pane))
        return {};
    const LinkedPane& p = FPanes[pane];
    if (isFit())
        // Exactly where the fitted decode goes, so that it is copied and not resampled.
        return QRectF(targetRect({p.picture, p.pane, Zoom::Fit, {}, false}));
    const QSizeF shown = shownSize(pane);
    const QPointF at = pointOf(pane);
    return {spanStart(p.pane.width(), shown.width(), FAnchor.x(), at.x()),
            spanStart(p.pane.height(), shown.height(), FAnchor.y(), at.y()), shown.width(), shown.height()};
}

QPointF LinkedGeometry::pictureAt(int pane, QPointF at) const {
    const QRectF rect = pictureRect(pane);
    if (rect.isEmpty())
        return {0.5, 0.5};
    return {std::clamp((at.x() - rect.left()) / rect.width(), 0.0, 1.0),
            std::clamp((at.y() - rect.top()) / rect.height(), 0.0, 1.0)};
}

void LinkedGeometry::clampPoint() {
    // Per axis, the widest range that some pane can still follow: a pane at its edge stops there
    // while the others pan on.
    double lowX = std::numeric_limits<double>::max(), highX = std::numeric_limits<double>::lowest();
    double lowY = lowX, highY = highX;
    for (int i = 0; i < FPanes.size(); ++i) {
        if (!valid(i))
            continue;
        const QSizeF shown = shownSize(i);
        const QPointF off = offset(FPanes[i].frame);
        const QSize pane = FPanes[i].pane;
        if (shown.width() > pane.width()) {
            const Reach r = reachOf(pane.width(), shown.width(), FAnchor.x());
            lowX = std::min(lowX, r.low - off.x());
            highX = std::max(highX, r.high - off.x());
        }
        if (shown.height() > pane.height()) {
            const Reach r = reachOf(pane.height(), shown.height(), FAnchor.y());
            lowY = std::min(lowY, r.low - off.y());
            highY = std::max(highY, r.high - off.y());
        }
    }
    if (lowX <= highX)
        FPoint.setX(std::clamp(FPoint.x(), lowX, highX));
    if (lowY <= highY)
        FPoint.setY(std::clamp(FPoint.y(), lowY, highY));
}

void LinkedGeometry::fit() {
    FBase = Base::Fit;
    FFactor = 1.0;
}

void LinkedGeometry::actualAt(int pane, QPointF at) {
    if (valid(pane)) {
        FPoint = pictureAt(pane, at) - offset(FPanes[pane].frame);
        const QSize size = FPanes[pane].pane;
        FAnchor = {std::clamp(at.x() / size.width(), 0.0, 1.0), std::clamp(at.y() / size.height(), 0.0, 1.0)};
    } else {
        FPoint = FAnchor = {0.5, 0.5};
    }
    FBase = Base::Actual;
    FFactor = 1.0;
    clampPoint();
}

void LinkedGeometry::toggle(int pane, QPointF at) {
    if (isActual())
        fit();
    else
        actualAt(pane, at);
}

void LinkedGeometry::zoomAt(int pane, QPointF at, double by) {
    if (!valid(pane) || by <= 0)
        return;
    double largestFit = 0;
    for (int i = 0; i < FPanes.size(); ++i)
        largestFit = std::max(largestFit, fitScale(i));
    const QPointF under = pictureAt(pane, at) - offset(FPanes[pane].frame);
    double factor = FFactor * by;
    if (FBase == Base::Fit) {
        if (factor <= 1.0) {
            fit();
            return;
        }
        factor = std::min(factor, kMostScale / largestFit);
    } else {
        // No pane ever smaller than fitted: below that the panes fit again.
        if (factor <= largestFit) {
            fit();
            return;
        }
        factor = std::min(factor, kMostScale);
    }
    FFactor = factor;
    FPoint = under;
    const QSize size = FPanes[pane].pane;
    FAnchor = {std::clamp(at.x() / size.width(), 0.0, 1.0), std::clamp(at.y() / size.height(), 0.0, 1.0)};
    clampPoint();
}

void LinkedGeometry::panAll(int pane, QPointF delta) {
    if (!valid(pane) || isFit())
        return;
    // A pane held at its edge picks up again where the others' point comes back within its reach.
    const QSizeF shown = shownSize(pane);
    FPoint -= QPointF(delta.x() / shown.width(), delta.y() / shown.height());
    clampPoint();
}

void LinkedGeometry::panOne(int pane, QPointF delta) {
    if (!valid(pane) || isFit())
        return;
    const QSizeF shown = shownSize(pane);
    const QSize size = FPanes[pane].pane;
    const int frame = FPanes[pane].frame;
    QPointF at = pointOf(pane);
    if (shown.width() > size.width()) {
        const Reach r = reachOf(size.width(), shown.width(), FAnchor.x());
        at.setX(std::clamp(std::clamp(at.x(), r.low, r.high) - delta.x() / shown.width(), r.low, r.high));
    }
    if (shown.height() > size.height()) {
        const Reach r = reachOf(size.height(), shown.height(), FAnchor.y());
        at.setY(std::clamp(std::clamp(at.y(), r.low, r.high) - delta.y() / shown.height(), r.low, r.high));
    }
    FOffsets[frame] = at - FPoint;
}

} // namespace quillo::fullview
