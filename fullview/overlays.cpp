/*
 * Works out focus peaking, clipping and histogram overlays for a picture on worker threads and
 * paints them over it. The first paintOver() of a picture draws no overlay and queues start(),
 * which runs a job for each toggle that is on and has no result yet. A job posts its result back
 * to the object's own thread, where it is stored and changed() asks for another paint. Results are
 * therefore stored without a lock, while a cancel flag and a generation number keep those of an
 * earlier picture out.
 */
#include "fullview/overlays.h"

#include "analysis/clipping.h"
#include "analysis/peaking.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillo::fullview {

Q_LOGGING_CATEGORY(lcOverlays, "quillo.fullview.overlays")

std::optional<Overlay> overlayForKey(const KeyPress& press) {
    // Auto-repeat is refused because a held key would flip its overlay on and off at the repeat
    // rate.
    if (press.autoRepeat ||
        (press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    switch (press.key) {
    case Qt::Key_P:
        return Overlay::Peaking;
    case Qt::Key_J:
        return Overlay::Clipping;
    case Qt::Key_H:
        return Overlay::Histogram;
    default:
        return std::nullopt;
    }
}

// Works on its own copy: the caller's toggles change only once the returned value is stored, as
// toggle() does through setToggles().
OverlayToggles toggled(OverlayToggles toggles, Overlay overlay) {
    switch (overlay) {
    case Overlay::Peaking:
        toggles.peaking = !toggles.peaking;
        break;
    case Overlay::Clipping:
        toggles.clipping = !toggles.clipping;
        break;
    case Overlay::Histogram:
        toggles.histogram = !toggles.histogram;
        break;
    }
    return toggles;
}

QColor defaultPeakingColor() {
    return QColor(0, 255, 0);
}

QColor peakingColorFrom(const QString& stored) {
    // QColor::fromString also takes colour names and other lengths, so the pattern decides what
    // counts: " #00ff80 " passes once trimmed, while "red" and "#0F0" give the default.
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString text = stored.trimmed();
    if (!rgb.match(text).hasMatch())
        return defaultPeakingColor();
    return QColor::fromString(text);
}

QString overlaysText(const OverlayToggles& toggles, bool embeddedPreview) {
    QStringList on;
    if (toggles.peaking)
        on << QStringLiteral("peaking");
    if (toggles.clipping)
        on << (embeddedPreview ? QStringLiteral("clipping of the embedded preview")
                               : QStringLiteral("clipping"));
    if (toggles.histogram)
        on << QStringLiteral("histogram");
    return on.join(QStringLiteral(" · "));
}

QString clippedText(double share) {
    // A share of 0.0084 becomes 0.84 and reads "0.8 % clipped"; shares outside 0 to 1 are held at
    // the ends.
    return QStringLiteral("%1 % clipped").arg(std::clamp(share, 0.0, 1.0) * 100.0, 0, 'f', 1);
}

PictureOverlays::PictureOverlays(QObject* parent)
    : QObject(parent), FPeakingColor(defaultPeakingColor()),
      FCancelled(std::make_shared<std::atomic_bool>(false)) {
    // Peaking beside clipping and the histogram; the decodes keep the other cores.
    FPool.setMaxThreadCount(2);
}

// The jobs hold a bare this, so the object must outlive them. Waiting jobs are dropped first,
// which leaves at most the two running ones to wait for.
PictureOverlays::~PictureOverlays() {
    FCancelled->store(true);
    FPool.clear();
    FPool.waitForDone();
}

// Switching an overlay off keeps its result, so switching it on again needs no new job. No
// changed() is emitted here; that comes from a finished job.
void PictureOverlays::setToggles(const OverlayToggles& toggles) {
    FToggles = toggles;
    start();
}

void PictureOverlays::setPeakingColor(const QColor& colour) {
    if (colour == FPeakingColor)
        return;
    FPeakingColor = colour;
    // The colour lives in entry 1 of the mask's colour table, so a new one needs no new analysis.
    if (!FPeaking.isNull())
        FPeaking.setColor(1, FPeakingColor.rgba());
}

void PictureOverlays::setPicture(const QImage& picture) {
    // Copies of a QImage that share their pixels have the same cache key, so passing the same
    // picture at each paint costs nothing. A separate image with equal pixels counts as new.
    if (picture.cacheKey() == FPicture.cacheKey() && picture.size() == FPicture.size())
        return;
    // The user moved on: what runs for the picture before is dropped.
    FCancelled->store(true);
    // This removes jobs that have not started; a running one looks at its flag only before and
    // after the analysis.
    FPool.clear();
    // Old jobs keep the old flag, which stays true. Setting that one back to false would revive
    // them.
    FCancelled = std::make_shared<std::atomic_bool>(false);
    ++FGeneration;
    // Jobs of the old picture must not block new ones of the same kind. Their late results return
    // before touching these bits.
    FRunning = 0;
    FPicture = picture;
    FPainted = false;
    FPeaking = {};
    FClipping = {};
    FHistogram.reset();
}

void PictureOverlays::start() {
    if (FPicture.isNull() || !FPainted)
        return;
    if (FToggles.peaking && FPeaking.isNull() && !(FRunning & PeakingJob))
        run(PeakingJob);
    if (FToggles.clipping && FClipping.isNull() && !(FRunning & ClippingJob))
        run(ClippingJob);
    if (FToggles.histogram && !FHistogram && !(FRunning & HistogramJob))
        run(HistogramJob);
}

void PictureOverlays::run(Kind kind) {
    // Marked before the job is queued, so another start() in the meantime does not run the same
    // analysis twice.
    FRunning |= kind;
    // The worker gets its own copies, because setPicture() may replace these members while it
    // runs. Copying the QImage shares the pixels.
    const QImage picture = FPicture;
    const quint64 generation = FGeneration;
    const std::shared_ptr<std::atomic_bool> cancelled = FCancelled;
    FPool.start([this, kind, picture, generation, cancelled] {
        if (cancelled->load())
            return;
        QImage mask;
        std::optional<analysis::Histogram> histogram;
        try {
            switch (kind) {
            case PeakingJob:
                mask = analysis::peakingMask(picture);
                break;
            case ClippingJob:
                mask = analysis::clippingMask(picture);
                break;
            case HistogramJob:
                histogram = analysis::histogramOf(picture);
                break;
            }
        } catch (const std::exception& error) {
            // Out of memory for a huge picture at 100 %: that overlay stays away, nothing else.
            qCWarning(lcOverlays) << "cannot work out an overlay:" << error.what();
            // The job's bit stays set in FRunning, so start() does not try this overlay again
            // until another picture is set.
            return;
        }
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, kind, generation, mask = std::move(mask), histogram = std::move(histogram)]() mutable {
                // Cancelling cannot recall a result that is already queued; the generation number
                // turns it away here.
                if (generation != FGeneration)
                    return;
                // With peaking (1) and histogram (4) under way FRunning is 5; when peaking
                // arrives, 4 is left.
                FRunning &= ~kind;
                switch (kind) {
                case PeakingJob:
                    FPeaking = std::move(mask);
                    // The colour is taken now, not when the job began, so a change made in between
                    // counts.
                    FPeaking.setColor(1, FPeakingColor.rgba());
                    break;
                case ClippingJob:
                    FClipping = std::move(mask);
                    break;
                case HistogramJob:
                    FHistogram = std::move(histogram);
                    break;
                }
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

void PictureOverlays::waitForDone() {
    // Each job posts its result before it ends, so once the pool is idle those results are waiting
    // for processEvents() to deliver them.
    FPool.waitForDone();
    QCoreApplication::processEvents();
}

namespace {

// Draws the part of mask that falls inside the painter's window: converting only what shows keeps
// a 100 % mask of a large picture cheap to paint at every pan.
void paintMask(QPainter& painter, const QRectF& target, const QImage& mask) {
    if (mask.isNull() || target.isEmpty())
        return;
    const QRectF bounds = painter.hasClipping() ? painter.clipBoundingRect() : QRectF(painter.window());
    const QRectF visible = target.intersected(bounds);
    if (visible.isEmpty())
        return;
    // Mask pixels per logical unit: a mask 2000 wide in a target 1000 wide gives 2.
    const double sx = mask.width() / target.width();
    const double sy = mask.height() / target.height();
    // Rounded outwards, so mask pixels that show only in part are included, then cut back to the
    // mask.
    const QRect source = QRectF((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                                visible.width() * sx, visible.height() * sy)
                             .toAlignedRect()
                             .intersected(mask.rect());
    if (source.isEmpty())
        return;
    // Worked back from the rounded source, not from visible, or the marks would shift against the
    // picture. At a scale of 2, a visible edge 100.25 into the target is mask pixel 200.5; source
    // starts at 200 and is drawn from 100.
    const QRectF destination(target.left() + source.left() / sx, target.top() + source.top() / sy,
                             source.width() / sx, source.height() / sy);
    painter.drawImage(destination, mask.copy(source).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace

void PictureOverlays::paintOver(QPainter& painter, const QRectF& target, const QImage& picture) {
    setPicture(picture);
    if (!FPainted) {
        // Set before queueing, so a second paint that comes before the event does not queue
        // another start.
        FPainted = true;
        // After this paint (and its flush to the screen), not during it.
        QMetaObject::invokeMethod(
            this,
            [this, generation = FGeneration] {
                if (generation == FGeneration)
                    start();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!FToggles.clipping && !FToggles.peaking)
        return;
    painter.save();
    // Each mark a whole picture pixel, never smeared.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Clipping goes first, so peaking lies on top where both mark a pixel.
    if (FToggles.clipping)
        paintMask(painter, target, FClipping);
    if (FToggles.peaking)
        paintMask(painter, target, FPeaking);
    painter.restore();
}

void PictureOverlays::paintHistogram(QPainter& painter, const QRectF& area, int fontPixels) const {
    if (!FToggles.histogram || !FHistogram || FHistogram->pixels <= 0)
        return;
    const analysis::Histogram& h = *FHistogram;
    const qreal px = fontPixels;
    const qreal margin = px * 0.8;
    // For a font of 20 pixels the panel is 320 by 140, set 16 in from the top and right edges.
    const QRectF panel(area.right() - margin - px * 16, area.top() + margin, px * 16, px * 7);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(panel, px * 0.4, px * 0.4);
    painter.fillPath(rounded, QColor(0, 0, 0, 130));
    const QRectF plot = panel.adjusted(px * 0.5, px * 0.5, -px * 0.5, -px * 0.5);
    // On a square-root scale, to the tallest bin between the ends: a clipped end, or a flat sky's
    // spike, would flatten everything else on a linear one (the ends reach the top instead).
    quint32 tallest = 1;
    // All four curves share one scale. tallest starts at 1, so top is not zero when the bins
    // between the ends are empty.
    for (const auto* bins : {&h.red, &h.green, &h.blue, &h.luma})
        for (std::size_t i = 1; i < 255; ++i)
            tallest = std::max(tallest, (*bins)[i]);
    const double top = std::sqrt(double(tallest));
    const auto curve = [&](const std::array<quint32, 256>& bins) {
        QPainterPath path(QPointF(plot.left(), plot.bottom()));
        for (std::size_t i = 0; i < 256; ++i) {
            const qreal x = plot.left() + plot.width() * (qreal(i) + 0.5) / 256.0;
            // With a tallest bin of 10000, top is 100: a bin of 2500 reaches half the height, and
            // an end bin of 40000 is held at the full height.
            const qreal share = std::min(1.0, std::sqrt(double(bins[i])) / top);
            path.lineTo(x, plot.bottom() - share * plot.height());
        }
        path.lineTo(plot.right(), plot.bottom());
        path.closeSubpath();
        return path;
    };
    painter.fillPath(curve(h.luma), QColor(220, 220, 220, 90));
    // Adding the channels brightens the places where they overlap instead of letting the last one
    // drawn cover the others.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(curve(h.red), QColor(200, 40, 40, 110));
    painter.fillPath(curve(h.green), QColor(40, 200, 40, 110));
    painter.fillPath(curve(h.blue), QColor(50, 80, 220, 120));
    // The label needs normal blending again: its translucent black would not darken the picture if
    // it were added.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    QFont font = painter.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(10, int(px * 0.85)));
    painter.setFont(font);
    const QString text = clippedText(h.clippedShare());
    const QFontMetricsF metrics(font);
    // The label ends 0.4 px left of the panel, level with its bottom edge, with 0.4 px of room on
    // each side of the text.
    const QRectF label(panel.left() - metrics.horizontalAdvance(text) - px * 1.2, panel.bottom() - px * 1.5,
                       metrics.horizontalAdvance(text) + px * 0.8, px * 1.5);
    QPainterPath labelPanel;
    labelPanel.addRoundedRect(label, px * 0.3, px * 0.3);
    painter.fillPath(labelPanel, QColor(0, 0, 0, 130));
    // Decided from the totals, not the rounded text, so a tiny share that reads "0.0 % clipped" is
    // still tinted.
    painter.setPen(h.highlights + h.shadows > 0 ? QColor(255, 200, 200) : QColor(230, 230, 230));
    painter.drawText(label, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace quillo::fullview
