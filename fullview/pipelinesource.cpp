/*
 * Answers requests for pictures by two routes: stills and quick pictures come from the decode
 * pipeline, while GIFs asked for in full are opened as animations on a small thread pool, which
 * also reads the files' facts. Both routes end in answer(), which adds the facts known so far and
 * calls onReady. Facts that arrive after the picture make factsReady() send it again. Workers post
 * their results to the object's own thread, so the wanted file, the last answer and the caches
 * need no lock. want() must come first in each request, because the later steps use the path and
 * box it sets.
 */
#include "fullview/pipelinesource.h"

#include "anigif/giffile.h"
#include "fullview/geometry.h"
#include "fullview/gifanimation.h"
#include "pictures/capturefacts.h"
#include "pictures/pictureerror.h"
#include "pipeline/pipeline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace quillo::fullview {

namespace {

// How many files' facts are kept, and how many animations.
constexpr int kFactsKept = 4096;
constexpr std::size_t kAnimationsKept = 3;

// Goes by the suffix in any case, so "a.GIF" counts; the contents are not looked at.
bool isGif(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Touches no shared state, so it can run on a worker. For anything but a regular file the size
// stays -1, which factsReady() reads as facts not yet given.
FileFacts readFileFacts(const QString& path) {
    FileFacts facts;
    const QFileInfo info(path);
    // Only a regular file is opened: a FIFO or a device under a picture's name must not block.
    if (!info.isFile())
        return facts;
    facts.size = info.size();
    facts.taken = info.lastModified();
    facts.capture = pictures::readCaptureFacts(path);
    // The camera's date wins over the modification time, which copying or editing can change.
    if (facts.capture.taken)
        facts.taken = *facts.capture.taken;
    return facts;
}

PipelineSource::PipelineSource(QObject* parent) : QObject(parent) {
    pipeline::Options options;
    options.embeddedPreview = pipeline::embeddedWithLoader;
    FPipeline = new pipeline::Pipeline(options, this);
    connect(FPipeline, &pipeline::Pipeline::delivered, this,
            [this](const pipeline::Delivery& delivery) { delivered(delivery); });
    FPool.setMaxThreadCount(2);
}

// Jobs in the pool post to this object, so they must end before it goes. An animation being opened
// is waited for, not interrupted.
PipelineSource::~PipelineSource() {
    FPool.clear();
    FPool.waitForDone();
}

void PipelineSource::setDecodeAhead(bool on) {
    FDecodeAhead = on;
    FPipeline->setDecodeAhead(on);
}

void PipelineSource::waitForIdle() {
    while (FPipeline->busy() || FPool.activeThreadCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    // The last job may have posted its result just as the loop ended; this delivers it.
    QCoreApplication::processEvents();
}

void PipelineSource::want(const QString& path, QSize box) {
    FWanted = path;
    FWantedBox = box;
    // Forgets the previous answer, so facts that come late for the earlier file do not send its
    // picture again.
    FAnswered = false;
    FLast = {};
    startFacts(path);
    // Room for the picture on show, the two ahead and one more, at this box.
    const std::int64_t boxBytes = std::int64_t(std::max(box.width(), 1)) * std::max(box.height(), 1) * 4;
    // A box of 3840 by 2160 takes 33177600 bytes, so the budget is four times that plus 8 MiB,
    // 141099008 bytes. Small or empty boxes get the floor of 64 MiB.
    FPipeline->setBudget(std::max<std::int64_t>(64 << 20, 4 * boxBytes + (8 << 20)));
}

pipeline::Request PipelineSource::pipelineRequest(const QString& path, QSize box) const {
    pipeline::Request wanted;
    wanted.path = path;
    wanted.size = box;
    wanted.fit = pipeline::Fit::Inside;
    const QScreen* screen = QGuiApplication::primaryScreen();
    wanted.palette8 = screen && screen->depth() <= 8;
    return wanted;
}

// GIFs take this way too, so skimming past them opens no animation.
void PipelineSource::requestQuick(const QString& path, QSize box) {
    want(path, box);
    pipeline::Request wanted = pipelineRequest(path, box);
    wanted.quick = true;
    FPipeline->request(wanted);
}

void PipelineSource::request(const QString& path, QSize box, const QStringList& ahead) {
    want(path, box);
    QStringList aheadPictures;
    for (const QString& next : ahead) {
        // Facts are read ahead even when decoding ahead is off.
        startFacts(next);
        if (!FDecodeAhead)
            continue;
        if (isGif(next))
            startAnimation(next, false);
        else
            aheadPictures << next;
    }
    if (isGif(path)) {
        // The pipeline has no part in a GIF asked for in full, so its earlier request is called
        // off.
        FPipeline->cancel();
        const auto kept = std::find_if(FAnimations.begin(), FAnimations.end(),
                                       [&](const ShownPicture& picture) { return picture.path == path; });
        // A kept animation is answered before request() returns. One that failed to open is kept
        // as well, and its error is given again without reading the file.
        if (kept != FAnimations.end())
            answer(*kept);
        else
            startAnimation(path, true);
        return;
    }
    FPipeline->request(pipelineRequest(path, box), aheadPictures);
}

// The two running sets are left alone: their jobs still report back, and each takes out its own
// entry.
void PipelineSource::clear() {
    FPipeline->clear();
    FAnimations.clear();
    FFacts.clear();
    FWanted.clear();
    FLast = {};
    FAnswered = false;
}

void PipelineSource::delivered(const pipeline::Delivery& delivery) {
    // A quick picture may be of a file passed over: the pipeline sends it only while it is of use.
    const bool quick = delivery.kind == pipeline::Delivery::Kind::Quick;
    // The box must match even for a quick picture: after a resize, one fitted to the old box is of
    // no use.
    if ((delivery.request.path != FWanted && !quick) || delivery.request.size != FWantedBox)
        return;
    ShownPicture picture;
    picture.path = delivery.request.path;
    picture.box = delivery.request.size;
    picture.naturalSize = delivery.naturalSize;
    switch (delivery.kind) {
    case pipeline::Delivery::Kind::Preview:
        picture.image = delivery.image;
        picture.preliminary = true;
        break;
    case pipeline::Delivery::Kind::Picture:
        picture.image = delivery.image;
        picture.warning = delivery.warning;
        break;
    case pipeline::Delivery::Kind::Quick:
        picture.image = delivery.image;
        picture.preliminary = true;
        picture.quick = true;
        break;
    case pipeline::Delivery::Kind::Error:
        picture.error = delivery.message;
        break;
    }
    answer(std::move(picture));
}

void PipelineSource::answer(ShownPicture picture) {
    // Looked up by the picture's own path, since a quick picture may be of a file other than the
    // wanted one.
    if (const auto facts = FFacts.constFind(picture.path); facts != FFacts.constEnd()) {
        picture.fileSize = facts->size;
        picture.taken = facts->taken;
        picture.capture = facts->capture;
    }
    if (picture.path == FWanted) {
        // Set before onReady, because a handler that requests another file resets both; setting
        // them afterwards would undo that. Quick pictures of files already passed are not
        // remembered.
        FLast = picture;
        FAnswered = true;
    }
    if (onReady)
        onReady(picture);
}

void PipelineSource::startAnimation(const QString& path, bool wanted) {
    // A GIF requested while it is being opened ahead needs no second job: animationReady() finds
    // it wanted and answers.
    if (FAnimationsRunning.contains(path))
        return;
    if (!wanted && std::any_of(FAnimations.begin(), FAnimations.end(),
                               [&](const ShownPicture& picture) { return picture.path == path; }))
        return;
    FAnimationsRunning.insert(path);
    // Copied here because the worker must not read FWantedBox, which the next request may change.
    const QSize box = FWantedBox;
    // Priority 1 puts the wanted GIF before those opened ahead at 0 and after the facts at 2. It
    // orders the waiting jobs and does not stop running ones.
    FPool.start(
        [this, path, box] {
            ShownPicture picture;
            picture.path = path;
            picture.box = box;
            try {
                picture.animation = openGifAnimation(path, gif::ReadGifFile(path));
                picture.naturalSize = picture.animation->screenSize();
                // Fitted here, as every frame after it is by the view's player.
                const QImage first = picture.animation->frame();
                const QSize fitted = fittedSize(first.size(), box);
                // When the fitted size is empty or equals the frame's own, the frame is used
                // unscaled.
                picture.image = fitted.isEmpty() || fitted == first.size()
                                    ? first
                                    : first.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception& error) {
                // The decoder's own messages ("Not a GIF file") do not name the file.
                const QString message = QString::fromUtf8(error.what());
                picture.error = message.contains(path)
                                    ? message
                                    : QStringLiteral("Cannot show \"%1\": %2").arg(path, message);
                // The failure may come after the animation was opened, in fetching or scaling its
                // first frame; an error is sent without one.
                picture.animation.reset();
            }
            QMetaObject::invokeMethod(
                this, [this, path, picture = std::move(picture)] { animationReady(path, picture); },
                Qt::QueuedConnection);
        },
        wanted ? 1 : 0);
}

void PipelineSource::animationReady(const QString& path, const ShownPicture& picture) {
    FAnimationsRunning.remove(path);
    // Keeps one entry per path, so a GIF opened again replaces its older result.
    FAnimations.remove_if([&](const ShownPicture& kept) { return kept.path == path; });
    FAnimations.push_front(picture);
    // The oldest opened goes first. A view that still holds a dropped animation keeps it alive
    // through the shared pointer.
    while (FAnimations.size() > kAnimationsKept)
        FAnimations.pop_back();
    // A GIF opened ahead is just stored here, and a file already answered does not get a second
    // answer.
    if (path == FWanted && !FAnswered)
        answer(picture);
}

void PipelineSource::startFacts(const QString& path) {
    // Each file is read once while its facts are kept, however often it is requested or named
    // ahead.
    if (path.isEmpty() || FFacts.contains(path) || FFactsRunning.contains(path))
        return;
    FFactsRunning.insert(path);
    FPool.start(
        [this, path] {
            const FileFacts facts = readFileFacts(path);
            QMetaObject::invokeMethod(
                this, [this, path, facts] { factsReady(path, facts); }, Qt::QueuedConnection);
        },
        // Before the animations: they are cheap and the band wants them with the picture.
        2);
}

void PipelineSource::factsReady(const QString& path, const FileFacts& facts) {
    FFactsRunning.remove(path);
    // A plain bound: with 4096 entries held, the next file empties the table and is then the only
    // one in it. Facts dropped this way are read again on request.
    if (FFacts.size() >= kFactsKept)
        FFacts.clear();
    FFacts.insert(path, facts);
    // The picture went out before its facts: once more, now with them.
    if (path == FWanted && FAnswered && FLast.error.isEmpty() && FLast.fileSize < 0) {
        // Filled into FLast itself, so its size is no longer negative and the same facts are not
        // sent twice.
        FLast.fileSize = facts.size;
        FLast.taken = facts.taken;
        FLast.capture = facts.capture;
        if (onReady)
            onReady(FLast);
    }
}

} // namespace quillo::fullview
