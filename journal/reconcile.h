#pragma once

#include "journal/journal.h"

#include <QStringList>

#include <functional>

namespace quillo::journal {

class Journal;

// Settles the steps that a kill (or a crash) cut off between their start and their record: a send,
// an undo, a redo, each as one, whatever its files had got to. Only steps whose writer is gone are
// touched (writerGone, by default: the process is no longer running), so a second window never
// settles the first one's step under way.
// - A send known to be a move is finished when every file of it has arrived or has a complete copy
//   beside its unchanged source (the sources go, and the send is journalled); else all of it goes
//   back: what arrived returns, and the copies and second names of Quillo's own are removed. A send
//   cut off before it was known to be a move or a copy changes nothing: its copies are removed.
// - An undo or a redo is finished, and recorded as the undo or the redo it was.
// - A send already recorded is left as it is.
// Anything under a final name that is not Quillo's own is never removed. One message per step
// settled, for the user.
QStringList Reconcile(Journal& journal, const std::function<bool(const Writer&)>& writerGone = {});

// The two files hold the same bytes.
bool SameContents(const QString& a, const QString& b);

} // namespace quillo::journal
