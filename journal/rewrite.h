#pragma once

#include "journal/journal.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillo::journal {

// A file rewritten in place (a mark's sidecar), as one operation of a step: undo puts back its
// bytes exactly as they were, or removes it when the step made it; redo puts back the bytes the
// step wrote. The journal never looks inside the files.
//
// The operation keeps: target, the rewritten file; placed, what the name held right after the
// step (or its redo); original, what it held after an undo; source, the kept copy of the bytes
// before ("<id>.before" in the journal's folder "rewritten"), or "<id>.made" when there were none.
// The bytes the step wrote are kept beside it as "<id>.after" when it is undone. The send's
// naming holds the folder of the file marked and, as its prefix, what the step did.

// Keeps the bytes before in the journal's folder and returns the operation to record; JournalError
// when they cannot be kept.
Operation rewriteOperation(const Journal& journal, const QString& path,
                           const std::optional<QByteArray>& before, const platform::FileIdentity& after);

// Removes the bytes kept for these operations' undo and redo (their sources), once their
// records are gone.
void dropKeptBytes(const QStringList& sources);

// What stands in the way of undoing or redoing it, or nothing. resuming: an undo or redo that a
// kill cut off is finished, and a file that already holds the bytes it was to get counts as done.
std::optional<QString> rewriteUndoRefusal(const Operation& op, bool resuming = false);
std::optional<QString> rewriteRedoRefusal(const Operation& op, bool resuming = false);
// Does it; the message on failure, nothing when done (op's identities brought up to date).
std::optional<QString> undoRewrite(Operation& op, bool resuming = false);
std::optional<QString> redoRewrite(Operation& op, bool resuming = false);

} // namespace quillo::journal
