#include "fullview/fullview.h"

#include "fullview/band.h"
#include "fullview/compareview.h"
#include "fullview/overlays.h"
#include "fullview/shootingfacts.h"
#include "pictures/kind.h"
#include "pictures/pictureerror.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <exception>

namespace quillo::fullview {

Q_LOGGING_CATEGORY(lcFullView, "quillo.fullview", QtInfoMsg)

namespace {

const QColor kBackground(30, 30, 32);
constexpr int kFeedbackMs = 3000;
// One notch of an ordinary mouse wheel.
constexpr int kWheelNotch = 120;

} // namespace

FullView::FullView(FullViewHost& host, PictureSource& source, QWidget* parent)
    : QWidget(parent, Qt::Window), FHost(host), FSource(source) {
    setObjectName(QStringLiteral("FullView"));
    setWindowTitle(QStringLiteral("Quillo full view"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    FFeedbackTimer = new QTimer(this);
    FFeedbackTimer->setSingleShot(true);
    connect(FFeedbackTimer, &QTimer::timeout, this, [this] {
        if (!FFeedbackIsError) {
            FFeedback.clear();
            update();
        }
    });
    FFrameTimer = new QTimer(this);
    FFrameTimer->setSingleShot(true);
    FFrameTimer->setTimerType(Qt::PreciseTimer);
    connect(FFrameTimer, &QTimer::timeout, this, [this] { advanceAnimation(); });
    FSource.onReady = [this](const ShownPicture& picture) { pictureReady(picture); };
    FOverlays = new PictureOverlays(this);
    connect(FOverlays, &PictureOverlays::changed, this, qOverload<>(&QWidget::update));
}

FullView::~FullView() {
    // The callback holds a pointer to this view, so it must not stay behind in the source.
    FSource.onReady = nullptr;
}

void FullView::open(QScreen* screen, bool fullScreen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    FZoom = Zoom::Fit;
    FPan = {};
    FFeedback.clear();
    FFeedbackIsError = false;
    FPage = FHost.page();
    FDestinations = {};
    FOverlays->setPeakingColor(peakingColorFrom(FHost.peakingColor()));
    FOverlays->setToggles(FHost.overlayToggles());
    if (screen) {
        setScreen(screen);
        const QRect kept = FHost.windowedGeometry();
        if (fullScreen) {
            // The whole screen also where no window manager makes a full-screen window so.
            setGeometry(screen->geometry());
        } else if (kept.isEmpty()) {
            // A window of three quarters of the screen until the user sizes one.
            const QRect area = screen->availableGeometry();
            const QSize size = area.size() * 3 / 4;
            setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        } else {
            setGeometry(kept);
        }
    }
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    const int count = FHost.fileCount();
    const int selected = FHost.currentIndex();
    showIndex(selected >= 0 && selected < count ? selected : 0);
    // Opened again on the animation it closed on: it plays again from its start.
    if (FShown.animation && !FPlayer && FShown.path == FWantedPath)
        startAnimation();
    qCDebug(lcFullView).noquote() << "opened on" << FWantedPath;
}

// The window in device pixels. Requests, the comparison with FShown.box and the painting use this
// one rounding; a different one elsewhere could be a pixel off and cause needless scaling or
// decoding. A width of 1367 at ratio 1.25 is 1708.75, so 1709.
QSize FullView::windowDevice() const {
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

QSize FullView::requestBox() const {
    return windowDevice();
}

QPoint FullView::devicePoint(QPointF logical) const {
    const qreal dpr = devicePixelRatioF();
    return QPoint(int(std::lround(logical.x() * dpr)), int(std::lround(logical.y() * dpr)));
}

// Falls back to the image's own size when the source gave no natural size.
QSize FullView::natural() const {
    if (!FShown.naturalSize.isEmpty())
        return FShown.naturalSize;
    return FShown.image.size();
}

int FullView::shownIndex() const {
    return locateShown();
}

// Finds the file on show by its path, as the index may be out of date. Returns -1 when nothing is
// shown or the file has left the list. The first test spares paintEvent, which calls this for the
// band, a walk through a long list.
int FullView::locateShown() const {
    if (FShown.path.isEmpty())
        return -1;
    const int count = FHost.fileCount();
    // Usually where it was asked for; a send or an outside change may have moved it.
    if (FShownIndex >= 0 && FShownIndex < count && FHost.filePath(FShownIndex) == FShown.path)
        return FShownIndex;
    for (int i = 0; i < count; ++i)
        if (FHost.filePath(i) == FShown.path)
            return i;
    return -1;
}

void FullView::showIndex(int index) {
    const int count = FHost.fileCount();
    if (count <= 0) {
        FIndex = -1;
        FWantedPath.clear();
        FFrameTimer->stop();
        FShown = {};
        FDrawImage = {};
        FOverlays->setPicture({});
        FShownIndex = -1;
        update();
        return;
    }
    index = std::clamp(index, 0, count - 1);
    const QString path = FHost.filePath(index);
    const bool sameFile = path == FWantedPath && FIndex >= 0;
    FIndex = index;
    if (sameFile && FShown.path == path)
        return;
    if (!sameFile) {
        FZoom = Zoom::Fit;
        FPan = {};
    }
    FWantedPath = path;
    requestCurrent();
}

void FullView::requestCurrent() {
    if (FIndex < 0 || FWantedPath.isEmpty())
        return;
    const QSize box = FZoom == Zoom::Actual ? QSize() : requestBox();
    FWantedBox = box;
    QStringList ahead;
    const int count = FHost.fileCount();
    // The next file is also the one a move brings up; then the one before. At 100 % nothing is
    // decoded ahead at full size: the next file comes up fitted, and those are decoded already.
    if (FZoom == Zoom::Fit) {
        if (FIndex + 1 < count)
            ahead << FHost.filePath(FIndex + 1);
        if (FIndex - 1 >= 0)
            ahead << FHost.filePath(FIndex - 1);
    }
    if (FSkimming && FZoom == Zoom::Fit) {
        FSource.requestQuick(FWantedPath, box);
        return;
    }
    FSource.request(FWantedPath, box, ahead);
}

void FullView::endSkim() {
    if (!FSkimming)
        return;
    FSkimming = false;
    // The file the key stopped on, in full, with its neighbours ahead.
    requestCurrent();
}

int FullView::indexNear(const QString& path) const {
    // Quick pictures come a few presses late: look behind the wanted file first, then ahead.
    const int count = FHost.fileCount();
    for (int distance = 0; distance < 64; ++distance)
        for (const int i : {FIndex - distance, FIndex + distance})
            if (i >= 0 && i < count && FHost.filePath(i) == path)
                return i;
    return -1;
}

void FullView::pictureReady(const ShownPicture& picture) {
    // An answer nobody waits for any more; while skimming, a quick picture of a file passed is
    // shown all the same (the source sends none older than the one on show).
    if (picture.path != FWantedPath && !picture.quick)
        return;
    const bool newFile = picture.path != FShown.path;
    // The first paint of a file's real picture is what counts as showing it.
    const bool realArrives = newFile || (FShown.preliminary && !picture.preliminary);
    FShown = picture;
    FDrawImage = picture.image;
    FOverlays->setPicture(picture.animation ? QImage() : picture.image);
    FShownIndex = picture.path == FWantedPath ? FIndex : indexNear(picture.path);
    FPaintPending = FPaintPending || (realArrives && !picture.preliminary);
    FStandInPending = FStandInPending || picture.preliminary;
    if (newFile)
        startAnimation();
    update();
    // A burst entered: its frames decode ahead for the compare view.
    if (realArrives && !picture.preliminary)
        prepareCompare(*this, FHost, FIndex);
    // Said on the band, never in a box: a folder with many damaged files must not take a press of
    // Enter for each.
    if (!picture.error.isEmpty()) {
        qCWarning(lcFullView).noquote() << picture.error;
        setFeedback(picture.error, true);
    } else if (realArrives && !picture.warning.isEmpty()) {
        qCWarning(lcFullView).noquote() << picture.path << picture.warning;
        setFeedback(picture.warning, true);
    }
}

void FullView::startAnimation() {
    FFrameTimer->stop();
    FFrame = 0;
    FPlayer.reset(); // waits for its worker: the animation is then free for the next player
    if (!FShown.animation)
        return;
    // Composed and fitted on the player's worker, a frame ahead: this thread only paints.
    const QSize size = targetRect({natural(), windowDevice(), Zoom::Fit, {}, false}).size();
    FPlayer = std::make_unique<AnimationPlayer>(FShown.animation, size);
    connect(FPlayer.get(), &AnimationPlayer::frameShown, this, [this] { animationFrameShown(); });
}

void FullView::advanceAnimation() {
    if (FPlayer)
        FPlayer->advance();
}

bool FullView::animationSettled() const {
    return !FPlayer || !FPlayer->busy();
}

QImage FullView::animationImage() const {
    return FPlayer && FPlayer->frameIndex() >= 0 ? FPlayer->frame() : FShown.image;
}

void FullView::animationFrameShown() {
    FFrame = FPlayer->frameIndex();
    // Only the animation's own rectangle changes (the band over it is painted again within it).
    const qreal dpr = devicePixelRatioF();
    const QRect target = targetRect({natural(), windowDevice(), Zoom::Fit, {}, false});
    update(QRectF(target.x() / dpr, target.y() / dpr, target.width() / dpr, target.height() / dpr)
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1));
    FFrameTimer->start(std::max(FPlayer->frameDelayMs(), 10));
}

// Follows the wanted file to its new index. If it is gone, the file now in its place is shown:
// when the last of five goes, index 4 becomes 3.
void FullView::listChanged() {
    const int count = FHost.fileCount();
    if (count <= 0) {
        showIndex(-1);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (FHost.filePath(i) == FWantedPath) {
            FIndex = i;
            return;
        }
    FWantedPath.clear();
    showIndex(std::min(FIndex, count - 1));
}

void FullView::folderChanged() {
    // Nothing of the folder left behind stays on show, not even while the new one decodes.
    FFrameTimer->stop();
    FShown = {};
    FDrawImage = {};
    FShownIndex = -1;
    FWantedPath.clear();
    FIndex = -1;
    update();
    const int selected = FHost.currentIndex();
    showIndex(selected >= 0 ? selected : 0);
}

void FullView::pageChanged() {
    FPage = FHost.page();
    // Drops the panel image of the old page; the next paint makes a new one.
    FDestinations = {};
    update();
}

void FullView::step(int delta) {
    if (FIndex < 0)
        return;
    // Counted from the wanted file, so quick steps add up even while pictures are still being
    // decoded.
    showIndex(FIndex + delta);
}

void FullView::perform(const KeyCommand& command) {
    switch (command.command) {
    case Command::None:
        return;
    case Command::Next:
        step(1);
        return;
    case Command::Previous:
        step(-1);
        return;
    case Command::First:
        showIndex(0);
        return;
    case Command::Last:
        showIndex(FHost.fileCount() - 1);
        return;
    case Command::Send:
        send(command.destination);
        return;
    case Command::Mark: {
        const int shown = locateShown();
        if (shown < 0)
            return;
        qCDebug(lcFullView).noquote() << "mark" << FShown.path;
        applyFeedback(FHost.markFile(shown, command.mark));
        return;
    }
    case Command::Filter: {
        const Feedback feedback = FHost.filterStars(command.stars, locateShown());
        if (feedback.showIndex < 0 && FHost.fileCount() > 0) {
            setFeedback(feedback.message, false);
            showIndex(0);
        } else {
            applyFeedback(feedback);
        }
        return;
    }
    case Command::NextPage:
        FHost.nextPage(1);
        pageChanged();
        return;
    case Command::PreviousPage:
        FHost.nextPage(-1);
        pageChanged();
        return;
    case Command::Undo:
        qCDebug(lcFullView) << "undo";
        applyFeedback(FHost.undo());
        return;
    case Command::Redo:
        qCDebug(lcFullView) << "redo";
        applyFeedback(FHost.redo());
        return;
    case Command::Trash: {
        const int shown = locateShown();
        if (shown < 0)
            return;
        qCDebug(lcFullView).noquote() << "trash" << FShown.path;
        applyFeedback(FHost.trash(shown));
        return;
    }
    case Command::ToggleZoom:
        toggleZoom();
        return;
    case Command::ToggleBand:
        FBandVisible = !FBandVisible;
        update();
        return;
    case Command::ToggleFullScreen:
        toggleFullScreen();
        return;
    case Command::Close:
        close();
        return;
    }
}

void FullView::send(int destination) {
    // The file on show is what the user decided on, also while the next one is still decoding.
    const int shown = locateShown();
    if (shown < 0)
        return;
    const QString name = QFileInfo(FShown.path).fileName();
    SendFeedback result;
    try {
        result = FHost.send(shown, destination);
    } catch (const std::exception& error) {
        // Shown in red here, and by the application's error box as every error is.
        qCWarning(lcFullView).noquote()
            << name << "was not sent to destination" << destination << ":" << error.what();
        setFeedback(QString::fromUtf8(error.what()), true);
        listChanged();
        throw;
    }
    switch (result.outcome) {
    case SendFeedback::Outcome::NotSent:
        qCDebug(lcFullView).noquote() << name << "not sent to destination" << destination << result.message;
        setFeedback(result.message.isEmpty() ? notSentText(name) : result.message, true);
        return;
    case SendFeedback::Outcome::Copied:
        qCDebug(lcFullView).noquote() << name << "copied to" << result.target;
        // The copy leaves the file here, where the user may want to move it too: the view stays on it.
        setFeedback(sentText(result.target, result.companions), false);
        listChanged();
        return;
    case SendFeedback::Outcome::Moved:
        qCDebug(lcFullView).noquote() << name << "moved to" << result.target;
        setFeedback(sentText(result.target, result.companions), false);
        // Its place in the list now holds the file after it (or the list ends there).
        FWantedPath.clear();
        showIndex(shown);
        return;
    }
}

// An index from the host names the file to bring up and is requested anew; without one the view
// keeps its file or moves to the one in its place. An outcome of Nothing leaves the present
// message alone.
void FullView::applyFeedback(const Feedback& feedback) {
    if (feedback.outcome != Feedback::Outcome::Nothing)
        setFeedback(feedback.message, feedback.outcome == Feedback::Outcome::Failed);
    if (feedback.showIndex >= 0) {
        FWantedPath.clear();
        showIndex(feedback.showIndex);
    } else {
        listChanged();
    }
}

// Errors stay until the next key press, other messages for three seconds, counted anew with each
// message.
void FullView::setFeedback(const QString& text, bool isError) {
    FFeedback = text;
    FFeedbackIsError = isError;
    if (isError)
        FFeedbackTimer->stop();
    else
        FFeedbackTimer->start(kFeedbackMs);
    update();
}

// Zooms in on the point under the mouse, or on the window's centre if the mouse is outside.
// Animations stay fitted. FZoom must change before requestCurrent, which derives the box from it;
// until the full-size picture arrives, paintEvent scales the one at hand.
void FullView::toggleZoom() {
    if (FShown.path.isEmpty() || FShown.animation)
        return;
    if (FZoom == Zoom::Fit) {
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        const QPoint at = rect().contains(mouse) ? devicePoint(mouse) : devicePoint(rect().center());
        FZoom = Zoom::Actual;
        FPan = panForActualAt(natural(), windowDevice(), at);
    } else {
        FZoom = Zoom::Fit;
        FPan = {};
    }
    requestCurrent();
    update();
}

void FullView::toggleFullScreen() {
    if (isFullScreen()) {
        const QRect kept = FHost.windowedGeometry();
        showNormal();
        if (!kept.isEmpty())
            setGeometry(kept);
        else if (const QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            const QSize size = area.size() * 3 / 4;
            setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        }
    } else {
        // Saved before the window takes the screen's size, as this is the geometry to come back
        // to.
        FHost.setWindowedGeometry(geometry());
        if (const QScreen* s = screen())
            setGeometry(s->geometry());
        showFullScreen();
    }
}

bool FullView::focusNextPrevChild(bool) {
    return false; // Tab and Shift+Tab switch pages; keyPressEvent has them
}

void FullView::keyPressEvent(QKeyEvent* event) {
    // C: the compare view over this window, on the burst of the file on show.
    if (const KeyPress press = keyPressOf(*event);
        latinLetterKey(press) == Qt::Key_C && !press.autoRepeat &&
        !(press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        openCompare(*this, FHost, shownIndex());
        return;
    }
    const KeyCommand command = commandFor(keyPressOf(*event));
    // A failure stays in red until the next key.
    if (FFeedbackIsError && !event->isAutoRepeat()) {
        FFeedback.clear();
        FFeedbackIsError = false;
        update();
    }
    if (command.command == Command::None) {
        if (const std::optional<Overlay> overlay = overlayForKey(keyPressOf(*event))) {
            event->accept();
            FOverlays->toggle(*overlay);
            FHost.setOverlayToggles(FOverlays->toggles());
            update();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A moving key the X server repeats skims; any other key ends a skim.
    const bool moves = command.command == Command::Next || command.command == Command::Previous;
    const bool skims = moves && event->isAutoRepeat() && FQuickSkim;
    if (FSkimming && !skims) {
        FSkimming = false;
        if (!moves)
            requestCurrent();
    }
    FSkimming = skims;
    perform(command);
}

void FullView::keyReleaseEvent(QKeyEvent* event) {
    // Between repeats the X server sends releases too, marked as repeats: only the real one counts.
    if (!event->isAutoRepeat())
        endSkim();
    QWidget::keyReleaseEvent(event);
}

void FullView::focusOutEvent(QFocusEvent* event) {
    endSkim(); // the release goes to another window
    QWidget::focusOutEvent(event);
}

// Collects small turns until they make a whole notch: three of 40 give one step, and a turn of 300
// gives two and leaves 60. Turning up goes back.
void FullView::wheelEvent(QWheelEvent* event) {
    FWheel += event->angleDelta().y();
    event->accept();
    while (FWheel >= kWheelNotch) {
        // Taken off before the step, because step can throw and the notch would otherwise count
        // again.
        FWheel -= kWheelNotch;
        step(-1);
    }
    while (FWheel <= -kWheelNotch) {
        FWheel += kWheelNotch;
        step(1);
    }
}

void FullView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FZoom == Zoom::Actual) {
        FDragging = true;
        FDragFrom = devicePoint(event->position());
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void FullView::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging)
        return;
    const QPoint at = devicePoint(event->position());
    // Only the movement since the last event is added, and the clamped result is kept. Pulling on
    // past an edge therefore stores nothing up, and the picture follows at once when the mouse
    // turns back.
    FPan = clampedPan(natural(), windowDevice(), FPan + (at - FDragFrom));
    FDragFrom = at;
    update();
}

void FullView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FDragging) {
        FDragging = false;
        unsetCursor();
    }
}

void FullView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FDestinations = {};
    // The frames are fitted to the window: the animation starts again at the new size.
    if (FPlayer &&
        FPlayer->frame().size() != targetRect({natural(), windowDevice(), Zoom::Fit, {}, false}).size())
        startAnimation();
    if (FZoom == Zoom::Fit && FIndex >= 0 && FWantedBox != requestBox())
        requestCurrent();
}

void FullView::closeEvent(QCloseEvent* event) {
    FFrameTimer->stop();
    FPlayer.reset();
    if (!isFullScreen() && isVisible())
        FHost.setWindowedGeometry(geometry());
    // The main list follows: the file last on show is selected there.
    const int shown = locateShown();
    if (shown >= 0)
        FHost.setCurrentIndex(shown);
    else if (FIndex >= 0)
        FHost.setCurrentIndex(std::min(FIndex, FHost.fileCount() - 1));
    qCDebug(lcFullView).noquote() << "closed on" << FShown.path;
    FHost.fullViewClosed();
    // The pictures decoded for the view are not kept while it is closed.
    FSource.clear();
    FOverlays->setPicture({});
    event->accept();
}

QRect FullView::imageTarget() const {
    const QSize window = windowDevice();
    if (FZoom == Zoom::Fit && !FShown.preliminary && FShown.box == window)
        // Fitted for this window by the decoder: placed at its own size, whatever the rounding.
        return QRect(QPoint((window.width() - FShown.image.width()) / 2,
                            (window.height() - FShown.image.height()) / 2),
                     FShown.image.size());
    // Scaling is needed at 100 % zoom, after a resize or for a preliminary picture, so the
    // rectangle follows from the natural size and not from the image at hand.
    return targetRect({natural(), window, FZoom, FPan, false});
}

void FullView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const QSize window = windowDevice();
    const auto logical = [dpr](const QRect& r) {
        return QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr);
    };
    const bool opaquePicture =
        FIndex >= 0 && !FShown.animation && !FShown.image.isNull() && !FShown.image.hasAlphaChannel();
    if (opaquePicture) {
        // The picture covers its own rectangle: only the margins around it need the background.
        const QRect inside = logical(imageTarget()).toRect().adjusted(1, 1, -1, -1);
        for (const QRect& margin : QRegion(rect()).subtracted(QRegion(inside)))
            painter.fillRect(margin, kBackground);
    } else {
        painter.fillRect(rect(), kBackground);
    }

