#include "app/main.h"

#include "app/journalsend.h"
#include "app/sorting.h"
#include "journal/journal.h"
#include "marks/filter.h"
#include "platform/fileidentity.h"
#include "platform/filelist.h"
#include "platform/filesvc.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>

#include <exception>
#include <optional>

namespace quillo {

namespace {

// Destination N of the page as the store holds it now, with the sort action's defaults.
Destination readDestination(const store::RegIniFile& ini, const QString& PageKey, int N) {
    Destination destination;
    destination.start =
        ini.ReadInteger(PageKey, store::ValueName(store::kStart, N), store::kSortDefaultStart);
    destination.width =
        ini.ReadInteger(PageKey, store::ValueName(store::kDigit, N), store::kSortDefaultDigit);
    destination.folder = ini.ReadString(PageKey, store::ValueName(store::kDest, N), QString());
    destination.prefix = ini.ReadString(PageKey, store::ValueName(store::kName, N), QString());
    return destination;
}

// Read only once the file is in place under its new name: 0 moves, anything else copies.
Sorter::IsMove readIsMove(const store::RegIniFile& ini, const QString& PageKey, int N) {
    return [&ini, PageKey, N] {
        return ini.ReadInteger(PageKey, store::ValueName(store::kAction, N), store::kSortDefaultAction) == 0;
    };
}

// The folder prompt, in the window's boxes.
Sorter::FolderPrompt askMakeFolder(TfmMain& form) {
    return [&form](const QString& folder) { return form.messages().ConfirmYesNo(FolderPromptText(folder)); };
}

// The sorter of one action, as the store and the window's hooks set it up.
void prepare(TfmMain& form, Sorter& sorter, const store::RegIniFile& ini, SendJournal& journal) {
    sorter.companions = ini.ReadInteger(store::BaseKey(), store::kCompanions, store::kDefaultCompanions) != 0;
    journal.attach(sorter);
    if (form.OnPrepareSorter)
        form.OnPrepareSorter(sorter);
}

void reportSent(TfmMain& form, const SendOutcome& outcome) {
    if (form.OnSendOutcome && !outcome.files.isEmpty())
        form.OnSendOutcome(outcome);
}

// "All in the same destination": every listed file, in list order, goes to destination N; a
// move empties the list file by file, a copy handles each file once. The user is asked first,
// with the names the files will get. The list is re-read once, at the end, and the preview
// brought up to date once, for the file left selected.
void sendAllFiles(TfmMain& form, int N) {
    platform::FileListBox& list = *form.FileListBox;
    const QStringList names = list.Items();
    if (names.isEmpty())
        return;
    list.setItemIndex(0);
    QStringList sources;
    sources.reserve(names.size());
    const QString folder =
        list.Directory().endsWith(QLatin1Char('/')) ? list.Directory() : list.Directory() + '/';
    for (const QString& name : names)
        sources << folder + name;

    // One click, one action: the definition is read once for the whole batch, and whether it
    // moves once, before the question that says so.
    const store::RegIniFile ini;
    const Destination destination = readDestination(ini, form.PageKey, N);
    Sorter sorter(askMakeFolder(form));
    SendJournal sendJournal(form.journalForSends(), destination);
    prepare(form, sorter, ini, sendJournal);
    sorter.afterSend = [&](const SendOutcome& outcome) { sendJournal.record(outcome); };
    Sorter::BatchResult result;
    // One batch in the journal: one Ctrl+Z takes it back.
    sendJournal.beginBatch();
    form.FBatchRunning = true;
    {
        // Made at the first file, after the question: made before it, the progress window would
        // come up over the question, empty, and take its keys.
        std::optional<platform::BatchProgress> progress;
        result = sorter.sendAll(
            sources, destination, readIsMove(ini, form.PageKey, N),
            [&](int done, int, const QString& source) {
                if (!progress)
                    progress.emplace(&form, int(sources.size()), form.FBatchTiming);
                return progress->step(done, QFileInfo(source).fileName());
            },
            [&](const Sorter::BatchPlan& plan) {
                // A filter hides files: the question says that only those shown go.
                return form.messages().ConfirmYesNo(
                    list.filtering() ? BatchQuestionText(plan, destination.folder, list.AllItems().size(),
                                                         form.marksFilter().shortName())
                                     : BatchQuestionText(plan, destination.folder));
            });
    }
    form.FBatchRunning = false;
    // Every record of the batch is written before the action ends; a failure of one is told.
    try {
        sendJournal.endBatch();
    } catch (...) {
        if (!result.failure)
            result.failure = std::current_exception();
    }
    if (const QString said = sendJournal.batchStatusText(); !said.isEmpty())
        form.setStatusText(said);
    for (const SendOutcome& outcome : result.outcomes)
        reportSent(form, outcome);
    list.Update();
    // The file the batch stopped at (as a pass of the batch leaves it selected), else, after
    // copies, the last one; after moves nothing is left to select.
    QString selected;
    if (result.sent < names.size())
        selected = names.at(result.sent);
    else if (!result.moved)
        selected = names.last();
    list.setItemIndex(selected.isEmpty() ? -1 : int(list.Items().indexOf(selected)));
    form.FileListBoxClick();
    // Not handled here: the error box shows it once the list shows what was done.
    if (result.failure)
        std::rethrow_exception(result.failure);
}

} // namespace

Q_LOGGING_CATEGORY(lcSend, "quillo.send", QtInfoMsg)

SendReport TfmMain::sendTo(int N) {
    // Nothing sent until the sorter says otherwise (a declined prompt, an error).
    FLastSend = {};
    // A new send ends what the last failure said.
    clearFailure();
    retryPagesIfPending();
    SendReport report;
    report.source = selectedFilePath();
    if (N < 1 || N > int(Buttons.size()) || destinationButton(N)->text().isEmpty()) {
        // Nothing is asked: a folder prompt with no folder name would only puzzle.
        report.result = SendReport::Result::Undefined;
        report.message = QString::fromLatin1(kUndefinedDestinationText);
        qCDebug(lcSend).noquote() << "destination" << N << "is not defined: nothing sent";
        return report;
    }
    const store::RegIniFile ini;
    const Destination destination = readDestination(ini, PageKey, N);
    const QString& source = report.source;
    // The same unchanged file copied to the same destination once before: asked first. Whether
    // the destination copies is read only when the journal knows such a copy.
    if (!source.isEmpty() &&
        !confirmCopyAgain(source, JoinableFolder(destination.folder) + destination.prefix, [&] {
            return ini.ReadInteger(PageKey, store::ValueName(store::kAction, N), store::kSortDefaultAction) !=
                   0;
        })) {
        report.result = SendReport::Result::Declined;
        qCDebug(lcSend).noquote() << source << "not copied again to destination" << N;
        return report;
    }
    Sorter sorter(askMakeFolder(*this));
    SendJournal sendJournal(journalForSends(), destination);
    prepare(*this, sorter, ini, sendJournal);
    SendOutcome sent;
    try {
        sent = sorter.send(destination, source, readIsMove(ini, PageKey, N));
    } catch (...) {
        try {
            throw;
        } catch (const std::exception& error) {
            qCWarning(lcSend).noquote()
                << source << "was not sent to destination" << N << ":" << error.what();
        } catch (...) {
        }
        // A file that vanished since it was listed: the list shows the folder as it is now.
        if (!source.isEmpty() && !platform::NameTaken(source)) {
            const int index = FileListBox->ItemIndex();
            FileListBox->Update();
            FileListBox->setItemIndex(std::min(index, FileListBox->count() - 1));
            FileListBoxClick();
        }
        throw;
    }
    if (sent.files.isEmpty()) {
        if (source.isEmpty()) {
            report.result = SendReport::Result::NothingSelected;
            report.message = QString::fromLatin1(kNothingToSendText);
            setStatusText(report.message);
        } else {
            report.result = SendReport::Result::Declined;
        }
        qCDebug(lcSend).noquote() << (source.isEmpty() ? QStringLiteral("no file selected") : source)
                                  << "not sent to destination" << N;
        return report;
    }
    // A record that cannot be written is told once the list shows what the send did.
    std::exception_ptr unrecorded;
    try {
        if (const QList<journal::Operation> recorded = sendJournal.record(sent); !recorded.isEmpty()) {
            report.message = SendStatusText(recorded);
            setStatusText(report.message);
        }
    } catch (...) {
        unrecorded = std::current_exception();
    }
    FLastSend = sent;
    report.target = sent.files.first().target;
    for (qsizetype i = 1; i < sent.files.size(); ++i)
        report.companions << QFileInfo(sent.files.at(i).target).suffix().toUpper();
    // A move that kept its source (its failure is raised below) leaves the file listed, as a copy does.
    report.result = sent.result == SendResult::Moved ? SendReport::Result::Moved : SendReport::Result::Copied;
    qCDebug(lcSend).noquote() << source << (sent.files.first().moved ? "moved to" : "copied to")
                              << report.target
                              << (report.companions.isEmpty() ? QString()
                                                              : "+ " + report.companions.join(", "));
    reportSent(*this, sent);
    if (sent.result == SendResult::Moved || sent.result == SendResult::SourceKept) {
        // The moved names leave the list in memory, and the selection goes to the first file from
        // the sent one on that is still listed: the one that now holds the moved file's place
        // (companions listed before it went too). The folder is read again on a worker, to
        // catch what others changed, without making the send wait for a large folder.
        QStringList gone;
        for (const PlacedFile& file : sent.files)
            if (file.moved && QFileInfo(file.source).path() == FileListBox->Directory())
                gone << QFileInfo(file.source).fileName();
        FileListBox->removeNames(gone);
        FileListBox->UpdateInBackground();
        // The last file gone: the preview shows nothing, also behind the full view.
        if (FileListBox->ItemIndex() < 0)
            clearPreview();
        FileListBoxClick();
    }
    sent.raiseFailure();
    if (unrecorded)
        std::rethrow_exception(unrecorded);
    return report;
}

SendReport TfmMain::sendFileTo(int index, int N) {
    FileListBox->setItemIndex(index);
    return sendTo(N);
}

void TfmMain::Action(int N) {
    // The main window says in a box what the full view says on its band.
    const SendReport report = sendTo(N);
    if (report.result == SendReport::Result::Undefined)
        messages().ShowMessage(report.message);
}

void TfmMain::ButtonMouseUp(QPushButton* Sender, Qt::MouseButton Button) {
    const int tag = Sender->property("tag").toInt();
    // Whatever the click leads to (a send, a prompt, a message, the dialog), the keyboard goes
    // back to the file list afterwards, where digits and arrows work.
    struct Refocus {
        TfmMain* form;
        ~Refocus() { form->focusFileList(); }
    } refocus{this};
    if (Button == Qt::LeftButton) {
        if (!cbSame->isChecked()) {
            Action(tag);
        } else if (Sender->text().isEmpty()) {
            messages().ShowMessage(QString::fromLatin1(kUndefinedDestinationText));
        } else {
            clearFailure();
            sendAllFiles(*this, tag);
        }
    } else if (Button == Qt::RightButton) {
        if (OnDefineButton)
            OnDefineButton(tag);
    }
}

void TfmMain::Touche(QObject*, QChar Key) {
    // Only the characters "0" to "9"; "0" is the tenth button, as the group's caption says.
    if (Key < QLatin1Char('0') || Key > QLatin1Char('9'))
        return;
    const int digit = Key.unicode() - '0';
    Action(digit == 0 ? 10 : digit);
}

void TfmMain::cbSameClick() {
    if (cbSame->isChecked())
        messages().ShowMessage(QStringLiteral(
            "If is checked, all the files will be converts when you click on a destination button"));
}

} // namespace quillo
