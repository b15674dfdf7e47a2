/*
 * Shows up to four frames of a set side by side over the full view, with linked zoom and pan.
 * setSet() makes FFrames from the host's list, layOut() cuts the window into panes and
 * requestPictures() asks the source; pictureReady() files the answers in FPictures, from which
 * paintEvent() draws. Keys and mouse move the active frame or the zoom, or have the host send and
 * mark, after which reconcile() fits the frames to the host's list again. FFirst is the frame in
 * the first pane, and FActive has to stay within the panes that follow from it. Panes and mouse
 * points are in device pixels, the band in logical ones.
 */
#include "fullview/compareview.h"

#include "fullview/band.h"
#include "fullview/fullview.h"
#include "pictures/kind.h"
#include "pictures/pictureerror.h"

#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillo::fullview {

namespace {

const QColor kBackground(30, 30, 32);
const QColor kPaneBackground(22, 22, 24);
const QColor kActiveOutline(255, 190, 40);
const QColor kCaptionPanel(0, 0, 0, 160);
const QColor kPickPanel(20, 110, 50, 210);
const QColor kCaptionText(240, 240, 240);
const QColor kErrorText(230, 120, 120);
// The band's colour for the overlays that are on.
const QColor kOverlayText(255, 225, 120);
// The band's own panel and dim text.
const QColor kBandPanel(0, 0, 0, 150);
const QColor kBandDim(170, 170, 170);
constexpr int kFeedbackMs = 3000;
// Qt gives wheel angles in eighths of a degree, and an ordinary notch is 15 degrees.
constexpr int kWheelNotch = 120;
// One notch of the wheel zooms by this much.
constexpr double kWheelZoom = 1.25;
constexpr int kMostPanes = 4;

// The one way a frame is sent from here: made the main list's selection, then sent as every
// other send is.
SendFeedback sendThroughHost(FullViewHost& host, int index, int destination) {
    return host.send(index, destination);
}

// A scale of 0.254 reads "25 %".
QString zoomText(double scale) {
    return QStringLiteral("%1 %").arg(int(std::lround(scale * 100)));
}

// The destinations' panel says which keys page through the destinations; here those keys move
// between the frames, so the right of its first line says what the keys do here.
void paintCompareKeys(QImage& destinations, int width, int px) {
    QPainter painter(&destinations);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal pad = px * 0.6;
    const QRectF line(width / 2.0, pad * 0.4, width / 2.0 - pad, px * 1.6);
    // Source mode replaces the pixels, alpha included. Painted over in the usual way, the
    // translucent panel would darken twice and the old text would show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(line, kBandPanel);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(10, int(px * 0.75)));
    painter.setFont(font);
    painter.setPen(kBandDim);
    const QString keys =
        QStringLiteral("← → Tab: frame   ·   Z: 100 %   ·   Enter: keep it, reject the others   ·   "
                       "Esc: back   ·   I: hide");
    // Cut from the left when there is little room, so the keys for going back and hiding the band
    // are the last to go.
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(keys, Qt::ElideLeft, line.width()));
}

} // namespace

CompareView::CompareView(FullViewHost& host, FrameSource& source, QWidget* parent)
    : QWidget(parent), FHost(host), FSource(source) {
    setObjectName(QStringLiteral("CompareView"));
    if (!parent)
        setWindowTitle(QStringLiteral("Quillo compare"));
    // This promises Qt that paintEvent() covers the whole widget, which is why the gaps and the
    // ground of the panes are filled there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FFeedbackTimer = new QTimer(this);
    FFeedbackTimer->setSingleShot(true);
    connect(FFeedbackTimer, &QTimer::timeout, this, [this] {
        // An error message outlives the timer; the next key press clears it.
        if (!FFeedbackIsError) {
            FFeedback.clear();
            update();
        }
    });
    FSource.onReady = [this](const ShownPicture& picture) { pictureReady(picture); };
    // One set of overlays per possible pane, made once. layOut() empties those of panes that are
    // not on show.
    for (int pane = 0; pane < kMostPanes; ++pane) {
        auto* overlays = new PictureOverlays(this);
        connect(overlays, &PictureOverlays::changed, this, qOverload<>(&QWidget::update));
        FOverlays << overlays;
    }
    if (parent) {
        // The filter makes the view follow its parent's size and give up its pictures when the
        // parent hides or closes.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        hide();
    }
}

CompareView::~CompareView() {
    // The callback holds this view's address, so it must not outlast the view. A source that is
    // the view's child, as in compareViewFor(), is still alive here, because QObject deletes
    // children after this body has run.
    FSource.onReady = nullptr;
}

