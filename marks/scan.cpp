#include "marks/scan.h"

#include "marks/markfiles.h"

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace quillo::marks {

namespace {

// Pictures read before their marks are reported together.
constexpr int kBatch = 256;

struct Scan {
    QPromise<MarksByPath> promise;
    QStringList pictures;
    std::atomic<qsizetype> next{0};
    std::atomic<int> running{0};
    QHash<QString, FolderNames> folders;
};

QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// One worker: takes the next batch of pictures until there are none or the scan is cancelled.
void work(const std::shared_ptr<Scan>& scan) {
    for (;;) {
        const qsizetype first = scan->next.fetch_add(kBatch);
        if (first >= scan->pictures.size() || scan->promise.isCanceled())
            break;
        MarksByPath batch;
        const qsizetype end = std::min(first + kBatch, scan->pictures.size());
        for (qsizetype i = first; i < end && !scan->promise.isCanceled(); ++i) {
            const QString& picture = scan->pictures.at(i);
            try {
                batch.insert(picture, readMarks(picture, scan->folders.value(folderOf(picture))));
            } catch (...) {
                batch.insert(picture, Marks{}); // out of memory and the like: no marks known
            }
        }
        scan->promise.addResult(std::move(batch));
    }
    if (scan->running.fetch_sub(1) == 1)
        scan->promise.finish();
}

} // namespace

QFuture<MarksByPath> scanMarks(const QStringList& pictures, QThreadPool* pool) {
    if (!pool)
        pool = QThreadPool::globalInstance();
    auto scan = std::make_shared<Scan>();
    scan->pictures = pictures;
    QFuture<MarksByPath> future = scan->promise.future();
    scan->promise.start();
    const int workers = std::max(1, std::min<int>(pool->maxThreadCount(), int(pictures.size() / kBatch) + 1));
    scan->running = workers;
    // The folders are listed on a worker too, before the others start.
    pool->start([scan, pool, workers] {
        for (const QString& picture : std::as_const(scan->pictures)) {
            const QString folder = folderOf(picture);
            if (!scan->folders.contains(folder))
                scan->folders.insert(folder, FolderNames::list(folder));
        }
        for (int i = 1; i < workers; ++i)
            pool->start([scan] { work(scan); });
        work(scan);
    });
    return future;
}

MarksByPath allMarks(QFuture<MarksByPath> scan) {
    scan.waitForFinished();
    MarksByPath all;
    for (const MarksByPath& batch : scan.results())
        all.insert(batch);
    return all;
}

} // namespace quillo::marks
