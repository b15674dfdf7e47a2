/*
 * Decodes the compare view's pictures through pipelines of one thread each, a fitted and a
 * full-size channel per lane. want() takes the new wish list, sorts what is not yet answered into
 * the channels' pending lists and kicks each channel. kick() asks the channel's pipeline for the
 * first pending request; delivered() notes the answer, passes it to onReady and kicks again, so a
 * channel works through its list one picture at a time. setFrames() belongs before want(), because
 * a path's position in FFrames picks its lane.
 */
#include "fullview/comparesource.h"

#include "pipeline/pipeline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace quillo::fullview {

namespace {

// A lane's fitted pictures: its frames of a long burst at the panes' size, and room to spare.
constexpr std::int64_t kFitBudgetLeast = 48 << 20;
// Full-size pictures are held by the view while they show; the cache keeps only small ones.
constexpr std::int64_t kFullBudget = 32 << 20;

} // namespace

PipelineFrameSource::PipelineFrameSource(QObject* parent) : QObject(parent) {
    for (int lane = 0; lane < kLanes; ++lane) {
        for (const bool full : {false, true}) {
            pipeline::Options options;
            options.threads = 1;
            options.embeddedPreview = pipeline::embeddedWithLoader;
            // At full size the fitted picture is the stand-in, not the camera's small preview.
            options.embeddedFirst = !full;
            options.decodeAhead = !full;
            options.budgetBytes = full ? kFullBudget : kFitBudgetLeast;
            // The lambda below keeps this reference. It stays good because the channels sit in
            // arrays inside this object and do not move.
            Channel& channel = full ? FFull[std::size_t(lane)] : FFit[std::size_t(lane)];
            channel.pipeline = new pipeline::Pipeline(options, this);
            connect(channel.pipeline, &pipeline::Pipeline::delivered, this,
                    [this, &channel](const pipeline::Delivery& delivery) { delivered(channel, delivery); });
        }
    }
}

PipelineFrameSource::~PipelineFrameSource() = default;

void PipelineFrameSource::setFrames(const QStringList& paths) {
    FFrames = paths;
}

PipelineFrameSource::Channel& PipelineFrameSource::channelFor(const FrameRequest& request) {
    qsizetype lane = FFrames.indexOf(request.path);
    // A file outside the set needs a lane too, and the same one on each call; its hash gives that
    // without a record.
    if (lane < 0)
        lane = qsizetype(qHash(request.path) % kLanes);
    auto& channels = request.box.isEmpty() ? FFull : FFit;
    return channels[std::size_t(lane % kLanes)];
}

void PipelineFrameSource::want(const QList<FrameRequest>& requests) {
    FWanted = requests;
    // Forgetting the answers of dropped requests is what lets the same request be answered again
    // when it comes back.
    FAnswered.removeIf([&](const FrameRequest& answered) { return !requests.contains(answered); });
    // The pending lists are built anew in the new order, but inFlight stays, so kick() can tell
    // whether the running decode is still the first one wanted.
    for (auto* channels : {&FFit, &FFull})
        for (Channel& channel : *channels)
            channel.pending.clear();
    for (const FrameRequest& request : requests) {
        if (request.path.isEmpty() || FAnswered.contains(request))
            continue;
        Channel& channel = channelFor(request);
        if (!channel.pending.contains(request))
            channel.pending << request;
    }
    // Each lane keeps what it was given of the set at the panes' size.
    for (Channel& channel : FFit) {
        // Four bytes a pixel. Six frames of 1900 x 1000 in one lane make 45.6 million bytes; with
        // 8 MiB to spare that passes the 48 MiB floor, so the budget grows to about 54 million.
        // Full-size requests belong to FFull and do not count here.
        std::int64_t bytes = 0;
        for (const FrameRequest& request : requests)
            if (&channelFor(request) == &channel)
                bytes += std::int64_t(request.box.width()) * request.box.height() * 4;
        channel.pipeline->setBudget(std::max(kFitBudgetLeast, bytes + (8 << 20)));
    }
    for (auto* channels : {&FFit, &FFull})
        for (Channel& channel : *channels)
            kick(channel);
}

