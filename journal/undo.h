#pragma once

#include "journal/journal.h"
#include "platform/filesvc.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace quillo::journal {

// What an undo or a redo did, or why it did nothing.
struct UndoOutcome {
    bool done = false; // false: nothing changed (a refusal, or nothing to do)
    QString message;   // for the status line: what happened, or why not
    // The files that are back at their old names (a move or a trash undone), in the order sent.
    QStringList restored;
};

// Undo and redo over the journal, headless. Each is held to the rules of a send: nothing is ever
// replaced, a move across file systems copies before it deletes, and a copy is deleted only while
// it is still exactly the file placed. A step that cannot be done whole is refused whole, and the
// refusal says why.
class UndoEngine {
public:
    explicit UndoEngine(Journal& journal);

    // New names for a redo whose old ones are taken: one per operation of the send, from the
    // destination's free-name search; nothing when there is none.
    using FreeNames = std::function<std::optional<QStringList>(const Send& send)>;
    FreeNames freeNames;
    // How each file is copied or moved back or again (tests step in as it is named).
    platform::PublishOptions publishing;

    // The newest batch (or single send) that is not undone.
    UndoOutcome undoLast();
    // The batch undone most recently, unless a send came after it.
    UndoOutcome redoLast();
    // These sends, each on its own, newest first (the history window).
    UndoOutcome undoSends(const QList<std::int64_t>& sendIds);
    UndoOutcome redoSends(const QList<std::int64_t>& sendIds);

    // Finishes an undo or a redo of this send that a kill cut off (its step's files as the
    // next start found them): the files already back, or already sent again, count as done.
    UndoOutcome finishUndo(const Send& send);
    UndoOutcome finishRedo(const Send& send);

    // Runs at named moments of a step ("undone file", "redone file"), for the tests that kill a
    // process there.
    std::function<void(const char* moment)> atMoment;

private:
    UndoOutcome undo(QList<Send> sends);
    UndoOutcome redo(QList<Send> sends);

    Journal& FJournal;
    bool FResuming = false;
};

} // namespace quillo::journal