QSize CompareView::deviceSize() const {
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

QPoint CompareView::devicePoint(QPointF logical) const {
    const qreal dpr = devicePixelRatioF();
    return QPoint(int(std::lround(logical.x() * dpr)), int(std::lround(logical.y() * dpr)));
}

// Three frames also get the grid of four, with its last cell empty. Longer sets show four at a
// time, from FFirst on.
int CompareView::paneCount() const {
    const qsizetype frames = FFrames.size();
    return frames <= 2 ? int(frames) : kMostPanes;
}

// A pane out of range gives a null rectangle, so callers need not check first.
QRect CompareView::paneRect(int pane) const {
    return pane >= 0 && pane < FPanes.size() ? FPanes[pane] : QRect();
}

QSize CompareView::paneBox() const {
    return FPaneBox;
}

// An index in the host's list, not a position in the set; -1 when no frame is left.
int CompareView::activeIndex() const {
    return FActive >= 0 && FActive < FFrames.size() ? FFrames[FActive].index : -1;
}

// Takes over a set without asking for pictures; open() and prepare() lay out and request
// afterwards. Pictures already held for frames that are in the new set too are used again.
void CompareView::setSet(const CompareSet& set) {
    QList<Frame> frames;
    for (qsizetype k = 0; k < set.indices.size(); ++k) {
        const int index = set.indices[k];
        const QString path = FHost.filePath(index);
        // The host gives no path for an index it no longer lists. Such frames are left out, so
        // positions in FFrames may differ from those in the set.
        if (path.isEmpty())
            continue;
        frames.append({0, path, index, int(set.ranks.value(k, 0)), set.candidates.value(k, false)});
    }
    bool same = frames.size() == FFrames.size();
    for (qsizetype i = 0; same && i < frames.size(); ++i)
        same = frames[i].path == FFrames[i].path;
    // The same files in the same order keep their ids, by which the geometry knows the frames.
    // Otherwise the frames all get fresh ids and the panes' own offsets are dropped.
    if (same) {
        for (qsizetype i = 0; i < frames.size(); ++i)
            frames[i].id = FFrames[i].id;
    } else {
        for (Frame& frame : frames)
            frame.id = FNextId++;
        FGeometry.clearOffsets();
    }
    FFrames = frames;
    QStringList paths;
    for (const Frame& frame : FFrames)
        paths << frame.path;
    // Pictures of frames that left the set go; those of frames still in it stay.
    for (auto it = FPictures.begin(); it != FPictures.end();)
        it = paths.contains(it.key()) ? std::next(it) : FPictures.erase(it);
    FSource.setFrames(paths);
    // The set's own position of its active frame counts, skipping frames no longer listed.
    int active = 0;
    // With indices 5, 6, 7, 8, file 6 gone and the set's active position 2, file 7 is the second
    // one kept, so active becomes 1. If the active file itself is gone, the first frame opens
    // active.
    for (qsizetype k = 0, kept = 0; k < set.indices.size(); ++k) {
        if (FHost.filePath(set.indices[k]).isEmpty())
            continue;
        if (k == set.active)
            active = int(kept);
        ++kept;
    }
    // For eight frames with the pick at 7, FFirst below is 6 held down to 4, so the panes show 4
    // to 7. With the pick at 0, the -1 is raised to 0.
    FActive = FFrames.isEmpty() ? 0 : std::clamp(active, 0, int(FFrames.size()) - 1);
    // The pick with the frame before it, where the set is longer than the panes.
    FFirst = std::clamp(FActive - 1, 0, std::max(0, int(FFrames.size()) - kMostPanes));
}

void CompareView::open(const CompareSet& set) {
    setSet(set);
    // Set before requestPictures() and raiseShownErrors(), which ask for full size, fill the
    // overlays and raise errors only while the view is open.
    FOpen = true;
    FGeometry.fit();
    FGeometry.clearOffsets();
    FFeedback.clear();
    FFeedbackIsError = false;
    // The page is read here and held while the view is open, so the panel drawn for an earlier
    // page is dropped with it.
    FPage = FHost.page();
    FDestinations = {};
    FDragging = false;
    const QColor peaking = peakingColorFrom(FHost.peakingColor());
    for (PictureOverlays* overlays : FOverlays)
        overlays->setPeakingColor(peaking);
    setOverlayToggles(FHost.overlayToggles());
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect());
    // An error already known from decoding ahead will not be delivered again. Taking back the flag
    // lets raiseShownErrors() report it once for this opening.
    for (Pictures& pictures : FPictures)
        pictures.errorRaised = false;
    layOut();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    requestPictures();
    raiseShownErrors();
    update();
}

// Decodes a burst ahead while the view is hidden, so that open() finds its pictures in FPictures.
// An open view is left alone, since setSet() would change the frames under the user.
void CompareView::prepare(const CompareSet& set) {
    if (FOpen)
        return;
    if (!set.burst) {
        // An empty list makes the source stop decoding ahead. Pictures that have already come stay
        // until the next set replaces them.
        FSource.want({});
        return;
    }
    setSet(set);
    layOut();
    requestPictures();
}

// Takes ranks that come after the set was opened. Frames are matched by path, because the two
// sides may hold different positions, and nothing is repainted when no rank or candidate mark has
// changed.
void CompareView::setRanks(const CompareSet& set) {
    bool changed = false;
    for (Frame& frame : FFrames)
        for (qsizetype k = 0; k < set.indices.size(); ++k) {
            if (FHost.filePath(set.indices[k]) != frame.path)
                continue;
            const int rank = int(set.ranks.value(k, 0));
            const bool candidate = set.candidates.value(k, false);
            changed = changed || rank != frame.rank || candidate != frame.candidate;
            frame.rank = rank;
            frame.candidate = candidate;
            break;
        }
    if (changed)
        update();
}

// The fitted pictures stay in FPictures, so the same set can open again at once. onClosed comes
// last, when the view is already hidden, and gets the active frame's list index or -1.
void CompareView::closeCompare() {
    const int index = activeIndex();
    FOpen = false;
    FDragging = false;
    hide();
    // The full-size pictures are large: they go with the view, and so do their overlays.
    FSource.clearFull();
    for (Pictures& pictures : FPictures)
        pictures.full = {};
    dropOverlays();
    if (onClosed)
        onClosed(index);
}

