#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcPipeline)

namespace quillo::pictures {
class DecodeMemory;
}

namespace quillo::pipeline {

// How the picture delivered relates to the size asked for.
enum class Fit {
    AtLeast, // the decoder's own reduced size that still covers the size (a DCT-scaled JPEG); empty: full
    Stretch, // exactly the size, the aspect ratio not kept (the preview with Stretch on)
    Inside,  // as large as fits inside the size, the aspect ratio kept, never enlarged (a full view)
};

// One picture to show: this file at this device-pixel size. Everything that asks the running
// application (the display's colour depth, the device pixel ratio) is read on the GUI thread by
// the caller and passed in here.
struct Request {
    QString path;
    QSize size; // device pixels; with Fit::AtLeast an empty size asks for the full picture
    Fit fit = Fit::AtLeast;
    bool palette8 = false; // colour-quantise JPEGs to 8 bits (displays of 8 bits per pixel or fewer)
    // A fast approximation is enough (a held key skims through the files): the embedded preview,
    // else a reduced decode, shaped to the size as the fit says. A newer quick request does not
    // cancel it, so that each file passed shows; see Pipeline.
    bool quick = false;

    friend bool operator==(const Request&, const Request&) = default;
};

// What a decoder is asked, on a worker thread.
struct DecodeJob {
    QString path;
    QSize atLeast; // the smallest picture that still covers this; empty: full size
    bool palette8 = false;
    const std::atomic<bool>* cancel = nullptr; // turns true when nobody wants the picture any more
    // The memory every decode shares. The picture on show waits for its share; a decode ahead
    // that finds it taken raises pictures::MemoryBusy and is done again when it is shown.
    pictures::DecodeMemory* memory = nullptr;
    bool waitForMemory = true;
};

// What a decoder gives: the picture, upright, and the size it has at full scale.
struct DecodedPicture {
    QImage image;
    QSize naturalSize;
    QString warning = {}; // only part of the picture could be read ("the file is cut off")
};

// The decoder seam. Runs on worker threads, several at once; raises an exception with a message
// naming the file when the file cannot be read. A decoder that sees *cancel turn true may stop
// early and return or raise anything: the result is thrown away.
using Decoder = std::function<DecodedPicture(const DecodeJob&)>;
// The preview a camera file carries inside it (EXIF thumbnail, MPF preview), upright, with the
// natural size of the full picture when known; a null image when there is none. Runs on worker
// threads; errors count as "none".
using EmbeddedPreviewDecoder = std::function<DecodedPicture(const DecodeJob&)>;

// What the view receives for its latest request.
struct Delivery {
    enum class Kind {
        Preview, // the embedded preview, enlarged to the request's size; the real picture follows
        Picture, // the real picture: nothing more follows for this request
        Error,   // the file could not be read: message says why and names the file
        Quick,   // for a quick request: the approximation of request.path (a file the view may have
                 // passed since); nothing more follows for it
    };
    Kind kind = Kind::Picture;
    Request request;
    QImage image;      // Preview, Quick and Picture
    QSize naturalSize; // Picture: the full size; Preview: the size the real picture will have, if known
    QString message;   // Error
    QString warning;   // Picture: not empty when only part of it could be read ("the file is cut off")
};

struct Options {
    // Bytes the cached pictures may hold at most (one decode in flight may add to it). A picture
    // larger than the budget is delivered but not kept.
    std::int64_t budgetBytes = 64 << 20;
    int threads = 3;                        // worker threads (and one more while a key skims)
    bool decodeAhead = true;                // decode the neighbours given with each request
    bool embeddedFirst = true;              // show the embedded preview of a file that is not cached yet
    Decoder decoder;                        // empty: the program's picture loader
    EmbeddedPreviewDecoder embeddedPreview; // empty: none
    // The memory all decodes of the program share, the views' pipelines together; null: the
    // process's own (pictures::DecodeMemory::shared(), 1 GiB unless setDecodeMemory says otherwise).
    pictures::DecodeMemory* decodeMemory = nullptr;
};

// The decode pipeline of one view. Each view (the main window's preview, a full view) owns its
// own Pipeline: its own latest request, neighbours, cache, budget and worker threads, so two
// views never cancel or evict each other's pictures. Lives on the GUI thread; every call and the
// delivered() signal are on it. Decodes run on the pipeline's own QThreadPool.
//
// request() makes a request current: the latest request wins, and decodes nobody wants any more
// (not the current file, not one of its neighbours) are cancelled inside the decoder's loop.
// A picture in the cache whose file still has the identity it was decoded from (device, inode,
// size, mtime) is delivered at once, before request() returns; a file changed or replaced since is
// decoded again. Otherwise the embedded preview comes first (when there is one), then the picture.
// While the current picture is delivered, the neighbours (the next file first, then the previous)
// are decoded ahead at the same size and kept in the cache within the budget. A neighbour whose
// picture the budget could not hold (as large as the last one decoded, when its size is not asked
// for) is not decoded ahead, and one still decoding when it stops being the current file stops.
//
// Errors never cross threads: a failed decode is kept in its cache entry as a message, and
// delivered as Kind::Error only to the request that shows that file, once per request(); a
// neighbour that fails to decode ahead delivers nothing until it is requested.
//
// Quick requests (a held key: 30 a second) are not cancelled by the quick requests after them:
// each runs to its end and is delivered as Kind::Quick, with its own request, as long as the
// current request is still quick and nothing newer was delivered; so the view shows every file it
// passes, a few tens of milliseconds late, instead of none. At most `threads` run at once (the
// pool's one thread more decodes the file on the way in full); beyond that only the newest waits,
// and the ones it replaces are skipped.
// A cached picture is delivered at once as Kind::Picture. The current file is also decoded in
// full behind the quick decodes (delivered as Kind::Picture should it finish before the next
// press cancels it); nothing is decoded ahead, and errors deliver nothing (the user is passing by). The
// request that follows the key's release asks in full: it cancels the quick decodes of other files, and its
// own file's quick picture, when it comes first, is delivered as Kind::Preview.
class Pipeline : public QObject {
    Q_OBJECT
public:
    explicit Pipeline(Options options = {}, QObject* parent = nullptr);
    // Cancels every decode and waits for the workers (a cancelled decode stops within its loop).
    ~Pipeline() override;

