#include "app/main.h"

#include "app/sorting.h"
#include "platform/filelist.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>

#include <exception>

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

// "All in the same destination": every listed file, in list order, goes to destination N; a
// move empties the list file by file, a copy handles each file once. The list is re-read once,
// at the end, and the preview brought up to date once, for the file left selected.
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
    // moves once the first file is in place.
    const store::RegIniFile ini;
    const Destination destination = readDestination(ini, N);
    Sorter sorter(askMakeFolder);
    Sorter::BatchResult result;
    std::exception_ptr failure;
    form.FBatchRunning = true;
    {
        platform::BatchProgress progress(&form, int(sources.size()));
        try {
            result = sorter.sendAll(sources, destination, readIsMove(ini, N),
                                    [&](int done, int, const QString& source) {
                                        return progress.step(done, QFileInfo(source).fileName());
                                    });
        } catch (...) {
            // Not handled here: the error box shows it once the list shows what was done.
            failure = std::current_exception();
        }
    }
    form.FBatchRunning = false;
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
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void TfmMain::Action(int N) {
    // Nothing sent until the sorter says otherwise (a declined prompt, an error).
    FLastSendResult = SendResult::NotSent;
    FLastSendTarget.clear();
    const store::RegIniFile ini;
    const Destination destination = readDestination(ini, N);
    const QString source = selectedFilePath();
    Sorter sorter(askMakeFolder);
    const SendResult sent = sorter.send(destination, source, readIsMove(ini, N));
    FLastSendResult = sent;
    FLastSendTarget = sorter.lastTarget();
    if (sent != SendResult::Moved && sent != SendResult::SourceKept)
        return;
    // The moved file's place now holds the one after it (or nothing, after the last). The list
    // loses the moved name in memory; the folder is read again on a worker, to catch what others
    // changed, without making the send wait for a large folder.
    const int index = FileListBox->ItemIndex();
    if (sent == SendResult::Moved)
        FileListBox->removeItem(index);
    FileListBox->UpdateInBackground();
    FileListBox->setItemIndex(index);
    FileListBoxClick();
}

void TfmMain::ButtonMouseUp(QPushButton* Sender, Qt::MouseButton Button) {
    const int tag = Sender->property("tag").toInt();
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
    Action(digit == 0 ? 10 : digit);
}

void TfmMain::cbSameClick() {
    if (cbSame->isChecked())
        platform::messages().ShowMessage(QStringLiteral(
            "If is checked, all the files will be converts when you click on a destination button"));
}

} // namespace quillo
