#include "pipeline/pipeline.h"

#include "pictures/decodememory.h"
#include "pictures/pictureloader.h"
#include "platform/fileidentity.h"

#include <QFile>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcPipeline, "quillo.pipeline", QtInfoMsg)

namespace quillo::pipeline {

namespace {

// The identity that keys a cache entry, links followed (the list shows links to pictures).
std::optional<platform::FileIdentity> identityNow(const QString& path) {
    // An empty path or a failed stat gives no value, which keyOf() turns into a key with known
    // false.
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return platform::identityOf(st);
}

// Cache key: the file's identity and what was asked of it.
struct Key {
    QString path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    int width = 0;
    int height = 0;
    Fit fit = Fit::AtLeast;
    bool palette8 = false;
    bool known = false; // the file could be stat'ed; a missing file is never cached

    // The numbers come before the path, so the string is compared only when they are equal. The
    // same file at another size, or reached by another path, is another entry.
    auto tie() const {
        return std::tie(device, inode, size, mtimeNs, width, height, fit, palette8, known, path);
    }
    friend bool operator<(const Key& a, const Key& b) { return a.tie() < b.tie(); }
    friend bool operator==(const Key& a, const Key& b) { return a.tie() == b.tie(); }
    // Leaves out the path and the size asked for, so request() can find entries of any size made
    // from older contents.
    bool sameFileAs(const Key& other) const {
        return known == other.known && device == other.device && inode == other.inode && size == other.size &&
               mtimeNs == other.mtimeNs;
    }
    // Compares the key with a fresh stat. A file that was missing and still is counts as the same;
    // otherwise decoded() would start decode after decode instead of delivering the error.
    bool sameFile(const std::optional<platform::FileIdentity>& id) const {
        if (!id)
            return !known;
        return known && device == id->device && inode == id->inode && size == id->size &&
               mtimeNs == id->mtimeNs;
    }
};

// Stats the file on each call, so keys made before and after a change differ. When the stat fails
// the identity stays zero, but the key can still track a decode in jobs.
Key keyOf(const Request& request) {
    Key key;
    key.path = request.path;
    key.width = request.size.width();
    key.height = request.size.height();
    key.fit = request.fit;
    key.palette8 = request.palette8;
    if (const auto id = identityNow(request.path)) {
        key.known = true;
        key.device = id->device;
        key.inode = id->inode;
        key.size = id->size;
        key.mtimeNs = id->mtimeNs;
    }
    return key;
}

// Called from the workers, which keeps the smooth scaling off the GUI thread. An empty size means
// full scale, so the image passes through.
QImage fitted(const QImage& image, QSize size, Fit fit) {
    if (image.isNull() || size.isEmpty())
        return image;
    switch (fit) {
    case Fit::AtLeast:
        return image;
    case Fit::Stretch:
        return image.size() == size ? image
                                    : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Fit::Inside: {
        // Never above the picture's own size: a small picture stays as it is.
        if (image.width() <= size.width() && image.height() <= size.height())
            return image;
        // A 4000x3000 picture for 1920x1080 becomes 1440x1080: the height is the limit, and 1080 *
        // 4000 / 3000 is 1440.
        const QSize target = image.size().scaled(size, Qt::KeepAspectRatio);
        return image.size() == target ? image
                                      : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    }
    return image;
}

// The size of a picture fitted inside box, never enlarged; rounded as the full view places it.
QSize insideSize(QSize picture, QSize box) {
    if (picture.isEmpty() || box.isEmpty())
        return picture;
    const double scale =
        std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    if (scale >= 1.0)
        return picture;
    return {std::clamp(int(std::lround(picture.width() * scale)), 1, box.width()),
            std::clamp(int(std::lround(picture.height() * scale)), 1, box.height())};
}

// A quick decode reads a quarter of the size each way: a JPEG then decodes at its smallest DCT
// scale, which is all a picture on show for 33 ms needs.
QSize quickDecodeSize(QSize size) {
    if (size.isEmpty())
        return QSize(1, 1);
    return QSize(std::max(1, size.width() / 4), std::max(1, size.height() / 4));
}

// A quick picture made to stand where the real one will: at the request's size as its fit says.
QImage quickShaped(const QImage& image, QSize natural, QSize size, Fit fit) {
    if (image.isNull() || size.isEmpty())
        return image;
    switch (fit) {
    case Fit::AtLeast:
        if (image.width() >= size.width() && image.height() >= size.height())
            return image;
        return image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    case Fit::Stretch:
        return image.size() == size ? image
                                    : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Fit::Inside: {
        const QSize target = insideSize(natural.isEmpty() ? image.size() : natural, size);
        return image.size() == target ? image
                                      : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    }
    return image;
}

struct Entry {
    QImage image;
    QSize naturalSize;
    QString warning;
    QString error;
    std::int64_t bytes = 0;
    std::uint64_t lastUse = 0;
};

// What a worker sends back: always a value, never an exception.
struct Outcome {
    std::uint64_t job = 0;
    Key key;
    QImage image;
    QSize naturalSize;
    QString warning;
    QString error;
    bool cancelled = false;
    bool changedDuringDecode = false;
    bool memoryBusy = false; // a decode ahead that found the decode memory taken: nothing to keep
};

// The map and the worker hold copies that share one cancel flag, so the flag lives until both have
// let go. The id tells a job from a later one for the same key.
struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    bool preview = false;
};

// A decode for a quick request: it keeps the request it answers.
struct QuickJob {
    Request request;
    Key key;
    Job job;
};

// QThreadPool starts waiting work with the higher number first, so a preview goes before the
// decode it stands in for, and neighbours come last.
enum Priority { AheadPriority = 0, CurrentPriority = 10, PreviewPriority = 20 };

} // namespace

struct Pipeline::State {
    explicit State(Pipeline* owner) : owner(owner) {}

