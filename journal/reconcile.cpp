#include "journal/reconcile.h"

#include "journal/describe.h"
#include "journal/journal.h"
#include "journal/undo.h"
#include "platform/filesvc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace quillo::journal {

Q_DECLARE_LOGGING_CATEGORY(lcJournal)

using platform::FileIdentity;
using platform::FileResult;

namespace {

// File times come from a coarse clock that may lag the journal's by a few milliseconds.
constexpr std::int64_t kClockSlackMs = 1000;

// Where one file of a step was found.
enum class Found {
    AtSource,    // only at its old name
    AtTarget,    // only at its new name: it arrived
    Copied,      // at both, the new one a complete copy (or a second name) of the unchanged old one
    Placeholder, // at both, the new one the empty name the writer reserved before its copy took it
    Foreign,     // at both, the new one not Quillo's: left alone
    Nowhere,
};

struct FileState {
    Found found = Found::Nowhere;
    std::optional<FileIdentity> source, target;
};

// The writer's own temporary copy still lies in the folder: the kill came between the reservation
// of the name (an empty file, on file systems without links or no-replace renames) and the rename
// of the finished copy over it.
bool writersTemporaryBeside(const QString& target, const Writer& writer) {
    if (writer.pid <= 0)
        return false;
    const QString pattern = QStringLiteral(".quillo-tmp-%1-*").arg(writer.pid);
    return !QDir(QFileInfo(target).absolutePath())
                .entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

FileState stateOf(const StepFile& file, const Writer& writer) {
    FileState state;
    state.source = platform::identityOfName(file.source);
    state.target = platform::identityOfName(file.target);
    if (state.source && !state.target)
        state.found = Found::AtSource;
    else if (!state.source && state.target)
        state.found = Found::AtTarget;
    else if (!state.source)
        state.found = Found::Nowhere;
    else if (state.source->device == state.target->device && state.source->inode == state.target->inode)
        state.found = Found::Copied; // a second name of the very file
    else if (state.source->sameContentAs(file.original) && SameContents(file.source, file.target))
        state.found = Found::Copied;
    else if (state.target->size == 0 && state.source->size > 0 && writersTemporaryBeside(file.target, writer))
        state.found = Found::Placeholder;
    else
        state.found = Found::Foreign;
    return state;
}

// Removes what Quillo put at the new name (a copy, a second name, a placeholder), while it is
// still that file.
void removeOurs(const StepFile& file, const FileState& state) {
    if (state.target)
        platform::RemoveIfUnchanged(file.target, *state.target);
}

QString namesOf(const Step& step) {
    QList<Operation> ops;
    for (const StepFile& file : step.files) {
        Operation op;
        op.source = file.source;
        ops << op;
    }
    return sentFiles(ops);
}

// Every file at its old name again, or as far as it can be: what arrived goes back, Quillo's own
// copies go. False when something could not be put back.
bool rollBack(const Step& step, const QList<FileState>& states) {
    bool whole = true;
    for (qsizetype i = 0; i < step.files.size(); ++i) {
        const StepFile& file = step.files.at(i);
        switch (states.at(i).found) {
        case Found::Copied:
        case Found::Placeholder:
            removeOurs(file, states.at(i));
            break;
        case Found::AtTarget:
            whole = platform::MoveFileNoReplace(file.target, file.source) == FileResult::Done && whole;
            break;
        case Found::AtSource:
        case Found::Foreign:
            break;
        case Found::Nowhere:
            whole = false;
            break;
        }
    }
    return whole;
}

QString settleSend(Journal& journal, const Step& step) {
    const StepFile& first = step.files.first();
    const QString name = namesOf(step);
    const QString folder = QFileInfo(first.source).absolutePath();
    // Recorded already (a kill between the record and the clearing of the step, in an older
    // Quillo): nothing is done twice.
    if (journal.isRecorded(first.source, first.target, step.atMs - kClockSlackMs))
        return {};
    QList<FileState> states;
    for (const StepFile& file : step.files)
        states << stateOf(file, step.writer);
    const bool complete = std::all_of(states.begin(), states.end(), [](const FileState& s) {
        return s.found == Found::AtTarget || s.found == Found::Copied;
    });
    if (!step.move) {
        rollBack(step, states);
        return QStringLiteral("The send of %1 to %2 was cut off before it was known to be a move or a copy; "
                              "nothing was sent, and %3 stays in %4.")
            .arg(name, first.target, QFileInfo(first.source).fileName(), folder);
    }
    if (complete) {
        QList<Operation> ops;
        bool removed = true;
        for (qsizetype i = 0; i < step.files.size(); ++i) {
            const StepFile& file = step.files.at(i);
            if (states.at(i).found == Found::Copied)
                removed =
                    platform::RemoveIfUnchanged(file.source, *states.at(i).source) == FileResult::Done &&
                    removed;
            Operation op;
            op.kind = platform::NameTaken(file.source) ? OpKind::Copy : OpKind::Move;
            op.source = file.source;
            op.target = file.target;
            op.placed = platform::identityOfName(file.target).value_or(FileIdentity{});
            op.original = op.kind == OpKind::Copy ? *platform::identityOfName(file.source) : file.original;
            ops << op;
        }
        journal.recordInBatch(step.batch, ops, step.naming, 0, {step.id});
        if (!removed)
            return QStringLiteral("The move of %1 to %2 was cut off; its copy is complete, but %3 could not "
                                  "be removed, so both are kept.")
                .arg(name, first.target, first.source);
        const bool allArrived = std::all_of(states.begin(), states.end(),
                                            [](const FileState& s) { return s.found == Found::AtTarget; });
        return allArrived ? QStringLiteral("The move of %1 to %2 was cut off just before it was journalled; "
                                           "it is complete.")
                                .arg(name, first.target)
                          : QStringLiteral("The move of %1 to %2 was cut off; its copy was complete, so the "
                                           "move is finished now.")
                                .arg(name, first.target);
    }
    const bool foreign = std::any_of(states.begin(), states.end(),
                                     [](const FileState& s) { return s.found == Found::Foreign; });
    const bool whole = rollBack(step, states);
    if (!whole)
        return QStringLiteral("The move of %1 to %2 was cut off, and not every file of it could be put back "
                              "in %3.")
            .arg(name, first.target, folder);
    if (foreign)
        return QStringLiteral(
                   "The move of %1 to %2 was cut off; %2 is not a complete copy of it and was left "
                   "alone; %3 stays in %4.")
            .arg(name, first.target, QFileInfo(first.source).fileName(), folder);
    return QStringLiteral("The move of %1 to %2 was cut off before its copy was complete; %3 stays in %4.")
        .arg(name, first.target, QFileInfo(first.source).fileName(), folder);
}

// An undo or a redo: each file at one of its two names again (a copy half made goes), then the
// step done to the end by the undo engine, which takes the files already there as done.
QString settleUndoOrRedo(Journal& journal, const Step& step) {
    const std::optional<Send> send = journal.send(step.sendId);
    const bool undo = step.kind == StepKind::Undo;
    if (!send || send->operations.size() != step.files.size()) {
        journal.endStep(step.id);
        return {};
    }
    Send resumed = *send;
    for (qsizetype i = 0; i < step.files.size(); ++i) {
        const StepFile& file = step.files.at(i);
        Operation& op = resumed.operations[i];
        // An undo deletes a copy instead of moving it: its old name is the original, not ours. A
        // rewritten file keeps its one name; the undo engine sees what it holds.
        if (!(undo && op.kind == OpKind::Copy) && op.kind != OpKind::Rewrite) {
            const FileState state = stateOf(file, step.writer);
            if (state.found == Found::Copied || state.found == Found::Placeholder)
                removeOurs(file, state);
        }
        if (!undo)
            op.target = file.target; // a redo may have gone to new names
    }
    UndoEngine engine(journal);
    const UndoOutcome outcome = undo ? engine.finishUndo(resumed) : engine.finishRedo(resumed);
    journal.endStep(step.id);
    const QString name = sentFiles(send->operations);
    if (outcome.done)
        return QStringLiteral("The %1 of %2 was cut off; it is finished now. %3")
            .arg(undo ? QStringLiteral("undo") : QStringLiteral("redo"), name, outcome.message);
    return QStringLiteral("The %1 of %2 was cut off and could not be finished: %3")
        .arg(undo ? QStringLiteral("undo") : QStringLiteral("redo"), name, outcome.message);
}

} // namespace

// Sizes are compared first, so files of different length cost no reading. Two empty files skip the
// loop and count as equal.
bool SameContents(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        // Chunks of 1 MiB keep memory use small for large files; 2.5 MiB takes three rounds. An
        // empty chunk before the end means a failed read, which must count as a difference or the
        // loop could run on without progress.
        const QByteArray ca = fa.read(kChunk), cb = fb.read(kChunk);
        if (ca.isEmpty() || ca != cb)
            return false;
    }
    // False if b grew while it was being read.
    return fb.atEnd();
}

QStringList Reconcile(Journal& journal, const std::function<bool(const Writer&)>& writerGone) {
    QStringList messages;
    for (const Step& step : journal.steps()) {
        const bool gone = writerGone ? writerGone(step.writer) : !step.writer.alive();
        if (!gone || step.files.isEmpty())
            continue;
        QString message;
        if (step.kind == StepKind::Send) {
            message = settleSend(journal, step);
            journal.endStep(step.id); // a no-op once the record cleared it
        } else {
            message = settleUndoOrRedo(journal, step);
        }
        qCDebug(lcJournal).noquote() << "settled a step cut off:" << step.files.first().source << "->"
                                     << step.files.first().target << ":"
                                     << (message.isEmpty() ? QStringLiteral("already recorded") : message);
        if (!message.isEmpty())
            messages << message;
    }
    return messages;
}

} // namespace quillo::journal
