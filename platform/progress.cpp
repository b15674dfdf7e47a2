/*
 * Drives a modal progress dialog from a batch loop. The caller calls step() before handling each
 * file and stops when it returns false.
 */
#include "platform/progress.h"

#include <QApplication>
#include <QProgressDialog>

namespace quillo::platform {

BatchProgress::BatchProgress(QWidget* parent, int total, BatchTiming timing)
    : FDialog(std::make_unique<QProgressDialog>(parent)), FTotal(total), FTiming(timing) {
    FDialog->setObjectName(QStringLiteral("BatchProgress"));
    FDialog->setWindowTitle(QApplication::applicationName());
    FDialog->setWindowModality(Qt::WindowModal);
    // Otherwise setValue(total) would reset and hide the dialog.
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setRange(0, total);
    FDialog->setMinimumDuration(FTiming.showAfterMs);
    FDialog->setMinimumWidth(320);
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::step(int done, const QString& name) {
    if (FDialog->wasCanceled())
        return false;
    // The timer is invalid before the first update, so that call goes through. At 25, a call 10 ms
    // after an update returns here, and a Cancel press waits for a later call.
    if (FTiming.updateEveryMs > 0 && FSinceUpdate.isValid() &&
        !FSinceUpdate.hasExpired(FTiming.updateEveryMs))
        return true;
    FSinceUpdate.start();
    FDialog->setLabelText(QStringLiteral("%1 of %2\n%3").arg(done).arg(FTotal).arg(name));
    // Shows the window when the batch has run long enough; once shown, lets Cancel through.
    FDialog->setValue(done);
    return !FDialog->wasCanceled();
}

bool BatchProgress::visible() const {
    return FDialog->isVisible();
}

} // namespace quillo::platform