    Pipeline* owner;
    Options options;
    QThreadPool pool;
    Request current;
    Key currentKey;
    bool currentDelivered = true; // the real picture (or its error) went out for the current request
    bool previewDelivered = false;
    QStringList ahead;
    std::map<Key, Entry> cache;
    std::map<Key, Job> jobs; // decodes in flight
    std::map<Key, Job> previews;
    std::map<std::uint64_t, QuickJob> quickJobs; // running, by job id: in the order requested
    std::optional<QuickJob> quickWaiting;        // the newest quick request beyond the running ones
    std::uint64_t lastShown = 0;                 // the job id at the latest delivery
    std::int64_t bytes = 0;
    std::int64_t peak = 0;
    std::uint64_t clock = 0;
    std::uint64_t nextJob = 1;
    std::int64_t lastPictureBytes = 0; // the estimate for a decode ahead of unknown size

    void drop(std::map<Key, Entry>::iterator it) {
        bytes -= it->second.bytes;
        cache.erase(it);
    }
    // What a picture of this key will cost in the cache, as far as is known before it is decoded.
    std::int64_t estimateBytes(const Key& key) const {
        if (key.fit != Fit::AtLeast && key.width > 0 && key.height > 0)
            return std::int64_t(key.width) * key.height * 4;
        return lastPictureBytes;
    }
    void deliverCurrent(const Entry& entry);
    void startAhead();
    void startDecode(const Key& key, int priority);
    void startPreview(const Key& key);
    void dropStale(const QString& path);
    void requestQuick(const Request& request);
    void startQuick(const QuickJob& quick);
    void startWaitingQuick();
    void dropQuick(const Key* keep);
    void quickDone(const Outcome& outcome);
    bool quickComing(const Key& key) const;
    // As many quick decodes as worker threads; the pool has one more, for the file on the way.
    int quickSlots() const { return std::max(1, options.threads); }
    template <class Work>
    void runJob(const Key& key, const Job& job, int priority, Work work, void (State::*done)(const Outcome&));
    void previewed(const Outcome& outcome);
    void decoded(const Outcome& outcome);
};

// Counts the padding of the scan lines too. A null image costs nothing, so a cached error takes
// none of the budget.
std::int64_t imageBytes(const QImage& image) {
    return image.isNull() ? 0 : std::int64_t(image.sizeInBytes());
}

namespace {
pictures::LoadOptions loadOptions(const DecodeJob& job) {
    pictures::LoadOptions options;
    options.atLeast = job.atLeast;
    options.palette8 = job.palette8;
    options.cancel = job.cancel;
    options.memory = job.memory;
    options.waitForMemory = job.waitForMemory;
    return options;
}
} // namespace

DecodedPicture decodeWithLoader(const DecodeJob& job) {
    pictures::LoadedPicture loaded = pictures::loadPicture(job.path, loadOptions(job));
    return {std::move(loaded.image), loaded.naturalSize, std::move(loaded.warning)};
}

DecodedPicture embeddedWithLoader(const DecodeJob& job) {
    pictures::LoadOptions options = loadOptions(job);
    options.memory = nullptr; // a camera's preview is small
    std::optional<pictures::LoadedPicture> loaded = pictures::loadEmbeddedPreview(job.path, options);
    if (!loaded)
        return {};
    return {std::move(loaded->image), loaded->naturalSize, {}};
}

Pipeline::Pipeline(Options options, QObject* parent) : QObject(parent), d(std::make_unique<State>(this)) {
    d->options = std::move(options);
    if (!d->options.decoder)
        d->options.decoder = decodeWithLoader;
    if (!d->options.embeddedPreview)
        d->options.embeddedPreview = embeddedWithLoader;
    if (!d->options.decodeMemory)
        d->options.decodeMemory = &pictures::DecodeMemory::shared();
    d->pool.setMaxThreadCount(std::max(1, d->options.threads));
}

Pipeline::~Pipeline() {
    d->dropQuick(nullptr);
    for (auto& [key, job] : d->jobs)
        job.cancel->store(true);
    for (auto& [key, job] : d->previews)
        job.cancel->store(true);
    d->pool.clear();
    d->pool.waitForDone();
}

// Takes effect at once, not at the next decode. The test for an empty cache ends the loop even
// when the budget is negative.
void Pipeline::setBudget(std::int64_t bytes) {
    d->options.budgetBytes = bytes;
    // Evict least recently used first, the current picture last.
    while (d->bytes > d->options.budgetBytes && !d->cache.empty()) {
        auto victim = d->cache.end();
        for (auto it = d->cache.begin(); it != d->cache.end(); ++it)
            if (victim == d->cache.end() || it->second.lastUse < victim->second.lastUse)
                victim = it;
        d->drop(victim);
    }
}

std::int64_t Pipeline::budget() const {
    return d->options.budgetBytes;
}

void Pipeline::setDecodeMemory(std::int64_t bytes) {
    d->options.decodeMemory->setLimit(bytes);
}

pictures::DecodeMemory& Pipeline::decodeMemory() const {
    return *d->options.decodeMemory;
}

// Decodes in flight go on. After switching on, neighbours are decoded from the next request, as
// request() keeps no list while this is off.
void Pipeline::setDecodeAhead(bool on) {
    d->options.decodeAhead = on;
}

void Pipeline::setEmbeddedFirst(bool on) {
    d->options.embeddedFirst = on;
}

void Pipeline::setDecoder(Decoder decoder) {
    d->options.decoder = decoder ? std::move(decoder) : Decoder(decodeWithLoader);
}

const Request& Pipeline::current() const {
    return d->current;
}

std::int64_t Pipeline::cachedBytes() const {
    return d->bytes;
}

std::int64_t Pipeline::peakCachedBytes() const {
    return d->peak;
}

bool Pipeline::busy() const {
    return !d->jobs.empty() || !d->previews.empty() || !d->quickJobs.empty() || d->quickWaiting;
}

void Pipeline::cancel() {
    d->current = Request();
    d->currentKey = Key();
    d->currentDelivered = true;
    d->ahead.clear();
    d->dropQuick(nullptr);
    for (auto& [key, job] : d->jobs)
        job.cancel->store(true);
    for (auto& [key, job] : d->previews)
        job.cancel->store(true);
    d->jobs.clear();
    d->previews.clear();
}

void Pipeline::clear() {
    // Goes first: with the job maps empty, no late outcome can put a picture back into the emptied
    // cache.
    cancel();
    d->cache.clear();
    d->bytes = 0;
    qCDebug(lcPipeline) << "cache dropped";
}

namespace {

// Makes room for `need` more bytes by evicting the least recently used entries that are not in
// `keep`; false when even that would not make room.
bool makeRoom(std::map<Key, Entry>& cache, std::int64_t& bytes, std::int64_t budget, std::int64_t need,
              const std::vector<Key>& keep) {
    // Refused before anything is evicted, so that a picture larger than the whole budget does not
    // empty the cache for nothing.
    if (need > budget)
        return false;
    // With a budget of 64, 60 held and 10 needed, entries go until at most 54 are held.
    while (bytes + need > budget) {
        auto victim = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (std::find(keep.begin(), keep.end(), it->first) != keep.end())
                continue;
            if (victim == cache.end() || it->second.lastUse < victim->second.lastUse)
                victim = it;
        }
        // Only kept entries remain. Those evicted on the way are gone, so false does not mean an
        // untouched cache.
        if (victim == cache.end())
            return false;
        qCDebug(lcPipeline) << "evicted" << victim->first.path;
        bytes -= victim->second.bytes;
        cache.erase(victim);
    }
    return true;
}

} // namespace

void Pipeline::request(const Request& request, const QStringList& ahead) {
    if (request.quick && !request.path.isEmpty()) {
        d->requestQuick(request);
        return;
    }
    d->pool.setMaxThreadCount(std::max(1, d->options.threads));
    d->current = request;
    d->ahead = d->options.decodeAhead ? ahead : QStringList();
    d->currentDelivered = false;
    d->previewDelivered = false;
    if (request.path.isEmpty()) {
        cancel();
        return;
    }
    d->currentKey = keyOf(request);

    // Wanted now: the current picture and its neighbours at the same size; everything else in
    // flight is cancelled, which reaches the decoder's loop through its flag.
    std::vector<Key> wanted{d->currentKey};
    for (const QString& path : d->ahead) {
        Request neighbour = request;
        neighbour.path = path;
        wanted.push_back(keyOf(neighbour));
    }
    for (auto it = d->jobs.begin(); it != d->jobs.end();) {
        // A neighbour now (the picture the user just left, still decoding) that the cache could
        // not keep anyway: its decode only holds memory the picture now asked for needs.
        const bool unkeepable =
            !(it->first == d->currentKey) && d->estimateBytes(it->first) > d->options.budgetBytes;
        if (unkeepable || std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            qCDebug(lcPipeline) << "cancelled" << it->first.path;
            it->second.cancel->store(true);
            it = d->jobs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = d->previews.begin(); it != d->previews.end();) {
        if (!(it->first == d->currentKey)) {
            it->second.cancel->store(true);
            it = d->previews.erase(it);
        } else {
            ++it;
        }
    }
    // The skim is over: only this file's quick picture is still of use, as its preview.
    d->dropQuick(&d->currentKey);
    d->dropStale(request.path);

    const auto hit = d->cache.find(d->currentKey);
    if (hit != d->cache.end()) {
        hit->second.lastUse = ++d->clock;
        qCDebug(lcPipeline) << "cached" << request.path;
        d->deliverCurrent(hit->second);
        return;
    }
    qCDebug(lcPipeline) << "decode" << request.path << request.size;
    const bool fullSize = request.fit == Fit::AtLeast && request.size.isEmpty();
    if (d->options.embeddedFirst && d->options.embeddedPreview && !fullSize && d->currentKey.known &&
        !d->quickComing(d->currentKey))
        d->startPreview(d->currentKey);
    d->startDecode(d->currentKey, CurrentPriority);
}

void Pipeline::State::dropStale(const QString& path) {
    // Entries of this file decoded from what it was before are stale: never shown, dropped.
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.path == path && !it->first.sameFileAs(currentKey))
            it = (bytes -= it->second.bytes, cache.erase(it));
        else
            ++it;
    }
}

