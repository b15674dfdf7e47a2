#pragma once

#include "platform/wildcard.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillo::platform {

// The order of the source lists: without regard to case, ties broken by exact compare, so the
// order is total and the same on every run.
bool lessNoCase(QStringView a, QStringView b);
void sortNoCase(QStringList& names);

// The plain files of a folder whose names match the mask, sorted: regular files and links to
// regular files; no folders, no hidden names (those starting with "."). Raises FileError naming
// the folder when it cannot be read (missing, not a folder, no permission).
// Names that are not valid UTF-8 are left out: as text they would name another file (each bad
// byte becomes U+FFFD, which encodes back as other bytes). They go to *leftOut, written readably
// (escapedName), when it is given.
QStringList listFiles(const QString& folder, const WildcardMask& mask, QStringList* leftOut = nullptr);

// A file name's bytes as text a user can read and compare: valid UTF-8 as it is, every other
// byte as \xHH.
QString escapedName(QByteArrayView name);

// The subfolders of a folder (links to folders included), hidden ones left out, sorted.
// Raises FileError as listFiles does.
QStringList listFolders(const QString& folder);

} // namespace quillo::platform
