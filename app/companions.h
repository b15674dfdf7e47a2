#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace quillo {

// The files that travel with a sent file: in its folder, the same base name (case ignored)
// with a RAW extension or a sidecar's (.xmp .aae .thm .pp3 .dop), NAME.EXT.xmp for each
// member, and for a RAW file also the JPEG or HEIC of its base name. Sorted by name, the
// sent file itself left out; nothing for a sidecar sent on its own.
QStringList FindCompanions(const QString& source);
// True for a sidecar's extension (.xmp .aae .thm .pp3 .dop, case ignored).
bool IsSidecar(const QString& path);
// The extension of a source file's name (not of a folder on its path), dot included, upper-cased,
// ".JPEG" as ".JPG"; empty when the name has no dot.
QString TargetExtension(const QString& sourcePath);
// The extension a member of a group takes at its new name: TargetExtension, but for
// NAME.EXT.xmp the whole double extension (".CR2.XMP").
QString MemberExtension(const QString& path);

namespace companions {

QString fileNameOf(const QString& path);
// With its final "/"; empty for a bare name.
QString folderOf(const QString& path);
// What a folder scan keys its names by: the name up to its first dot, ASCII letters lowered.
// Every companion of a file shares its key, so a scan looks at few names closely.
QByteArray bucketOf(const char* name);
// The names in a folder, by key; folders (which cannot be sent) are left out.
QHash<QByteArray, QStringList> scanFolder(const QString& folder);
// The companions of the file named name among candidates (names in the same folder).
QStringList companionsAmong(const QString& name, const QStringList& candidates);

} // namespace companions

} // namespace quillo