bool Pipeline::State::quickComing(const Key& key) const {
    if (quickWaiting && quickWaiting->key == key)
        return true;
    return std::any_of(quickJobs.begin(), quickJobs.end(),
                       [&](const auto& running) { return running.second.key == key; });
}

void Pipeline::State::requestQuick(const Request& request) {
    // One thread more while a key skims: it decodes the file on the way in full.
    pool.setMaxThreadCount(std::max(1, options.threads) + 1);
    current = request;
    ahead.clear();
    currentDelivered = false;
    previewDelivered = false;
    currentKey = keyOf(request);
    // Decodes in full and previews of other files are of no use while skimming; the quick
    // decodes of the files passed go on.
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (!(it->first == currentKey)) {
            it->second.cancel->store(true);
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, job] : previews)
        job.cancel->store(true);
    previews.clear();
    dropStale(request.path);

    if (const auto hit = cache.find(currentKey); hit != cache.end()) {
        // An error waits for the file to be shown in full: nobody is told while passing by.
        if (hit->second.error.isEmpty()) {
            hit->second.lastUse = ++clock;
            deliverCurrent(hit->second);
        }
        return;
    }
    if (!currentKey.known)
        return;
    if (!quickComing(currentKey)) {
        QuickJob quick{request, currentKey, Job{nextJob++, std::make_shared<std::atomic<bool>>(false), true}};
        qCDebug(lcPipeline) << "quick" << request.path;
        if (int(quickJobs.size()) < quickSlots())
            startQuick(quick);
        else
            quickWaiting = std::move(quick); // the one waiting before is skipped
    }
    // The file on the way is decoded in full too, behind the quick decodes, on a worker they leave
    // free: let go here, and its picture is that much nearer. The next press cancels it.
    startDecode(currentKey, AheadPriority);
}

