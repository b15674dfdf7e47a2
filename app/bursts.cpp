/*
 * Groups the pictures of a folder into bursts by their capture facts and scores their sharpness,
 * so that each burst can have a pick. The command line path, printBursts through scanBursts, does
 * everything in one blocking call and writes a table. The window's path is split in two:
 * BurstScanner reads headers on its pool and groups them on its own thread, then its grouped()
 * signal makes BurstScorer decode the burst members still without a score. Scores come back in
 * batches through setScores, which ranks the bursts again. Workers share a Scan or Job held by
 * shared_ptr; a result is taken only while that object is still FRunning, so work that was
 * cancelled or overtaken is dropped.
 */
#include "app/bursts.h"

#include "analysis/sharpness.h"
#include "pictures/capturefacts.h"
#include "pictures/decodememory.h"
#include "pictures/jpegimage.h"
#include "pictures/kind.h"
#include "pictures/pictureloader.h"
#include "platform/dirlisting.h"
#include "platform/filelist.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

double storedBurstGap(const store::RegIniFile& ini) {
    return analysis::burstGapFromText(
        ini.ReadString(store::BaseKey(), QString::fromLatin1(kBurstGap), QString()));
}

namespace {

// The first bytes of a regular file, read without blocking (a FIFO under a picture's name is no
// picture); nothing for anything else.
std::optional<QByteArray> headOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray head(pictures::kKindHeadBytes, Qt::Uninitialized);
    ssize_t got = -1;
    // The check is made on the open descriptor, not on the path, so the file found to be regular
    // is the very one that is read. For anything else got stays -1 and the result is nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::read(fd, head.data(), std::size_t(head.size()));
    ::close(fd);
    if (got < 0)
        return {};
    // The buffer starts uninitialized, so a file shorter than kKindHeadBytes must be cut to what
    // was read. An empty file gives an empty array, which is not the same as nothing: the caller
    // goes on to detect its kind.
    head.truncate(got);
    return head;
}

} // namespace

QImage scoredPicture(const QString& path, const std::atomic<bool>* cancel, pictures::DecodeMemory* memory) {
    const std::optional<QByteArray> head = headOf(path);
    // A file that cannot be opened or read ends here with an error naming it, before its kind is
    // asked for.
    if (!head)
        throw pictures::PictureError(QStringLiteral("Cannot read the picture file \"%1\"").arg(path));
    if (pictures::detectKind(*head, path) == pictures::Kind::Jpeg) {
        // At DCT scale 1/2, as it is stored (the score does not mind the orientation), from one
        // read of the file for its header and its decode. The score reads brightness only, so
        // the colour is never worked out.
        const QByteArray data = pictures::readPictureFile(path);
        const QSize full = pictures::readJpegHeader(path, data).size;
        pictures::JpegDecodeOptions options;
        // Half of each side, rounded up: a picture of 4000 x 3001 asks for at least 2000 x 1501.
        options.atLeast = QSize((full.width() + 1) / 2, (full.height() + 1) / 2);
        options.colours = pictures::JpegColours::Grey8;
        options.cancel = cancel;
        // The lease is declared before the decode and lives until the function returns, so it
        // outlasts the decode that uses it. Without a budget the decoder gets no lease at all.
        pictures::MemoryLease lease(memory, pictures::DecodeMemory::Wait::UntilFree, cancel);
        options.memory = memory ? &lease : nullptr;
        return pictures::decodeJpegData(path, data, options);
    }
    pictures::LoadOptions options;
    options.cancel = cancel;
    options.memory = memory;
    return pictures::loadPicture(path, options).image;
}

double sharpnessOfFile(const QString& path) {
    return analysis::sharpnessScore(scoredPicture(path));
}

