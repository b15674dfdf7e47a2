#pragma once

#include <QStringList>

namespace quillo::journal {

class Journal;

// Settles the moves across file systems that were cut off (a kill, a crash) between the start of
// their copy and the journal's record. A copy that is complete and identical to an unchanged
// source finishes the move: the source goes and the move is journalled. Otherwise the source
// stays, and only the program's own placeholder (an empty file made for the name) is removed;
// anything else under a final name is left alone. One message per move settled, for the user.
QStringList Reconcile(Journal& journal);

// The two files hold the same bytes.
bool SameContents(const QString& a, const QString& b);

} // namespace quillo::journal
