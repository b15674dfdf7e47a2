#pragma once

#include "analysis/histogram.h"
#include "fullview/fullviewhost.h"
#include "platform/digitkeys.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

class QPainter;

namespace quillo::fullview {

enum class Overlay { Peaking, Clipping, Histogram };

// P, J and H (no modifiers, not held) toggle focus peaking, clipping warnings and the histogram.
std::optional<Overlay> overlayForKey(const KeyPress& press);
OverlayToggles toggled(OverlayToggles toggles, Overlay overlay);

// The peaking colour the store gives as "#RRGGBB"; green (#00FF00) when it gives none or another text.
QColor peakingColorFrom(const QString& stored);
QColor defaultPeakingColor();

// What the band says of the overlays that are on: "peaking · clipping · histogram". A picture
// shown from the camera's embedded preview (a RAW) says so of its clipping, which is the preview's.
QString overlaysText(const OverlayToggles& toggles, bool embeddedPreview);
// "0.8 % clipped"
QString clippedText(double share);

// The overlays of one picture as it is drawn: focus peaking, clipping warnings and the histogram,
// each computed on a worker from that picture when its toggle is on, and painted over the
// rectangle the picture is drawn in. A new picture drops the work for the one before; its own
// starts once it has been painted without them, so the picture never waits for its overlays, and
// nothing is drawn for it until its own results are there. The full view has one; each pane of
// the compare view can have its own, and call paintOver with the picture it draws.
class PictureOverlays : public QObject {
    Q_OBJECT
public:
    explicit PictureOverlays(QObject* parent = nullptr);
    ~PictureOverlays() override;

    const OverlayToggles& toggles() const { return FToggles; }
    void setToggles(const OverlayToggles& toggles);
    void toggle(Overlay overlay) { setToggles(toggled(FToggles, overlay)); }
    void setPeakingColor(const QColor& colour);
    QColor peakingColor() const { return FPeakingColor; }

    // The picture as it is drawn, at its own pixels (the decoded picture at the size it is
    // shown); a null picture has no overlays. The same picture again changes nothing; another
    // drops what was worked out or is under way for the one before at once. paintOver does it
    // too; calling it as soon as the picture is known keeps the old overlays off the new one.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return FPicture; }

    bool peakingReady() const { return !FPeaking.isNull(); }
    bool clippingReady() const { return !FClipping.isNull(); }
    bool histogramReady() const { return FHistogram.has_value(); }
    const std::optional<analysis::Histogram>& histogram() const { return FHistogram; }

    // The masks that are on and ready, over target: where picture is drawn, in the painter's
    // (logical) coordinates. One mask pixel covers one picture pixel, so at the painter's device
    // pixel ratio they are drawn pixel for pixel, wherever the picture is panned or zoomed. The
    // first paint of a picture starts its work, once that paint is done.
    void paintOver(QPainter& painter, const QRectF& target, const QImage& picture);
    // The histogram, when it is on and ready, in the top right corner of area, translucent, with
    // the clipped share beside it; fontPixels as the band's text.
    void paintHistogram(QPainter& painter, const QRectF& area, int fontPixels) const;

    // Blocks until no analysis runs and every result has been taken in (tests, benchmarks).
    void waitForDone();

signals:
    // A result for the picture arrived: paint again.
    void changed();

private:
    enum Kind { PeakingJob = 1, ClippingJob = 2, HistogramJob = 4 };
    void start();
    void run(Kind kind);

    QThreadPool FPool;
    OverlayToggles FToggles;
    QColor FPeakingColor;
    QImage FPicture;
    quint64 FGeneration = 0;
    std::shared_ptr<std::atomic_bool> FCancelled;
    bool FPainted = false; // the picture has been painted: its work may start
    int FRunning = 0;      // Kind bits of the jobs started for this generation
    QImage FPeaking;       // Indexed8 masks at the picture's size, their colour tables set
    QImage FClipping;
    std::optional<analysis::Histogram> FHistogram;
};

} // namespace quillo::fullview
