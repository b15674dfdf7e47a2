#pragma once

#include "fullview/picturesource.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace quillo::fullview {

// Opens a GIF's data as an animation for the full view, composed as browsers show it (TGifPlayback),
// and composes its first frame. Raises the GIF decoder's errors; data without any image raises
// EGif naming path.
std::shared_ptr<Animation> openGifAnimation(const QString& path, const QByteArray& data);

// Plays an animation for the full view off the GUI thread: each frame is composed and fitted to
// the size it is shown at on a worker of its own, one frame ahead of the screen, so that the GUI
// thread only paints. From the player's start to its end nobody else may use the animation (the
// destructor waits for the worker). It starts on the first frame, rewinding an animation shown
// before, and loops as often as the animation says.
class AnimationPlayer : public QObject {
    Q_OBJECT
public:
    AnimationPlayer(std::shared_ptr<Animation> animation, QSize size, QObject* parent = nullptr);
    ~AnimationPlayer() override;

    // The frame on show, fitted to the size (null until the first is ready), its index from 0
    // (-1 until then) and how long it stays, in milliseconds.
    const QImage& frame() const { return FShown.image; }
    int frameIndex() const { return FShown.index; }
    int frameDelayMs() const { return FShown.delayMs; }
    // Shows the next frame: now when it is ready, else as soon as it is. After the last play's
    // last frame nothing changes.
    void advance();
    // True while a frame is being made.
    bool busy() const { return FMaking; }

signals:
    // The frame on show changed (the first one included).
    void frameShown();

private:
    struct Made {
        QImage image;
        int index = -1;
        int delayMs = 0;
        bool ended = false; // no frame more: the animation has played as often as it says
    };
    void make(bool first);
    void made(const Made& made);
    void showNext();

    std::shared_ptr<Animation> FAnimation;
    QSize FSize;
    QThreadPool FPool; // one thread: the animation is used by one thread at a time
    Made FShown;
    std::optional<Made> FNext;
    bool FMaking = false;
    bool FDue = false;  // advance() came before the next frame was ready
    int FPlaysDone = 0; // the worker's
};

} // namespace quillo::fullview
