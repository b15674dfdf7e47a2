#include "app/main.h"

#include "platform/filelist.h"
#include "platform/folderlist.h"

#include <QFileInfo>

namespace quillo {

void TfmMain::OpenFolder(const QString& folder) {
    // The folder list carries the file list and the drive box along with it.
    DirectoryListBox1->setDirectory(folder);
}

bool TfmMain::SelectFile(const QString& path) {
    const QFileInfo info(path);
    if (info.absolutePath() != FileListBox->Directory())
        OpenFolder(info.absolutePath());
    const int row = int(FileListBox->Items().indexOf(info.fileName()));
    FileListBox->setItemIndex(row);
    if (row < 0)
        return false;
    FileListBoxClick();
    return true;
}

} // namespace quillo
