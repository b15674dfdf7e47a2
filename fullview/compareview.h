#pragma once

#include "fullview/comparekeys.h"
#include "fullview/compareset.h"
#include "fullview/comparesource.h"
#include "fullview/fullviewhost.h"
#include "fullview/linkedgeometry.h"
#include "fullview/overlays.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace quillo::fullview {

class FullView;

// The compare view: the frames of a burst (or a few neighbouring pictures) side by side, two
// panes for two, four (2 x 2) for more, moving on four at a time as the active pane does. Every
// pane follows one LinkedGeometry, so fit, 100 %, the wheel's zoom and drags apply to all of them
// at the same point of each picture. It reaches the main window only through the full view's host,
// and gets pictures only from its FrameSource: nothing here waits for a decode.
//
// It lives inside the full view's window (compareViewFor), covering it while open.
class CompareView : public QWidget {
    Q_OBJECT
public:
    // One frame of the set.
    struct Frame {
        int id = 0; // stable while the view is open: a frame keeps its own offset by it
        QString path;
        int index = -1; // in the host's list when last looked up
        int rank = 0;   // 1 = sharpest; 0 unknown
        bool candidate = false;
    };

    CompareView(FullViewHost& host, FrameSource& source, QWidget* parent = nullptr);
    ~CompareView() override;

    // Shows the set, its pick active, every pane fitted.
    void open(const CompareSet& set);
    // Decodes a burst's frames ahead at the panes' size while one of them is on show elsewhere.
    void prepare(const CompareSet& set);
    // The ranks and candidates of the frames on show, from a set of the same burst (its scores came
    // in after the view opened); the active pane and the geometry stay.
    void setRanks(const CompareSet& set);
    // Runs one command of the key table.
    void perform(const CompareKey& command);
    // Leaves the view; onClosed gets the active frame's list index (-1: none left).
    void closeCompare();

    const QList<Frame>& frames() const { return FFrames; }
    int active() const { return FActive; } // a position in frames()
    int activeIndex() const;               // the active frame's list index
    int firstShown() const { return FFirst; }
    int paneCount() const;
    QRect paneRect(int pane) const; // device pixels
    QSize paneBox() const;          // the size every pane's picture is fitted into
    const LinkedGeometry& geometry() const { return FGeometry; }
    const QString& feedback() const { return FFeedback; }
    bool feedbackIsError() const { return FFeedbackIsError; }
    // Every shown pane has the picture the zoom needs (fitted, or full size when zoomed in).
    bool complete() const;
    // What a pane shows now: its frame's picture at hand (the fitted one, or the full one), null
    // while none is.
    QImage paneImage(int pane) const;
    // Also decode the shown frames at full size once their fitted pictures are in, so that Z finds
    // them ready (on by default).
    void setFullAhead(bool on) { FFullAhead = on; }

    // Focus peaking, clipping warnings and the histogram, each pane's own, worked out from the
    // picture the pane draws (fitted, or full size when zoomed in). P, J and H toggle them in every
    // pane; the toggles are the full view's, kept by the host.
    const OverlayToggles& overlayToggles() const { return FOverlayToggles; }
    void setOverlayToggles(const OverlayToggles& toggles);
    void toggleOverlay(Overlay overlay);
    PictureOverlays& overlays(int pane) const { return *FOverlays[pane]; } // 0 to 3

    // Called with the active frame's list index when the view leaves (Esc, or its last frame sent).
    std::function<void(int index)> onClosed;
    // Called at the end of every paint, with complete() (benchmarks time keys with it).
    std::function<void(bool complete)> onPainted;
    // A shown frame that cannot be decoded: by default its message is raised, once, from the
    // event loop (the application's error box shows it); tests take it here instead.
    std::function<void(const QString& message)> onError;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Inside a full view: follows its size, and leaves with it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pictures {
        QImage fitted;
        QSize fittedBox;
        bool preliminary = false;
        QImage full;
        QSize natural;
        QString error;
        bool errorRaised = false;
    };

    void setSet(const CompareSet& set);
    void setActive(int position);
    void layOut();
    void requestPictures();
    void pictureReady(const ShownPicture& picture);
    void syncGeometryPictures();
    void send(int destination);
    void keep();
    void mark(MarkKey key);
    void applyFeedback(const Feedback& feedback);
    void setFeedback(const QString& text, bool isError);
    // Finds every frame in the host's list again; frames no longer listed leave the view.
    void reconcile();
    void removeFrame(int position);
    void raiseShownErrors();
    int paneAt(QPoint device) const;
    QPoint devicePoint(QPointF logical) const;
    QSize deviceSize() const;
    // Everything a pane shows: its picture with its overlays, its caption and, for the active
    // one, the outline.
    void paintPane(QPainter& painter, int pane, const QRect& rect);
    // Each pane's overlays take the picture it shows now, dropping what was worked out for the
    // one before at once; or drop their pictures.
    void syncOverlays();
    void dropOverlays();

    FullViewHost& FHost;
    FrameSource& FSource;
    QList<Frame> FFrames;
    QHash<QString, Pictures> FPictures; // by path
    int FNextId = 0;
    int FActive = 0;
    int FFirst = 0;
    bool FOpen = false;
    LinkedGeometry FGeometry;
    QList<QRect> FPanes; // device pixels
    QSize FPaneBox;
    DestinationPage FPage;
    QImage FDestinations;
    QString FFeedback;
    bool FFeedbackIsError = false;
    QTimer* FFeedbackTimer = nullptr;
    bool FFullAhead = true;
    bool FBandVisible = true;
    bool FRequesting = false;
    bool FRequestAgain = false;
    // A drag: the pane it started in, alone with Shift, and where the mouse was last.
    bool FDragging = false;
    bool FDragOne = false;
    bool FDragMoved = false;
    int FDragPane = -1;
    QPoint FDragFrom;
    int FWheel = 0;
    QList<PictureOverlays*> FOverlays; // one a pane, children of the view
    OverlayToggles FOverlayToggles;
};

// The compare view inside a full view's window, made on first use with a PipelineFrameSource of
// its own; Esc in it brings the full view back on the active frame.
CompareView& compareViewFor(FullView& view, FullViewHost& host);
// C in the full view, Ctrl+Enter on the main window's list (after opening the full view there):
// the compare view on the host's set for that list index.
void openCompare(FullView& view, FullViewHost& host, int index);
// The full view shows index: a burst's frames decode ahead for the compare view.
void prepareCompare(FullView& view, FullViewHost& host, int index);

} // namespace quillo::fullview
