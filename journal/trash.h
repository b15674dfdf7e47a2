#pragma once

#include <QString>

namespace quillo::journal {

// Moves a file to the desktop's trash as the freedesktop trash has it (GIO does the moving): the
// home trash, $XDG_DATA_HOME/Trash, made where it is missing, for files on the home's volume;
// else the trash at the top of the file's own volume. Returns the file's path inside the trash.
// platform::FileError naming the file and the reason when it cannot (a read-only or damaged
// trash, none that can be made): then nothing has moved. It never waits on the trash for more
// than a few seconds, and on the GUI thread the window keeps painting meanwhile (keys and clicks
// wait till after: platform::waitAnswering), so a hanging disk or share cannot hold the window.
QString MoveToTrash(const QString& path);

// The description the trash keeps beside a trashed file: <trash>/info/<name>.trashinfo for
// <trash>/files/<name>; empty when the path is not inside a trash's files folder.
QString TrashInfoOf(const QString& pathInTrash);

namespace detail {
// How long MoveToTrash waits for the trash before it gives up on it, in milliseconds.
void setTrashWaitForTesting(int milliseconds);
} // namespace detail

} // namespace quillo::journal