void Pipeline::State::startQuick(const QuickJob& quick) {
    quickJobs[quick.job.id] = quick;
    const Decoder decoder = options.decoder;
    const EmbeddedPreviewDecoder embedded = options.embeddedPreview;
    runJob(
        quick.key, quick.job, PreviewPriority,
        [decoder, embedded](const DecodeJob& what, Outcome& outcome) {
            DecodeJob reduced = what;
            reduced.atLeast = quickDecodeSize(what.atLeast);
            try {
                DecodedPicture picture;
                if (embedded) {
                    try {
                        picture = embedded(reduced);
                    } catch (...) {
                        picture = {}; // none usable: decoded, reduced
                    }
                }
                if (picture.image.isNull() && !what.cancel->load())
                    picture = decoder(reduced);
                outcome.naturalSize = picture.naturalSize;
                outcome.image =
                    quickShaped(picture.image, picture.naturalSize, what.atLeast, outcome.key.fit);
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome.error = QStringLiteral("Cannot read \"%1\"").arg(outcome.key.path);
            }
            outcome.changedDuringDecode = !outcome.key.sameFile(identityNow(outcome.key.path));
        },
        &State::quickDone);
}

void Pipeline::State::startWaitingQuick() {
    if (!quickWaiting || int(quickJobs.size()) >= quickSlots())
        return;
    const QuickJob next = std::move(*quickWaiting);
    quickWaiting.reset();
    startQuick(next);
}