    if (FIndex < 0) {
        QFont font = painter.font();
        font.setPixelSize(bandFontPixels(height()) * 2);
        painter.setFont(font);
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(rect(), Qt::AlignCenter, sortedText());
    } else if (FShown.animation) {
        // The player's frames come fitted; until its first, the source's (fitted for the box asked).
        const QRect target = targetRect({natural(), window, Zoom::Fit, {}, false});
        const QImage frame = animationImage();
        if (frame.size() != target.size())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(logical(target), frame);
    } else if (!FShown.image.isNull()) {
        const QRect target = imageTarget();
        if (FShown.image.size() == target.size()) {
            // Delivered at its exact device-pixel size: copied, not resampled. (Told the ratio once,
            // not at every paint: telling it copies a picture whose pixels the cache shares.)
            if (FDrawImage.devicePixelRatio() != dpr)
                FDrawImage.setDevicePixelRatio(dpr);
            painter.drawImage(logical(target).topLeft(), FDrawImage);
        } else {
            // Until the picture for this size arrives, the one at hand, smoothly scaled.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(logical(target), FShown.image);
        }
        FOverlays->paintOver(painter, logical(target), FShown.image);
    } else if (!FShown.error.isEmpty()) {
        painter.setPen(QColor(230, 120, 120));
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, FShown.error);
    }

    qreal bandTop = 0;
    if (FBandVisible) {
        BandContent band;
        band.page = FPage;
        band.feedback = FFeedback;
        band.feedbackIsError = FFeedbackIsError;
        band.showInfo = FIndex >= 0 && !FShown.path.isEmpty();
        band.filter = FHost.filterText();
        if (band.showInfo) {
            const int shown = locateShown();
            band.fileName = QFileInfo(FShown.path).fileName();
            band.position = positionText(shown >= 0 ? shown : FIndex, FHost.fileCount());
            band.burst = FHost.burstText(shown >= 0 ? shown : FIndex);
            band.pixelSize = pixelSizeText(natural());
            band.fileSize = fileSizeText(FShown.fileSize);
            band.taken = takenText(FShown.taken);
            band.marks = FHost.marksText(shown >= 0 ? shown : FIndex);
            band.shooting = shootingFactsText(FShown.capture);
            // A RAW is shown from the preview the camera embedded: its clipping is the preview's.
            band.overlays = overlaysText(FOverlays->toggles(),
                                         FShown.preliminary ||
                                             pictures::kindFromExtension(FShown.path) == pictures::Kind::Raw);
        }
        bandTop = factsHeight(QRectF(rect()), band);
        if (FDestinations.isNull() || FDestinations.devicePixelRatio() != dpr)
            FDestinations = destinationsImage(QRectF(rect()), FPage, dpr);
        paintBand(painter, QRectF(rect()), band, &FDestinations);
    }
    if (FIndex >= 0)
        FOverlays->paintHistogram(painter, QRectF(rect()).adjusted(0, bandTop, 0, 0),
                                  bandFontPixels(height()));
    painter.end();

    if (FPaintPending) {
        FPaintPending = false;
        if (onPicturePainted)
            onPicturePainted(FShown.path);
    }
    if (FStandInPending) {
        FStandInPending = false;
        if (onStandInPainted)
            onStandInPainted(FShown.path);
    }
}

} // namespace quillo::fullview
