#include "app/main.h"

#include "app/journalsend.h"
#include "app/sorting.h"
#include "journal/journal.h"
#include "platform/fileidentity.h"
#include "platform/filelist.h"
#include "platform/filesvc.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>

#include <exception>
#include <optional>

namespace quillo {

namespace {

// Destination N as the store holds it now, with the sort action's defaults.
Destination readDestination(const store::RegIniFile& ini, int N) {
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
Sorter::IsMove readIsMove(const store::RegIniFile& ini, int N) {
    return [&ini, N] {
        return ini.ReadInteger(PageKey, store::ValueName(store::kAction, N), store::kSortDefaultAction) == 0;
    };
}

bool askMakeFolder(const QString& folder) {
    return platform::messages().ConfirmYesNo(FolderPromptText(folder));
}

// The sorter of one action, as the store and the window's hooks set it up.
void prepare(TfmMain& form, Sorter& sorter, const store::RegIniFile& ini, SendJournal& journal) {
    sorter.companions = ini.ReadInteger(store::BaseKey(), store::kCompanions, store::kDefaultCompanions) != 0;
    journal.attach(sorter);
    if (form.OnPrepareSorter)
        form.OnPrepareSorter(sorter);
}

void report(TfmMain& form, const SendOutcome& outcome) {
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
    const Destination destination = readDestination(ini, N);
    Sorter sorter(askMakeFolder);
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
            sources, destination, readIsMove(ini, N),
            [&](int done, int, const QString& source) {
                if (!progress)
                    progress.emplace(&form, int(sources.size()));
                return progress->step(done, QFileInfo(source).fileName());
            },
            [&](const Sorter::BatchPlan& plan) {
                return platform::messages().ConfirmYesNo(BatchQuestionText(plan, destination.folder));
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
        report(form, outcome);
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

void TfmMain::Action(int N) {
    // Nothing sent until the sorter says otherwise (a declined prompt, an error).
    FLastSend = {};
    retryPagesIfPending();
    const store::RegIniFile ini;
    const Destination destination = readDestination(ini, N);
    const QString source = selectedFilePath();
    // The same unchanged file copied to the same destination once before: asked first. Whether
    // the destination copies is read only when the journal knows such a copy.
    if (!source.isEmpty() &&
        !confirmCopyAgain(source, JoinableFolder(destination.folder) + destination.prefix, [&] {
            return ini.ReadInteger(PageKey, store::ValueName(store::kAction, N), store::kSortDefaultAction) !=
                   0;
        }))
        return;
    Sorter sorter(askMakeFolder);
    SendJournal sendJournal(journalForSends(), destination);
    prepare(*this, sorter, ini, sendJournal);
    SendOutcome sent;
    try {
        sent = sorter.send(destination, source, readIsMove(ini, N));
    } catch (...) {
        // A file that vanished since it was listed: the list shows the folder as it is now.
        if (!source.isEmpty() && !platform::NameTaken(source)) {
            const int index = FileListBox->ItemIndex();
            FileListBox->Update();
            FileListBox->setItemIndex(std::min(index, FileListBox->count() - 1));
            FileListBoxClick();
        }
        throw;
    }
    // A record that cannot be written is told once the list shows what the send did.
    std::exception_ptr unrecorded;
    try {
        if (const QList<journal::Operation> recorded = sendJournal.record(sent); !recorded.isEmpty())
            setStatusText(SendStatusText(recorded));
    } catch (...) {
        unrecorded = std::current_exception();
    }
    FLastSend = sent;
    report(*this, sent);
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
        FileListBoxClick();
    }
    sent.raiseFailure();
    if (unrecorded)
        std::rethrow_exception(unrecorded);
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
        if (Sender->text().isEmpty()) {
            platform::messages().ShowMessage(QStringLiteral("Use the right mouse button to define action !"));
            return;
        }
        if (cbSame->isChecked())
            sendAllFiles(*this, tag);
        else
            Action(tag);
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
    const int N = digit == 0 ? 10 : digit;
    // An undefined destination says so, as its button does, instead of asking to make a folder
    // with no name.
    if (destinationButton(N)->text().isEmpty()) {
        platform::messages().ShowMessage(QStringLiteral("Use the right mouse button to define action !"));
        return;
    }
    Action(N);
}

void TfmMain::cbSameClick() {
    if (cbSame->isChecked())
        platform::messages().ShowMessage(QStringLiteral(
            "If is checked, all the files will be converts when you click on a destination button"));
}

} // namespace quillo
