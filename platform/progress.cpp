#include "platform/progress.h"

#include <QApplication>
#include <QProgressDialog>

namespace quillo::platform {

namespace {
int gShowAfter = 500;
// The name changes faster than anyone can read; the label follows a few times a second.
constexpr qint64 kLabelEvery = 50;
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
    if (!FSinceLabel.isValid() || FSinceLabel.hasExpired(kLabelEvery)) {
        FDialog->setLabelText(QStringLiteral("%1 of %2\n%3").arg(done).arg(FTotal).arg(name));
        FSinceLabel.start();
    }
    // Shows the window when the batch has run long enough; once shown, lets Cancel through.
    FDialog->setValue(done);
    return !FDialog->wasCanceled();
}

bool BatchProgress::visible() const {
    return FDialog->isVisible();
}

void BatchProgress::setShowAfterForTesting(int milliseconds) {
    gShowAfter = milliseconds;
}

} // namespace quillo::platform