void PipelineFrameSource::kick(Channel& channel) {
    if (channel.pending.isEmpty()) {
        if (channel.inFlight) {
            // Reset before the cancel, so that a late delivery no longer matches and is dropped in
            // delivered().
            channel.inFlight.reset();
            channel.pipeline->cancel();
        }
        return;
    }
    const FrameRequest next = channel.pending.first();
    if (channel.inFlight == next)
        return;
    // Set before the pipeline is asked: a picture at hand may be delivered at once, and
    // delivered() ignores what does not match inFlight.
    channel.inFlight = next;
    pipeline::Request request;
    request.path = next.path;
    request.size = next.box;
    // AtLeast stands for full size, and delivered() turns it back into an empty box to find the
    // request again.
    request.fit = next.box.isEmpty() ? pipeline::Fit::AtLeast : pipeline::Fit::Inside;
    const QScreen* screen = QGuiApplication::primaryScreen();
    request.palette8 = screen && screen->depth() <= 8;
    // The lane's other pictures of this size are kept from being cancelled, and decode next.
    QStringList ahead;
    for (const FrameRequest& other : channel.pending)
        if (other.box == next.box && other.path != next.path)
            ahead << other.path;
    channel.pipeline->request(request, ahead);
}

void PipelineFrameSource::delivered(Channel& channel, const pipeline::Delivery& delivery) {
    const FrameRequest request{delivery.request.path, delivery.request.fit == pipeline::Fit::AtLeast
                                                          ? QSize()
                                                          : delivery.request.size};
    if (channel.inFlight != request)
        return;
    ShownPicture picture;
    picture.path = request.path;
    picture.box = request.box;
    picture.naturalSize = delivery.naturalSize;
    switch (delivery.kind) {
    case pipeline::Delivery::Kind::Preview:
    case pipeline::Delivery::Kind::Quick: // asks no quick ones; a stand-in all the same
        picture.image = delivery.image;
        picture.preliminary = true;
        if (onReady)
            onReady(picture);
        return;
    case pipeline::Delivery::Kind::Picture:
        picture.image = delivery.image;
        break;
    case pipeline::Delivery::Kind::Error:
        picture.error = delivery.message;
        break;
    }
    // The request is booked as answered before onReady runs, because the listener may call want()
    // from inside it and would otherwise queue the same picture again. Errors are booked too, so a
    // broken file is not retried while it stays wanted.
    channel.inFlight.reset();
    channel.pending.removeAll(request);
    FAnswered << request;
    if (onReady)
        onReady(picture);
    // If onReady has already led to a new kick, this one finds the first request in flight and
    // does nothing.
    kick(channel);
}

void PipelineFrameSource::clearFull() {
    for (Channel& channel : FFull) {
        channel.pending.clear();
        channel.inFlight.reset();
        channel.pipeline->clear();
    }
    const auto full = [](const FrameRequest& request) { return request.box.isEmpty(); };
    FWanted.removeIf(full);
    // Without this, a full-size picture wanted again after the clearing would count as answered
    // and not come.
    FAnswered.removeIf(full);
}

void PipelineFrameSource::clear() {
    clearFull();
    for (Channel& channel : FFit) {
        channel.pending.clear();
        channel.inFlight.reset();
        channel.pipeline->clear();
    }
    FWanted.clear();
    FAnswered.clear();
    FFrames.clear();
}

bool PipelineFrameSource::busy() const {
    for (const auto* channels : {&FFit, &FFull})
        for (const Channel& channel : *channels)
            if (channel.pipeline->busy() || channel.inFlight)
                return true;
    return false;
}

void PipelineFrameSource::waitForIdle() {
    while (busy()) {
        // Events have to run while waiting, or an answer that comes through the event loop could
        // not clear inFlight.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    QCoreApplication::processEvents();
}

} // namespace quillo::fullview