// Works out the panes and hands them to the geometry. It must run whenever the window, the band,
// the number of frames or FFirst changes, and before requestPictures(), which relies on FPaneBox.
void CompareView::layOut() {
    const qreal dpr = devicePixelRatioF();
    const QSize size = deviceSize();
    const int band = FBandVisible ? int(std::lround(destinationsHeight(QRectF(rect())) * dpr)) : 0;
    const int gap = std::max(2, int(std::lround(4 * dpr)));
    const QRect area(0, 0, size.width(), std::max(0, size.height() - band));
    const int count = paneCount();
    FPanes.clear();
    if (count == 1) {
        FPanes << area;
    } else if (count == 2) {
        const int w = (area.width() - gap) / 2;
        FPanes << QRect(0, 0, w, area.height()) << QRect(area.width() - w, 0, w, area.height());
    } else if (count == kMostPanes) {
        // For 1920 x 980 and a gap of 4, w is 958, h 488, x2 962 and y2 492. At a width of 1921, w
        // stays 958 and the gap takes the odd pixel: the panes must be equal, as one box serves
        // them all.
        const int w = (area.width() - gap) / 2;
        const int h = (area.height() - gap) / 2;
        const int x2 = area.width() - w;
        const int y2 = area.height() - h;
        FPanes << QRect(0, 0, w, h) << QRect(x2, 0, w, h) << QRect(0, y2, w, h) << QRect(x2, y2, w, h);
    }
    for (qsizetype pane = FPanes.size(); pane < FOverlays.size(); ++pane)
        FOverlays[pane]->setPicture({});
    FPaneBox = FPanes.isEmpty() ? QSize() : FPanes.first().size();
    // A box without area becomes a null size, and requestPictures() then asks for no fitted
    // pictures: in a FrameRequest an empty box would mean full size.
    if (FPaneBox.isEmpty())
        FPaneBox = {};
    QList<LinkedPane> panes;
    for (int i = 0; i < FPanes.size(); ++i) {
        const int position = FFirst + i;
        LinkedPane pane;
        pane.pane = FPanes[i].size();
        // An empty cell goes in as well, without a frame, so that pane numbers mean the same in
        // FGeometry as in FPanes.
        if (position < FFrames.size()) {
            pane.frame = FFrames[position].id;
            pane.picture = FPictures.value(FFrames[position].path).natural;
        }
        panes << pane;
    }
    FGeometry.setPanes(panes);
}

// Passes on natural sizes as they become known, without laying out the panes again.
void CompareView::syncGeometryPictures() {
    for (int i = 0; i < FPanes.size(); ++i) {
        const int position = FFirst + i;
        if (position < FFrames.size())
            FGeometry.setPicture(i, FPictures.value(FFrames[position].path).natural);
    }
}

// Builds one list, most urgent first: the panes' fitted pictures, their full-size ones when due,
// then the rest of the set. The list replaces the one before, so a picture left out of it is no
// longer wanted.
void CompareView::requestPictures() {
    // Answers at hand come back inside want(), and may ask for more: one round after another.
    if (FRequesting) {
        // The outer call goes round once more and builds its list from the pictures that have come
        // meanwhile.
        FRequestAgain = true;
        return;
    }
    FRequesting = true;
    do {
        FRequestAgain = false;
        QList<FrameRequest> wanted;
        const int count = int(FFrames.size());
        const int shownEnd = std::min(count, FFirst + kMostPanes);
        if (!FPaneBox.isEmpty()) {
            for (int p = FFirst; p < shownEnd; ++p)
                wanted.append({FFrames[p].path, FPaneBox});
        }
        bool fittedIn = true;
        for (int p = FFirst; p < shownEnd; ++p) {
            const Pictures pictures = FPictures.value(FFrames[p].path);
            // A file that failed counts as in; otherwise one broken picture would hold back the
            // full-size pictures of its neighbours.
            fittedIn =
                fittedIn &&
                ((!pictures.fitted.isNull() && !pictures.preliminary && pictures.fittedBox == FPaneBox) ||
                 !pictures.error.isEmpty());
        }
        // Full size for the panes on show when zoomed in, or ahead of Z once their fitted
        // pictures are in; the active frame's first.
        if (FOpen && (!FGeometry.isFit() || (FFullAhead && fittedIn))) {
            if (FActive >= FFirst && FActive < shownEnd)
                wanted.append({FFrames[FActive].path, {}});
            for (int p = FFirst; p < shownEnd; ++p)
                if (p != FActive)
                    wanted.append({FFrames[p].path, {}});
        }
        // The rest of the set at the panes' size, nearest to the panes first.
        if (!FPaneBox.isEmpty())
            for (int distance = 1; distance < count; ++distance) {
                // With eight frames and 2 to 5 on show, the order is 6, 1, 7, 0.
                if (shownEnd - 1 + distance < count)
                    wanted.append({FFrames[shownEnd - 1 + distance].path, FPaneBox});
                if (FFirst - distance >= 0)
                    wanted.append({FFrames[FFirst - distance].path, FPaneBox});
            }
        // Full-size pictures of frames that left the panes are not kept.
        for (int p = 0; p < count; ++p)
            if (p < FFirst || p >= shownEnd)
                if (auto it = FPictures.find(FFrames[p].path); it != FPictures.end())
                    it->full = {};
        // This may run pictureReady(), which changes FPictures, so no iterator or reference into
        // it is held across the call.
        FSource.want(wanted);
    } while (FRequestAgain);
    FRequesting = false;
    syncOverlays();
}

// While the view is closed, pictures decoded ahead cause no overlay work.
void CompareView::syncOverlays() {
    if (!FOpen)
        return;
    for (int pane = 0; pane < FOverlays.size(); ++pane)
        FOverlays[pane]->setPicture(paneImage(pane));
}

