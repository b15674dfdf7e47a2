#pragma once

#include "pictures/capturefacts.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillo::fullview {

// A playing animation, composed one frame at a time as a viewer shows it (each frame the whole
// screen, ARGB). The seam where the GIF playback composer comes in. Used on one thread at a time:
// the source makes it and composes its first frame on a worker, then hands it to the view.
class Animation {
public:
    virtual ~Animation() = default;
    virtual QSize screenSize() const = 0;
    // Composes the next frame; false at the end of the animation (the last frame stays).
    virtual bool nextFrame() = 0;
    // Back to the start; the next nextFrame composes the first frame again.
    virtual void rewind() = 0;
    // The frame composed last, and its index from 0 (-1 before the first).
    virtual int frameIndex() const = 0;
    virtual QImage frame() const = 0;
    // How long that frame stays on show, in milliseconds.
    virtual int frameDelayMs() const = 0;
    // How many times the whole animation plays (0: for ever).
    virtual int plays() const = 0;
};

// A picture ready to be shown: upright, fitted into the box it was asked for (its exact device
// pixels), with what the band says of it.
struct ShownPicture {
    QString path;
    QSize box; // the box the request named (empty: natural size)
    QImage image;
    QSize naturalSize; // upright, full
    qint64 fileSize = -1;
    QDateTime taken;                      // the date taken, else the file's time
    pictures::CaptureFacts capture;       // the shot's exposure, lens and camera, as far as known
    std::shared_ptr<Animation> animation; // set for animations: its first frame is composed already
    QString error;            // set when the file could not be decoded: the message names the file
    QString warning;          // the picture shows what could be read, but not all ("the file is cut off")
    bool preliminary = false; // a stand-in (the embedded preview): the real picture follows
    // A quick stand-in while a held key skims (the embedded preview or a reduced decode), maybe of
    // a file the view has passed since; the real picture comes only when the file is asked for.
    bool quick = false;
};

// Where the full view gets its pictures: never on the GUI thread's time. A request names a file,
// the box (device pixels) it is to be fitted into and the files most likely asked for next (most
// likely first), to be decoded ahead at the same box. The latest request wins, and the answer
// comes through onReady on the GUI thread (at once, before request returns, when the picture is at
// hand). A file may be answered more than once: a preliminary picture (the camera's embedded
// preview) before the real one, and again once the file's facts are read.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    virtual void request(const QString& path, QSize box, const QStringList& ahead) = 0;
    // As request, for a view skimming with a held key: what is quick is enough, and every file
    // passed may be answered (quick pictures) in the order asked, never an older after a newer.
    virtual void requestQuick(const QString& path, QSize box) { request(path, box, {}); }
    // Forget what was decoded (the folder changed, the view closes).
    virtual void clear() = 0;

    std::function<void(const ShownPicture&)> onReady;
};

} // namespace quillo::fullview
