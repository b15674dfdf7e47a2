#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>

namespace quillo::fullview {

// One pane of the compare view: its size and the natural size of the picture in it (device
// pixels, upright; empty while not known), and the frame it shows, which keeps its own offset
// when it moves to another pane.
struct LinkedPane {
    QSize pane;
    QSize picture;
    int frame = -1;
};

// The geometry of the compare view's panes, shared by all of them in picture coordinates
// normalised to each picture (0 to 1 across and down), so that frames of other sizes or of the
// other orientation still show the same part of the scene. The one rule: picture point `point`
// (plus the frame's own offset) lies at the pane point `anchor` (a fraction of the pane's size) in
// every pane, at a scale that is either each pane's fit times a factor, or the same number of
// device pixels per picture pixel in every pane (1: 100 %). Where a picture is larger than its
// pane it always covers the pane; where smaller it is centred.
class LinkedGeometry {
public:
    enum class Base { Fit, Actual };

    void setPanes(const QList<LinkedPane>& panes);
    const QList<LinkedPane>& panes() const { return FPanes; }
    void setPicture(int pane, QSize picture);

    Base base() const { return FBase; }
    double factor() const { return FFactor; }
    // Every picture fitted into its pane, as the fitted decode shows it.
    bool isFit() const { return FBase == Base::Fit && FFactor == 1.0; }
    // One picture pixel on one device pixel in every pane.
    bool isActual() const { return FBase == Base::Actual && FFactor == 1.0; }
    // Device pixels per picture pixel in the pane (0 while its picture is not known).
    double scale(int pane) const;
    // Where the picture goes in the pane, pane-local device pixels, its corner on a whole pixel.
    QRectF pictureRect(int pane) const;
    // The normalised picture point under a pane-local point (held inside the picture).
    QPointF pictureAt(int pane, QPointF at) const;
    // The shared picture point and where in the panes it lies; a frame's own offset.
    QPointF point() const { return FPoint; }
    QPointF anchor() const { return FAnchor; }
    QPointF offset(int frame) const { return FOffsets.value(frame); }

    // Back to every pane fitted (the frames' own offsets are kept for the next zoom).
    void fit();
    // 100 %, the picture point under `at` in that pane staying where it is, and the same point of
    // every other picture coming to the same place in its pane.
    void actualAt(int pane, QPointF at);
    // Z: 100 % about `at` unless at 100 % already, then fitted.
    void toggle(int pane, QPointF at);
    // The wheel: every pane zoomed by `by` about the picture point under `at` in that pane,
    // between fitted and 800 %.
    void zoomAt(int pane, QPointF at, double by);
    // A drag in a pane by delta device pixels: every picture moves the same part of the scene.
    void panAll(int pane, QPointF delta);
    // A drag with Shift: only that pane's frame moves, and keeps its offset from then on.
    void panOne(int pane, QPointF delta);
    void clearOffsets() { FOffsets.clear(); }

    static constexpr double kMostScale = 8.0;

private:
    double fitScale(int pane) const;
    QPointF pointOf(int pane) const { return FPoint + offset(FPanes[pane].frame); }
    QSizeF shownSize(int pane) const;
    // Holds the shared point where at least one pane can still follow it.
    void clampPoint();
    bool valid(int pane) const;

    QList<LinkedPane> FPanes;
    Base FBase = Base::Fit;
    double FFactor = 1.0;
    QPointF FPoint{0.5, 0.5};
    QPointF FAnchor{0.5, 0.5};
    QHash<int, QPointF> FOffsets;
};

} // namespace quillo::fullview