// Files an answer under its path, whether the view is open or still preparing. Answers for files
// that are no longer in the set are dropped.
void CompareView::pictureReady(const ShownPicture& picture) {
    const auto it = FPictures.find(picture.path);
    bool known = it != FPictures.end();
    if (!known) {
        // A frame of the set whose first answer this is.
        known = std::any_of(FFrames.begin(), FFrames.end(),
                            [&](const Frame& frame) { return frame.path == picture.path; });
        if (!known)
            return;
    }
    Pictures& pictures = FPictures[picture.path];
    // A delivery without a natural size leaves the one already known.
    if (!picture.naturalSize.isEmpty())
        pictures.natural = picture.naturalSize;
    bool fittedArrived = false;
    if (!picture.error.isEmpty()) {
        pictures.error = picture.error;
    } else if (picture.box.isEmpty()) {
        pictures.full = picture.image;
        if (pictures.natural.isEmpty())
            pictures.natural = picture.image.size();
    } else if (picture.box == FPaneBox) {
        // A stand-in never replaces the real picture.
        if (!picture.preliminary || pictures.fitted.isNull() || pictures.preliminary ||
            pictures.fittedBox != FPaneBox) {
            pictures.fitted = picture.image;
            pictures.fittedBox = picture.box;
            pictures.preliminary = picture.preliminary;
            pictures.error.clear();
        }
        // Until the real one tells, the stand-in's proportions stand for the picture's.
        if (pictures.natural.isEmpty())
            pictures.natural = picture.image.size();
        // Only a real fitted picture can complete the panes, which is what the full-size requests
        // wait for.
        fittedArrived = !picture.preliminary;
    } else {
        return; // fitted for a pane size no longer on show
    }
    // The geometry needs the natural size before the overlays and the painting below use its
    // rectangles.
    syncGeometryPictures();
    if (!FOpen)
        return;
    syncOverlays();
    update();
    if (!picture.error.isEmpty())
        raiseShownErrors();
    // Full size may be due now. When this runs inside want(), the call merely notes that another
    // round is needed.
    if (fittedArrived && FFullAhead)
        requestPictures();
}

// Reports each failed file once per opening, and only when it comes into a pane, so a broken file
// further along the set does not disturb.
void CompareView::raiseShownErrors() {
    if (!FOpen)
        return;
    const int shownEnd = std::min(int(FFrames.size()), FFirst + kMostPanes);
    for (int p = FFirst; p < shownEnd; ++p) {
        auto it = FPictures.find(FFrames[p].path);
        if (it == FPictures.end() || it->error.isEmpty() || it->errorRaised)
            continue;
        // The flag is set and the message copied before the handler runs: it may turn the event
        // loop and lead back here.
        it->errorRaised = true;
        const QString message = it->error;
        if (onError) {
            onError(message);
            continue;
        }
        // From the event loop, where the application's error box catches it: never from inside
        // a delivery.
        QTimer::singleShot(0, this, [message] { throw pictures::PictureError(message); });
    }
}

// Stops at both ends of the set: Next on the last frame changes nothing.
void CompareView::setActive(int position) {
    if (FFrames.isEmpty())
        return;
    position = std::clamp(position, 0, int(FFrames.size()) - 1);
    if (position == FActive)
        return;
    FActive = position;
    // The panes scroll by as little as brings the active frame into view. From 0 to 3 on show,
    // moving to frame 4 sets FFirst to 1; moving back to 3 then leaves it there.
    const int first = FFirst;
    if (FActive < FFirst)
        FFirst = FActive;
    else if (FActive >= FFirst + kMostPanes)
        FFirst = FActive - kMostPanes + 1;
    if (FFirst != first) {
        layOut();
        requestPictures();
        raiseShownErrors();
    }
    update();
}

void CompareView::perform(const CompareKey& command) {
    switch (command.command) {
    case CompareCommand::None:
        return;
    case CompareCommand::Next:
        setActive(FActive + 1);
        return;
    case CompareCommand::Previous:
        setActive(FActive - 1);
        return;
    case CompareCommand::ToggleZoom: {
        // Zooms about the point under the pointer. Over a gap, the band or an empty cell, or
        // outside the window, the middle of the active pane is taken instead. The point is
        // relative to its pane.
        const int activePane = FActive - FFirst;
        const QPoint mouse = devicePoint(mapFromGlobal(QCursor::pos()));
        const int under = rect().contains(mapFromGlobal(QCursor::pos())) ? paneAt(mouse) : -1;
        const int pane = under >= 0 ? under : activePane;
        const QPointF at = under >= 0 ? QPointF(mouse - FPanes[pane].topLeft())
                                      : QPointF(paneRect(pane).width() / 2.0, paneRect(pane).height() / 2.0);
        FGeometry.toggle(pane, at);
        requestPictures();
        update();
        return;
    }
    case CompareCommand::ToggleBand:
        // The panes change height with the band, so fitted pictures are asked for at the new box.
        // Until they come, the old ones are drawn scaled.
        FBandVisible = !FBandVisible;
        layOut();
        requestPictures();
        update();
        return;
    case CompareCommand::Send:
        send(command.destination);
        return;
    case CompareCommand::Keep:
        keep();
        return;
    case CompareCommand::Mark:
        mark(command.mark);
        return;
    case CompareCommand::Undo:
        applyFeedback(FHost.undo());
        return;
    case CompareCommand::Redo:
        applyFeedback(FHost.redo());
        return;
    case CompareCommand::Close:
        closeCompare();
        return;
    }
}

