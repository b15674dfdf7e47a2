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

    // As setDirectory, but the list is filled on a worker thread and arrives later (start-up
    // paints the window before a large folder is read). A folder that cannot be read raises
    // FileError at once, and nothing changes.
    void setDirectoryInBackground(const QString& folder);
    // Takes one row out without reading the folder (its file was moved away); the selection
    // stays at that row, which now holds the next file.
    void removeItem(int index);
    // Re-reads the folder on a worker thread to catch changes made by others, and changes the
    // list only where it differs, keeping the selection on the same file (on the row that takes
    // its place when that file is gone). Any later change of the list supersedes it. A folder that
    // cannot be read then leaves the list as it is.
    void UpdateInBackground();
    // True while a background read is on its way.
    bool updating() const { return FReads > 0; }
    // Names in the folder that match the mask but are left out, because they are not valid
    // UTF-8 (see listFiles), as of the last read.
    const QStringList& LeftOut() const { return FLeftOut; }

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
    // A read found names it leaves out (LeftOut()) that the previous read of this folder had not.
    void NamesLeftOut(const QStringList& names);
    // A background read has been applied (or found the folder unreadable).
    void Updated();

private:
    void fill(QStringList names);
    void takeLeftOut(QStringList leftOut);
    void readInBackground(bool replace);
    void merge(const QStringList& fresh);

    QString FDirectory;
    WildcardMask FMask;
    NameListModel* FModel = nullptr;
    QStringList FLeftOut;
    bool FQuiet = false;
    int FReads = 0;          // background reads on their way
    quint64 FGeneration = 0; // moves on with every change of the list; an older read is dropped
};

} // namespace quillo::platform
