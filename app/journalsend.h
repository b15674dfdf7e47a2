#pragma once

#include "app/sorting.h"
#include "journal/journal.h"

#include <QStringList>

#include <optional>

namespace quillo {

// A file a send has placed, for the journal: what is at target now, and what was at source.
journal::Operation PlacedOperation(journal::OpKind kind, const QString& source,
                                   const platform::FileIdentity& original, const QString& target);
// How the destination names its files, for a redo whose name was taken meanwhile.
journal::Naming NamingOf(const Destination& destination);
// New names for a redo: the first number from the destination's start at which the names of all
// the send's files are free (a file and its companions keep one number); nothing without a
// destination (the trash) or when none is found.
std::optional<QStringList> FreeNamesFor(const journal::Send& send);

// "IMG_0012.JPG → /photos/family/fam004.JPG (moved) · Ctrl+Z undoes", with the companions'
// extensions ("IMG_0012.JPG + CR2, XMP → ...").
QString SendStatusText(const QList<journal::Operation>& operations);

} // namespace quillo