// Sends the active frame. A copy leaves the set as it is; a move takes the frame out, and the view
// closes when that was the last one.
void CompareView::send(int destination) {
    // The host works by list index, so the indices must be brought up to date first, or another
    // file could be sent.
    reconcile();
    if (FFrames.isEmpty())
        return;
    // A copy, because removing the frame below would leave a reference dangling while its index is
    // still needed.
    const Frame frame = FFrames[FActive];
    const QString name = QFileInfo(frame.path).fileName();
    SendFeedback result;
    try {
        result = sendThroughHost(FHost, frame.index, destination);
    } catch (const std::exception& error) {
        // The failure is shown in the band and then thrown on to the caller. The frames are
        // matched again before that, as the host's list may have changed part of the way.
        setFeedback(QString::fromUtf8(error.what()), true);
        reconcile();
        throw;
    }
    if (result.outcome == SendFeedback::Outcome::NotSent) {
        setFeedback(result.message.isEmpty() ? notSentText(name) : result.message, true);
        return;
    }
    setFeedback(sentText(result.target, result.companions), false);
    // A copy leaves the frame where it is, as the other views do: it may be moved on next.
    if (result.outcome == SendFeedback::Outcome::Copied) {
        update();
        return;
    }
    // Moved: its pane closes up.
    const int at = FActive;
    // Files behind the moved one shift in the host's list. With frames at 10 to 13 and 11 sent,
    // the file that was at 12 is now at 11, and reconcile() finds it there.
    removeFrame(at);
    reconcile();
    if (FFrames.isEmpty()) {
        FActive = 0;
        // Closed here step by step, because closeCompare() would report -1 now that no frame is
        // left.
        FOpen = false;
        hide();
        FSource.clearFull();
        dropOverlays();
        // The list's position where the last frame was: the file after it now.
        const int count = FHost.fileCount();
        // After the last of 50 files is moved, its index 49 is held down to 48, the new last file.
        // An empty list gives -1.
        if (onClosed)
            onClosed(count > 0 ? std::min(frame.index, count - 1) : -1);
        return;
    }
    // The position stays, so the next frame becomes active, or the new last one if the end was
    // sent. With five frames, FFirst 1 and frame 4 sent, FActive becomes 3 and FFirst 0, and the
    // four left fill the panes.
    FActive = std::min(at, int(FFrames.size()) - 1);
    FFirst = std::clamp(std::min(FFirst, FActive), 0, std::max(0, int(FFrames.size()) - kMostPanes));
    if (FActive >= FFirst + kMostPanes)
        FFirst = FActive - kMostPanes + 1;
    layOut();
    requestPictures();
    update();
}

void CompareView::keep() {
    reconcile();
    if (FFrames.isEmpty())
        return;
    // Every other frame of the set is rejected, including those beyond the panes. These are list
    // indices, which is why reconcile() has to come first.
    QList<int> rejects;
    for (int p = 0; p < FFrames.size(); ++p)
        if (p != FActive)
            rejects << FFrames[p].index;
    applyFeedback(FHost.rejectOthers(rejects, FFrames[FActive].index));
}

void CompareView::mark(MarkKey key) {
    reconcile();
    if (FFrames.isEmpty())
        return;
    applyFeedback(FHost.mark(FFrames[FActive].index, key));
}

// Shows what the host answered and adapts to a list it may have changed, as undo and redo can do.
// The panes are laid out again only when the number of frames changed. An answer of Nothing leaves
// the message that is showing.
void CompareView::applyFeedback(const Feedback& feedback) {
    if (feedback.outcome != Feedback::Outcome::Nothing)
        setFeedback(feedback.message, feedback.outcome == Feedback::Outcome::Failed);
    const qsizetype before = FFrames.size();
    reconcile();
    if (FFrames.size() != before) {
        layOut();
        requestPictures();
    }
    update();
}

// Leaves the host alone, so open() can use it to take over the host's state; toggleOverlay() is
// the way that also stores the change.
void CompareView::setOverlayToggles(const OverlayToggles& toggles) {
    FOverlayToggles = toggles;
    for (PictureOverlays* overlays : FOverlays)
        overlays->setToggles(toggles);
    update();
}

void CompareView::toggleOverlay(Overlay overlay) {
    setOverlayToggles(toggled(FOverlayToggles, overlay));
    // Kept where the full view keeps them: it comes back with the same ones.
    FHost.setOverlayToggles(FOverlayToggles);
}

void CompareView::dropOverlays() {
    for (PictureOverlays* overlays : FOverlays)
        overlays->setPicture({});
}

void CompareView::setFeedback(const QString& text, bool isError) {
    FFeedback = text;
    FFeedbackIsError = isError;
    // An error stops a timer still running for an earlier message; a plain message starts it
    // afresh.
    if (isError)
        FFeedbackTimer->stop();
    else
        FFeedbackTimer->start(kFeedbackMs);
    update();
}

// Leaves FFirst and the panes to the caller. When the active frame itself goes, FActive then
// points at the frame after it or just past the end, so callers must clamp it.
void CompareView::removeFrame(int position) {
    if (position < 0 || position >= FFrames.size())
        return;
    const QString path = FFrames[position].path;
    FFrames.removeAt(position);
    FPictures.remove(path);
    if (FActive > position)
        --FActive;
}

