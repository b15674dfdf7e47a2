// The journal in the main window: every send written down, undo and redo, the trash, the history
// window and the status line.
#include "app/history.h"
#include "app/journalsend.h"
#include "app/main.h"
#include "app/namememory.h"
#include "journal/describe.h"
#include "journal/reconcile.h"
#include "journal/trash.h"
#include "journal/undo.h"
#include "platform/answering.h"
#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/filesvc.h"
#include "platform/folderlist.h"
#include "platform/messages.h"
#include "store/reginifile.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QThread>

namespace quillo {

namespace {

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// A send that is done but could not be written to the history, and so cannot be undone.
journal::JournalError notRecorded(const QList<journal::Operation>& operations, const std::exception& error) {
    return journal::JournalError(
        QStringLiteral("%1 was sent to %2, but the send could not be written to the history, so it cannot be "
                       "undone: %3")
            .arg(nameOf(operations.value(0).source), operations.value(0).target,
                 QString::fromUtf8(error.what()))
            .toStdString());
}

// How long a send waits for a history file that another program holds.
constexpr int kJournalWaitMs = 15000;

// The search gives up after this many taken numbers.
constexpr qint64 kMaxRedoSearch = 1000000;

} // namespace

journal::Operation PlacedOperation(journal::OpKind kind, const QString& source,
                                   const platform::FileIdentity& original, const QString& target) {
    journal::Operation op;
    op.kind = kind;
    op.source = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    op.target = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    op.original = original;
    op.placed = platform::identityOfName(target).value_or(original);
    return op;
}

journal::Naming NamingOf(const Destination& destination) {
    journal::Naming naming;
    naming.folder = destination.folder;
    naming.prefix = destination.prefix;
    naming.width = destination.width;
    naming.start = destination.start;
    return naming;
}

std::optional<QStringList> FreeNamesFor(const journal::Send& send) {
    const journal::Naming& naming = send.naming;
    if (naming.folder.isEmpty() || send.operations.isEmpty())
        return std::nullopt;
    Destination destination;
    destination.folder = naming.folder;
    destination.prefix = naming.prefix;
    destination.width = naming.width;
    destination.start = naming.start;
    const QString folder = JoinableFolder(destination.folder);
    const auto namesAt = [&](const QString& stem) {
        QStringList names;
        for (const journal::Operation& op : send.operations) {
            const QString name = stem + MemberExtension(op.source);
            if (platform::NameTaken(name))
                return QStringList();
            names << QDir::cleanPath(QFileInfo(name).absoluteFilePath());
        }
        return names;
    };
    // The sort worker's own search, as a send now would name the file; its companions take the
    // same number.
    const QStringList predicted = Sorter({}).predictTargets(destination, {send.operations.first().source});
    if (predicted.size() == 1) {
        const QString extension = MemberExtension(send.operations.first().source);
        if (predicted.first().endsWith(extension)) {
            const QStringList names = namesAt(predicted.first().chopped(extension.size()));
            if (!names.isEmpty())
                return names;
        }
    }
    // The group in the folder differs from the one sent: the first number free for all of it.
    // A number is free only where no file of the folder has that base name, whatever its
    // extension, as for a send (the folder read once; a pattern it cannot take is checked name by
    // name).
    const std::optional<TakenNumbers> taken =
        TakenNumbers::scan(folder, naming.prefix, naming.width, naming.start);
    for (qint64 n = naming.start; n < qint64(naming.start) + kMaxRedoSearch; ++n) {
        if (taken && taken->taken(n))
            continue;
        const QString stem = CandidateName(folder, naming.prefix, n, naming.width, QString());
        if (!taken && TakenNumbers::stemTaken(QFileInfo(stem).path(), QFileInfo(stem).fileName()))
            continue;
        const QStringList names = namesAt(stem);
        if (!names.isEmpty())
            return names;
    }
    return std::nullopt;
}

QString SendStatusText(const QList<journal::Operation>& operations) {
    if (operations.isEmpty())
        return {};
    const journal::Operation& first = operations.first();
    return QStringLiteral("%1 → %2 (%3) · Ctrl+Z undoes")
        .arg(journal::sentFiles(operations), journal::sentTo(first), journal::howSent(first.kind));
}

SendJournal::SendJournal(std::function<journal::Journal&()> journal, const Destination& destination)
    : FJournal(std::move(journal)), FNaming(NamingOf(destination)) {}

SendJournal::~SendJournal() {
    if (!FInBatch)
        return;
    try {
        endBatch();
    } catch (const std::exception& error) {
        qWarning("%s", error.what());
    }
}

void SendJournal::beginBatch() {
    if (FJournal)
        FJournal().beginBatch();
    FInBatch = true;
}

void SendJournal::endBatch() {
    FInBatch = false;
    if (FJournal)
        FJournal().endBatch();
}

void SendJournal::attach(Sorter& sorter) {
    if (!FJournal)
        return;
    sorter.steps.begin = [this](const QStringList& sources, const QStringList& targets, bool move) {
        endStep();
        QList<journal::StepFile> files;
        for (qsizetype i = 0; i < sources.size(); ++i)
            files << journal::StepFile{
                QDir::cleanPath(QFileInfo(sources.at(i)).absoluteFilePath()),
                QDir::cleanPath(QFileInfo(targets.at(i)).absoluteFilePath()),
                platform::identityOfName(sources.at(i)).value_or(platform::FileIdentity{})};
        FStep = FJournal().beginStep(journal::StepKind::Send, files, FNaming, move);
    };
    sorter.steps.moving = [this] {
        if (FStep)
            FJournal().setStepMove(FStep);
    };
    sorter.steps.abandon = [this] { endStep(); };
}

QList<journal::Operation> SendJournal::record(const SendOutcome& outcome) {
    QList<journal::Operation> operations;
    if (outcome.files.isEmpty()) {
        endStep();
        return operations;
    }
    for (const PlacedFile& file : outcome.files) {
        // The sorter's paths are absolute and its identity is the file's at its new name.
        journal::Operation op;
        op.kind = file.moved ? journal::OpKind::Move : journal::OpKind::Copy;
        op.source = QDir::cleanPath(file.source);
        op.target = QDir::cleanPath(file.target);
        op.placed = file.identity;
        // A copy's source is still there, as it was copied.
        op.original =
            file.moved ? file.identity : platform::identityOfName(file.source).value_or(file.identity);
        operations << op;
    }
    // The step ends in the record's own transaction: a kill leaves one or the other, never both.
    QList<std::int64_t> steps;
    if (FStep)
        steps << FStep;
    FStep = 0;
    try {
        if (FJournal && FInBatch)
            FJournal().recordLater(operations, FNaming, steps);
        else if (FJournal)
            FJournal().record(operations, FNaming, steps);
    } catch (const std::exception& error) {
        // The file is where it was sent; only its record is missing (the step left behind is
        // settled at the next start).
        throw notRecorded(operations, error);
    }
    FTargets << outcome.files.first().target;
    FMoved = outcome.files.first().moved;
    return operations;
}

QString SendJournal::batchStatusText() const {
    if (FTargets.isEmpty())
        return {};
    return QStringLiteral("%1 files → %2 … %3 (%4) · Ctrl+Z undoes")
        .arg(FTargets.size())
        .arg(FTargets.first(), QFileInfo(FTargets.last()).fileName(),
             FMoved ? QStringLiteral("moved") : QStringLiteral("copied"));
}

void SendJournal::endStep() {
    if (!FStep)
        return;
    const std::int64_t step = FStep;
    FStep = 0;
    FJournal().endStep(step);
}

std::function<journal::Journal&()> TfmMain::journalForSends() {
    if (FUnjournalledSends)
        return {};
    return [this]() -> journal::Journal& { return journal(); };
}

journal::Journal& TfmMain::journal() {
    if (!FJournal) {
        FJournal = std::make_unique<journal::Journal>(folderOf(store::defaultStoreFileName()));
        // Held by another program: the send waits for it a while, and the window keeps painting
        // meanwhile (keys and clicks wait too); past the wait, nothing is sent.
        FJournal->setBusyTimeout(kJournalWaitMs);
        FJournal->whileWaiting = [this](int waitedMs) {
            if (QThread::currentThread() != thread())
                return;
            platform::answerWhileWaiting();
            // Said again after what the events meanwhile showed there (a preview's error, say).
            const QString waiting =
                QStringLiteral("Waiting for the history file %1: another program holds it.")
                    .arg(FJournal->fileName());
            if (waitedMs == 0 || lbStatus->toolTip() != waiting)
                setStatusText(waiting);
        };
        FJournal->whenGone = [this](const QString& message) { messages().ShowMessage(message); };
    }
    return *FJournal;
}

void TfmMain::journalSend(const QList<journal::Operation>& operations, const journal::Naming& naming,
                          bool say) {
    try {
        journal().record(operations, naming);
    } catch (const std::exception& error) {
        // The file is where it was sent; only its record is missing.
        throw notRecorded(operations, error);
    }
    if (say)
        setStatusText(SendStatusText(operations));
}

bool TfmMain::confirmCopyAgain(const QString& source, const QString& folderAndPrefix,
                               const std::function<bool()>& copies) {
    const std::optional<platform::FileIdentity> now = platform::identityOfName(source);
    if (!now)
        return true;
    // The folder the new names land in (a prefix may hold a subfolder, a folder may lack its "/").
    const QString folder = folderOf(folderAndPrefix + QStringLiteral("x"));
    const QString absolute = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    for (const journal::Send& send : journal().copiesOf(absolute)) {
        for (const journal::Operation& op : send.operations) {
            if (op.kind != journal::OpKind::Copy || op.source != absolute || folderOf(op.target) != folder ||
                !now->sameContentAs(op.original) || !platform::NameTaken(op.target))
                continue;
            if (!copies())
                return true;
            const bool again =
                messages().ConfirmYesNo(QStringLiteral("%1 was already copied to %2 as %3. Copy it again?")
                                            .arg(nameOf(source), folder, nameOf(op.target)));
            focusFileList();
            return again;
        }
    }
    return true;
}

ActionOutcome TfmMain::showUndoOutcome(const journal::UndoOutcome& outcome) {
    const ActionOutcome said = sayUndoOutcome(outcome);
    if (!outcome.done)
        return said;
    if (!outcome.restored.isEmpty()) {
        // Back in its folder: the list shows it, selected, and the preview too.
        const QString restored = outcome.restored.first();
        const QString folder = folderOf(restored);
        if (QDir::cleanPath(FileListBox->Directory()) != folder)
            DirectoryListBox1->setDirectory(folder);
        else
            FileListBox->Update();
        FileListBox->setItemIndex(int(FileListBox->Items().indexOf(nameOf(restored))));
        FileListBoxClick();
        return said;
    }
    // A redo may have taken a listed file away, an undone copy changes nothing listed.
    const int index = FileListBox->ItemIndex();
    FileListBox->Update();
    FileListBox->setItemIndex(index);
    FileListBoxClick();
    return said;
}

ActionOutcome TfmMain::undoLast() {
    journal::UndoEngine engine(journal());
    engine.freeNames = FreeNamesFor;
    const ActionOutcome outcome = showUndoOutcome(engine.undoLast());
    // A mark taken back or made again: the rows and the filter read the marks anew.
    if (outcome.result == ActionOutcome::Result::Done)
        scanFolderMarks();
    if (auto* history = qobject_cast<THistory*>(FHistory))
        history->reload();
    return outcome;
}

ActionOutcome TfmMain::redoLast() {
    journal::UndoEngine engine(journal());
    engine.freeNames = FreeNamesFor;
    const ActionOutcome outcome = showUndoOutcome(engine.redoLast());
    // A mark taken back or made again: the rows and the filter read the marks anew.
    if (outcome.result == ActionOutcome::Result::Done)
        scanFolderMarks();
    if (auto* history = qobject_cast<THistory*>(FHistory))
        history->reload();
    return outcome;
}

void TfmMain::undoSends(const QList<std::int64_t>& sendIds) {
    journal::UndoEngine engine(journal());
    engine.freeNames = FreeNamesFor;
    if (showUndoOutcome(engine.undoSends(sendIds)).result == ActionOutcome::Result::Done)
        scanFolderMarks();
    if (auto* history = qobject_cast<THistory*>(FHistory))
        history->reload();
}

ActionOutcome TfmMain::trashSelected() {
    return trashFile(selectedFilePath());
}

ActionOutcome TfmMain::trashFile(const QString& path) {
    if (path.isEmpty()) {
        setStatusText(QStringLiteral("No file is selected."));
        return {ActionOutcome::Result::Nothing, QStringLiteral("No file is selected.")};
    }
    const std::optional<platform::FileIdentity> original = platform::identityOfName(path);
    if (!original)
        throw platform::FileError(
            QStringLiteral("%1 cannot be moved to the trash: it is not there.").arg(path));
    // No file goes to the trash unjournalled: the journal is opened first.
    journal();
    const QString inTrash = journal::MoveToTrash(path);
    const QList<journal::Operation> operations{
        PlacedOperation(journal::OpKind::Trash, path, *original, inTrash)};
    journalSend(operations, {});
    qCDebug(lcSend).noquote() << path << "moved to the trash as" << inTrash;
    if (folderOf(path) == QDir::cleanPath(FileListBox->Directory())) {
        // As after a move: the place of the file now holds the one after it.
        const int index = FileListBox->ItemIndex();
        FileListBox->Update();
        FileListBox->setItemIndex(index);
        FileListBoxClick();
    }
    return {ActionOutcome::Result::Done, SendStatusText(operations)};
}

void TfmMain::showHistory() {
    if (!FHistory) {
        auto* history = new THistory(this);
        history->journal = [this]() -> journal::Journal& { return journal(); };
        history->undoSends = [this](const QList<std::int64_t>& ids) { undoSends(ids); };
        FHistory = history;
    }
    auto* history = static_cast<THistory*>(FHistory);
    history->reload();
    history->show();
    history->raise();
    history->activateWindow();
}

void TfmMain::reconcileJournal() {
    // No journal yet, nothing to settle: the file is made by the first send, not by a start.
    if (!FJournal &&
        !QFileInfo::exists(journal::Journal::fileNameIn(folderOf(store::defaultStoreFileName()))))
        return;
    const QStringList settled = journal::Reconcile(journal());
    if (settled.isEmpty())
        return;
    FileListBox->Update();
    setStatusText(settled.last(), true);
    messages().ShowMessage(settled.join(QStringLiteral("\n\n")));
    focusFileList();
}

void TfmMain::focusFileList() {
    FileListBox->setFocus(Qt::OtherFocusReason);
}

} // namespace quillo