namespace {

// The cores this process may run on (its affinity, as taskset or a container sets it).
int coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the system has more processors than a cpu_set_t can hold. The fallback
    // may itself report 0 for unknown, so both ways are held to at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The worker count for a number of jobs: 0 or less stands for one per available core, and there
// are never more workers than jobs. With 8 threads, 3 jobs give 3 workers. With 0 jobs the result
// is still 1, which BurstScanner::scan relies on: that one worker finds nothing to do and reports
// the empty scan as finished.
int threadsFor(int threads, qsizetype jobs) {
    if (threads <= 0)
        threads = coresAvailable();
    return int(std::max<qsizetype>(1, std::min<qsizetype>(threads, jobs)));
}

// Runs work(i) for every i below count on threads workers; work never throws.
template <typename Work> void forEachOnThreads(qsizetype count, int threads, const Work& work) {
    // The shared counter hands out each index once, so a slow item holds up only the worker that
    // took it. A worker stops when the index it draws is count or more.
    std::atomic<qsizetype> next{0};
    auto worker = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread is a worker too: 4 workers mean 3 new threads. All
    // are joined before the return, so the lambdas may hold references to the caller's locals.
    for (int t = 1; t < threadsFor(threads, count); ++t)
        workers.emplace_back(worker);
    worker();
    for (std::thread& thread : workers)
        thread.join();
}

analysis::BurstInput burstInputOf(const pictures::CaptureFacts& facts) {
    return {pictures::cameraKey(facts), pictures::takenMsSinceEpoch(facts)};
}

} // namespace

std::vector<BurstLine> scanBursts(const QString& folder, double gapSeconds, int threads) {
    const QStringList names = platform::listFiles(
        folder, platform::WildcardMask(QString::fromLatin1(platform::kDefaultPictureMask)));
    const QDir dir(folder);
    // Both vectors get their full size before the workers start and are not resized while they
    // run. Each worker writes only the elements of the index it drew, so no lock is needed.
    std::vector<BurstLine> lines(std::size_t(names.size()));
    std::vector<analysis::BurstInput> inputs(lines.size());
    forEachOnThreads(names.size(), threads, [&](qsizetype i) {
        const QString path = dir.filePath(names[i]);
        BurstLine& line = lines[std::size_t(i)];
        line.name = names[i];
        // Filled in before the decode is tried, so a picture that cannot be decoded still takes
        // its place in the grouping and only lacks a score.
        inputs[std::size_t(i)] = burstInputOf(pictures::readCaptureFacts(path));
        try {
            line.score = sharpnessOfFile(path);
        } catch (const std::exception& error) {
            line.error = QString::fromUtf8(error.what());
        }
    });
    // Grouping compares files with each other, so it waits until all facts are in. Ranking comes
    // after it, as it works on the grouping, and burst and pick are copied out only once both are
    // done.
    analysis::BurstGrouping grouping = analysis::groupBursts(inputs, gapSeconds);
    std::vector<std::optional<double>> scores;
    for (const BurstLine& line : lines)
        scores.push_back(line.score);
    analysis::rankBursts(grouping, scores, analysis::kSharpnessMargin);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].burst = grouping.members[i].burst;
        lines[i].pick = grouping.members[i].pick;
    }
    return lines;
}

int printBursts(const QString& folder, std::FILE* out, std::FILE* err) {
    std::vector<BurstLine> lines;
    try {
        if (!QFileInfo(folder).isDir()) {
            std::fprintf(err, "quillo: There is no folder %s.\n", QFile::encodeName(folder).constData());
            return 2;
        }
        const store::RegIniFile ini;
        // Every worker decodes one picture after another: the freed buffers are kept for the
        // next one rather than handed back to the system and faulted in again.
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        lines = scanBursts(folder, storedBurstGap(ini));
    } catch (const std::exception& error) {
        std::fprintf(err, "quillo: %s\n", error.what());
        return 2;
    }
    // A picture that failed to decode gets its message on err and still its row on out, with "-"
    // for the score. It does not change the exit code; only a failure before this loop returns 2.
    for (const BurstLine& line : lines) {
        if (!line.error.isEmpty())
            std::fprintf(err, "quillo: %s\n", line.error.toLocal8Bit().constData());
        const QString text =
            line.name + QLatin1Char('\t') +
            (line.burst ? QString::number(*line.burst) : QStringLiteral("-")) + QLatin1Char('\t') +
            (line.score ? QString::number(*line.score, 'f', 3) : QStringLiteral("-")) + QLatin1Char('\t') +
            (line.pick ? QStringLiteral("*") : QString()) + QLatin1Char('\n');
        std::fputs(text.toUtf8().constData(), out);
    }
    std::fflush(out);
    return 0;
}