// Finds the frames in the host's list again after it may have changed, and drops those that are
// gone. It adds none: a file that undo brings back to the list does not return to the panes.
void CompareView::reconcile() {
    const int count = FHost.fileCount();
    // The active frame is remembered by path, since removals shift positions. If its file is gone,
    // the position left by removeFrame() counts.
    const QString active = FActive < FFrames.size() ? FFrames[FActive].path : QString();
    // From the back, so that a removal does not shift the frames still to be looked at.
    for (int p = int(FFrames.size()) - 1; p >= 0; --p) {
        Frame& frame = FFrames[p];
        // The usual case costs one lookup; the whole list is searched only for a file that has
        // moved in it.
        if (FHost.filePath(frame.index) == frame.path)
            continue;
        frame.index = -1;
        for (int i = 0; i < count; ++i)
            if (FHost.filePath(i) == frame.path) {
                frame.index = i;
                break;
            }
        if (frame.index < 0)
            removeFrame(p);
    }
    if (FFrames.isEmpty()) {
        FActive = FFirst = 0;
        return;
    }
    for (int p = 0; p < FFrames.size(); ++p)
        if (FFrames[p].path == active)
            FActive = p;
    FActive = std::clamp(FActive, 0, int(FFrames.size()) - 1);
    // A shorter set may leave FFirst too far along, with empty panes at the end; the lines below
    // then bring the active frame back on show.
    FFirst = std::clamp(FFirst, 0, std::max(0, int(FFrames.size()) - kMostPanes));
    if (FActive < FFirst)
        FFirst = FActive;
    else if (FActive >= FFirst + kMostPanes)
        FFirst = FActive - kMostPanes + 1;
}

// Tells whether the panes show their final pictures: the fitted ones for this box, or the
// full-size ones when zoomed in. A file with an error counts as done, as nothing more will come
// for it.
bool CompareView::complete() const {
    const int shownEnd = std::min(int(FFrames.size()), FFirst + kMostPanes);
    for (int p = FFirst; p < shownEnd; ++p) {
        const Pictures pictures = FPictures.value(FFrames[p].path);
        if (!pictures.error.isEmpty())
            continue;
        if (FGeometry.isFit()
                ? (pictures.fitted.isNull() || pictures.preliminary || pictures.fittedBox != FPaneBox)
                : pictures.full.isNull())
            return false;
    }
    return true;
}

QImage CompareView::paneImage(int pane) const {
    const int position = FFirst + pane;
    if (pane < 0 || pane >= FPanes.size() || position >= FFrames.size())
        return {};
    const Pictures pictures = FPictures.value(FFrames[position].path);
    // Zoomed in, the full-size picture once it is in; until then the fitted one, enlarged.
    if (!FGeometry.isFit() && !pictures.full.isNull())
        return pictures.full;
    // Without a fitted picture the full-size one serves, even when the whole picture is to be
    // shown.
    return pictures.fitted.isNull() ? pictures.full : pictures.fitted;
}

// Gives -1 over a gap, the band or a cell without a frame, so mouse and wheel do nothing there.
int CompareView::paneAt(QPoint device) const {
    for (int i = 0; i < FPanes.size(); ++i)
        if (FPanes[i].contains(device) && FFirst + i < FFrames.size())
            return i;
    return -1;
}

bool CompareView::focusNextPrevChild(bool) {
    return false; // Tab moves the active pane; keyPressEvent has it
}

void CompareView::keyPressEvent(QKeyEvent* event) {
    const CompareKey command = compareCommandFor(keyPressOf(*event));
    // A failure stays in red until the next key.
    if (FFeedbackIsError && !event->isAutoRepeat()) {
        // Cleared before the command runs, so that an error from this very key stays. A held key
        // repeating does not wipe the message.
        FFeedback.clear();
        FFeedbackIsError = false;
        update();
    }
    // Every key stops here: the full view underneath must not act on it.
    event->accept();
    if (command.command == CompareCommand::None) {
        // P, J and H by their place, as the other letters here.
        KeyPress press = keyPressOf(*event);
        if (const int letter = latinLetterKey(press))
            press.key = letter;
        if (const std::optional<Overlay> overlay = overlayForKey(press))
            toggleOverlay(*overlay);
        return;
    }
    perform(command);
}

void CompareView::keyReleaseEvent(QKeyEvent* event) {
    // Releases stop here as presses do, or the full view would get half of each key stroke.
    event->accept();
}

void CompareView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint at = devicePoint(event->position());
    const int pane = paneAt(at);
    if (pane < 0)
        return;
    // Fine wheels and touchpads send parts of a notch, which add up here. Three steps of 50 make
    // 150: one notch, with 30 kept for the next event. Division rounds towards zero, so -150
    // likewise gives one notch back and keeps -30.
    FWheel += event->angleDelta().y();
    const int notches = FWheel / kWheelNotch;
    if (notches == 0)
        return;
    FWheel -= notches * kWheelNotch;
    // Two notches zoom by 1.25 squared, 1.5625; one notch back by 0.8. The new zoom decides
    // whether full size is wanted, hence the request after it.
    FGeometry.zoomAt(pane, QPointF(at - FPanes[pane].topLeft()), std::pow(kWheelZoom, notches));
    requestPictures();
    update();
}

void CompareView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = devicePoint(event->position());
    FDragPane = paneAt(at);
    FDragging = FDragPane >= 0;
    // Shift is read at the press and holds for the whole drag: with it one picture moves alone,
    // without it all move together.
    FDragOne = event->modifiers() & Qt::ShiftModifier;
    FDragMoved = false;
    FDragFrom = at;
    if (FDragging && !FGeometry.isFit())
        setCursor(Qt::ClosedHandCursor);
}

void CompareView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!FDragging)
        return;
    const QPoint at = devicePoint(event->position());
    const QPoint delta = at - FDragFrom;
    // An event without movement does not turn a click into a drag, but a single device pixel does,
    // and then the release picks no pane.
    if (delta.isNull())
        return;
    FDragMoved = true;
    // Each event pans by the step since the last one, not by the way from the press.
    FDragFrom = at;
    if (FDragOne)
        FGeometry.panOne(FDragPane, QPointF(delta));
    else
        FGeometry.panAll(FDragPane, QPointF(delta));
    update();
}

void CompareView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    unsetCursor();
    // A click without a drag picks the pane.
    if (!FDragMoved)
        setActive(FFirst + FDragPane);
    else
        update(); // smoothly scaled again
}

