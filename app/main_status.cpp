// The status line: what the last send, undo, redo or Delete did, and the selection's place.
#include "anigif/frametimer.h"
#include "app/main.h"
#include "journal/undo.h"
#include "platform/filelist.h"

#include <QLabel>
#include <QPalette>

namespace quillo {

Q_LOGGING_CATEGORY(lcUndo, "quillo.undo", QtInfoMsg)

void TfmMain::setStatusText(const QString& text, bool failure) {
    QPalette palette = lbStatus->palette();
    palette.setColor(QPalette::WindowText, failure ? QColor(Qt::red) : QColor(Qt::black));
    lbStatus->setPalette(palette);
    lbStatus->setProperty("failure", failure);
    // One line, its parts kept apart (an undo of several sends says one line each); a longer
    // message shows whole in the tip.
    const QString oneLine = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(" · "));
    lbStatus->setText(lbStatus->fontMetrics().elidedText(oneLine, Qt::ElideMiddle, lbStatus->width()));
    lbStatus->setToolTip(text);
    FSaysNoMatch = false;
    FFailureShown = failure;
    FFailureFile = failure ? selectedFilePath() : QString();
    if (FFailureTimer)
        FFailureTimer->Stop();
}

void TfmMain::clearFailure() {
    if (FFailureShown)
        setStatusText(QString());
}

void TfmMain::setFailureTimer(std::unique_ptr<anigif::FrameTimer> timer) {
    FFailureTimer = std::move(timer);
    // Runs out once: the failure is in the log still.
    FFailureTimer->OnTick = [this] {
        FFailureTimer->Stop();
        clearFailure();
    };
}

void TfmMain::selectionMoved() {
    // The user went on to another file: the failure stays a while, but not over good pictures
    // for ever. The count starts once, at the first file after the one that failed.
    if (!FFailureShown || FFailureTimer->IsActive() || selectedFilePath() == FFailureFile)
        return;
    FFailureTimer->Start(kFailureShownMs);
}

ActionOutcome TfmMain::sayUndoOutcome(const journal::UndoOutcome& outcome) {
    const bool nothing = outcome.message.startsWith(QStringLiteral("Nothing to"));
    const bool refused = !outcome.done && !nothing;
    setStatusText(outcome.message, refused);
    if (refused)
        qCWarning(lcUndo).noquote() << outcome.message;
    else
        qCDebug(lcUndo).noquote() << outcome.message;
    ActionOutcome said;
    said.message = outcome.message;
    said.result = outcome.done ? ActionOutcome::Result::Done
                               : (refused ? ActionOutcome::Result::Refused : ActionOutcome::Result::Nothing);
    return said;
}

void TfmMain::refreshPosition() {
    const int count = FileListBox->count();
    const int index = FileListBox->ItemIndex();
    const QString key = FileListBox->Directory() + QLatin1Char('\n') + FileListBox->Mask();
    if (count > 0) {
        FListedKey = key;
        FNoMatchKey.clear();
        if (FSaysNoMatch)
            setStatusText(QString());
    }
    if (count == 0 && !FileListBox->AllItems().isEmpty()) {
        // The filter hides every file: nothing is sorted.
        lbPosition->setText(QStringLiteral("None shown"));
    } else if (count == 0 && (FileListBox->Directory().isEmpty() || FileListBox->opening())) {
        lbPosition->clear();
    } else if (count == 0 && FListedKey == key) {
        lbPosition->setText(QStringLiteral("Folder sorted"));
    } else if (count == 0) {
        // Nothing was ever listed here with this mask: nothing was sorted either.
        lbPosition->clear();
        if (FNoMatchKey != key) {
            FNoMatchKey = key;
            setStatusText(QStringLiteral("No file matches %1").arg(FileListBox->Mask()));
            FSaysNoMatch = true;
        }
    } else if (index < 0) {
        lbPosition->setText(QStringLiteral("%1 files").arg(count));
    } else {
        lbPosition->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(count));
    }
}

} // namespace quillo
