#pragma once

#include "journal/journal.h"

#include <QList>
#include <QString>

namespace quillo::journal {

// The words the status line and the history window use for a send, so that both say it alike.

// "moved", "copied" or "trashed".
QString howSent(OpKind kind);

// The first file's name and its companions' extensions: "IMG_1.CR2 + JPG, XMP". Empty for no
// operations.
QString sentFiles(const QList<Operation>& operations);

// Where an operation put its file: its target, or "the trash".
QString sentTo(const Operation& operation);

} // namespace quillo::journal