// --- SharpnessCache -------------------------------------------------------------------------

namespace {

QByteArray keyOf(const platform::FileIdentity& identity) {
    // Four values of the same width leave no padding between them, so equal identities give equal
    // bytes. The key is 32 bytes in the machine's own byte order, which is enough for a table that
    // lives only in memory.
    const std::int64_t parts[] = {std::int64_t(identity.device), std::int64_t(identity.inode), identity.size,
                                  identity.mtimeNs};
    return QByteArray(reinterpret_cast<const char*>(parts), sizeof parts);
}

} // namespace

double SharpnessCache::score(const platform::FileIdentity& identity, const QImage& image) {
    // find takes the mutex itself and lets it go again. It has to be called before the lock below,
    // since a std::mutex cannot be locked twice by one thread.
    if (const std::optional<double> known = find(identity))
        return *known;
    // Computed without the lock, so that other threads can use the cache meanwhile. Two threads
    // may then score the same file at once; the later insert replaces the earlier one.
    const double score = analysis::sharpnessScore(image);
    const std::lock_guard lock(FMutex);
    // A full cache is emptied as a whole rather than entry by entry. With the default of 20000,
    // the insert that finds 20000 entries leaves just its own behind, and the files dropped are
    // scored again when next needed.
    if (FScores.size() >= FMost)
        FScores.clear();
    FScores.insert(keyOf(identity), score);
    return score;
}

std::optional<double> SharpnessCache::find(const platform::FileIdentity& identity) const {
    const std::lock_guard lock(FMutex);
    const auto it = FScores.constFind(keyOf(identity));
    if (it == FScores.constEnd())
        return {};
    return *it;
}

// --- BurstScanner ---------------------------------------------------------------------------

// What a scan learnt of each file, for the next scan of the same folder.
struct BurstScanner::Known {
    struct File {
        platform::FileIdentity identity;
        analysis::BurstInput input;
    };
    QString folder;
    QHash<QString, File> files; // by name
};

struct BurstScanner::Scan {
    QString folder;
    QStringList names; // shared with the list: workers read it with at() only, which never detaches
    double gap = 0;
    // Set only when the scan before was of the same folder. Holding it here keeps it alive for the
    // workers even if the scanner's own pointer moves on.
    std::shared_ptr<const Known> known; // the scan before, read only
    // inputs and identities run parallel to names and have their full size before a worker starts;
    // each element is written by the one worker that drew its index.
    std::vector<analysis::BurstInput> inputs;
    std::vector<std::optional<platform::FileIdentity>> identities;
    std::shared_ptr<Known> found; // made by the last worker
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> next{0};
    // The worker that brings this to 0 knows that the others have written their results, so it can
    // read them all without a lock.
    std::atomic<int> workersLeft{0};
};

