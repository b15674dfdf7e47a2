#include "platform/answering.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

namespace quillo::platform {

namespace {
bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void answerWhileWaiting() {
    if (onApplicationThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool waitAnswering(const QFuture<void>& future, int ms) {
    if (future.isFinished())
        return true;
    if (!onApplicationThread()) {
        // No event loop to wake: look again every few milliseconds.
        const QDeadlineTimer deadline(ms);
        while (!future.isFinished() && !deadline.hasExpired())
            QThread::msleep(2);
        return future.isFinished();
    }
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    limit.start(ms);
    // Finished between the look above and the watcher taking it: the watcher says so at once.
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return future.isFinished();
}

} // namespace quillo::platform
