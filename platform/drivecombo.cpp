/*
 * Keeps a combo box of mount points in step with a linked folder list, in both directions. A
 * choice by the user goes through chooseDrive, which asks the list to open a folder; the list's
 * directoryChanged signal comes back through noteFolder, which selects the volume and remembers
 * the folder for the next visit. Changes the code makes to the box itself run with its signals
 * blocked.
 */
#include "platform/drivecombo.h"

#include "platform/folderlist.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>

namespace quillo::platform {

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    refreshVolumes();
    // activated is sent for a choice by the user and not for setCurrentIndex, so noteFolder
    // selecting a volume does not lead back here.
    connect(this, &QComboBox::activated, this, &DriveComboBox::chooseDrive);
}

void DriveComboBox::setDirList(DirectoryListBox* list) {
    if (FDirList)
        disconnect(FDirList, nullptr, this, nullptr);
    FDirList = list;
    if (FDirList) {
        connect(FDirList, &DirectoryListBox::directoryChanged, this, &DriveComboBox::noteFolder);
        // A list that already shows a folder will not signal it again, so it is taken over now.
        if (!FDirList->Directory().isEmpty())
            noteFolder(FDirList->Directory());
    }
}

void DriveComboBox::refreshVolumes() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() &&
            QFileInfo(volume.rootPath()).isDir()) // not a file bind mount
            roots << volume.rootPath();
    // A mount point can be listed more than once when volumes are mounted over each other.
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    const QString shown = currentText();
    const QSignalBlocker quiet(this);
    clear();
    addItems(roots);
    // The selection is restored by text, since positions may have shifted; a volume that is gone
    // gives -1, which selects nothing.
    setCurrentIndex(findText(shown));
}

QString DriveComboBox::currentFolderOf(const QString& drive) const {
    const QString last = FLastFolder.value(drive);
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : drive;
}

// Gives a valid index for any root: it looks in the box, then reads the volumes again, and at last
// appends the root itself. An appended root stays at the end, unsorted, until the next refresh,
// which drops it if it is still not among the volumes found.
int DriveComboBox::indexOfDrive(const QString& root) {
    int index = findText(root);
    if (index < 0) {
        // A volume mounted after start.
        refreshVolumes();
        index = findText(root);
        if (index < 0) {
            addItem(root);
            index = count() - 1;
        }
    }
    return index;
}

void DriveComboBox::noteFolder(const QString& folder) {
    const QString root = QStorageInfo(folder).rootPath();
    if (root.isEmpty())
        return;
    FLastFolder.insert(root, folder);
    const QSignalBlocker quiet(this);
    setCurrentIndex(indexOfDrive(root));
}

void DriveComboBox::chooseDrive(int index) {
    const QString drive = itemText(index);
    if (drive.isEmpty() || !FDirList)
        return;
    // The drive's text and folder are settled before noteFolder runs, because that can rebuild the
    // items, leaving index stale, and can overwrite a remembered folder.
    const QString folder = currentFolderOf(drive);
    // Show the old volume until the new folder has been read: if it cannot be, the box and
    // the lists stay in step.
    if (!FDirList->Directory().isEmpty())
        noteFolder(FDirList->Directory());
    FDirList->setDirectory(folder);
}

} // namespace quillo::platform
