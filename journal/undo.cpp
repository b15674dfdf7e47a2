#include "journal/undo.h"

#include "journal/describe.h"
#include "journal/rewrite.h"
#include "journal/trash.h"
#include "platform/filesvc.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillo::journal {

Q_DECLARE_LOGGING_CATEGORY(lcJournal)

using platform::FileIdentity;
using platform::FileResult;

namespace {

// The message of an undo or redo of several sends that stopped at failure after done of them.
QString failedPartWay(const QString& failure, qsizetype done, qsizetype total, const char* how) {
    // A failure on the third of five sends adds "(2 of 5 sends were undone.)"; with none done, the
    // failure speaks for itself.
    if (done == 0)
        return failure;
    return QStringLiteral("%1 (%2 of %3 sends were %4.)")
        .arg(failure)
        .arg(done)
        .arg(total)
        .arg(QLatin1String(how));
}

// Works on the path's text, so it also names a folder that is gone, as the refusals need.
QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A moved file found back at its source, the very file placed (an undo cut off between the
// rename back and its record): there is nothing left to do for it.
// Settling an undo cut off, a file moved back across file systems is another file with the same
// size and time.
bool alreadyBack(const Operation& op, bool resuming = false) {
    if (op.kind == OpKind::Copy || platform::NameTaken(op.target))
        return false;
    const std::optional<FileIdentity> atSource = platform::identityOfName(op.source);
    if (resuming && atSource && atSource->size == op.placed.size && atSource->mtimeNs == op.placed.mtimeNs)
        return true;
    return atSource && atSource->sameContentAs(op.placed);
}

// A file found at its new name and gone from its old one, the very file (a redo cut off between
// the move and its record).
bool alreadySent(const Operation& op) {
    if (op.kind == OpKind::Trash || platform::NameTaken(op.source))
        return false;
    const std::optional<FileIdentity> atTarget = platform::identityOfName(op.target);
    // A copy to another file system is another file, with the same size and time.
    return atTarget && atTarget->size == op.original.size && atTarget->mtimeNs == op.original.mtimeNs;
}

// What stands in the way of bringing a placed file back to its source, or nothing.
std::optional<QString> undoRefusal(const Operation& op, bool resuming) {
    if (op.kind == OpKind::Rewrite)
        return rewriteUndoRefusal(op, resuming);
    if (alreadyBack(op, resuming))
        return std::nullopt;
    // An undo cut off after it deleted the copy.
    if (resuming && op.kind == OpKind::Copy && !platform::NameTaken(op.target))
        return std::nullopt;
    const QString name = nameOf(op.source);
    const std::optional<FileIdentity> now = platform::identityOfName(op.target);
    if (!now)
        return QStringLiteral("Cannot undo: %1 is no longer at %2.").arg(name, op.target);
    if (op.kind == OpKind::Copy) {
        if (!now->sameContentAs(op.placed))
            return QStringLiteral("Cannot undo: %1 was changed since it was copied there; it is kept.")
                .arg(op.target);
        // Without its original, as it was when copied (the same file, unchanged), the copy may be
        // the only one.
        const std::optional<FileIdentity> source = platform::identityOfName(op.source);
        if (!source || !source->sameContentAs(op.original))
            return QStringLiteral(
                       "Cannot undo: the original %1 is gone or changed, so %2 may be its only copy; "
                       "it is kept.")
                .arg(op.source, op.target);
        return std::nullopt;
    }
    if (!now->sameFileAs(op.placed))
        return QStringLiteral("Cannot undo: the file at %1 is no longer the one Quillo put there.")
            .arg(op.target);
    if (!now->sameContentAs(op.placed))
        return QStringLiteral("Cannot undo: %1 was changed since it was put there.").arg(op.target);
    if (!platform::DirectoryExists(folderOf(op.source)))
        return QStringLiteral("Cannot undo: the folder %1 is gone.").arg(folderOf(op.source));
    if (platform::NameTaken(op.source))
        return QStringLiteral("Cannot undo: the original name %1 is taken now.").arg(op.source);
    return std::nullopt;
}

// What stands in the way of sending the file again, or nothing.
std::optional<QString> redoRefusal(const Operation& op, bool resuming) {
    if (op.kind == OpKind::Rewrite)
        return rewriteRedoRefusal(op, resuming);
    if (resuming && alreadySent(op))
        return std::nullopt;
    const QString name = nameOf(op.source);
    const std::optional<FileIdentity> now = platform::identityOfName(op.source);
    if (!now)
        return QStringLiteral("Cannot redo: %1 is no longer in %2.").arg(name, folderOf(op.source));
    if (!now->sameContentAs(op.original))
        return QStringLiteral("Cannot redo: %1 was changed since the undo.").arg(op.source);
    if (op.kind != OpKind::Trash && !platform::DirectoryExists(folderOf(op.target)))
        return QStringLiteral("Cannot redo: the folder %1 is gone.").arg(folderOf(op.target));
    return std::nullopt;
}

// A move of one file of a step (whose files the journal knows before the first is touched).
FileResult moveFile(const QString& from, const QString& to, const platform::PublishOptions& publishing) {
    const FileResult result = platform::MoveFileNoReplace(from, to, {}, publishing);
    if (result == FileResult::SourceKept || result == FileResult::Changed) {
        // Arrived, but the old name stays (it could not go, or it holds a changed file now): the
        // fresh copy goes again, and the file stays where it was.
        if (const std::optional<FileIdentity> copy = platform::identityOfName(to))
            platform::RemoveIfUnchanged(to, *copy);
    }
    return result;
}

// Prefers the error kept in the result, since later calls may have changed errno; errno serves
// only when that is 0.
QString reasonOf(const FileResult& result) {
    return result.error ? QString::fromLocal8Bit(std::strerror(result.error)) : systemReason();
}

QString describeFailure(const char* verb, const QString& from, const QString& to, const FileResult& result) {
    const QLatin1String what(verb);
    switch (result.kind) {
    case FileResult::NameTaken:
        return QStringLiteral("Cannot %1: the name %2 was taken meanwhile.").arg(what, to);
    case FileResult::Changed:
        return QStringLiteral("Cannot %1: %2 was changed while it was being moved; it stays there.")
            .arg(what, from);
    case FileResult::SourceKept:
        return QStringLiteral("Cannot %1: %2 could not be removed after its copy: %3; it stays there.")
            .arg(what, from, reasonOf(result));
    default:
        return QStringLiteral("Cannot %1: %2 could not be moved to %3: %4.")
            .arg(what, from, to, reasonOf(result));
    }
}

// Undoes one operation; the message on failure, nothing when done.
std::optional<QString> undoOne(Operation& op, bool resuming, const platform::PublishOptions& publishing) {
    if (op.kind == OpKind::Rewrite)
        return undoRewrite(op, resuming);
    if (op.kind == OpKind::Copy) {
        if (resuming && !platform::NameTaken(op.target))
            return std::nullopt;
        // Checked once more right before the delete.
        const std::optional<FileIdentity> now = platform::identityOfName(op.target);
        if (!now || !now->sameContentAs(op.placed))
            return QStringLiteral("Cannot undo: %1 was changed since it was copied there; it is kept.")
                .arg(op.target);
        // Only while the name still holds that very file, unchanged since it was looked at.
        const FileResult removed = platform::RemoveIfUnchanged(op.target, *now);
        if (removed == FileResult::Changed)
            return QStringLiteral("Cannot undo: %1 was changed since it was copied there; it is kept.")
                .arg(op.target);
        if (removed != FileResult::Done)
            return QStringLiteral("Cannot undo: the copy %1 could not be deleted: %2.")
                .arg(op.target, reasonOf(removed));
        return std::nullopt;
    }
    if (!alreadyBack(op, resuming)) {
        const FileResult moved = moveFile(op.target, op.source, publishing);
        if (moved != FileResult::Done)
            return describeFailure("undo", op.target, op.source, moved);
    }
    if (const std::optional<FileIdentity> back = platform::identityOfName(op.source))
        op.original = *back;
    if (op.kind == OpKind::Trash) {
        const QString info = TrashInfoOf(op.target);
        if (!info.isEmpty())
            platform::DeleteFile(info);
    }
    return std::nullopt;
}

// Sends one operation again to op.target; the message on failure, nothing when done.
std::optional<QString> redoOne(Operation& op, bool resuming, const platform::PublishOptions& publishing) {
    if (op.kind == OpKind::Rewrite)
        return redoRewrite(op, resuming);
    if (resuming && alreadySent(op)) {
        op.placed = platform::identityOfName(op.target).value_or(op.placed);
        return std::nullopt;
    }
    if (op.kind == OpKind::Trash) {
        try {
            op.target = MoveToTrash(op.source);
        } catch (const std::exception& error) {
            return QStringLiteral("Cannot redo: %1").arg(QString::fromUtf8(error.what()));
        }
    } else if (op.kind == OpKind::Copy) {
        const FileResult copied =
            platform::CopyFileNoReplace(op.source, op.target, platform::Flush::No, nullptr, publishing);
        if (copied == FileResult::NameTaken)
            return QStringLiteral("Cannot redo: the name %1 was taken meanwhile.").arg(op.target);
        if (copied != FileResult::Done)
            return QStringLiteral("Cannot redo: %1 could not be copied to %2: %3.")
                .arg(op.source, op.target, reasonOf(copied));
    } else {
        const FileResult moved = moveFile(op.source, op.target, publishing);
        if (moved != FileResult::Done)
            return describeFailure("redo", op.source, op.target, moved);
    }
    if (const std::optional<FileIdentity> placed = platform::identityOfName(op.target))
        op.placed = *placed;
    return std::nullopt;
}

// The files of a send as its undo (back from target to source) or its redo moves them.
QList<StepFile> stepFiles(const QList<Operation>& ops, bool undo) {
    QList<StepFile> files;
    for (const Operation& op : ops)
        files << (undo ? StepFile{op.target, op.source, op.placed}
                       : StepFile{op.source, op.target, op.original});
    return files;
}

const char* const kSkipped = " It is skipped: the next Ctrl+Z goes on to the send before it.";
const char* const kRedoSkipped = " It is skipped: the next redo goes on to the one before it.";

} // namespace

// Keeps a reference, so the journal must outlive the engine.
UndoEngine::UndoEngine(Journal& journal) : FJournal(journal) {}

UndoOutcome UndoEngine::undoLast() {
    const std::optional<std::int64_t> batch = FJournal.lastUndoableBatch();
    if (!batch)
        return {false, QStringLiteral("Nothing to undo."), {}};
    QList<Send> sends = FJournal.batch(*batch);
    sends.removeIf([](const Send& s) { return s.undone || s.skipped; });
    return undo(sends);
}

UndoOutcome UndoEngine::redoLast() {
    const std::optional<std::int64_t> batch = FJournal.lastRedoableBatch();
    if (!batch)
        return {false, QStringLiteral("Nothing to redo."), {}};
    QList<Send> sends = FJournal.batch(*batch);
    sends.removeIf([](const Send& s) { return !s.undone; });
    return redo(sends);
}

UndoOutcome UndoEngine::undoSends(const QList<std::int64_t>& sendIds) {
    UndoOutcome total;
    QStringList messages;
    QList<std::int64_t> ids = sendIds;
    // Ids 3, 7, 5 are taken as 7, 5, 3, so a later send is out of the way before an earlier one
    // goes back.
    std::sort(ids.begin(), ids.end(), std::greater<>());
    for (const std::int64_t id : ids) {
        const std::optional<Send> send = FJournal.send(id);
        // An id the journal does not know, or one undone already, is skipped without a message; a
        // repeated id ends here once its first round succeeded.
        if (!send || send->undone)
            continue;
        // One call per send, so a refusal stops only that send and the others still run.
        const UndoOutcome one = undo({*send});
        total.done = total.done || one.done;
        total.restored += one.restored;
        messages << one.message;
    }
    total.message =
        messages.isEmpty() ? QStringLiteral("Nothing to undo.") : messages.join(QLatin1Char('\n'));
    return total;
}

UndoOutcome UndoEngine::redoSends(const QList<std::int64_t>& sendIds) {
    UndoOutcome total;
    QStringList messages;
    QList<std::int64_t> ids = sendIds;
    std::sort(ids.begin(), ids.end());
    for (const std::int64_t id : ids) {
        const std::optional<Send> send = FJournal.send(id);
        if (!send || !send->undone)
            continue;
        const UndoOutcome one = redo({*send});
        total.done = total.done || one.done;
        messages << one.message;
    }
    total.message =
        messages.isEmpty() ? QStringLiteral("Nothing to redo.") : messages.join(QLatin1Char('\n'));
    return total;
}

UndoOutcome UndoEngine::finishUndo(const Send& send) {
    FResuming = true;
    UndoOutcome outcome = undo({send});
    FResuming = false;
    return outcome;
}

UndoOutcome UndoEngine::finishRedo(const Send& send) {
    FResuming = true;
    UndoOutcome outcome = redo({send});
    FResuming = false;
    return outcome;
}

UndoOutcome UndoEngine::undo(QList<Send> sends) {
    if (sends.isEmpty())
        return {false, QStringLiteral("Nothing to undo."), {}};
    // All or nothing: every file is checked before the first goes back. A send that cannot be
    // undone is passed over from now on, so that it never keeps the sends before it out of reach.
    for (const Send& send : sends)
        for (const Operation& op : send.operations)
            if (const std::optional<QString> refusal = undoRefusal(op, FResuming)) {
                if (FResuming)
                    return {false, *refusal, {}};
                FJournal.markSkipped(send.id);
                qCDebug(lcJournal).noquote() << "undo refused for send" << send.id << ":" << *refusal;
                return {false, *refusal + QLatin1String(kSkipped), {}};
            }

    UndoOutcome outcome;
    int undoneSends = 0;
    // Newest first, so the numbered names free up from the top.
    for (auto s = sends.rbegin(); s != sends.rend(); ++s) {
        QList<Operation> ops = s->operations;
        // Written down before the first file goes back: a kill half-way is finished at the next start.
        const std::int64_t step = FJournal.beginStep(StepKind::Undo, stepFiles(ops, true), {}, true, s->id);
        std::optional<QString> failure;
        qsizetype doneOps = 0;
        for (qsizetype i = ops.size() - 1; i >= 0; --i) {
            failure = undoOne(ops[i], FResuming, publishing);
            if (failure)
                break;
            ++doneOps;
            if (atMoment)
                atMoment("undone file");
        }
        if (failure) {
            // A send is one step: the files of it already back go out again (a deleted copy is
            // made again), and the journal learns what they are now (a copy is a new file).
            for (qsizetype i = ops.size() - doneOps; i < ops.size(); ++i)
                redoOne(ops[i], false, publishing);
            if (doneOps > 0)
                FJournal.markRedone(s->id, ops, step);
            else
                FJournal.endStep(step);
            outcome.message = failedPartWay(*failure, undoneSends, sends.size(), "undone");
            outcome.done = undoneSends > 0;
            return outcome;
        }
        FJournal.markUndone(s->id, ops, step);
        qCDebug(lcJournal).noquote() << "undid send" << s->id << ":" << sentFiles(ops) << "from"
                                     << ops.first().target << "back to" << ops.first().source;
        ++undoneSends;
        if (ops.first().kind != OpKind::Copy && ops.first().kind != OpKind::Rewrite)
            outcome.restored.prepend(ops.first().source);
    }
    outcome.done = true;
    const QList<Operation>& ops = sends.first().operations;
    const Operation& first = ops.first();
    if (first.kind == OpKind::Rewrite) {
        outcome.message = sends.size() > 1 ? QStringLiteral("Undone: %1 marks").arg(sends.size())
                          : ops.size() == 1
                              ? QStringLiteral("Undone: %1 is as it was").arg(nameOf(first.target))
                              : QStringLiteral("Undone: %1 and %2 more are as they were")
                                    .arg(nameOf(first.target))
                                    .arg(ops.size() - 1);
    } else if (sends.size() == 1) {
        if (first.kind == OpKind::Copy)
            outcome.message = ops.size() == 1
                                  ? QStringLiteral("Undone: the copy %1 is deleted").arg(first.target)
                                  : QStringLiteral("Undone: the copies %1 are deleted")
                                        .arg(first.target + sentFiles(ops).mid(nameOf(first.source).size()));
        else
            outcome.message =
                QStringLiteral("Undone: %1 is back in %2").arg(sentFiles(ops), folderOf(first.source));
    } else {
        outcome.message =
            QStringLiteral("Undone: %1 sends to %2").arg(sends.size()).arg(folderOf(first.target));
    }
    return outcome;
}

UndoOutcome UndoEngine::redo(QList<Send> sends) {
    if (sends.isEmpty())
        return {false, QStringLiteral("Nothing to redo."), {}};
    for (Send& send : sends) {
        for (const Operation& op : send.operations)
            if (const std::optional<QString> refusal = redoRefusal(op, FResuming)) {
                if (FResuming)
                    return {false, *refusal, {}};
                FJournal.markSkipped(send.id);
                return {false, *refusal + QLatin1String(kRedoSkipped), {}};
            }
        // The old names when they are all free, else the destination's next free ones.
        const bool free =
            std::all_of(send.operations.begin(), send.operations.end(), [this](const Operation& op) {
                return op.kind == OpKind::Trash || op.kind == OpKind::Rewrite ||
                       !platform::NameTaken(op.target) || (FResuming && alreadySent(op));
            });
        if (!free) {
            const std::optional<QStringList> names = freeNames ? freeNames(send) : std::nullopt;
            if (!names || names->size() != send.operations.size())
                return {false,
                        QStringLiteral("Cannot redo: %1 is taken and no free name was found in %2.")
                            .arg(send.operations.first().target, folderOf(send.operations.first().target)),
                        {}};
            for (qsizetype i = 0; i < names->size(); ++i)
                send.operations[i].target = names->at(i);
        }
    }

    UndoOutcome outcome;
    int redoneSends = 0;
    for (const Send& send : sends) {
        QList<Operation> ops = send.operations;
        const std::int64_t step =
            FJournal.beginStep(StepKind::Redo, stepFiles(ops, false), {}, true, send.id);
        std::optional<QString> failure;
        qsizetype doneOps = 0;
        for (Operation& op : ops) {
            failure = redoOne(op, FResuming, publishing);
            if (failure)
                break;
            ++doneOps;
            if (atMoment)
                atMoment("redone file");
        }
        if (failure) {
            // A send is one step: the files of it already sent again go back, and the journal
            // learns what they are now (a copy is a new file); it still holds the send as undone.
            for (qsizetype i = doneOps - 1; i >= 0; --i)
                undoOne(ops[i], false, publishing);
            if (doneOps > 0)
                FJournal.markUndone(send.id, ops, step);
            else
                FJournal.endStep(step);
            outcome.message = failedPartWay(*failure, redoneSends, sends.size(), "redone");
            outcome.done = redoneSends > 0;
            return outcome;
        }
        FJournal.markRedone(send.id, ops, step);
        qCDebug(lcJournal).noquote() << "redid send" << send.id << ":" << sentFiles(ops) << "to"
                                     << ops.first().target;
        ++redoneSends;
        if (ops.first().kind == OpKind::Rewrite)
            outcome.message = QStringLiteral("Redone: %1 is marked again").arg(nameOf(ops.first().target));
        else if (sends.size() == 1)
            outcome.message = QStringLiteral("Redone: %1 → %2 (%3)")
                                  .arg(sentFiles(ops), ops.first().target, howSent(ops.first().kind));
    }
    outcome.done = true;
    if (sends.size() > 1)
        outcome.message = QStringLiteral("Redone: %1 sends to %2")
                              .arg(sends.size())
                              .arg(folderOf(sends.first().operations.first().target));
    return outcome;
}

} // namespace quillo::journal