void Pipeline::State::dropQuick(const Key* keep) {
    for (auto it = quickJobs.begin(); it != quickJobs.end();) {
        if (keep && it->second.key == *keep) {
            ++it;
        } else {
            it->second.job.cancel->store(true);
            it = quickJobs.erase(it);
        }
    }
    quickWaiting.reset();
}

void Pipeline::State::quickDone(const Outcome& outcome) {
    const auto it = quickJobs.find(outcome.job);
    if (it == quickJobs.end())
        return; // cancelled
    const QuickJob quick = std::move(it->second);
    quickJobs.erase(it);
    startWaitingQuick();
    if (outcome.cancelled || outcome.image.isNull() || !outcome.error.isEmpty() ||
        outcome.changedDuringDecode)
        return;
    Delivery delivery;
    delivery.image = outcome.image;
    delivery.naturalSize = outcome.naturalSize;
    if (current.quick) {
        // Still skimming: every file passed is shown, but never one older than the picture on show.
        if (quick.job.id <= lastShown)
            return;
        lastShown = quick.job.id;
        delivery.kind = Delivery::Kind::Quick;
        delivery.request = quick.request;
    } else {
        // The key was let go on this file: its quick picture stands in until the real one.
        if (!(quick.key == currentKey) || currentDelivered || previewDelivered)
            return;
        previewDelivered = true;
        delivery.kind = Delivery::Kind::Preview;
        delivery.request = current;
    }
    emit owner->delivered(delivery);
}

