#pragma once

#include "platform/wildcard.h"

#include <QListView>
#include <QString>
#include <QStringList>

namespace quillo::platform {

class NameListModel;

// The file list of the source folder: the plain, non-hidden files of Directory() whose names
// match Mask(), sorted without regard to case, one selection. Built to stay quick on folders of
// a hundred thousand files: one read, one sort, a flat model and rows of one height.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    const QString& Directory() const { return FDirectory; }
    // Reads the new folder; when it cannot be read, FileError and nothing changes.
    void setDirectory(const QString& folder);

    const QString& Mask() const { return FMask.text(); }
    // A mask equal to the current one does nothing; another one re-reads the list at once.
    void setMask(const QString& mask);

    // Re-reads the folder, after making it the process's current folder. A folder that went
    // away or cannot be read leaves the list empty and raises FileError.
    void Update();

    // The selected row, -1 for none. Setting it selects without telling Click(); a row out of
    // range selects nothing.
    int ItemIndex() const;
    void setItemIndex(int index);

    const QStringList& Items() const;
    int count() const { return int(Items().size()); }
    // Folder + "/" + the selected name; empty with no selection.
    QString FileName() const;
    // Folder + "/" + the name in that row; empty for a row out of range.
    QString FilePath(int index) const;

signals:
    // The user changed the selection, with the mouse or the keyboard.
    void Click();
    // The list now shows another folder.
    void DirectoryChanged();

private:
    void fill(QStringList names);

    QString FDirectory;
    WildcardMask FMask;
    NameListModel* FModel = nullptr;
    bool FQuiet = false;
};

} // namespace quillo::platform