BurstScanner::BurstScanner(QObject* parent) : QObject(parent) {
    // Header reads wait on the disk more than on the processor.
    FPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

BurstScanner::~BurstScanner() {
    // Cancelling first keeps the wait short: each worker finishes at most the file it is on. The
    // wait is needed because the workers' lambdas use this.
    cancel();
    FPool.waitForDone();
}

void BurstScanner::setGap(double seconds) {
    FGap = seconds;
}

// Raises the flag for the workers and forgets the scan at once, without waiting. The workers keep
// the Scan alive through their own pointers, and a result already queued is turned away by
// finished, as it no longer matches FRunning.
void BurstScanner::cancel() {
    if (FRunning)
        FRunning->cancelled = true;
    FRunning.reset();
}

bool BurstScanner::busy() const {
    return FRunning != nullptr;
}

void BurstScanner::scan(const QString& folder, const QStringList& names) {
    cancel();
    auto scan = std::make_shared<Scan>();
    scan->folder = folder;
    scan->names = names;
    scan->gap = FGap;
    if (FKnown && FKnown->folder == folder)
        scan->known = FKnown;
    scan->inputs.resize(std::size_t(names.size()));
    scan->identities.resize(std::size_t(names.size()));
    FRunning = scan;
    const int workers = threadsFor(FPool.maxThreadCount(), names.size());
    // Set before the first worker starts; otherwise an early one could count down from the wrong
    // number and the end of the scan would be missed or told too soon.
    scan->workersLeft = workers;
    for (int w = 0; w < workers; ++w)
        FPool.start([this, scan] {
            const QDir dir(scan->folder);
            for (qsizetype i = scan->next++; i < scan->names.size() && !scan->cancelled; i = scan->next++) {
                const QString& name = scan->names.at(i);
                const QString path = dir.filePath(name);
                // The identity is taken before the facts are read. If the file changes in between,
                // the new facts are kept under the old identity, so the next scan sees a
                // difference and reads the file again instead of trusting stale facts.
                const std::optional<platform::FileIdentity> identity = platform::identityOfName(path);
                scan->identities[std::size_t(i)] = identity;
                if (identity && scan->known) {
                    const auto it = scan->known->files.constFind(name);
                    if (it != scan->known->files.constEnd() && it->identity.unchangedSince(*identity)) {
                        scan->inputs[std::size_t(i)] = it->input;
                        continue;
                    }
                }
                scan->inputs[std::size_t(i)] = burstInputOf(pictures::readCaptureFacts(path));
            }
            // The last worker sums up what the next scan may take over, and hands the result to
            // the GUI thread; the scanner outlives its workers (its destructor waits for them).
            if (--scan->workersLeft == 0 && !scan->cancelled) {
                auto found = std::make_shared<Known>();
                found->folder = scan->folder;
                found->files.reserve(scan->names.size());
                // A file without an identity is left out, so the next scan has nothing to compare
                // it with and reads its header again.
                for (qsizetype i = 0; i < scan->names.size(); ++i)
                    if (const auto& identity = scan->identities[std::size_t(i)])
                        found->files.insert(scan->names.at(i), {*identity, scan->inputs[std::size_t(i)]});
                scan->found = std::move(found);
                QMetaObject::invokeMethod(
                    this, [this, scan] { finished(scan); }, Qt::QueuedConnection);
            }
        });
    // Comes before this scan's grouped() although the workers already run, because their result is
    // queued to this object's thread and has to wait until control returns to its event loop.
    emit started();
}

void BurstScanner::finished(const std::shared_ptr<Scan>& scan) {
    // A queued result can arrive after cancel or after a newer scan has begun. Its scan is then no
    // longer the running one, and the state of the latest finished scan stays as it was.
    if (scan != FRunning)
        return;
    FRunning.reset();
    // A file unchanged since the last scan keeps its score.
    std::vector<std::optional<double>> scores(std::size_t(scan->names.size()));
    bool scored = false;
    // Has to run before FIndex and FScores are replaced below, as they still describe the scan
    // before. A score is found by name through the old index, since positions may shift: a file
    // that was at 5 may now be at 4 because one ahead of it was sent away.
    if (scan->known && !FScores.empty()) {
        for (qsizetype i = 0; i < scan->names.size(); ++i) {
            const auto before = FIndex.constFind(scan->names[i]);
            const auto& identity = scan->identities[std::size_t(i)];
            const auto file = scan->known->files.constFind(scan->names[i]);
            if (before == FIndex.constEnd() || !identity || file == scan->known->files.constEnd() ||
                !file->identity.unchangedSince(*identity))
                continue;
            scores[std::size_t(i)] = FScores[std::size_t(*before)];
            scored = scored || scores[std::size_t(i)].has_value();
        }
    }
    FFolder = scan->folder;
    FNames = scan->names;
    FIndex.clear();
    FIndex.reserve(FNames.size());
    for (qsizetype i = 0; i < FNames.size(); ++i)
        FIndex.insert(FNames[i], i);
    // The gap is the one noted when the scan began, so a setGap in the meantime does not affect
    // this result.
    FGrouping = analysis::groupBursts(scan->inputs, scan->gap);
    // Burst numbers start at 1 and the vector at 0. Members in bursts 1, 1, none, 2 give the lists
    // {0, 1} and {3}; walking the members in order keeps each list in list order.
    FBursts.assign(std::size_t(FGrouping.burstCount), {});
    for (std::size_t i = 0; i < FGrouping.members.size(); ++i)
        if (const std::optional<int> burst = FGrouping.members[i].burst)
            FBursts[std::size_t(*burst - 1)].push_back(qsizetype(i));
    FScores = std::move(scores);
    FKnown = std::move(scan->found);
    if (scored)
        analysis::rankBursts(FGrouping, FScores, analysis::kSharpnessMargin);
    // Emitted last, when names, grouping and scores belong together: BurstScorer::start runs on
    // this signal and reads all three. Scores carried over are already in place, so those files
    // are not decoded again.
    emit grouped();
}

analysis::BurstMember BurstScanner::memberOf(const QString& name) const {
    const auto it = FIndex.constFind(name);
    return it == FIndex.constEnd() ? analysis::BurstMember() : FGrouping.members[std::size_t(*it)];
}

QString BurstScanner::bandText(const QString& name) const {
    return analysis::burstBandText(memberOf(name), FGrouping.burstCount);
}

const std::vector<qsizetype>& BurstScanner::membersOfBurst(int burst) const {
    static const std::vector<qsizetype> none;
    // A number out of range, 0 included, gives the shared empty list, so the reference returned is
    // valid in either case. A reference into FBursts lasts only until the next scan finishes.
    return burst >= 1 && std::size_t(burst) <= FBursts.size() ? FBursts[std::size_t(burst - 1)] : none;
}

std::optional<double> BurstScanner::scoreOf(const QString& name) const {
    const auto it = FIndex.constFind(name);
    return it == FIndex.constEnd() ? std::nullopt : FScores[std::size_t(*it)];
}

void BurstScanner::setScore(const QString& name, double score) {
    setScores({{name, score}});
}

void BurstScanner::setScores(const QList<QPair<QString, double>>& scores) {
    bool inBurst = false;
    for (const auto& [name, score] : scores) {
        const auto it = FIndex.constFind(name);
        // The scores may have been computed for names the latest scan does not have; those are
        // skipped.
        if (it == FIndex.constEnd())
            continue;
        FScores[std::size_t(*it)] = score;
        inBurst = inBurst || FGrouping.members[std::size_t(*it)].burst.has_value();
    }
    // A score for a picture outside the bursts is stored, but it cannot move a pick, so nothing is
    // ranked and ranked() is not emitted.
    if (!inBurst)
        return;
    analysis::rankBursts(FGrouping, FScores, analysis::kSharpnessMargin);
    emit ranked();
}

// --- BurstScorer ----------------------------------------------------------------------------

struct BurstScorer::Job {
    QString folder;
    QStringList names; // the burst members without a score; workers read it with at() only
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> next{0};
    std::atomic<int> workersLeft{0};
    std::mutex mutex;
    QList<QPair<QString, double>> ready; // scored, not yet handed over
    // Guarded by mutex together with ready. It keeps at most one batch hand-over waiting, so fast
    // workers do not flood the event loop with one call per score.
    bool posted = false;                 // a hand-over is on its way to the GUI thread
};

namespace {

// The scoring threads yield to the window's and the previews' decodes.
void lowerThisThread() {
    // On Linux the priority set for a thread id holds for that thread alone and stays with it.
    // Pool threads are used for many jobs, so the flag spares the system call after the first.
    static thread_local bool lowered = false;
    if (!lowered) {
        ::setpriority(PRIO_PROCESS, ::gettid(), 10);
        lowered = true;
    }
}

} // namespace

BurstScorer::BurstScorer(BurstScanner& scanner, QObject* parent) : QObject(parent), FScanner(scanner) {
    FPool.setMaxThreadCount(coresAvailable());
    // Scoring follows the scanner: a new scan stops it, and a finished one starts it with the new
    // grouping.
    connect(&scanner, &BurstScanner::started, this, &BurstScorer::cancel);
    connect(&scanner, &BurstScanner::grouped, this, &BurstScorer::start);
}

BurstScorer::~BurstScorer() {
    cancel();
    FPool.waitForDone();
}

void BurstScorer::cancel() {
    if (FRunning)
        FRunning->cancelled = true;
    FRunning.reset();
}

void BurstScorer::start() {
    // Ends the job before, if one still runs. When no burst member lacks a score the function
    // returns with FRunning empty, so busy() is false at once.
    cancel();
    auto job = std::make_shared<Job>();
    job->folder = FScanner.folder();
    const QStringList& names = FScanner.names();
    for (int burst = 1; burst <= FScanner.grouping().burstCount; ++burst)
        for (const qsizetype i : FScanner.membersOfBurst(burst))
            if (!FScanner.scoreOf(names[i]))
                job->names << names[i];
    if (job->names.isEmpty())
        return;
    FRunning = job;
    const int workers = threadsFor(FPool.maxThreadCount(), job->names.size());
    job->workersLeft = workers;
    for (int w = 0; w < workers; ++w)
        FPool.start([this, job] {
            lowerThisThread();
            const QDir dir(job->folder);
            for (qsizetype i = job->next++; i < job->names.size() && !job->cancelled; i = job->next++) {
                const QString path = dir.filePath(job->names.at(i));
                // Taken before the decode, so a file replaced meanwhile has its score kept under
                // the identity it had before, where a lookup for the new file does not find it.
                const std::optional<platform::FileIdentity> identity = platform::identityOfName(path);
                if (!identity)
                    continue;
                std::optional<double> score = FCache.find(*identity);
                if (!score) {
                    try {
                        // Within the budget the window's decodes share.
                        const QImage picture =
                            scoredPicture(path, &job->cancelled, &pictures::DecodeMemory::shared());
                        // The decode gives a null picture when the job was cancelled on the way.
                        // It must not reach the cache, which would keep its score as the file's
                        // own.
                        if (picture.isNull())
                            continue;
                        score = FCache.score(*identity, picture);
                    } catch (...) {
                        continue; // a picture that cannot be decoded gets no score (the view says why)
                    }
                }
                const std::lock_guard lock(job->mutex);
                job->ready.append({job->names.at(i), *score});
                if (!job->posted) {
                    // Scores that come while this hand-over waits go along with it.
                    job->posted = true;
                    QMetaObject::invokeMethod(
                        this, [this, job] { deliver(job); }, Qt::QueuedConnection);
                }
            }
            // The last one out says the job is done, whatever is left to hand over.
            if (--job->workersLeft == 0)
                QMetaObject::invokeMethod(
                    this, [this, job] { deliver(job); }, Qt::QueuedConnection);
        });
}

void BurstScorer::deliver(const std::shared_ptr<Job>& job) {
    // Read before taking the scores: with no worker left, none can come after them.
    const bool done = job->workersLeft == 0;
    QList<QPair<QString, double>> ready;
    {
        const std::lock_guard lock(job->mutex);
        ready.swap(job->ready);
        job->posted = false;
    }
    // The last worker posts a hand-over even when a batch is still waiting. If that batch already
    // found no worker left, it took all the scores and cleared FRunning, and the second call ends
    // here.
    if (job != FRunning)
        return;
    // Cleared before the scores are handed over, so whoever hears ranked() for the last batch
    // already finds busy() false.
    if (done)
        FRunning.reset();
    if (!ready.isEmpty())
        FScanner.setScores(ready);
}

} // namespace quillo
