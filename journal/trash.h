#pragma once

#include <QString>

namespace quillo::journal {

// Moves a file to the desktop's trash (the freedesktop trash, as the file manager does: the home
// trash, or the trash at the top of the file's own volume) and returns its path inside the trash.
// platform::FileError naming the file when it cannot.
QString MoveToTrash(const QString& path);

// The description the trash keeps beside a trashed file: <trash>/info/<name>.trashinfo for
// <trash>/files/<name>; empty when the path is not inside a trash's files folder.
QString TrashInfoOf(const QString& pathInTrash);

} // namespace quillo::journal
