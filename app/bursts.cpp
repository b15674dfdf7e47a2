#include "app/bursts.h"

#include "analysis/sharpness.h"
#include "pictures/capturefacts.h"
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
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::read(fd, head.data(), std::size_t(head.size()));
    ::close(fd);
    if (got < 0)
        return {};
    head.truncate(got);
    return head;
}

} // namespace

double sharpnessOfFile(const QString& path) {
    const std::optional<QByteArray> head = headOf(path);
    if (!head)
        throw pictures::PictureError(QStringLiteral("Cannot read the picture file \"%1\"").arg(path));
    if (pictures::detectKind(*head, path) == pictures::Kind::Jpeg) {
        // At DCT scale 1/2, as it is stored (the score does not mind the orientation), from one
        // read of the file for its header and its decode. The score reads brightness only, so
        // the colour is never worked out.
        const QByteArray data = pictures::readPictureFile(path);
        const QSize full = pictures::readJpegHeader(path, data).size;
        pictures::JpegDecodeOptions options;
        options.atLeast = QSize((full.width() + 1) / 2, (full.height() + 1) / 2);
        options.colours = pictures::JpegColours::Grey8;
        return analysis::sharpnessScore(pictures::decodeJpegData(path, data, options));
    }
    return analysis::sharpnessScore(pictures::loadPicture(path).image);
}

namespace {

// The cores this process may run on (its affinity, as taskset or a container sets it).
int coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int threadsFor(int threads, qsizetype jobs) {
    if (threads <= 0)
        threads = coresAvailable();
    return int(std::max<qsizetype>(1, std::min<qsizetype>(threads, jobs)));
}

// Runs work(i) for every i below count on threads workers; work never throws.
template <typename Work> void forEachOnThreads(qsizetype count, int threads, const Work& work) {
    std::atomic<qsizetype> next{0};
    auto worker = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> workers;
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
    std::vector<BurstLine> lines(std::size_t(names.size()));
    std::vector<analysis::BurstInput> inputs(lines.size());
    forEachOnThreads(names.size(), threads, [&](qsizetype i) {
        const QString path = dir.filePath(names[i]);
        BurstLine& line = lines[std::size_t(i)];
        line.name = names[i];
        inputs[std::size_t(i)] = burstInputOf(pictures::readCaptureFacts(path));
        try {
            line.score = sharpnessOfFile(path);
        } catch (const std::exception& error) {
            line.error = QString::fromUtf8(error.what());
        }
    });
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
    const std::int64_t parts[] = {std::int64_t(identity.device), std::int64_t(identity.inode), identity.size,
                                  identity.mtimeNs};
    return QByteArray(reinterpret_cast<const char*>(parts), sizeof parts);
}

} // namespace

double SharpnessCache::score(const platform::FileIdentity& identity, const QImage& image) {
    if (const std::optional<double> known = find(identity))
        return *known;
    const double score = analysis::sharpnessScore(image);
    const std::lock_guard lock(FMutex);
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

struct BurstScanner::Scan {
    QString folder;
    QStringList names;
    double gap = 0;
    std::vector<analysis::BurstInput> inputs;
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> next{0};
    std::atomic<int> workersLeft{0};
};

BurstScanner::BurstScanner(QObject* parent) : QObject(parent) {
    // Header reads wait on the disk more than on the processor.
    FPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

BurstScanner::~BurstScanner() {
    cancel();
    FPool.waitForDone();
}

void BurstScanner::setGap(double seconds) {
    FGap = seconds;
}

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
    scan->inputs.resize(std::size_t(names.size()));
    FRunning = scan;
    const int workers = threadsFor(FPool.maxThreadCount(), names.size());
    scan->workersLeft = workers;
    for (int w = 0; w < workers; ++w)
        FPool.start([this, scan] {
            const QDir dir(scan->folder);
            for (qsizetype i = scan->next++; i < scan->names.size() && !scan->cancelled; i = scan->next++)
                scan->inputs[std::size_t(i)] =
                    burstInputOf(pictures::readCaptureFacts(dir.filePath(scan->names[i])));
            // The last worker hands the result to the GUI thread; the scanner outlives its
            // workers (its destructor waits for them).
            if (--scan->workersLeft == 0 && !scan->cancelled)
                QMetaObject::invokeMethod(
                    this, [this, scan] { finished(scan); }, Qt::QueuedConnection);
        });
}

void BurstScanner::finished(const std::shared_ptr<Scan>& scan) {
    if (scan != FRunning)
        return;
    FRunning.reset();
    FFolder = scan->folder;
    FNames = scan->names;
    FIndex.clear();
    for (qsizetype i = 0; i < FNames.size(); ++i)
        FIndex.insert(FNames[i], i);
    FGrouping = analysis::groupBursts(scan->inputs, scan->gap);
    FScores.assign(std::size_t(FNames.size()), std::nullopt);
    emit grouped();
}

analysis::BurstMember BurstScanner::memberOf(const QString& name) const {
    const auto it = FIndex.constFind(name);
    return it == FIndex.constEnd() ? analysis::BurstMember() : FGrouping.members[std::size_t(*it)];
}

QString BurstScanner::bandText(const QString& name) const {
    return analysis::burstBandText(memberOf(name), FGrouping.burstCount);
}

void BurstScanner::setScore(const QString& name, double score) {
    const auto it = FIndex.constFind(name);
    if (it == FIndex.constEnd())
        return;
    FScores[std::size_t(*it)] = score;
    if (!FGrouping.members[std::size_t(*it)].burst)
        return;
    analysis::rankBursts(FGrouping, FScores, analysis::kSharpnessMargin);
    emit ranked();
}

} // namespace quillo
