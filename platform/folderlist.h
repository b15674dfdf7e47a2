#pragma once

#include <QListWidget>
#include <QString>

namespace quillo::platform {

class FileListBox;

// The folder list: the path from the root down to the current folder, one item per level,
// then the current folder's subfolders. Opening an item (double click or Enter) makes that
// folder current here and in the linked file list.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    const QString& Directory() const { return FDirectory; }
    // Shows the folder. When it (or, for the linked file list, its files) cannot be read:
    // FileError, and the list and the file list stay as they were.
    // filesInBackground: the file list is filled when its worker has read the folder.
    void setDirectory(const QString& folder, bool filesInBackground = false);
    // Reads the current folder's subfolders again.
    void Update() { setDirectory(FDirectory); }

    // The file list that follows this list's folder (not owned; may be null).
    void setFileList(FileListBox* list) { FFileList = list; }

    // The folder an item stands for.
    QString folderOf(int row) const;
    // What a double click or Enter on the item does.
    void openItem(int row);

signals:
    void directoryChanged(const QString& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FDirectory;
    FileListBox* FFileList = nullptr;
};

} // namespace quillo::platform
