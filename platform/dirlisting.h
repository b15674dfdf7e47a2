#pragma once

#include "platform/wildcard.h"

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
QStringList listFiles(const QString& folder, const WildcardMask& mask);

// The subfolders of a folder (links to folders included), hidden ones left out, sorted.
// Raises FileError as listFiles does.
QStringList listFolders(const QString& folder);

} // namespace quillo::platform