void Pipeline::State::deliverCurrent(const Entry& entry) {
    currentDelivered = true;
    lastShown = nextJob++;
    for (auto it = previews.begin(); it != previews.end(); ++it)
        it->second.cancel->store(true);
    previews.clear();
    Delivery delivery;
    delivery.request = current;
    if (entry.error.isEmpty()) {
        delivery.kind = Delivery::Kind::Picture;
        delivery.image = entry.image;
        delivery.naturalSize = entry.naturalSize;
        delivery.warning = entry.warning;
    } else {
        delivery.kind = Delivery::Kind::Error;
        delivery.message = entry.error;
    }
    // The neighbours are queued before the view hears of the picture: a view that raises the
    // error box from its slot must not stop them.
    startAhead();
    emit owner->delivered(delivery);
}

void Pipeline::State::startAhead() {
    if (!options.decodeAhead)
        return;
    std::vector<Key> keep{currentKey};
    std::vector<Key> neighbours;
    for (const QString& path : ahead) {
        Request neighbour = current;
        neighbour.path = path;
        neighbours.push_back(keyOf(neighbour));
    }
    keep.insert(keep.end(), neighbours.begin(), neighbours.end());
    for (const Key& key : neighbours) {
        if (!key.known || cache.count(key) || jobs.count(key))
            continue;
        // Read ahead only what the budget can hold beside what is wanted now.
        if (!makeRoom(cache, bytes, options.budgetBytes, estimateBytes(key), keep)) {
            qCDebug(lcPipeline) << "not decoded ahead, over the budget:" << key.path;
            continue;
        }
        qCDebug(lcPipeline) << "decode ahead" << key.path;
        startDecode(key, AheadPriority);
    }
}

// Runs work on a worker thread for this key and job, and hands the outcome to done on the GUI
// thread while the pipeline lives. A job cancelled before it starts does no work; work fills the
// outcome from the decode job and never throws.
template <class Work>
void Pipeline::State::runJob(const Key& key, const Job& job, int priority, Work work,
                             void (State::*done)(const Outcome&)) {
    QPointer<Pipeline> self(owner);
    pictures::DecodeMemory* memory = options.decodeMemory;
    // Only the picture on show waits for the decode memory; the others give way.
    const bool waitForMemory = priority != AheadPriority;
    pool.start(QRunnable::create([self, key, job, work = std::move(work), done, memory, waitForMemory] {
                   Outcome outcome;
                   outcome.job = job.id;
                   outcome.key = key;
                   if (job.cancel->load()) {
                       outcome.cancelled = true;
                   } else {
                       DecodeJob what;
                       what.path = key.path;
                       what.atLeast = QSize(key.width, key.height);
                       what.palette8 = key.palette8;
                       what.cancel = job.cancel.get();
                       what.memory = memory;
                       what.waitForMemory = waitForMemory;
                       work(what, outcome);
                       outcome.cancelled = job.cancel->load();
                   }
                   QMetaObject::invokeMethod(
                       self.data(),
                       [self, outcome, done] {
                           if (self)
                               (self->d.get()->*done)(outcome);
                       },
                       Qt::QueuedConnection);
               }),
               priority);
}

void Pipeline::State::startDecode(const Key& key, int priority) {
    if (jobs.count(key))
        return; // already on its way
    Job job{nextJob++, std::make_shared<std::atomic<bool>>(false), false};
    jobs[key] = job;
    const Decoder decoder = options.decoder;
    runJob(
        key, job, priority,
        [decoder](const DecodeJob& what, Outcome& outcome) {
            try {
                DecodedPicture picture = decoder(what);
                outcome.naturalSize = picture.naturalSize;
                outcome.warning = picture.warning;
                outcome.image = fitted(picture.image, what.atLeast, outcome.key.fit);
            } catch (const pictures::MemoryBusy&) {
                outcome.memoryBusy = true;
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome.error = QStringLiteral("Cannot read \"%1\"").arg(outcome.key.path);
            }
            outcome.changedDuringDecode = !outcome.key.sameFile(identityNow(outcome.key.path));
        },
        &State::decoded);
}