void CompareView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel was drawn for the old width, so the next paint makes it anew.
    FDestinations = {};
    const QSize box = FPaneBox;
    layOut();
    // A set decoded ahead counts as well: its pictures have to fit the new panes when it opens.
    if (FPaneBox != box && (FOpen || !FFrames.isEmpty()))
        requestPictures();
}

bool CompareView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::Hide:
        case QEvent::Close:
            // The full view went: so do the compare view and every picture decoded for it.
            if (FOpen) {
                FOpen = false;
                hide();
            }
            // Done even when the view is not open, because prepare() may have left pictures
            // behind. onClosed is not called, as the full view itself is going.
            dropOverlays();
            FSource.clear();
            FPictures.clear();
            FFrames.clear();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CompareView::paintPane(QPainter& painter, int pane, const QRect& rect) {
    painter.save();
    painter.setClipRect(rect);
    const int position = FFirst + pane;
    // The picture's rectangle moved to the pane's place in the window; it may be smaller than the
    // pane or reach far beyond it.
    const QRectF target = FGeometry.pictureRect(pane).translated(rect.topLeft());
    const QImage image = paneImage(pane);
    const bool opaque = !image.isNull() && !image.hasAlphaChannel() && target.contains(QRectF(rect));
    // The ground is needed only where it can be seen: beside a smaller picture or through
    // transparent pixels. A picture that covers the pane saves the filling.
    if (!opaque)
        painter.fillRect(rect, kPaneBackground);
    // The fourth cell of a set of three.
    if (position >= FFrames.size()) {
        FOverlays[pane]->setPicture({});
        painter.restore();
        return;
    }
    const Frame& frame = FFrames[position];
    const Pictures pictures = FPictures.value(frame.path);
    const qreal dpr = devicePixelRatioF();
    PictureOverlays& overlays = *FOverlays[pane];
    if (!image.isNull() && !target.isEmpty()) {
        // Copies of a QImage share their cache key, so this tells whether paneImage() gave the
        // fitted picture and not the full-size one in its place.
        if (FGeometry.isFit() && image.cacheKey() == pictures.fitted.cacheKey() && !pictures.preliminary &&
            pictures.fittedBox == FPaneBox) {
            // Fitted for this pane by the decoder: copied at its own size, whatever the rounding.
            const QPoint at(rect.x() + (rect.width() - image.width()) / 2,
                            rect.y() + (rect.height() - image.height()) / 2);
            painter.drawImage(at, image);
            overlays.paintOver(painter, QRectF(at, image.size()), image);
        } else {
            // Only the part in the pane, from the picture's own pixels.
            const QRectF shown = target.intersected(QRectF(rect));
            // Picture pixels per device pixel. A picture 6000 wide drawn 3000 wide gives 2, so a
            // part that starts 400 into the target and is 950 wide is read from 800 on, 1900 wide.
            const double sx = image.width() / target.width();
            const double sy = image.height() / target.height();
            const QRectF from((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                              shown.width() * sx, shown.height() * sy);
            // At one picture pixel per device pixel, smoothing could only blur what is being
            // compared.
            const bool oneToOne = std::abs(sx - 1.0) < 1e-9 && std::abs(sy - 1.0) < 1e-9;
            // Smoothly scaled, but not while a drag wants every frame in time.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne && !FDragging);
            painter.drawImage(shown, image, from);
            // The overlays get the whole target, not just the visible part; the clip set above
            // cuts them to the pane.
            overlays.paintOver(painter, target, image);
        }
    } else {
        overlays.setPicture({});
        if (!pictures.error.isEmpty()) {
            QFont font = painter.font();
            font.setPixelSize(int(std::lround(bandFontPixels(height()) * dpr)));
            painter.setFont(font);
            painter.setPen(kErrorText);
            const int margin = int(20 * dpr);
            painter.drawText(rect.adjusted(margin, margin, -margin, -margin),
                             Qt::AlignCenter | Qt::TextWordWrap, pictures.error);
        }
    }

    // The caption: which frame, its sharpness rank, the zoom.
    QStringList parts{QFileInfo(frame.path).fileName()};
    // Told only when some frames are out of sight.
    if (FFrames.size() > paneCount())
        parts << QStringLiteral("frame %1 of %2").arg(position + 1).arg(FFrames.size());
    if (frame.rank > 0)
        parts << (frame.rank == 1 ? QStringLiteral("rank 1 · sharpest")
                                  : QStringLiteral("rank %1").arg(frame.rank));
    // The top two the score cannot tell apart are both marked.
    if (frame.candidate && frame.rank != 1)
        parts << QStringLiteral("candidate");
    if (const QString marks = FHost.marksText(frame.index); !marks.isEmpty())
        parts << marks;
    if (!FGeometry.isFit())
        parts << zoomText(FGeometry.scale(pane));
    const QString caption = parts.join(QStringLiteral(" · "));
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(std::lround(bandFontPixels(height()) * dpr)));
    font.setBold(position == FActive);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal pad = font.pixelSize() * 0.5;
    // One pad on each side of the text inside the panel and one on each side outside it, so the
    // longest caption still keeps clear of the pane's edge.
    const qreal room = rect.width() - 4 * pad;
    // Shortened in the middle, which keeps the start of the name and the end with the marks or the
    // zoom.
    const QString text = metrics.elidedText(caption, Qt::ElideMiddle, room);
    const QRectF panel(rect.left() + pad, rect.top() + pad, metrics.horizontalAdvance(text) + 2 * pad,
                       metrics.height() + pad);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(panel, pad * 0.6, pad * 0.6);
    painter.fillPath(path, frame.rank == 1 || frame.candidate ? kPickPanel : kCaptionPanel);
    painter.setPen(kCaptionText);
    painter.drawText(panel, Qt::AlignCenter, text);

    // Under the caption, the overlays that are on; the histogram in the pane's top right corner.
    const bool embeddedPreview =
        pictures.preliminary || pictures::kindFromExtension(frame.path) == pictures::Kind::Raw;
    if (const QString on = overlaysText(FOverlayToggles, embeddedPreview); !on.isEmpty()) {
        QFont small = font;
        small.setBold(false);
        small.setPixelSize(std::max(10, int(std::lround(font.pixelSize() * 0.85))));
        painter.setFont(small);
        const QFontMetricsF smallMetrics(small);
        const QString shownOn = smallMetrics.elidedText(on, Qt::ElideRight, room);
        const QRectF chip(panel.left(), panel.bottom() + pad * 0.4,
                          smallMetrics.horizontalAdvance(shownOn) + 2 * pad,
                          smallMetrics.height() + pad * 0.6);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, pad * 0.6, pad * 0.6);
        painter.fillPath(chipPath, kCaptionPanel);
        painter.setPen(kOverlayText);
        painter.drawText(chip, Qt::AlignCenter, shownOn);
    }
    if (!image.isNull())
        overlays.paintHistogram(painter, QRectF(rect), int(std::lround(font.pixelSize() * 0.75)));

    if (position == FActive) {
        // Four filled bars inside the pane, because a pen drawn along the edge would be half
        // clipped. QRect's bottom() is the last row itself: at a height of 488 and 3 pixels, the
        // lower bar covers rows 485 to 487.
        const int line = std::max(2, int(std::lround(3 * dpr)));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kActiveOutline);
        const QRect r = rect;
        painter.drawRect(QRect(r.left(), r.top(), r.width(), line));
        painter.drawRect(QRect(r.left(), r.bottom() - line + 1, r.width(), line));
        painter.drawRect(QRect(r.left(), r.top(), line, r.height()));
        painter.drawRect(QRect(r.right() - line + 1, r.top(), line, r.height()));
    }
    painter.restore();
}

void CompareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    // Device pixels from here to the band: the panes and pictures are laid out in them.
    painter.save();
    painter.scale(1.0 / dpr, 1.0 / dpr);
    const QRegion panes = [this] {
        QRegion region;
        for (const QRect& pane : FPanes)
            region += pane;
        return region;
    }();
    // What the panes leave free, which includes the strip under the band: its translucent panel
    // needs a painted ground.
    for (const QRect& gap : QRegion(QRect(QPoint(0, 0), deviceSize())).subtracted(panes))
        painter.fillRect(gap, kBackground);
    for (int i = 0; i < FPanes.size(); ++i)
        paintPane(painter, i, FPanes[i]);
    painter.restore();

    if (FBandVisible) {
        BandContent band;
        band.page = FPage;
        band.feedback = FFeedback;
        band.feedbackIsError = FFeedbackIsError;
        band.showInfo = false;
        // Drawn once and kept, with this view's key line painted into it, until the page, the
        // window's size or the pixel ratio changes.
        if (FDestinations.isNull() || FDestinations.devicePixelRatio() != dpr) {
            FDestinations = destinationsImage(QRectF(rect()), FPage, dpr);
            paintCompareKeys(FDestinations, width(), bandFontPixels(height()));
        }
        paintBand(painter, QRectF(rect()), band, &FDestinations);
    } else if (!FFeedback.isEmpty()) {
        BandContent band;
        band.feedback = FFeedback;
        band.feedbackIsError = FFeedbackIsError;
        band.showInfo = false;
        paintBand(painter, QRectF(rect()), band, &FDestinations);
    }
    // The painter is finished before the callback runs, so the listener finds the frame complete;
    // it is told whether better pictures are still to come.
    painter.end();
    if (onPainted)
        onPainted(complete());
}

// Finds the compare view among the full view's direct children or makes it on first use, so each
// full view has one and no pointer needs keeping.
CompareView& compareViewFor(FullView& view, FullViewHost& host) {
    if (auto* compare = view.findChild<CompareView*>(QString(), Qt::FindDirectChildrenOnly))
        return *compare;
    auto* source = new PipelineFrameSource();
    auto* compare = new CompareView(host, *source, &view);
    // The view needs the source when it is made, so the source comes first and is given its owner
    // afterwards; the two then go together.
    source->setParent(compare);
    compare->onClosed = [&view, &host](int index) {
        // P, J or H pressed here hold in the full view too.
        view.overlays().setToggles(host.overlayToggles());
        view.setFocus(Qt::OtherFocusReason);
        // The list is refreshed before the index is shown, since files may have been moved away
        // here and the index counts in the changed list.
        view.listChanged();
        if (index >= 0)
            view.showIndex(index);
    };
    return *compare;
}

void openCompare(FullView& view, FullViewHost& host, int index) {
    if (index < 0 || index >= host.fileCount())
        return;
    const CompareSet set = host.compareSet(index);
    // A set without pictures opens nothing, and no view is made for it.
    if (set.indices.isEmpty())
        return;
    compareViewFor(view, host).open(set);
}

void prepareCompare(FullView& view, FullViewHost& host, int index) {
    if (index < 0)
        return;
    const CompareSet set = host.compareSet(index);
    auto* compare = view.findChild<CompareView*>(QString(), Qt::FindDirectChildrenOnly);
    // Nothing is made for pictures in no burst.
    if (!set.burst && !compare)
        return;
    // A view that already exists is told about a set outside a burst too, so that it stops
    // decoding the last burst ahead.
    compareViewFor(view, host).prepare(set);
}

} // namespace quillo::fullview