    // Makes the request current; ahead are the files to decode ahead at the same size, in order
    // of likelihood (the next file in the list, then the previous). Delivers nothing for an
    // empty path.
    void request(const Request& request, const QStringList& ahead = {});
    // Forgets the current request and the neighbours, cancels their decodes; the cache stays.
    void cancel();
    // Drops every cached picture and cancels all decodes (leaving the folder).
    void clear();

    void setBudget(std::int64_t bytes);
    std::int64_t budget() const;
    // The most that the decodes may hold at once, for every pipeline that shares this one's
    // decode memory (the program's views do). A picture that needs more is refused with a message.
    void setDecodeMemory(std::int64_t bytes);
    pictures::DecodeMemory& decodeMemory() const;
    void setDecodeAhead(bool on);
    void setEmbeddedFirst(bool on);
    // Replaces the decoder for the decodes started from now on (a test's seam, per pipeline).
    void setDecoder(Decoder decoder);

    // The current request; an empty path after cancel() or clear().
    const Request& current() const;
    // What the cache holds now, and the most it has held since the pipeline was made.
    std::int64_t cachedBytes() const;
    std::int64_t peakCachedBytes() const;
    // True while decodes are queued or running.
    bool busy() const;

signals:
    void delivered(const quillo::pipeline::Delivery& delivery);

private:
    struct State;
    std::unique_ptr<State> d;
};

// The cost of a picture in the cache, in bytes.
std::int64_t imageBytes(const QImage& image);
// The program's picture loader as a Decoder (pictures/pictureloader.h).
DecodedPicture decodeWithLoader(const DecodeJob& job);
// The picture loader's embedded camera preview as an EmbeddedPreviewDecoder.
DecodedPicture embeddedWithLoader(const DecodeJob& job);

} // namespace quillo::pipeline