void Pipeline::State::startPreview(const Key& key) {
    if (previews.count(key))
        return;
    Job job{nextJob++, std::make_shared<std::atomic<bool>>(false), true};
    previews[key] = job;
    const EmbeddedPreviewDecoder embedded = options.embeddedPreview;
    runJob(
        key, job, PreviewPriority,
        [embedded](const DecodeJob& what, Outcome& outcome) {
            try {
                const DecodedPicture found = embedded(what);
                const QImage& small = found.image;
                outcome.naturalSize = found.naturalSize;
                QImage enlarged = small;
                if (!small.isNull()) {
                    const QSize size = what.atLeast;
                    // AtLeast has to cover the size: a 160x120 preview for 640x600 becomes
                    // 800x600.
                    enlarged =
                        outcome.key.fit == Fit::AtLeast
                            ? small.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                            : fitted(small, size, outcome.key.fit);
                }
                outcome.image = enlarged;
            } catch (...) {
                // No usable preview: the real picture follows all the same.
            }
        },
        &State::previewed);
}

void Pipeline::State::previewed(const Outcome& outcome) {
    const auto it = previews.find(outcome.key);
    // The id differs when the job was cancelled and a new one started for the same key.
    if (it == previews.end() || it->second.id != outcome.job)
        return;
    previews.erase(it);
    if (outcome.cancelled || outcome.image.isNull() || currentDelivered || !(outcome.key == currentKey))
        return;
    previewDelivered = true;
    Delivery delivery;
    delivery.kind = Delivery::Kind::Preview;
    delivery.request = current;
    delivery.image = outcome.image;
    delivery.naturalSize = outcome.naturalSize;
    emit owner->delivered(delivery);
}

void Pipeline::State::decoded(const Outcome& outcome) {
    const auto it = jobs.find(outcome.key);
    if (it == jobs.end() || it->second.id != outcome.job)
        return; // cancelled, or superseded by a newer decode of the same picture
    jobs.erase(it);
    if (outcome.cancelled)
        return;
    const bool isCurrent = outcome.key == currentKey && !currentDelivered;
    if (outcome.memoryBusy) {
        // Begun ahead, it gave way to other decodes; now that it is wanted on show it waits its turn.
        qCDebug(lcPipeline) << "not decoded ahead, the decode memory is taken:" << outcome.key.path;
        if (isCurrent)
            startDecode(currentKey, CurrentPriority);
        return;
    }
    // The file changed under the decoder, or since: nothing of it may be shown or kept.
    if (outcome.changedDuringDecode || !outcome.key.sameFile(identityNow(outcome.key.path))) {
        qCDebug(lcPipeline) << "changed while decoded, decoding again:" << outcome.key.path;
        if (isCurrent) {
            currentKey = keyOf(current);
            startDecode(currentKey, CurrentPriority);
        }
        return;
    }
    Entry entry;
    entry.image = outcome.image;
    entry.naturalSize = outcome.naturalSize;
    entry.warning = outcome.warning;
    entry.error = outcome.error;
    entry.bytes = imageBytes(outcome.image);
    entry.lastUse = ++clock;
    if (entry.error.isEmpty())
        lastPictureBytes = entry.bytes;
    if (outcome.key.known) {
        std::vector<Key> keep{currentKey};
        if (makeRoom(cache, bytes, options.budgetBytes, entry.bytes, keep)) {
            cache[outcome.key] = entry;
            bytes += entry.bytes;
            peak = std::max(peak, bytes);
        }
    }
    // While skimming an error waits in its entry until the file is asked for in full.
    if (isCurrent && (entry.error.isEmpty() || !current.quick))
        deliverCurrent(entry);
}

} // namespace quillo::pipeline
