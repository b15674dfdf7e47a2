/*
 * Decodes pictures for the full view on worker threads and hands the results back on the object's
 * own thread. request and prefetch record what is wanted and queue a decode through start for what
 * the cache lacks; the worker runs decodeForView and posts the result to finished, which caches it
 * and passes it to onReady if it is the picture wanted. FCache, FRunning, FWanted and FAhead are
 * used on the object's thread without a lock, while FWish is shared with the workers and needs
 * FWishLock.
 */
#include "fullview/decodingsource.h"

#include "anigif/giffile.h"
#include "fullview/geometry.h"
#include "fullview/gifanimation.h"
#include "platform/jpegimage.h"
#include "platform/pictureloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QTransform>

#include <exception>

namespace quillo::fullview {

Q_LOGGING_CATEGORY(lcSource, "quillo.fullview.source")

namespace {

// EXIF orientation as Qt's JPEG reader finds it, as flips then a quarter turn.
QImageIOHandler::Transformations jpegOrientation(const QString& path) {
    QImageReader reader(path, "jpeg");
    reader.setDecideFormatFromContent(false);
    return reader.transformation();
}

// Also true for a turn of 270 degrees, which Qt expresses as mirror, flip and Rotate90 together.
// Such pictures swap width and height.
bool turnsQuarter(QImageIOHandler::Transformations t) {
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

QImage upright(QImage image, QImageIOHandler::Transformations t) {
    if (t == QImageIOHandler::TransformationNone)
        return image;
    const bool mirror = t.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = t.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = image.mirrored(mirror, flip);
    // The turn must follow the flips, the order Qt defines for these flags. For 270 degrees,
    // mirror and flip make 180 and this adds the last 90.
    if (turnsQuarter(t))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Shrunk to size with Qt's smooth scaler, which averages every source pixel a target pixel covers.
QImage shrunk(const QImage& image, QSize size) {
    if (image.size() == size)
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isGif(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
}

} // namespace

ShownPicture decodeForView(const QString& path, QSize box) {
    ShownPicture picture;
    picture.path = path;
    picture.box = box;
    const QFileInfo info(path);
    picture.fileSize = info.size();
    picture.taken = info.lastModified();
    try {
        if (isGif(path)) {
            try {
                picture.animation = openGifAnimation(path, gif::ReadGifFile(path));
            } catch (const platform::PictureError&) {
                throw;
            } catch (const std::exception& error) {
                // The decoder's own messages ("Not a GIF file") do not name the file.
                const QString message = QString::fromUtf8(error.what());
                throw platform::PictureError(
                    message.contains(path) ? message
                                           : QStringLiteral("Cannot show \"%1\": %2").arg(path, message));
            }
            // Frames keep their own size whatever the box; FullView::paintEvent scales them.
            picture.naturalSize = picture.animation->screenSize();
            picture.image = picture.animation->frame();
            return picture;
        }
        QImage image;
        if (platform::pictureKindOf(path) == platform::PictureKind::Jpeg) {
            const QImageIOHandler::Transformations turn = jpegOrientation(path);
            const platform::JpegHeader header = platform::readJpegHeader(path);
            const QSize stored = header.size;
            // The view thinks in upright sizes, the decoder in stored ones. A 6000 x 4000 file
            // with a quarter turn is 4000 x 6000 upright; in a 1200 x 1200 box it is fitted to 800
            // x 1200, so the decoder is asked for at least 1200 x 800.
            picture.naturalSize = turnsQuarter(turn) ? stored.transposed() : stored;
            const QSize fitted = box.isEmpty() ? picture.naturalSize : fittedSize(picture.naturalSize, box);
            const QSize storedFitted = turnsQuarter(turn) ? fitted.transposed() : fitted;
            platform::JpegDecodeOptions options;
            options.atLeast = storedFitted == stored ? QSize() : storedFitted;
            // Shrinking comes before turning, so that fewer pixels have to be turned.
            image = upright(shrunk(platform::decodeJpeg(path, options), storedFitted), turn);
        } else {
            platform::LoadedPicture loaded = platform::loadPicture(path);
            picture.naturalSize = loaded.naturalSize;
            const QSize fitted = box.isEmpty() ? picture.naturalSize : fittedSize(picture.naturalSize, box);
            image = shrunk(loaded.image, fitted);
        }
        // The format the raster painter copies fastest.
        picture.image = image.convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception& error) {
        // A failure leaves no half-made picture behind. The path and box, set first, still tell
        // the receiver which request this answers.
        picture.image = {};
        picture.animation.reset();
        picture.error = QString::fromUtf8(error.what());
    }
    return picture;
}

DecodingSource::DecodingSource(QObject* parent) : QObject(parent) {
    // One decode for the picture wanted and one ahead of it at a time.
    FPool.setMaxThreadCount(2);
}

// Emptying FWish makes workers that have not begun decoding give up, clear() drops the queued
// ones, and the wait is needed because the workers use this object.
DecodingSource::~DecodingSource() {
    {
        const QMutexLocker lock(&FWishLock);
        FWish.clear();
    }
    FPool.clear();
    FPool.waitForDone();
}

// Call it on the object's own thread: the workers' results are queued calls, and sending the
// posted events runs finished for them before this returns.
void DecodingSource::waitForIdle() {
    FPool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

// A hit moves the entry to the front, so even a mere lookup changes what is dropped next. The
// pointer holds until remember or clear removes the entry.
const ShownPicture* DecodingSource::cached(const Key& key) {
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
        if (it->first == key) {
            FCache.splice(FCache.begin(), FCache, it);
            return &FCache.front().second;
        }
    return nullptr;
}

void DecodingSource::remember(const Key& key, const ShownPicture& picture) {
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
        if (it->first == key) {
            FCache.erase(it);
            break;
        }
    FCache.emplace_front(key, picture);
    // At least one picture is kept, even with a cache size of 0.
    while (int(FCache.size()) > std::max(FCacheSize, 1))
        FCache.pop_back();
}

bool DecodingSource::stillWanted(const Key& key) const {
    const QMutexLocker lock(&FWishLock);
    return FWish.contains(key);
}

void DecodingSource::request(const QString& path, QSize box) {
    FWanted = {path, box};
    {
        const QMutexLocker lock(&FWishLock);
        FWish = {FAhead.begin(), FAhead.end()};
        FWish.insert(FWanted);
    }
    // A cached picture is delivered before request returns, others later through the event loop.
    // The lock is released by now, so onReady may call back into this object.
    if (const ShownPicture* picture = cached(FWanted)) {
        if (onReady)
            onReady(*picture);
        return;
    }
    start(FWanted);
}

void DecodingSource::prefetch(const QStringList& paths, QSize box) {
    FAhead.clear();
    if (FDecodeAhead)
        for (const QString& path : paths)
            FAhead << Key{path, box};
    {
        const QMutexLocker lock(&FWishLock);
        FWish = {FAhead.begin(), FAhead.end()};
        FWish.insert(FWanted);
    }
    // Each hit here moves a neighbour to the front of the cache, which is why the wanted picture
    // is looked up once more at the end.
    for (const Key& key : FAhead)
        if (!cached(key))
            start(key);
    // The picture on show stays the most recently used.
    cached(FWanted);
}

void DecodingSource::clear() {
    FCache.clear();
    FAhead.clear();
    FWanted = {};
    // Queued workers find their key gone and skip the decode. FRunning is left alone, because they
    // still report back and take their keys out.
    const QMutexLocker lock(&FWishLock);
    FWish.clear();
}

void DecodingSource::start(const Key& key) {
    if (FRunning.contains(key))
        return;
    // The key stays in the set until the worker's queued call is back on this thread, so the same
    // picture is not decoded twice at once.
    FRunning.insert(key);
    const int priority = key == FWanted ? 1 : 0;
    FPool.start(
        [this, key] {
            if (!stillWanted(key)) {
                QMetaObject::invokeMethod(
                    this, [this, key] { FRunning.remove(key); }, Qt::QueuedConnection);
                return;
            }
            ShownPicture picture = decodeForView(key.path, key.box);
            // Queued, so that the cache and onReady are used on the object's thread and not on the
            // worker's.
            QMetaObject::invokeMethod(
                this, [this, key, picture = std::move(picture)] { finished(key, picture); },
                Qt::QueuedConnection);
        },
        priority);
}

// The bookkeeping comes before onReady, because the callback may throw, as FullView::pictureReady
// does for a decode error.
void DecodingSource::finished(const Key& key, const ShownPicture& picture) {
    FRunning.remove(key);
    // A decode error is kept too: it is raised once, when the file is shown.
    remember(key, picture);
    if (key == FWanted && onReady)
        onReady(picture);
}

} // namespace quillo::fullview
