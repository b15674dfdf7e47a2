#include "platform/progress.h"

#include <QApplication>
#include <QProgressDialog>

namespace quillo::platform {

namespace {
int gShowAfter = 500;
// Files go by faster than anyone can read their names, and painting the window for each would
// cost more than sorting the file; the window follows forty times a second.
int gUpdateEvery = 25;
} // namespace

BatchProgress::BatchProgress(QWidget* parent, int total)
    : FDialog(std::make_unique<QProgressDialog>(parent)), FTotal(total) {
    FDialog->setObjectName(QStringLiteral("BatchProgress"));
    FDialog->setWindowTitle(QApplication::applicationName());
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setRange(0, total);
    FDialog->setMinimumDuration(gShowAfter);
    FDialog->setMinimumWidth(320);
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::step(int done, const QString& name) {
    if (FDialog->wasCanceled())
        return false;
    if (gUpdateEvery > 0 && FSinceUpdate.isValid() && !FSinceUpdate.hasExpired(gUpdateEvery))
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

void BatchProgress::setTimingForTesting(int showAfter, int updateEvery) {
    gShowAfter = showAfter;
    gUpdateEvery = updateEvery;
}

} // namespace quillo::platform
