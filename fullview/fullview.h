#pragma once

#include "fullview/fullviewhost.h"
#include "fullview/geometry.h"
#include "fullview/gifanimation.h"
#include "fullview/keys.h"
#include "fullview/picturesource.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QScreen;
class QTimer;

namespace quillo::fullview {

class PictureOverlays;

// The full view: one file of the main window's list, large, with its band. A plain widget that
// paints the picture (delivered at its exact device-pixel size) and the band in one pass. It
// reaches the main window only through its host and gets pictures only from its source, so
// nothing here waits for a disk or a decode: the picture on show stays until the next is ready.
class FullView : public QWidget {
    Q_OBJECT
public:
    FullView(FullViewHost& host, PictureSource& source, QWidget* parent = nullptr);
    ~FullView() override;

    // Shows the main list's selected file (else the first), full screen on screen (the primary
    // one when null), or as an ordinary window when fullScreen is false.
    void open(QScreen* screen, bool fullScreen = true);

    // Runs one command of the key table.
    void perform(const KeyCommand& command);
    // Goes to a list index (clamped), or shows that the folder is sorted when the list is empty.
    void showIndex(int index);
    // The host's list changed behind the view's back: keep to the file wanted if it is still
    // listed, else to the same place.
    void listChanged();
    // The host's list shows another folder: the picture on show goes at once, and the host's
    // selection (else the first file) comes up.
    void folderChanged();
    // Reads the page of destinations again (the host's page selector changed).
    void pageChanged();
    const DestinationPage& page() const { return FPage; }

    // The list index and path wanted now, and of the picture on show (which may still be the one
    // before while the wanted one decodes).
    int wantedIndex() const { return FIndex; }
    QString wantedPath() const { return FWantedPath; }
    int shownIndex() const;
    QString shownPath() const { return FShown.path; }
    const ShownPicture& shown() const { return FShown; }

    Zoom zoom() const { return FZoom; }
    QPoint pan() const { return FPan; }
    bool bandVisible() const { return FBandVisible; }
    const QString& feedback() const { return FFeedback; }
    bool feedbackIsError() const { return FFeedbackIsError; }
    bool showsSorted() const { return FIndex < 0; }
    int animationFrame() const { return FFrame; }
    // Shows the animation's next frame, looping as often as it says; the frame timer calls it
    // with each frame's delay (tests call it by hand).
    void advanceAnimation();
    // True when the animation's player makes no frame (tests wait on it); the frame it has on show.
    bool animationSettled() const;
    QImage animationImage() const;
    // The box pictures are asked for: the window's size in device pixels.
    QSize requestBox() const;
    // Focus peaking, clipping warnings and the histogram of the picture on show.
    PictureOverlays& overlays() const { return *FOverlays; }

    // The first paint that shows a newly wanted file's picture calls it with that file's path
    // (benchmarks measure key press to painted picture with it).
    std::function<void(const QString& path)> onPicturePainted;
    // The first paint that shows a newly arrived stand-in (a quick picture while skimming, an
    // embedded preview) calls it with that file's path.
    std::function<void(const QString& path)> onStandInPainted;
    // True while a moving key held down repeats: each file passed is asked for quick, and the
    // file at the key's release in full.
    bool skimming() const { return FSkimming; }
    // Off: a held key asks for each file in full, as any press (the benchmark's rival).
    void setQuickSkim(bool on) { FQuickSkim = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void step(int delta);
    void send(int destination);
    void applyFeedback(const Feedback& feedback);
    void setFeedback(const QString& text, bool isError);
    void toggleZoom();
    void toggleFullScreen();
    void requestCurrent();
    void endSkim();
    // The list index of a file asked for lately, near the wanted one (-1 when not found).
    int indexNear(const QString& path) const;
    void pictureReady(const ShownPicture& picture);
    void startAnimation();
    void animationFrameShown();
    // The shown file's index in the host's list now (-1 when it is gone).
    int locateShown() const;
    QSize natural() const;
    // Where the picture on show goes, in device pixels.
    QRect imageTarget() const;
    QSize windowDevice() const;
    QPoint devicePoint(QPointF logical) const;

    FullViewHost& FHost;
    PictureSource& FSource;
    DestinationPage FPage; // read from the host when the view opens and when the page changes
    int FIndex = -1;
    QString FWantedPath;
    QSize FWantedBox;
    ShownPicture FShown;
    int FShownIndex = -1;
    bool FPaintPending = false; // a newly wanted picture arrived and is not painted yet
    bool FStandInPending = false;
    bool FSkimming = false;
    bool FQuickSkim = true;
    Zoom FZoom = Zoom::Fit;
    QPoint FPan;
    bool FBandVisible = true;
    QString FFeedback;
    bool FFeedbackIsError = false;
    QTimer* FFeedbackTimer = nullptr;
    QTimer* FFrameTimer = nullptr;
    int FFrame = 0;
    std::unique_ptr<AnimationPlayer> FPlayer; // plays FShown.animation
    QImage FDrawImage;                        // the picture on show at the window's device pixel ratio
    QImage FDestinations;                     // the band's destinations drawn ahead (null: to be drawn again)
    int FWheel = 0;
    bool FDragging = false;
    QPoint FDragFrom;
    PictureOverlays* FOverlays = nullptr;
};

} // namespace quillo::fullview
